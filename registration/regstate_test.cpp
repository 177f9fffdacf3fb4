// The wizard's values in the registry and its re-prompt entry in the Run key.
#include "regstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "faults.h"
#include "regprogram.h"
#include "regswitch.h"
#include "regtextutil.h"
#include "root.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSection[] = "ZARNAKSQL";

// The raw bytes and type of a value, read without the wizard's helpers.
bool rawValue(HKEY root, const std::string& key, const std::string& name, DWORD& type,
              std::string& bytes) {
  // This reads through the platform calls directly, so the stored bytes, terminator included, can
  // be compared with what the helpers write. It reads up to 8192 bytes.
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  char data[8192];
  DWORD size = sizeof data;
  LONG rc =
      RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  // On failure, bytes is emptied by assigning zero bytes.
  bytes.assign(data, rc == ERROR_SUCCESS ? size : 0);
  return rc == ERROR_SUCCESS;
}

void setRaw(HKEY root, const std::string& key, const std::string& name, DWORD type,
            const std::string& bytes) {
  HKEY handle = nullptr;
  // An ASSERT inside a void helper ends only the helper on failure, not the calling test.
  ASSERT_EQ(
      RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  RegCloseKey(handle);
}

class RegistryState : public ::testing::Test {
 protected:
  std::string sectionKey() const { return std::string(kRegistrationKey) + kSection; }
  // Each test gets a fresh m_Root; RunEntries places its program folder under its path.
  zkroot::ScopedRoot m_Root;
};

TEST_F(RegistryState, StringsAreStoredWithoutTerminatorAndReadBackBounded) {
  // "Ada" is stored as 3 bytes with no terminator, and the empty text as one zero byte.
  regWriteString(kSection, "fname", "Ada");
  regWriteString(kSection, "mi", "");
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(rawValue(HKEY_CURRENT_USER, sectionKey(), "fname", type, bytes));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes, "Ada");
  ASSERT_TRUE(rawValue(HKEY_CURRENT_USER, sectionKey(), "mi", type, bytes));
  EXPECT_EQ(bytes, std::string(1, '\0'));
  EXPECT_EQ(regReadString(kSection, "fname"), "Ada");
  EXPECT_EQ(regReadString(kSection, "mi"), "");
  EXPECT_EQ(regReadString(kSection, "missing"), "");
  EXPECT_EQ(regReadString("NoSuchSection", "fname"), "");

  // 1025 bytes exceed the 1024-byte read limit and read as "", while exactly 1024 bytes still read
  // whole.
  setRaw(HKEY_CURRENT_USER, sectionKey(), "long", REG_SZ, std::string(1025, 'x'));
  setRaw(HKEY_CURRENT_USER, sectionKey(), "full", REG_SZ, std::string(1024, 'y'));
  EXPECT_EQ(regReadString(kSection, "long"), "");
  EXPECT_EQ(regReadString(kSection, "full"), std::string(1024, 'y'));

  // Every key the wizard made carries its class.
  HKEY handle = nullptr;
  // Only index 0 is enumerated, so Product Registration must be the first subkey of
  // Software\Orbenix and must carry the class that createKey gives.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orbenix", 0, KEY_READ, &handle),
            ERROR_SUCCESS);
  char name[64], keyClass[64];
  DWORD nameSize = sizeof name, classSize = sizeof keyClass;
  ASSERT_EQ(RegEnumKeyExA(handle, 0, name, &nameSize, nullptr, keyClass, &classSize, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  EXPECT_STREQ(name, "Product Registration");
  EXPECT_STREQ(keyClass, "CString");
  // The General section is created alongside the own section, although only kSection was written.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kRegistrationKey) + "General").c_str(), 0,
                          KEY_READ, &handle),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

TEST_F(RegistryState, IntegersKeepEveryDigitAndTheirTerminator) {
  struct Case {
    int value;
    const char* stored;
    std::size_t size;
  };
  // Each stored size is the text length plus the terminator: 12345 takes 6 bytes, and -40 takes 4
  // for its sign, two digits and the zero.
  const Case cases[] = {{7, "7", 2}, {12345, "12345", 6}, {-40, "-40", 4}, {0, "0", 2}};
  for (const Case& c : cases) {
    regWriteInt(kSection, "n", c.value);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(rawValue(HKEY_CURRENT_USER, sectionKey(), "n", type, bytes));
    EXPECT_EQ(bytes, std::string(c.stored, c.size)) << c.value;
    EXPECT_EQ(regReadInt(kSection, "n"), c.value);
  }
}

TEST_F(RegistryState, IntegersAreReadFromEveryType) {
  struct Case {
    DWORD type;
    std::string bytes;
    int value;
  };
  // "42abc" stops at the first letter, "abc" has no number and gives 0, and "1234" without a
  // terminator is taken whole. The DWORD bytes 10 27 00 00 give 0x2710, which is 10000. Type 7 is
  // none of the three read types, and 257 bytes exceed the 256-byte limit, so both give -1.
  const Case cases[] = {
      {REG_SZ, "42abc", 42},
      {REG_SZ, "abc", 0},
      {REG_SZ, "1234", 1234},  // written without terminator by an older writer
      {REG_DWORD, std::string("\x10\x27\0\0", 4), 10000},
      {REG_BINARY, std::string("\x01\x02", 2), 0x0201},
      {7, "1", -1},
      {REG_SZ, std::string(257, '1'), -1},
  };
  for (const Case& c : cases) {
    setRaw(HKEY_CURRENT_USER, sectionKey(), "n", c.type, c.bytes);
    EXPECT_EQ(regReadInt(kSection, "n"), c.value) << c.bytes;
  }
  EXPECT_EQ(regReadInt(kSection, "missing"), -1);
}

// A program folder with tamrel and its launcher, searched through PATH.
class RunEntries : public RegistryState {
 protected:
  void SetUp() override {
    m_Folder = m_Root.path() / "Program Files" / "Orbenix.Reg";
    fs::create_directories(m_Folder);
    std::ofstream(m_Folder / "tamrel") << "program";
    std::ofstream(m_Folder / "tamrelStart") << "launcher";
    const char* path = std::getenv("PATH");
    m_OldPath = path != nullptr ? path : "";
    // PATH holds only the program folder, so the program and the launcher are found there and
    // nowhere else; TearDown restores the old value.
    setenv("PATH", m_Folder.c_str(), 1);
    regSetAppName("tamrel");
    setCommandLine({"tamrel", "/lang=french", "PROD A"});
    regResetSwitches();
    // This unrelated Run value must be left in place by removeRunEntries.
    setRaw(HKEY_LOCAL_MACHINE, kRunKey, "Other", REG_SZ, std::string("/usr/bin/other\0", 15));
  }
  void TearDown() override {
    setenv("PATH", m_OldPath.c_str(), 1);
    regSetAppName("");
    regSetCommandLine(0, nullptr);
  }
  void setCommandLine(std::vector<const char*> args) {
    regSetCommandLine(static_cast<int>(args.size()), args.data());
  }
  std::string runValue(const std::string& name) {
    DWORD type = 0;
    std::string bytes;
    rawValue(HKEY_LOCAL_MACHINE, kRunKey, name, type, bytes);
    return bytes;
  }
  std::string program() const { return (m_Folder / "tamrel").string(); }
  // This repeats makeRunValueName's stripping and 12-character cut on the program path, so the
  // expected value names can be built.
  std::string stem() const {
    std::string stem;
    for (char c : program()) {
      if (std::string(" :\\/\".").find(c) == std::string::npos) stem += c;
    }
    return stem.substr(0, 12);
  }
  fs::path m_Folder;
  std::string m_OldPath;
};

TEST_F(RunEntries, AreNamedAfterTheProgramAndHoldTheLauncherTimeAndCommandLine) {
  // Two entries in a row take the numbers 0 and 1 after the stem.
  ASSERT_EQ(addRunEntry(14, 0, 0), 1);
  ASSERT_EQ(addRunEntry(0, 1, 30), 1);
  std::string data = runValue(stem() + "0");
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.back(), '\0');  // written with its terminator
  // The expected data is the launcher, a two-digit hour and minute, the month from 1 to 12 without
  // a leading zero, a two-digit day and a four-digit year. Then come the quoted program, its
  // arguments with "PROD A" quoted again, and the terminator.
  std::regex format((m_Folder / "tamrelStart").string() +
                    R"( \d\d \d\d (1[0-2]|[1-9]) \d\d \d{4} ")" + program() +
                    R"(" /lang=french "PROD A")" + std::string(1, '\0'));
  EXPECT_TRUE(std::regex_match(data, format)) << data;
  EXPECT_FALSE(runValue(stem() + "1").empty());

  // The month and day are recomputed the way runEntryData forms them, to check that the 14-day
  // entry lands on that day.
  std::time_t later = std::time(nullptr) + 14 * 86400;
  std::tm local{};
  localtime_r(&later, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, " %d %Y ", &local);
  EXPECT_NE(data.find(std::to_string(local.tm_mon + 1) + expected), std::string::npos);

  // One call removes both entries. Other does not name the program and stays, and a second call
  // finds nothing and returns 0.
  EXPECT_EQ(removeRunEntries(), 1);
  EXPECT_EQ(runValue(stem() + "0"), "");
  EXPECT_EQ(runValue(stem() + "1"), "");
  EXPECT_NE(runValue("Other"), "");
  EXPECT_EQ(removeRunEntries(), 0);
  EXPECT_EQ(makeRunValueName(), stem() + "0");
}

