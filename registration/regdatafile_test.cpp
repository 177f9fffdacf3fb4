// The data file: its line encoding, the description lines, the per-language values with their
// defaults, the products a registration names, and the meskoreg tool.
#include "regdatafile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "regconst.h"
#include "regdesc.h"
#include "reglang.h"
#include "regproducts.h"
#include "regprogram.h"
#include "root.h"
#include "runprogram.h"

namespace {

// The fixture files live in the folder that the build passes as TAMREL_TESTDATA.
std::string fixture(const std::string& name) {
  return std::string(TAMREL_TESTDATA) + "/" + name;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads a fixture through the constructor and load, as dataFile does for the real file, but
// without the program search.
CRegDataFile loaded(const std::string& name) {
  CRegDataFile file(std::make_unique<std::ifstream>(fixture(name), std::ios::binary));
  file.load();
  return file;
}

// Encodes each newline-separated line with regEncodeDataLine and loads the result from memory, so
// a case needs no fixture file; every line must encode.
CRegDataFile fromLines(const std::string& text) {
  std::istringstream lines(text);
  std::string stored, line;
  while (std::getline(lines, line)) {
    std::string one;
    EXPECT_TRUE(regEncodeDataLine(line, one));
    stored += one;
  }
  CRegDataFile file(std::make_unique<std::istringstream>(stored));
  file.load();
  return file;
}

TEST(DataFileLines, AreInvertedAndEndedByALineEndAndAPadByte) {
  std::string stored;
  ASSERT_TRUE(regEncodeDataLine("Az", stored));
  EXPECT_EQ(stored, std::string("\xBE\x85\x0A\x0D", 4));
  std::string refused;
  EXPECT_FALSE(regEncodeDataLine("\xF5", refused));

  // Two whole lines, then the first line's bytes again without a line end or pad byte, so that the
  // tail of the input is unfinished.
  std::istringstream in(stored + stored + std::string("\xBE\x85", 2));
  std::string line;
  EXPECT_TRUE(regReadDataLine(in, line));
  EXPECT_EQ(line, "Az");
  EXPECT_TRUE(regReadDataLine(in, line));
  EXPECT_FALSE(regReadDataLine(in, line));  // the unfinished last line is dropped
}

TEST(DescriptionLines, EachKindSetsItsFieldAndOthersAreIgnored) {
  CRegDataFile file = loaded("product.dat");
  EXPECT_EQ(file.m_Version, "2.2.000817");
  EXPECT_EQ(file.m_CreationDate, "08/17/2000");
  EXPECT_EQ(file.m_ProductName, "ZarnakSQL Backup Agent");
  EXPECT_EQ(file.m_ProductType, "SW");
  EXPECT_EQ(file.m_PartNumber, "ZK-2200");
  EXPECT_EQ(file.valuesForLanguage(kLanguageFrench),
            (std::vector<std::string>{"ZK-2200-FRA", "ZK-2201-FRA"}));
  EXPECT_EQ(file.valuesForLanguage(-1),  // "lang ENU:" (codes compare exactly) and "language"
            (std::vector<std::string>{"ZK-IGNORED-CASE", "notes", "are", "a", "line", "of", "their",
                                      "own", "kind"}));
  EXPECT_TRUE(file.valuesForLanguage(kLanguageItalian).empty());  // "Lang ita:" is no line

  // An empty or all-blank value still replaces the field, so the last productName line leaves it
  // empty after "first". A language line with no words adds nothing.
  CRegDataFile plain = fromLines("productName:\nproductName: first\nproductName:   \nlang enu:\n");
  EXPECT_EQ(plain.m_ProductName, "");
  EXPECT_TRUE(plain.valuesForLanguage(kLanguageEnglish).empty());
  // Keys compare with letter case, so a lower-case version key is no known kind, while a bare
  // "lang" line is a language line.
  EXPECT_EQ(CDescriptionLine::create("tamrelversion: 1"), nullptr);
  EXPECT_NE(CDescriptionLine::create("lang"), nullptr);

  // A language line's words: blanks in a row, before the first word and after the last give no
  // empty word; a tab is part of a word; a line cut short adds nothing.
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // The handler skips five characters, reads the next three as the code and skips four more. In
  // "lang enu:a  b   c " the words therefore start right after the colon, and "lang enu" leaves
  // nothing after its code.
  const Case cases[] = {
      {"lang enu:a  b   c ", {"a", "b", "c"}},
      {"lang enu:    x", {"x"}},
      {"lang enu: x\t y", {"x\t", "y"}},
      {"lang enu", {}},
      {"lang enu:", {}},
  };
  for (const Case& c : cases) {
    // Each case loads as a one-line file, and a failing case prints its line.
    CRegDataFile words = fromLines(std::string(c.line) + "\n");
    EXPECT_EQ(words.valuesForLanguage(kLanguageEnglish), c.words) << c.line;
  }
}

TEST(DataFileValues, DefaultsFollowTheEnglishValueThenTheFirstValue) {
  CRegDataFile product = loaded("product.dat");
  // No description line sets a default explicitly, so after a load the default comes only from
  // settleDefaults, here from the fixture's English value.
  EXPECT_EQ(product.defaultValue(), "ZK-2200-ENU");
  EXPECT_EQ(product.valueForLanguage(kLanguageGerman), "ZK-2200-ENU");   // listed as #default
  EXPECT_EQ(product.valueForLanguage(kLanguageItalian), "ZK-2200-ENU");  // not listed
  EXPECT_EQ(product.valueForLanguage(kLanguageFrench), "ZK-2200-FRA");

  CRegDataFile noEnglish = fromLines("lang fra: F1\nlang deu: #default\n");
  EXPECT_EQ(noEnglish.valueForLanguage(kLanguageGerman), "F1");

  // With neither an English value nor any other value, the list led by the marker is erased, and
  // lookups answer the empty default.
  CRegDataFile none = loaded("nodefault.dat");
  EXPECT_EQ(none.defaultValue(), "");
  EXPECT_TRUE(none.valuesForLanguage(kLanguageFrench).empty());  // removed from the store
  EXPECT_EQ(none.valueForLanguage(kLanguageFrench), "");

  // Lines before the cut still apply, as the product type shows; no German values are kept.
  CRegDataFile truncated = loaded("truncated.dat");
  EXPECT_EQ(truncated.m_ProductType, "SUITE");
  EXPECT_TRUE(truncated.valuesForLanguage(kLanguageGerman).empty());
}

// The second load returns at once because the first one closed the input. The English list keeps
// its single entry, and the value added between the loads survives.
TEST(DataFileValues, ALoadReadsTheFileOnce) {
  CRegDataFile file = loaded("suite.dat");
  file.addValue(kLanguageGerman, "added");
  file.load();
  EXPECT_EQ(file.valuesForLanguage(kLanguageEnglish), (std::vector<std::string>{"ZK-SUITE-ENU"}));
  EXPECT_EQ(file.valueForLanguage(kLanguageGerman), "added");
}

TEST(DataFileLocation, IsBesideTheProgram) {
  // ScopedRoot gives a scratch folder. PATH is pointed at its bin folder, so the search for the
  // program finds the file named tamrel there.
  zkroot::ScopedRoot root;
  std::filesystem::path folder = root.path() / "bin";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "tamrel") << "program";
  const char* oldPath = std::getenv("PATH");
  std::string saved = oldPath != nullptr ? oldPath : "";
  setenv("PATH", folder.c_str(), 1);
  regSetAppName("tamrel");
  // Cleared first, so that an object cached by an earlier test does not answer; with no data file
  // there yet, the lookup fails.
  CRegDataFile::release();
  EXPECT_EQ(CRegDataFile::dataFile(), nullptr);
  std::filesystem::copy_file(fixture("suite.dat"), folder / kDataFileName);
  // A failed lookup caches nothing, so once the file is present the next call finds it, and every
  // later call returns the same object.
  CRegDataFile* file = CRegDataFile::dataFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(CRegDataFile::dataFile(), file);
  file->load();
  EXPECT_EQ(file->m_ProductName, "ZarnakSQL Suite");
  // Restores the global object, the app name and PATH for the tests that follow.
  CRegDataFile::release();
  regSetAppName("");
  setenv("PATH", saved.c_str(), 1);
}

TEST(Products, ComeFromTheCommandLineForASuiteAndFromTheFileOtherwise) {
  CRegDataFile suite = loaded("suite.dat");
  CRegDataFile product = loaded("product.dat");
  CRegDataFile empty = loaded("nodefault.dat");
  struct Case {
    const char* what;
    const CRegDataFile* file;
    std::vector<std::string> params;
    int language;
    RegAnswers wanted;
  };
  // A language listed as #default takes the default value, while an unlisted language takes the
  // part number, although valueForLanguage gives the default for both. Only the suite uses the
  // command-line parameters.
  const Case cases[] = {
      {"suite with parameters",
       &suite,
       {"A-1", "B-2"},
       kLanguageEnglish,
       {{"numOfProds", "2"}, {"prod1", "A-1"}, {"prod2", "B-2"}, {"prodName", "ZarnakSQL Suite"}}},
      {"suite without parameters",
       &suite,
       {},
       kLanguageEnglish,
       {{"numOfProds", "1"}, {"prod1", "ZK-SUITE-ENU"}, {"prodName", "ZarnakSQL Suite"}}},
      {"other type ignores parameters",
       &product,
       {"A-1"},
       kLanguageFrench,
       {{"numOfProds", "2"},
        {"prod1", "ZK-2200-FRA"},
        {"prod2", "ZK-2201-FRA"},
        {"prodName", "ZarnakSQL Backup Agent"}}},
      {"a #default language",
       &product,
       {},
       kLanguageGerman,
       {{"numOfProds", "1"}, {"prod1", "ZK-2200-ENU"}, {"prodName", "ZarnakSQL Backup Agent"}}},
      {"the single part number",
       &product,
       {},
       kLanguageItalian,
       {{"numOfProds", "1"}, {"prod1", "ZK-2200"}, {"prodName", "ZarnakSQL Backup Agent"}}},
      {"no file",
       nullptr,
       {"A-1"},
       kLanguageEnglish,
       {{"numOfProds", "1"}, {"prod1", "OrbenixLexNone"}, {"prodName", "Unknown"}}},
      {"a file naming none",
       &empty,
       {},
       kLanguageFrench,
       {{"numOfProds", "1"}, {"prod1", "OrbenixLexNone"}, {"prodName", "Unknown"}}},
  };
  for (const Case& c : cases) {
    RegAnswers general;
    regSelectProducts(general, c.file, c.params, c.language);
    EXPECT_EQ(general, c.wanted) << c.what;
  }
  // On its own, with no parameters, setProductsFromCommandLine writes only a count of zero.
  RegAnswers general;
  setProductsFromCommandLine(general, {});
  EXPECT_EQ(general, (RegAnswers{{regconst::kNumOfProds, "0"}}));
}

// A round trip through the tool: encoding each text fixture must give the stored fixture byte for
// byte, and decoding it to standard output ("-") must give the text back.
TEST(Meskoreg, EncodesAndDecodesTheFixtures) {
  zkroot::ScopedRoot root;
  for (const char* name : {"product", "suite", "nodefault"}) {
    std::string dat = (root.path() / (std::string(name) + ".dat")).string();
    std::string txt = (root.path() / (std::string(name) + ".txt")).string();
    EXPECT_EQ(zkrun::runProgram(MESKOREG_PATH, {"encode", fixture(std::string(name) + ".txt"), dat})
                  .exitCode,
              0);
    EXPECT_EQ(readAll(dat), readAll(fixture(std::string(name) + ".dat"))) << name;
    zkrun::ProgramRun decoded = zkrun::runProgram(MESKOREG_PATH, {"decode", dat, "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.out, readAll(fixture(std::string(name) + ".txt")));
  }
  // Decoding drops the unfinished last line, so the truncated file decodes to the suite's text.
  zkrun::ProgramRun truncated =
      zkrun::runProgram(MESKOREG_PATH, {"decode", fixture("truncated.dat"), "-"});
  EXPECT_EQ(truncated.out, readAll(fixture("suite.txt")));

  std::string bad = (root.path() / "bad.txt").string();
  // A line that cannot be stored makes encode end with 1. A missing input also ends with 1, and an
  // unknown command ends with 2.
  std::ofstream(bad) << "ok\n\xF5\n";
  EXPECT_EQ(zkrun::runProgram(MESKOREG_PATH, {"encode", bad, "-"}).exitCode, 1);
  EXPECT_EQ(zkrun::runProgram(MESKOREG_PATH, {"decode", "/nonexistent.dat", "-"}).exitCode, 1);
  EXPECT_EQ(zkrun::runProgram(MESKOREG_PATH, {"convert", bad, "-"}).exitCode, 2);
  zkrun::ProgramRun help = zkrun::runProgram(MESKOREG_PATH, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: meskoreg"), std::string::npos);
}

// Lines ended by CR LF must encode exactly as if they ended with LF alone.
TEST(Meskoreg, ReadsLinesEndedByCarriageReturnAndLineFeed) {
  zkroot::ScopedRoot root;
  std::string crlf = (root.path() / "suite-crlf.txt").string();
  std::string text = readAll(fixture("suite.txt"));
  std::string withCr;
  // Turns each LF of the text into CR LF.
  for (char c : text) withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ofstream(crlf, std::ios::binary) << withCr;
  std::string dat = (root.path() / "suite.dat").string();
  ASSERT_EQ(zkrun::runProgram(MESKOREG_PATH, {"encode", crlf, dat}).exitCode, 0);
  EXPECT_EQ(readAll(dat), readAll(fixture("suite.dat")));
}

// Each failure ends 1 (2 for a wrong command line) with a line that names what failed, and an
// output file keeps what it held before.
TEST(Meskoreg, FailuresAreReportedAndLeaveTheOldOutput) {
  zkroot::ScopedRoot root;
  std::string bad = (root.path() / "bad.txt").string();
  std::ofstream(bad) << "ok\n\xF5\n";
  std::string out = (root.path() / "out.dat").string();
  std::string folder = root.path().string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
  };
  // A refused line is reported with its line number, a folder given as input cannot be read, and a
  // missing output folder cannot be written; mistakes on the command line end with 2.
  const Case cases[] = {
      {{"encode", bad, out}, 1, "line 2"},
      {{"decode", folder, out}, 1, folder + ": cannot read"},
      {{"encode", fixture("suite.txt"), folder + "/missing/out.dat"}, 1, "cannot write"},
      {{"convert", bad, out}, 2, "unknown command \"convert\""},
      {{"encode", bad}, 2, "INPUT and OUTPUT"},
      {{"decode", bad, out, "extra"}, 2, "\"extra\""},
  };
  for (const Case& c : cases) {
    // The output is reset to a known content before each run, so each case shows on its own that a
    // failure leaves it unchanged.
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
    zkrun::ProgramRun run = zkrun::runProgram(MESKOREG_PATH, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1];
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(readAll(out), "old") << c.args[0] << " " << c.args[1];
  }
  // No file with the .partial suffix is left beside the output after any of the failures.
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
}

TEST(Meskoreg, TheSameFileMayBeInputAndOutput) {
  zkroot::ScopedRoot root;
  std::string file = (root.path() / "suite").string();
  std::filesystem::copy_file(fixture("suite.txt"), file);
  // Input and output are one path, so the whole input must be read before the output replaces it.
  ASSERT_EQ(zkrun::runProgram(MESKOREG_PATH, {"encode", file, file}).exitCode, 0);
  EXPECT_EQ(readAll(file), readAll(fixture("suite.dat")));
}

}  // namespace
