// zarnaksql's help document holds a section for every help context the program's trees and pages
// name and for every keyword its Help buttons pass (the texts of messages 5701 to 5711), at the
// anchors the windowing layer opens it at.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "help.h"

namespace {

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

}  // namespace
