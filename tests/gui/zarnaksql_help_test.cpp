// zarnaksql's help: the document holds a section for every help context the program's trees and
// pages name and for every keyword its Help buttons pass (the texts of messages 5701 to 5711), at
// the anchors the windowing layer opens it at; Help > Contents opens the document installed in
// doc/ beside the agent directory with the desktop's opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "dbkwin.h"
#include "dmainfrm.h"
#include "dsqlguiapp_testutil.h"
#include "help.h"

namespace {

using guitest::pumpUntil;

std::string fileText(const char* path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of a message of the catalogue's source.
std::string messageText(const std::string& catalogue, int number) {
  std::istringstream lines(catalogue);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(std::to_string(number) + " ", 0) != 0) continue;
    size_t open = line.find('"');
    return line.substr(open + 1, line.rfind('"') - open - 1);
  }
  return {};
}

TEST(ZarnaksqlHelp, TheDocumentHasTheAnchorOfEveryContextAndKeyword) {
  const std::string document = fileText(ZARNAKSQL_HELP_DOCUMENT);
  ASSERT_FALSE(document.empty());
  auto hasAnchor = [&](const zkui::HelpCall& call) {
    return document.find("id=\"" + zkui::helpAnchor(call) + "\"") != std::string::npos;
  };
  // The trees (10 to 14) and the controls of the backup, restore and inactivate pages.
  for (unsigned long context = 10; context <= 63; ++context) {
    EXPECT_TRUE(hasAnchor({"", zkui::HelpCommand::Context, context, ""})) << context;
  }
  const std::string catalogue = fileText(ZARNAK_MESSAGE_SOURCE);
  for (int number = 5701; number <= 5711; ++number) {
    std::string keyword = messageText(catalogue, number);
    ASSERT_FALSE(keyword.empty()) << number;
    EXPECT_TRUE(hasAnchor({"", zkui::HelpCommand::Key, 0, keyword})) << number << " " << keyword;
  }
}

class HelpFromTheProgram : public guitest::ZarnaksqlStart {
 protected:
  void TearDown() override {
    unsetenv("ZARNAK_HELP_OPENER");
    guitest::ZarnaksqlStart::TearDown();
  }

  // Installs the document in doc/ beside the agent directory and an opener that writes its
  // arguments to a file; returns the document's path.
  std::filesystem::path installDocumentAndOpener() {
    std::filesystem::create_directories(root() / "doc");
    std::filesystem::copy_file(ZARNAKSQL_HELP_DOCUMENT, root() / "doc" / "zarnaksql.html");
    const std::string opener = (root() / "opener").string();
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << openerArgs() << "\"\n";
    chmod(opener.c_str(), 0755);
    setenv("ZARNAK_HELP_OPENER", opener.c_str(), 1);
    return root() / "doc" / "zarnaksql.html";
  }

  std::filesystem::path root() {
    return std::filesystem::path(agentDir()).parent_path().parent_path();
  }
  std::string openerArgs() { return (root() / "args").string(); }

  void closeProgram() {
    m_app.mainFrame()->Close();
    EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
    EXPECT_EQ(m_app.exitInstance(), 0);
  }
};

TEST_F(HelpFromTheProgram, HelpContentsOpensTheInstalledDocument) {
  const std::filesystem::path document = installDocumentAndOpener();
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
  const int kHelpContents = 20005;
  ASSERT_TRUE(zkui::drive::menu(m_app.mainFrame(), kHelpContents));
  EXPECT_EQ(fileText(openerArgs().c_str()), "file://" + document.string() + "\n");
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  closeProgram();
}

// F1 on the backup window's tree opens the document at that window's section.
TEST_F(HelpFromTheProgram, F1OnATreeOpensItsWindowsSection) {
  const std::filesystem::path document = installDocumentAndOpener();
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
  auto* frameP = dynamic_cast<DBackupFrame*>(m_app.mainFrame()->childFrame(FRAME_BACKUP));
  ASSERT_NE(frameP, nullptr);
  ASSERT_TRUE(zkui::drive::focus(frameP->treeWindow()));
  ASSERT_TRUE(zkui::drive::key(WXK_F1, 0, frameP->treeWindow()));
  EXPECT_EQ(fileText(openerArgs().c_str()), "file://" + document.string() + "#context-10\n");
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  closeProgram();
}

// Without an opener the user reads message 263 with the reason, for every way of asking.
TEST_F(HelpFromTheProgram, WithoutAnOpenerEveryRequestShowsWhy) {
  installDocumentAndOpener();
  setenv("ZARNAK_HELP_OPENER", (root() / "no-such-opener").c_str(), 1);
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
  auto* frameP = dynamic_cast<DBackupFrame*>(m_app.mainFrame()->childFrame(FRAME_BACKUP));
  ASSERT_NE(frameP, nullptr);
  ASSERT_TRUE(zkui::drive::focus(frameP->treeWindow()));
  ASSERT_TRUE(zkui::drive::key(WXK_F1, 0, frameP->treeWindow()));
  const int kHelpContents = 20005;
  ASSERT_TRUE(zkui::drive::menu(m_app.mainFrame(), kHelpContents));
  ASSERT_EQ(m_boxes.size(), 2u);
  for (const std::string& box : m_boxes) {
    EXPECT_EQ(box.rfind("ZUD0263E The help cannot be opened: ", 0), 0u) << box;
    EXPECT_NE(box.find("no-such-opener"), std::string::npos) << box;
  }
  m_boxes.clear();
  closeProgram();
}

}  // namespace
