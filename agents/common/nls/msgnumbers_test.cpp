// The catalogue is the one source of message numbers: code names a message by its symbol
// (zmsg::SYMBOL), so a renumbered catalogue line renumbers every use. A constant of its own that
// is named for a message and holds a catalogue number would keep the old number without a word,
// and so would a message function called with a bare number. The scan below finds both shapes in
// the agent's sources and names file and line; the table shows what it finds and what it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "sourcescan_testutil.h"

namespace {

using namespace scan;

std::set<unsigned> catalogueNumbers() {
  std::ifstream in(ZK_MESSAGE_CATALOGUE);
  std::vector<msgc::Message> messages;
  std::vector<std::string> errors;
  EXPECT_TRUE(msgc::parseCatalogue(in, "messages.txt", &messages, &errors));
  std::set<unsigned> numbers;
  for (const msgc::Message& m : messages) numbers.insert(m.number);
  return numbers;
}

// The words of an identifier: split at underscores and where a capital follows a small letter.
std::vector<std::string> words(const std::string& name) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool split = c == '_' || (std::isupper(static_cast<unsigned char>(c)) && i > 0 &&
                              std::islower(static_cast<unsigned char>(name[i - 1])));
    if (split && !word.empty()) out.push_back(word), word.clear();
    if (c != '_') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// A name for a message: one of its words is msg or message(s). Agent return codes (RC_...) and
// sizes of message buffers (..._SIZE, ..._LEN, ..._MAX) are no message numbers.
bool namedForMessage(const std::string& name) {
  std::vector<std::string> w = words(name);
  if (!w.empty() && (w[0] == "rc" || (w[0] == "k" && w.size() > 1 && w[1] == "rc"))) return false;
  bool message = false;
  for (const std::string& word : w) {
    if (word == "msg" || word == "msgs" || word == "message" || word == "messages") message = true;
    if (word == "size" || word == "len" || word == "length" || word == "max") return false;
  }
  return message;
}

// The message functions and the place of the message number among their arguments.
using MessageFunctions = std::set<std::pair<std::string, int>>;

// Those of the message services; the wrappers of the programs are found where they are declared.
const MessageFunctions kMessageFunctions = {
    {"nlprintf", 0},
    {"nlvprintf", 0},
    {"nlerrprintf", 0},
    {"nlsStreamPrintf", 1},
    {"nlsprintf", 2},
    {"nlsvprintf", 2},
    {"nlsvsprintf", 2},
    {"nlsLogMsg", 2},
    {"nlsMsgText", 0},
    {"nlsGetMsgText", 2},
    {"nlsGetMsgResponse", 0},
    {"nlsGetMsgFormat", 0},
    {"nlsFindMsg", 0},
    {"LogActivityLog", 0},
    {"eriLogLine", 0},
    {"writeMoxtarServerLog", 4},
    {"addServerLogMessage", 1},
    {"nlsFormatNumberMsg", 0},
    {"nlsFormatNumberMsgDouble", 0},
};

bool isKeyword(const std::string& word) {
  static const std::set<std::string> kKeywords = {"if",      "for",         "while",   "switch",
                                                  "return",  "sizeof",      "catch",   "decltype",
                                                  "alignof", "static_cast", "noexcept"};
  return kKeywords.count(word) != 0;
}

// Adds every function of the code that takes a message number: one of its parameters is an
// integer named for a message (int msgNum, uint32_t messageNumber), with its place.
void addMessageFunctions(const std::string& code, MessageFunctions* functionsP) {
  static const std::regex kParameter(
      R"(\b(?:unsigned|int|long|uint32_t|int32_t|uint16_t|DWORD|UINT)\s+([A-Za-z_]\w*)\s*(?=[,)=]))");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kParameter);
       it != std::sregex_iterator(); ++it) {
    if (!namedForMessage((*it)[1])) continue;
    // Back to the bracket that opens the parameter list, counting the parameters before it.
    int depth = 0, index = 0;
    size_t at = static_cast<size_t>(it->position(0));
    while (at > 0) {
      char c = code[--at];
      if (c == ')' || c == '>' || c == ']') {
        ++depth;
      } else if ((c == '(' || c == '<' || c == '[') && depth > 0) {
        --depth;
      } else if (c == ',' && depth == 0) {
        ++index;
      } else if (c == '(' || c == ';' || c == '{' || c == '}') {
        break;
      }
    }
    if (code[at] != '(') continue;
    size_t end = code.find_last_not_of(" \t\n", at - 1);
    if (end == std::string::npos || !isWordChar(code[end])) continue;
    size_t begin = end;
    while (begin > 0 && isWordChar(code[begin - 1])) --begin;
    const std::string function = code.substr(begin, end - begin + 1);
    if (!isKeyword(function) && !std::isdigit(static_cast<unsigned char>(function[0]))) {
      functionsP->emplace(function, index);
    }
  }
}

