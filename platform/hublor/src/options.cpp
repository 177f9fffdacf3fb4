/*
 * Reads a client option file into a ClientOptions. readOptionFile takes the file's text from
 * zkroot::readFileText, trims each line, skips blank lines and those beginning with '*' or '#',
 * then splits the line at its first blank or tab into an upper-cased keyword and a trimmed value
 * for applyOption. The first line applyOption refuses ends the read with PELK_RC_OPTION_FILE. The
 * options set by earlier lines stay in the caller's struct. When the fault-rule parser has not
 * already written the error text, the text shows the line through shownLine.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>

#include "hublorapi.h"
#include "newfile.h"
#include "root.h"

namespace hublor {
namespace {

// Blanks, tabs and carriage returns come off both ends, so "  STORE /x\r" gives "STORE /x"; a line
// of only those gives an empty text.
std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// No keyword the file knows holds a password, so a line of one is shown whole; a line of another
// keyword (a password option misspelled, say) is shown without its value.
std::string shownLine(const std::string& line) {
  static const char* const kKeywords[] = {"NODENAME", "PASSWORDACCESS", "STORE", "FAULT"};
  std::size_t blank = line.find_first_of(" \t");
  // The keyword is upper-cased here as in readOptionFile, so "nodename x" is shown whole. A line
  // with no blank is all keyword and is returned as it is.
  std::string keyword = upperCase(line.substr(0, blank));
  for (const char* known : kKeywords) {
    if (keyword == known) return line;
  }
  return blank == std::string::npos ? line : line.substr(0, blank) + " *";
}

bool applyOption(const std::string& keyword, const std::string& value, ClientOptions& options,
                 std::string* error) {
  if (keyword == "NODENAME") {
    // The name is stored even when the check below refuses it; the read then fails anyway.
    options.nodeName = upperCase(value);
    return !value.empty() && value.size() <= PELK_MAX_NODE_LENGTH;
  }
  if (keyword == "PASSWORDACCESS") {
    std::string mode = upperCase(value);
    if (mode != "PROMPT" && mode != "GENERATE") return false;
    options.passwordAccess = mode == "GENERATE" ? PELK_PASSWD_GENERATE : PELK_PASSWD_PROMPT;
    return true;
  }
  if (keyword == "STORE") {
    options.store = value;
    return !value.empty();
  }
  // parseFaultRule may write its own error text; readOptionFile then keeps it instead of the
  // generic one.
  if (keyword == "FAULT") {
    auto rule = parseFaultRule(value, error);
    if (rule) options.faults.push_back(std::move(*rule));
    return rule.has_value();
  }
  return false;
}

}  // namespace

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::filesystem::path defaultStore() {
  return zkroot::rootDir() / "hublor";
}

int readOptionFile(const std::string& file, ClientOptions& options, std::string* error) {
  if (file.empty()) return PELK_RC_OK;
  // A file the user names, perhaps in a folder others write to: read as the safe reader reads.
  std::string text;
  if (!zkroot::readFileText(file, text)) {
    bool refused = errno == ELOOP || errno == EINVAL;
    if (error != nullptr)
      *error = (refused ? "not a plain file of this user's: " : "cannot read ") + file;
    return PELK_RC_OPTION_FILE;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '*' || line[0] == '#') continue;
    size_t blank = line.find_first_of(" \t");
    std::string keyword = upperCase(line.substr(0, blank));
    // "STORE" with nothing after it gives an empty value, which the STORE check refuses.
    std::string value = blank == std::string::npos ? std::string() : trim(line.substr(blank));
    if (!applyOption(keyword, value, options, error)) {
      if (error != nullptr && error->empty()) *error = "invalid option: " + shownLine(line);
      return PELK_RC_OPTION_FILE;
    }
  }
  return PELK_RC_OK;
}

}  // namespace hublor