TEST_F(RunEntries, StaleEntriesBehindAValueTooLongToReadAreRemovedToo) {
  // 5000 bytes exceed the 4096-byte enumeration buffer, so this value is skipped without ending
  // the enumeration. Stale holds the program path in upper case and still matches.
  setRaw(HKEY_LOCAL_MACHINE, kRunKey, "Huge", REG_SZ, std::string(5000, 'h'));
  setRaw(HKEY_LOCAL_MACHINE, kRunKey, "Stale", REG_SZ,
         "/opt/start 10 00 3 01 2030 \"" + regUpper(program()) + "\"" + std::string(1, '\0'));
  EXPECT_EQ(removeRunEntries(), 1);
  EXPECT_EQ(runValue("Stale"), "");
  EXPECT_NE(runValue("Huge"), "");
}

TEST_F(RunEntries, TheDataLimitIs2047Characters) {
  std::string launcher = (m_Folder / "tamrelStart").string();
  std::string base = runEntryData(launcher, std::time(nullptr) + 14 * 86400, '"' + program() + '"');
  // base already holds the launcher, the time fields and the quoted program. The filler, after its
  // leading blank, brings the data to exactly 2047 characters, stored as 2048 bytes. One more
  // character crosses the limit, and nothing is written.
  std::string filler(kRunDataLimit - base.size() - 1, 'x');  // " " + filler makes 2047
  setCommandLine({"tamrel", filler.c_str()});
  EXPECT_EQ(addRunEntry(14, 0, 0), 1);
  EXPECT_EQ(runValue(stem() + "0").size(), kRunDataLimit + 1);
  filler += 'x';
  setCommandLine({"tamrel", filler.c_str()});
  EXPECT_EQ(addRunEntry(14, 0, 0), 0);
  EXPECT_EQ(runValue(stem() + "1"), "");
}