// Every place of the text that restates a catalogue number, as "line: name = number".
std::vector<std::string> findLocalNumbers(const std::string& text,
                                          const std::set<unsigned>& numbers, bool testSource,
                                          const MessageFunctions& functions) {
  const std::string code = codeOnly(text);
  std::vector<std::pair<int, std::string>> found;
  auto report = [&](size_t pos, const std::string& name, const std::string& literal) {
    if (numbers.count(static_cast<unsigned>(std::stoul(literal, nullptr, 0))) == 0) return;
    found.emplace_back(lineOf(code, pos), name + " = " + literal);
  };
  // A constant, an enumerator or a variable given a number (NAME = 5101, NAME{5101},
  // int NAME(5101)), and #define NAME 5101; line by line.
  static const std::regex kScalar(R"(\b([A-Za-z_]\w*)\s*(?:=(?!=)|\{)\s*()" + kLiteral +
                                  R"()\s*[,;}])");
  static const std::regex kParenthesised(
      R"(\b(?:unsigned|int|long|uint32_t|int32_t|uint16_t|DWORD|UINT|auto)\s+([A-Za-z_]\w*)\s*\(\s*()" +
      kLiteral + R"()\s*\)\s*[,;])");
  static const std::regex kDefine(R"(^\s*#\s*define\s+([A-Za-z_]\w*)\s+\(?()" + kLiteral +
                                  R"()\)?\s*$)");
  static const std::regex kArray(R"(\b([A-Za-z_]\w*)\s*\[[^\]]*\]\s*=\s*\{)");
  size_t lineStart = 0;
  while (lineStart < code.size()) {
    size_t lineEnd = code.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = code.size();
    const std::string line = code.substr(lineStart, lineEnd - lineStart);
    for (const std::regex* shape : {&kScalar, &kParenthesised}) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), *shape);
           it != std::sregex_iterator(); ++it) {
        if (namedForMessage((*it)[1])) report(lineStart + it->position(1), (*it)[1], (*it)[2]);
      }
    }
    std::smatch define;
    if (std::regex_match(line, define, kDefine) && namedForMessage(define[1])) {
      report(lineStart, define[1], define[2]);
    }
    // NAME[] = {5101, 5102}: a flat list of numbers. The rows of a table pair a number with
    // other values, and only the code that reads them knows which one is the message.
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kArray);
         it != std::sregex_iterator(); ++it) {
      if (!namedForMessage((*it)[1])) continue;
      bool nested = false;
      size_t open = lineStart + it->position(0) + it->length(0) - 1;
      auto elements = partsAt(code, open, &nested);
      if (nested) continue;
      for (const auto& [at, element] : elements) {
        if (isLiteral(element))
          report(code.find(element, at), std::string((*it)[1]) + "[]", element);
      }
    }
    lineStart = lineEnd + 1;
  }
  // A message function called with a bare number. The tests of the message services call them
  // with the numbers of repositories of their own, so only the agent's code is held to this.
  if (!testSource) {
    for (const auto& [function, index] : functions) {
      for (size_t at = code.find(function); at != std::string::npos;
           at = code.find(function, at + 1)) {
        size_t open = code.find_first_not_of(" \t", at + function.size());
        if ((at > 0 && isWordChar(code[at - 1])) || open == std::string::npos ||
            code[open] != '(') {
          continue;
        }
        bool nested = false;
        auto arguments = partsAt(code, open, &nested);
        if (static_cast<int>(arguments.size()) > index &&
            isLiteral(arguments[static_cast<size_t>(index)].second)) {
          report(at, function + "()", arguments[static_cast<size_t>(index)].second);
        }
      }
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& [line, what] : found) out.push_back(std::to_string(line) + ": " + what);
  return out;
}

struct Case {
  const char* what;
  const char* source;
  std::vector<std::string> expected;
};

