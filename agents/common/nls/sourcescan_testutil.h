// Helpers of the tests that scan the agent's sources for what the build cannot refuse: the code
// without comments and texts, the arguments of a call, a source's kind, and the walk over the
// sources with their texts.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace scan {

// The code without comments and without the texts of string and character literals (raw ones
// too); the line ends stay, so a position keeps its line.
inline std::string codeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto keepLineEnds = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i) {
      if (text[i] == '\n') out += '\n';
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      size_t end = text[i + 1] == '/' ? text.find('\n', i) : text.find("*/", i + 2);
      end = end == std::string::npos ? text.size() : end + (text[i + 1] == '/' ? 0 : 2);
      keepLineEnds(i, end);
      i = end - 1;
    } else if (c == '"' && i > 0 && text[i - 1] == 'R') {
      size_t open = text.find('(', i);
      std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
      size_t end = text.find(close, open);
      end = end == std::string::npos ? text.size() : end + close.size();
      out += "\"\"";
      keepLineEnds(i, end);
      i = end - 1;
    } else if (c == '"' ||
               (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
      size_t end = i + 1;
      while (end < text.size() && text[end] != c && text[end] != '\n') {
        end += text[end] == '\\' ? 2 : 1;
      }
      out += c;
      out += c;
      i = std::min(end, text.size() - 1);
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

inline const std::string kLiteral = R"((0[xX][0-9a-fA-F]+|\d+)[uUlL]*)";

inline bool isLiteral(const std::string& text) {
  static const std::regex kWhole(kLiteral);
  return std::regex_match(text, kWhole);
}

// The arguments of the call or the elements of the list whose opening bracket is at `open`;
// nested says whether one of them holds a bracket of its own.
inline std::vector<std::pair<size_t, std::string>> partsAt(const std::string& code, size_t open,
                                                           bool* nestedP) {
  std::vector<std::pair<size_t, std::string>> parts;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < code.size(); ++i) {
    char c = code[i];
    if (c == '(' || c == '{' || c == '[') {
      if (++depth > 1) *nestedP = true;
    } else if (c == ')' || c == '}' || c == ']') {
      if (--depth == 0) {
        parts.emplace_back(start, trimmed(code.substr(start, i - start)));
        break;
      }
    } else if (c == ',' && depth == 1) {
      parts.emplace_back(start, trimmed(code.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

inline bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

inline bool isTestSource(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  return stem.size() > 5 &&
         (stem.ends_with("_test") || stem.ends_with("_testutil") || stem.ends_with("_testenv"));
}

// The line (from 1) of a position of a text.
inline int lineOf(const std::string& text, size_t pos) {
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

// Calls visit with each C++ source (.cpp, .h) under dir and its text; returns their number.
inline int forEachSource(
    const std::string& dir,
    const std::function<void(const std::filesystem::path&, const std::string&)>& visit) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::filesystem::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) {
      continue;
    }
    ++files;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    visit(path, text.str());
  }
  return files;
}

}  // namespace scan