TEST_F(RunEntries, AreNotWrittenWhenTheyCannotBe) {
  // Each step removes one precondition of addRunEntry: the register-later switch set to NO, the
  // launcher missing, an empty command line, and an app name that cannot be found. The last also
  // makes removeRunEntries return 0.
  CRegCommandLineInfo().ParseParam("registerLater=NO", true, true);
  EXPECT_EQ(addRunEntry(14, 0, 0), 0);
  regResetSwitches();
  fs::remove(m_Folder / "tamrelStart");
  EXPECT_EQ(addRunEntry(14, 0, 0), 0);
  std::ofstream(m_Folder / "tamrelStart") << "launcher";
  regSetCommandLine(0, nullptr);
  EXPECT_EQ(addRunEntry(14, 0, 0), 0);
  setCommandLine({"tamrel"});
  regSetAppName("nowhere");
  EXPECT_EQ(addRunEntry(14, 0, 0), 0);
  EXPECT_EQ(removeRunEntries(), 0);
  EXPECT_EQ(runValue(stem() + "0"), "");
}

// The machine set up afresh has no Run key: the first entry makes it. A key that cannot be
// made or written leaves nothing.
TEST_F(RunEntries, MakeTheRunKeyWhenItIsMissingAndFailWithTheRegistry) {
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRunKey), ERROR_SUCCESS);
  EXPECT_EQ(addRunEntry(14, 0, 0), 1);
  EXPECT_FALSE(runValue(stem() + "0").empty());
  EXPECT_EQ(removeRunEntries(), 1);
  // One injected ERROR_ACCESS_DENIED, on either the key creation or the value write, must make
  // addRunEntry return 0 and leave no value behind.
  for (const char* call : {"RegCreateKeyEx", "RegSetValueEx"}) {
    SCOPED_TRACE(call);
    ASSERT_TRUE(zkreg::armFault(call, ERROR_ACCESS_DENIED, 1));
    EXPECT_EQ(addRunEntry(14, 0, 0), 0);
    ASSERT_TRUE(zkreg::clearFaults());
    EXPECT_EQ(runValue(stem() + "0"), "");
  }
}

TEST(RunValueName, APathOfRemovedCharactersOnlyGivesDigits) {
  zkroot::ScopedRoot root;
  // A name made only of stripped characters leaves an empty stem, so the value names are the bare
  // numbers.
  regSetAppName(" :.\\\"");
  EXPECT_EQ(makeRunValueName(), "0");
  setRaw(HKEY_LOCAL_MACHINE, kRunKey, "0", REG_SZ, "x");
  // A value holding only a zero byte reads as "" and counts as free, so "1" is chosen once "0" is
  // taken.
  setRaw(HKEY_LOCAL_MACHINE, kRunKey, "1", REG_SZ, std::string(1, '\0'));  // empty counts as free
  EXPECT_EQ(makeRunValueName(), "1");
  regSetAppName("");
}

TEST(CommandArguments, FollowTheProgramName) {
  // The arguments are what follows the program name, whether quoted or not, with their leading
  // blank; a name alone gives "".
  EXPECT_EQ(regCommandArguments("\"C:\\a b\\tamrel.exe\" /x y"), " /x y");
  EXPECT_EQ(regCommandArguments("tamrel /x"), " /x");
  EXPECT_EQ(regCommandArguments("tamrel"), "");
  EXPECT_EQ(regCommandArguments("\"tamrel\""), "");
}

}  // namespace