TEST(LocalMessageNumbers, TheScanFindsEachShapeThatRestatesACatalogueNumber) {
  const std::set<unsigned> numbers = {4, 152, 302, 5000, 5101, 5102, 5200};
  const Case kCases[] = {
      {"constexpr", "constexpr int MSG_BACKUP_STATS = 5101;\n", {"1: MSG_BACKUP_STATS = 5101"}},
      {"const, unsigned literal",
       "static const unsigned kMsgStripeFailed = 302u;\n",
       {"1: kMsgStripeFailed = 302u"}},
      {"enumerators",
       "enum {\n  CLC_MSG_BANNER = 5000,\n  CLC_MSG_OTHER = 77,\n};\n",
       {"2: CLC_MSG_BANNER = 5000"}},
      {"braces", "constexpr int kMsgWait{5101};\n", {"1: kMsgWait = 5101"}},
      {"define", "#define MSG_WORD_ON 5200\n", {"1: MSG_WORD_ON = 5200"}},
      {"hexadecimal", "constexpr int AGT_MSG_UNKNOWN_RC = 0x4;\n", {"1: AGT_MSG_UNKNOWN_RC = 0x4"}},
      {"names that end in a unit or a count",
       "  NLS_MSG_BYTES = 4,\n  MSG_ACTIVE_COUNT = 5000,\n",
       {"1: NLS_MSG_BYTES = 4", "2: MSG_ACTIVE_COUNT = 5000"}},
      {"a variable given a number", "  int compressionMsg = 5200;\n", {"1: compressionMsg = 5200"}},
      {"a list of numbers",
       "static const int kMessages[] = {0, 5101,\n    5102};\n",
       {"1: kMessages[] = 5101", "2: kMessages[] = 5102"}},
      {"bare numbers in message calls",
       "nlprintf(5101, a);\nnlsprintf(buf, sizeof buf, 5102);\ngLogP->LogActivityLog(152, t, n);\n",
       {"1: nlprintf() = 5101", "2: nlsprintf() = 5102", "3: LogActivityLog() = 152"}},
      {"a call over lines",
       "writeMoxtarServerLog(&status, text, handle, nullptr,\n                     302, name);\n",
       {"1: writeMoxtarServerLog() = 302"}},
      {"symbols of the catalogue",
       "nlprintf(zmsg::STATUS_BACKUP_STATISTICS, a);\nint msgNum = zmsg::WORD_ON;\n"
       "static const int kMessages[] = {0, zmsg::STATUS_BACKUP_BEGIN};\n",
       {}},
      {"return codes", "constexpr int RC_LOG_MSG_MISSING = 302;\nconstexpr int kRcMsg = 4;\n", {}},
      {"buffer sizes",
       "constexpr int CLC_MSG_BUFFER_LEN = 5101;\nchar msgText[NLS_MSG_MAX];\n",
       {}},
      {"numbers that are no message",
       "constexpr int MSG_OTHER = 77;\nnlprintf(msgNum, 5101);\n",
       {}},
      {"names of no message", "constexpr int kFirstLine = 5000;\n", {}},
      {"comparisons", "if (msgNum == 5101) return;\n", {}},
      {"comments and texts",
       "// constexpr int MSG_X = 5101;\nconst char* t = \"MSG_X = 5101;\";  /* kMsg = 302; */\n",
       {}},
      {"raw texts",
       "const char* t = R\"x(kMsg = 302;\")x\";\nconstexpr int kMsg = 4;\n",
       {"2: kMsg = 4"}},
      {"rows of a table", "const Row kMessageRows[] = {{302, 5101}, {4, 5102}};\n", {}},
      {"a number given in brackets",
       "const uint32_t msgNumber(5102);\nint msgNum(77);\nauto x = msgFor(5101);\n",
       {"1: msgNumber = 5102"}},
      {"wrappers that take a message number where they are declared",
       "int showMessageNumber(int messageNumber, int kind, const char* insertP = \"\");\n"
       "template <typename... I>\nstd::string messageText(int msgNum, I... inserts) {}\n"
       "void D::refuse(int id,\n    uint32_t promptMsg) {}\n"
       "showMessageNumber(5101, DMSG_ERROR);\nx = messageText(302);\nrefuse(4, 5000);\n"
       "showMessageNumber(zmsg::GUI_CAPTION, 5101);\n",
       {"6: showMessageNumber() = 5101", "7: messageText() = 302", "8: refuse() = 5000"}},
      {"parameters that are no message number",
       "void f(int count);\nfor (int msgNum = 0; msgNum < 9; ++msgNum) {}\n"
       "auto g = [](int msgNum) {};\nf(5101);\n",
       {}},
  };
  for (const Case& c : kCases) {
    MessageFunctions functions = kMessageFunctions;
    addMessageFunctions(codeOnly(c.source), &functions);
    EXPECT_EQ(findLocalNumbers(c.source, numbers, false, functions), c.expected) << c.what;
  }
  // The tests of the message services call the functions with numbers of their own.
  EXPECT_EQ(findLocalNumbers("nlprintf(5101, a);\n", numbers, true, kMessageFunctions),
            std::vector<std::string>{});
  EXPECT_EQ(findLocalNumbers("constexpr int MSG_X = 5101;\n", numbers, true, kMessageFunctions),
            std::vector<std::string>{"1: MSG_X = 5101"});
}

TEST(LocalMessageNumbers, NoSourceOfTheAgentRestatesACatalogueNumber) {
  const std::set<unsigned> numbers = catalogueNumbers();
  ASSERT_GT(numbers.size(), 300u);
  // The wrappers first: a file may call one that another declares.
  MessageFunctions functions = kMessageFunctions;
  forEachSource(ZK_AGENTS_DIR, [&](const std::filesystem::path& path, const std::string& text) {
    if (!isTestSource(path)) addMessageFunctions(codeOnly(text), &functions);
  });
  int files =
      forEachSource(ZK_AGENTS_DIR, [&](const std::filesystem::path& path, const std::string& text) {
        for (const std::string& place :
             findLocalNumbers(text, numbers, isTestSource(path), functions)) {
          ADD_FAILURE() << path.string() << ":" << place
                        << ": name the message by its catalogue symbol, zmsg::SYMBOL (msgids.h)";
        }
      });
  // The windowed program's own wrappers are among them.
  EXPECT_EQ(functions.count({"showMessageNumber", 0}), 1u);
  EXPECT_EQ(functions.count({"messageText", 0}), 1u);
  EXPECT_GT(files, 100);
}

}  // namespace
