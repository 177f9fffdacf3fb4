/*
 * Tests Profile's writing and reading back across objects, its parsing of hand-written files and a
 * failing save, and the help calls. Each help call is recorded and passed to a hook. An opener
 * named by ZARNAK_HELP_OPENER is run with a file URL of the HTML document, pointing at the topic's
 * anchor when one exists. The fixture's openers are shell scripts that write their arguments to a
 * file and exit with a chosen code, and each failure goes to a failure hook with its reason.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "help.h"
#include "profile.h"
#include "root.h"

namespace zkui {
namespace {

TEST(Profile, KeepsSettingsAcrossObjectsAndIgnoresCase) {
  zkroot::ScopedRoot root;
  std::string path = (root.path() / "zarnaksql.ini").string();
  {
    Profile p(path);  // no file yet: every read gives its default
    EXPECT_EQ("none", p.getString("Window size", "Rect", "none"));
    EXPECT_EQ(-5, p.getInt("Window size", "iconized", -5));
    // Each write saves the file, so it exists when `again` reads it after p is gone.
    ASSERT_TRUE(p.writeString("Window size", "Rect", "10 20 640 480"));
    ASSERT_TRUE(p.writeInt("Window size", "maximized", 1));
    ASSERT_TRUE(p.writeString("Other", "empty", ""));
  }
  Profile again(path);
  EXPECT_EQ("10 20 640 480", again.getString("WINDOW SIZE", "rect", ""));
  EXPECT_EQ(1, again.getInt("Window size", "Maximized", 0));
  EXPECT_EQ("", again.getString("Other", "empty", "default"));  // present and empty
  // An empty value gives the default for numbers, though getString returns it as it is.
  EXPECT_EQ(7, again.getInt("Other", "empty", 7));
  // The digits stop at the space, so the value is rejected and 3 is returned.
  EXPECT_EQ(3, again.getInt("Window size", "Rect", 3));  // not a number
}

TEST(Profile, ReadsHandWrittenFilesAndFailsToWriteIntoAMissingFolder) {
  zkroot::ScopedRoot root;
  std::string path = (root.path() / "hand.ini").string();
  // The file holds a comment, a setting before any section, a padded header and key, a line
  // without '=', and a value that contains '='.
  std::ofstream(path) << "; comment\nstray=1\n[ A ]\n x = 1 \nno equals sign\n[B]\ny=two=2\n";
  Profile p(path);
  EXPECT_EQ(1, p.getInt("A", "x", 0));
  EXPECT_EQ("two=2", p.getString("B", "y", ""));
  EXPECT_EQ("?", p.getString("", "stray", "?"));  // before any section: left out
  // The "missing" folder is never created, so save cannot write the file and writeInt returns
  // false.
  Profile lost((root.path() / "missing" / "p.ini").string());
  EXPECT_FALSE(lost.writeInt("A", "x", 1));
}

TEST(HelpStandIn, RecordsEveryCallAndPassesItToTheHook) {
  // Cleared first so that calls from earlier tests do not count.
  clearHelpCalls();
  std::vector<HelpCall> hooked;
  auto previous = setHelpHook([&](const HelpCall& c) { hooked.push_back(c); });
  const HelpCall calls[] = {
      {"doc/zarnaksql.chm", HelpCommand::Context, 1207, ""},
      {"doc/zarnaksql.chm", HelpCommand::Key, 0, "restore"},
      {"doc/zarnaksql.chm", HelpCommand::Quit, 0, ""},
  };
  for (const HelpCall& c : calls) EXPECT_TRUE(help(c));
  // Calls are recorded in the order they were made.
  EXPECT_EQ(std::vector<HelpCall>(std::begin(calls), std::end(calls)), helpCalls());
  EXPECT_EQ(helpCalls(), hooked);
  setHelpHook(previous);
  clearHelpCalls();
  EXPECT_TRUE(helpCalls().empty());
}

// A machine with the help document and two openers that note their arguments, one that succeeds
// and one that fails.
class HelpOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root.path() / "doc");
    m_document = (m_root.path() / "doc" / "zarnaksql.html").string();
    std::ofstream(m_document) << "<h2 id=\"restore\"><a id=\"context-12\"></a>"
                                 "<a id=\"keyword-restoring-into-another-database\"></a></h2>";
    writeOpener("opener", 0);
    writeOpener("failing-opener", 3);
    // Whichever file a call names, the cases expect the .html document beside this help file to be
    // opened.
    setHelpFile((m_root.path() / "doc" / "zarnaksql.chm").string());
    useOpener("opener");
  }
  void TearDown() override {
    unsetenv("ZARNAK_HELP_OPENER");
    setHelpFile("");
    clearHelpCalls();
  }
  void writeOpener(const std::string& name, int code) {
    std::string path = (m_root.path() / name).string();
    // The script writes each argument on its own line into m_args, then exits with `code`.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << m_args << "\"\nexit " << code
                        << "\n";
    // Made executable so that it can be run as the opener.
    chmod(path.c_str(), 0755);
  }
  void useOpener(const std::string& name) {
    setenv("ZARNAK_HELP_OPENER", (m_root.path() / name).c_str(), 1);
  }
  // The opener's arguments, one a line; empty when it did not run.
  std::string openerArgs() {
    // Reading removes the file, so each check sees only the latest run, and gets "" when the
    // opener did not run.
    std::ifstream in(m_args);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(m_args);
    return text.str();
  }

  zkroot::ScopedRoot m_root;
  std::string m_document;
  // The initializer uses m_root, which is declared first and so is constructed before it.
  std::string m_args = (m_root.path() / "args").string();
};

TEST_F(HelpOpener, OpensTheDocumentAtTheTopicsAnchor) {
  const std::string url = "file://" + m_document;
  // Keywords become lowercase anchors with spaces turned to hyphens, as in "Restoring into another
  // database"; context 999 has no anchor, so the top of the document opens.
  const struct {
    HelpCall call;
    std::string opened;
  } cases[] = {
      {{"", HelpCommand::Contents, 0, ""}, url},
      {{"", HelpCommand::Context, 12, ""}, url + "#context-12"},
      {{"zarnaksql.hlp", HelpCommand::Key, 0, "Restoring into another database"},
       url + "#keyword-restoring-into-another-database"},
      {{m_document, HelpCommand::ContextPopup, 999, ""}, url},  // no such anchor: the top
  };
  for (const auto& c : cases) {
    HelpResult result = help(c.call);
    EXPECT_TRUE(result) << result.reason;
    EXPECT_EQ(openerArgs(), c.opened + "\n");
  }
  // Every call is recorded, including those handed to the opener.
  EXPECT_EQ(helpCalls().size(), std::size(cases));
}

TEST_F(HelpOpener, FailsWithAReasonWhenTheDocumentOrTheOpenerFails) {
  const HelpCall topic{"", HelpCommand::Context, 12, ""};
  std::vector<std::string> told;
  auto previous = setHelpFailedHook([&](const HelpCall& call, const std::string& reason) {
    EXPECT_EQ(call, topic);
    told.push_back(reason);
  });
  // With an opener that does not exist, the reason names it.
  useOpener("no-such-opener");
  HelpResult result = help(topic);
  EXPECT_FALSE(result);
  EXPECT_NE(result.reason.find("no-such-opener"), std::string::npos) << result.reason;
  useOpener("failing-opener");
  // The failing opener did run, with the topic's URL, but its exit code 3 makes the call fail.
  result = help(topic);
  EXPECT_FALSE(result);
  EXPECT_NE(result.reason.find("code 3"), std::string::npos) << result.reason;
  EXPECT_EQ(openerArgs(), "file://" + m_document + "#context-12\n");
  useOpener("opener");
  // With the document gone, the reason names the missing path, and neither this call nor the empty
  // help file below runs the opener.
  std::filesystem::remove(m_document);
  result = help(topic);
  EXPECT_FALSE(result);
  EXPECT_NE(result.reason.find(m_document), std::string::npos) << result.reason;
  setHelpFile("");
  EXPECT_FALSE(help(topic));
  EXPECT_EQ(openerArgs(), "");
  // told[2] is the reason for the missing document; result was last set by that call, not by the
  // empty help file.
  ASSERT_EQ(told.size(), 4u);  // each failure once, with its reason
  EXPECT_EQ(told[2], result.reason);
  setHelpFailedHook(previous);
}

}  // namespace
}  // namespace zkui
