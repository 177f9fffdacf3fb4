/*
 * Tests the conversion between the single-byte code pages and UCS-2, the choice of the console
 * code page, and the text I/O wrappers that convert between the ANSI and console (OEM) pages.
 * Small helpers convert one byte or one UCS-2 value and hand back the result code, so the table
 * tests can loop over every byte of the four pages in kPages. The NlsConsoleText fixture installs
 * the test table, saves the process-wide code pages and restores them afterwards, so each test may
 * set its own pair of pages. The copy tests work on files under the directory of a scoped root.
 */
#include "nlscodepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "filetext_testutil.h"
#include "nlstable_testutil.h"
#include "root.h"

namespace {

// The four pages that convert in both directions; any other page is refused as unsupported.
const uint32_t kPages[] = {NLS_CP_US_ASCII, NLS_CP_PC437, NLS_CP_ISO8859_1, NLS_CP_PC850};

// The output size is in bytes: two bytes hold exactly one UCS-2 value, and the call still returns
// OK, so this direction needs no room for a terminator.
char16_t toUcs2(uint32_t page, uint8_t byte, int* rcP) {
  char16_t out = 0;
  size_t count = 0;
  *rcP = nlsCodePageToUcs2(page, &byte, 1, &out, sizeof out, &count);
  return out;
}

// Both sizes are in bytes: the input is one UCS-2 value, and the output has room for one byte plus
// the terminator this direction writes. The 0xAA fill makes an unwritten byte visible.
int fromUcs2(uint32_t page, char16_t value, uint8_t* byteP) {
  uint8_t out[2] = {0xAA, 0xAA};
  size_t count = 0;
  int rc = nlsUcs2ToCodePage(page, &value, sizeof value, out, sizeof out, &count);
  *byteP = out[0];
  return rc;
}

// Which bytes each table maps: never the control bytes and 127; 367 nothing above 127; 819
// nothing from 128 to 159.
bool mapped(uint32_t page, int byte) {
  if (byte < 32 || byte == 127) return false;
  if (page == NLS_CP_US_ASCII) return byte < 128;
  if (page == NLS_CP_ISO8859_1) return byte < 128 || byte >= 160;
  return true;
}

// Each mapped byte must convert to UCS-2 and back to itself; each unmapped byte must be refused.
// ASSERT stops a page at its first failed byte, so a value that did not convert is never converted
// back.
TEST(NlsCodePage, EveryMappedByteGoesToUcs2AndBack) {
  for (uint32_t page : kPages) {
    for (int byte = 0; byte < 256; ++byte) {
      int rc;
      char16_t value = toUcs2(page, static_cast<uint8_t>(byte), &rc);
      if (!mapped(page, byte)) {
        EXPECT_EQ(NLS_CP_NO_MAPPING, rc) << page << " byte " << byte;
        continue;
      }
      ASSERT_EQ(NLS_CP_OK, rc) << page << " byte " << byte;
      uint8_t back = 0;
      EXPECT_EQ(NLS_CP_OK, fromUcs2(page, value, &back)) << page << " byte " << byte;
      EXPECT_EQ(byte, back) << page << " byte " << byte;
    }
  }
}

// One byte can stand for different characters on different pages: 0xE6 is U+03BC on page 437 but
// U+00B5 on page 850.
TEST(NlsCodePage, KnownCharactersOfEachPage) {
  const struct {
    uint32_t page;
    uint8_t byte;
    char16_t value;
  } cases[] = {
      {NLS_CP_PC437, 0xE6, 0x03BC},     {NLS_CP_PC437, 0x82, 0x00E9}, {NLS_CP_PC437, 0xE1, 0x00DF},
      {NLS_CP_PC850, 0xE6, 0x00B5},     {NLS_CP_PC850, 0x9B, 0x00F8}, {NLS_CP_PC850, 0xFF, 0x00A0},
      {NLS_CP_ISO8859_1, 0xE9, 0x00E9}, {NLS_CP_US_ASCII, 'A', 'A'},
  };
  for (const auto& c : cases) {
    int rc;
    EXPECT_EQ(int(c.value), int(toUcs2(c.page, c.byte, &rc))) << c.page << " " << int(c.byte);
    EXPECT_EQ(NLS_CP_OK, rc);
  }
}

// Values missing from a page's table are refused with NO_MAPPING, including control characters
// such as 0x000A and 0x007F and the value 0xFFFF; pages outside the four, such as 1252 and UTF-8,
// give UNSUPPORTED instead.
TEST(NlsCodePage, RefusalsFromUcs2) {
  const struct {
    uint32_t page;
    char16_t value;
    int rc;
  } cases[] = {
      {NLS_CP_ISO8859_1, 0x0085, NLS_CP_NO_MAPPING},
      {NLS_CP_ISO8859_1, 0x0100, NLS_CP_NO_MAPPING},
      {NLS_CP_US_ASCII, 0x00E9, NLS_CP_NO_MAPPING},
      {NLS_CP_PC437, 0x00B5, NLS_CP_NO_MAPPING},
      {NLS_CP_PC850, 0x20AC, NLS_CP_NO_MAPPING},
      {NLS_CP_PC850, 0x000A, NLS_CP_NO_MAPPING},
      {NLS_CP_PC437, 0x007F, NLS_CP_NO_MAPPING},
      {NLS_CP_PC437, 0xFFFF, NLS_CP_NO_MAPPING},
      {1252, 'A', NLS_CP_UNSUPPORTED},
      {NLS_CP_UTF8, 'A', NLS_CP_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    uint8_t byte;
    EXPECT_EQ(c.rc, fromUcs2(c.page, c.value, &byte))
        << c.page << " U+" << std::hex << int(c.value);
  }
  // The byte-to-UCS-2 direction refuses an unsupported page the same way.
  int rc;
  toUcs2(1252, 'A', &rc);
  EXPECT_EQ(NLS_CP_UNSUPPORTED, rc);
}

// The two directions count differently: the count from nlsCodePageToUcs2 is bytes written (four
// characters give 8), while nlsUcs2ToCodePage takes its input length in bytes (6 means three
// values) and counts the characters it wrote, not counting the terminator.
TEST(NlsCodePage, WholeTextsCountAndTerminate) {
  const uint8_t bytes[] = {'C', 0x82, 't', 0xE6};
  char16_t ucs2[8];
  size_t byteCount = 0;
  ASSERT_EQ(NLS_CP_OK, nlsCodePageToUcs2(NLS_CP_PC437, bytes, 4, ucs2, sizeof ucs2, &byteCount));
  EXPECT_EQ(8u, byteCount);
  EXPECT_EQ(0x03BC, int(ucs2[3]));
  EXPECT_EQ(NLS_CP_OK, nlsCodePageToUcs2(NLS_CP_PC437, bytes, 0, ucs2, sizeof ucs2, &byteCount));
  EXPECT_EQ(0u, byteCount);

  uint8_t text[8];
  size_t chars = 0;
  // The first three values are 'C', U+00E9 and 't'; U+00E9 is 0x82 on page 850 as it is on page
  // 437.
  ASSERT_EQ(NLS_CP_OK, nlsUcs2ToCodePage(NLS_CP_PC850, ucs2, 6, text, sizeof text, &chars));
  EXPECT_EQ(3u, chars);
  EXPECT_EQ(0, text[3]);
  EXPECT_EQ(0x82, text[1]);

  // Outputs too small are refused, never overrun.
  EXPECT_EQ(NLS_CP_OUTPUT_FULL, nlsCodePageToUcs2(NLS_CP_PC437, bytes, 4, ucs2, 6, &byteCount));
  // Six bytes hold three of the four values, and the count reports those six.
  EXPECT_EQ(6u, byteCount);
  EXPECT_EQ(NLS_CP_OUTPUT_FULL, nlsUcs2ToCodePage(NLS_CP_PC850, ucs2, 6, text, 3, &chars));
  // Three bytes hold two characters and the terminator, so only two are counted.
  EXPECT_EQ(2u, chars);
}

TEST(NlsCodePage, ConsolePageIs850UnlessItMatches) {
  // The console page is kept only when it equals the ANSI page; any other console page, 437
  // included, gives 850.
  EXPECT_EQ(1252u, psChooseOemCodePage(1252, 1252));
  EXPECT_EQ(850u, psChooseOemCodePage(1252, 850));
  EXPECT_EQ(850u, psChooseOemCodePage(1252, 437));
  // The test table sets both pages to UTF-8, the equal pair that EqualPagesLeaveTextAsItIs relies
  // on.
  nlsTestTable();
  EXPECT_EQ(NLS_CP_UTF8, nlsGetCodePages()->m_AnsiCodePage);
  EXPECT_EQ(NLS_CP_UTF8, nlsGetCodePages()->m_OemCodePage);
}

// The two code pages differ only on a machine whose ANSI page is not its console page; the
// conversions are checked by setting such pages.
class NlsConsoleText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is installed before saving, so TearDown restores the pages of the test table and
    // not whatever an earlier test left behind.
    nlsTestTable();
    saved = *nlsGetCodePages();
  }
  void TearDown() override {
    *nlsGetCodePages() = saved;
    // The flags that tests bind are their own locals, so the binding is cleared before those
    // locals go out of scope.
    nlsBindConversionFlags(nullptr, nullptr);
  }
  void setPages(uint32_t ansi, uint32_t oem) {
    nlsGetCodePages()->m_AnsiCodePage = ansi;
    nlsGetCodePages()->m_OemCodePage = oem;
  }

