// The table agtrc.def is the one source of the agent's return codes: each code's number, symbol
// and message are given there once, and agtrc.h makes the constants of it. A return-code
// constant defined anywhere else could give a code a second symbol or a second number without a
// word. The scan below finds each shape of such a definition in the agent's sources and names
// file and line; the table shows what it finds and what it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sourcescan_testutil.h"

namespace {

using namespace scan;

// Every definition of a return-code constant (a name that begins with RC_) in the text, as
// "line: NAME".
std::vector<std::string> findReturnCodeDefinitions(const std::string& text) {
  const std::string code = codeOnly(text);
  std::vector<std::pair<int, std::string>> found;
  auto report = [&](size_t pos, const std::string& name) {
    found.emplace_back(lineOf(code, pos), name);
  };
  // RC_X = 5, RC_X{5} (a constant, a variable or an enumerator given a value), int RC_X(5) and
  // #define RC_X.
  static const std::regex kGiven(R"(\b(RC_\w+)\s*(?:=(?!=)|\{))");
  static const std::regex kParenthesised(
      R"(\b(?:const|constexpr|static|int|unsigned|long|auto|uint32_t|int32_t|uint16_t|DWORD|UINT)\s+(RC_\w+)\s*\()");
  static const std::regex kDefine(R"((?:^|\n)[ \t]*#[ \t]*define[ \t]+(RC_\w+)\b)");
  for (const std::regex* shape : {&kGiven, &kParenthesised, &kDefine}) {
    for (auto it = std::sregex_iterator(code.begin(), code.end(), *shape);
         it != std::sregex_iterator(); ++it) {
      report(static_cast<size_t>(it->position(1)), (*it)[1]);
    }
  }
  // An enumerator without a value of its own: enum { RC_A = 5, RC_B };
  static const std::regex kEnum(R"(\benum\b[^;{()]*\{)");
  static const std::regex kEnumerator(R"(^(RC_\w+)\b)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kEnum);
       it != std::sregex_iterator(); ++it) {
    bool nested = false;
    size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
    for (const auto& [at, element] : partsAt(code, open, &nested)) {
      std::smatch name;
      if (element.find('=') == std::string::npos && std::regex_search(element, name, kEnumerator)) {
        report(code.find(element, at), name[1]);
      }
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& [line, name] : found) out.push_back(std::to_string(line) + ": " + name);
  return out;
}

struct Case {
  const char* what;
  const char* source;
  std::vector<std::string> expected;
};

TEST(ReturnCodeConstants, TheScanFindsEachShapeOfADefinition) {
  const Case kCases[] = {
      {"constexpr", "constexpr int RC_SOME_FAILED = 402;\n", {"1: RC_SOME_FAILED"}},
      {"static const, in a namespace",
       "namespace {\nstatic const unsigned RC_X = 415u;\n}\n",
       {"2: RC_X"}},
      {"braces and brackets",
       "constexpr int RC_A{423};\nconst int RC_B(1906);\n",
       {"1: RC_A", "2: RC_B"}},
      {"define",
       "#define RC_NO_REPOSITORY 400\n  #  define RC_OTHER (1 + 2)\n",
       {"1: RC_NO_REPOSITORY", "2: RC_OTHER"}},
      {"enumerators",
       "enum : int {\n  RC_PROMPT_NEW = 105,\n  RC_PROMPT_CURRENT,\n  OTHER = 3,\n};\n",
       {"2: RC_PROMPT_NEW", "3: RC_PROMPT_CURRENT"}},
      {"another constant's value", "constexpr int RC_ALIAS = RC_NOT_ALL_DONE;\n", {"1: RC_ALIAS"}},
      {"uses",
       "if (rc == RC_OK) return RC_NOT_ALL_DONE;\nint rc = RC_SKIPPED;\n"
       "const Row kRows[] = {{RC_SKIPPED, 5121}};\nf(RC_NO_MEMORY);\n",
       {}},
      {"the table's own macros",
       "#define ZK_RC(number, symbol, message) constexpr int RC_##symbol = number;\n",
       {}},
      {"comments and texts",
       "// constexpr int RC_X = 1;\nconst char* t = \"RC_X = 1\";  /* #define RC_Y 2 */\n",
       {}},
      {"names that only end in RC", "constexpr int SQLRC_X = 1;\nint agentRc = 2;\n", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(findReturnCodeDefinitions(c.source), c.expected) << c.what;
}

TEST(ReturnCodeConstants, NoSourceOfTheAgentDefinesOneOutsideTheTable) {
  int files =
      forEachSource(ZK_AGENTS_DIR, [](const std::filesystem::path& path, const std::string& text) {
        for (const std::string& place : findReturnCodeDefinitions(text)) {
          ADD_FAILURE() << path.string() << ":" << place
                        << ": give a return code its number and symbol in agtrc.def";
        }
      });
  EXPECT_GT(files, 100);
}

}  // namespace