  nlsCodePages saved{};
  zkroot::ScopedRoot root;
};

// With ANSI page 8859-1 and console page 850, e-acute is 0xE9 in ANSI and 0x82 on the console.
TEST_F(NlsConsoleText, FputsConvertsOnlyWhenItsSwitchIsOn) {
  setPages(NLS_CP_ISO8859_1, NLS_CP_PC850);
  int32_t fileFlag = 0;
  int32_t consoleFlag = 1;
  nlsBindConversionFlags(&fileFlag, &consoleFlag);

  char text[] = "caf\xE9\n";
  ASSERT_GE(nlsFputs(text, stdout), 0);
  EXPECT_STREQ("caf\x82\n", text);  // the caller's text is left in the console page

  std::string path = (zkroot::rootDir() / "out.txt").string();
  FILE* fileP = fopen(path.c_str(), "w");
  char written[] = "caf\xE9\n";
  nlsFputs(written, fileP);
  // The switch changes after binding and still takes effect on the next write, so nlsFputs reads
  // the bound flag on each call.
  fileFlag = 1;
  char converted[] = "\xE9t\xE9\n";
  nlsFputs(converted, fileP);
  fclose(fileP);
  EXPECT_EQ("caf\xE9\n\x82t\x82\n", fileText(path));
}

TEST_F(NlsConsoleText, EqualPagesLeaveTextAsItIs) {
  // Both switches are on, but the pages from the test table are equal (UTF-8), so the multibyte
  // bytes must pass unchanged.
  int32_t on = 1;
  nlsBindConversionFlags(&on, &on);
  char text[] =
      "Gr\xC3\xBC\xC3\x9F"
      "e\n";
  std::string before = text;
  nlsFputs(text, stderr);
  EXPECT_EQ(before, text);
  nlsConvertOemToAnsi(text);
  EXPECT_EQ(before, text);
}

TEST_F(NlsConsoleText, OemToAnsiMapsWhatItCanAndMarksTheRest) {
  // Bytes with no counterpart on the ANSI page become '?' instead of being dropped, so the text
  // keeps its length.
  setPages(NLS_CP_ISO8859_1, NLS_CP_PC437);
  char text[] = "\x82t\xE6\xB0\n";  // e-acute, t, mu (none in 8859-1), a shade block
  nlsConvertOemToAnsi(text);
  EXPECT_STREQ("\xE9t??\n", text);
}

// Reads convert from the console page to the ANSI page, 0x82 becoming 0xE9.
TEST_F(NlsConsoleText, FgetsReadsBoundedLinesAndConverts) {
  setPages(NLS_CP_ISO8859_1, NLS_CP_PC850);
  std::string path = (zkroot::rootDir() / "in.txt").string();
  std::string longLine(1500, 'x');
  {
    std::ofstream out(path, std::ios::binary);
    out << "caf\x82\n" << longLine << "\n";
  }
  FILE* fileP = fopen(path.c_str(), "r");
  char buffer[2048];
  ASSERT_NE(nullptr, nlsFgets(buffer, sizeof buffer, fileP));
  EXPECT_STREQ("caf\xE9\n", buffer);
  ASSERT_NE(nullptr, nlsFgets(buffer, sizeof buffer, fileP));
  // The 2048-byte buffer does not lift the limit, and the rest of the long line stays in the
  // stream for the next read.
  EXPECT_EQ(1023u, strlen(buffer));  // at most 1024 bytes with the terminator
  ASSERT_NE(nullptr, nlsFgets(buffer, 4, fileP));
  EXPECT_STREQ("xxx", buffer);
  // A size of zero gives null.
  EXPECT_EQ(nullptr, nlsFgets(buffer, 0, fileP));
  fclose(fileP);
}

// Returns 1 on success and 0 when the source cannot be opened or the destination cannot be
// created; the 700-character line and the final line without a newline must come through byte for
// byte.
TEST_F(NlsConsoleText, CopyTextFileLineByLine) {
  std::string source = (zkroot::rootDir() / "source.txt").string();
  std::string dest = (zkroot::rootDir() / "dest.txt").string();
  std::string text = "first line\n" + std::string(700, 'y') + "\nlast line without end";
  {
    std::ofstream out(source, std::ios::binary);
    out << text;
  }
  EXPECT_EQ(1, copyNlsTextFile(source.c_str(), dest.c_str()));
  EXPECT_EQ(text, fileText(dest));
  EXPECT_EQ(0, copyNlsTextFile((source + ".missing").c_str(), dest.c_str()));
  EXPECT_EQ(0,
            copyNlsTextFile(source.c_str(), ((zkroot::rootDir() / "no/dir/x").string()).c_str()));
}

// The copy is a new file at the destination's name: a link another user put there is replaced,
// its target left as it was.
TEST_F(NlsConsoleText, CopyTextFileNeverWritesThroughALinkAtTheDestination) {
  std::string source = (zkroot::rootDir() / "source.txt").string();
  std::string dest = (zkroot::rootDir() / "dest.txt").string();
  std::string victim = (zkroot::rootDir() / "victim.txt").string();
  std::ofstream(source) << "copied\n";
  std::ofstream(victim) << "theirs\n";
  // The destination name is a symbolic link to another file before the copy.
  std::filesystem::create_symlink(victim, dest);
  EXPECT_EQ(1, copyNlsTextFile(source.c_str(), dest.c_str()));
  // symlink_status looks at the name itself, so this checks that the link was replaced by a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dest)));
  EXPECT_EQ("copied\n", fileText(dest));
  EXPECT_EQ("theirs\n", fileText(victim));
}

}  // namespace
