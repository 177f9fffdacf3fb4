/*
 * Parses sqlsim's command line from index first into an Args, and converts option text to numbers
 * and switches. parseArgs sorts each word by its shape and the command's ArgRules. A --name listed
 * as a flag is stored with an empty value, and a --name listed as an option takes the next word
 * verbatim. A key=value word becomes a setting when the rules allow it, and everything else is
 * positional. Options live in a multimap, so repeats are kept and all() returns them in the order
 * given.
 */
#include "args.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "shownword.h"

namespace sqlsim {

std::optional<std::string> Args::option(const std::string& name) const {
  // With a repeated option, multimap::find may return any one of its values; all() gives every
  // one.
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Args::all(const std::string& name) const {
  std::vector<std::string> values;
  auto [from, to] = options.equal_range(name);
  for (auto it = from; it != to; ++it) values.push_back(it->second);
  return values;
}

bool parseArgs(int argc, char** argv, int first, const ArgRules& rules, Args& out,
               std::string& error) {
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    // A bare "--" gives an empty name, which is unknown unless the rules list it.
    if (word.rfind("--", 0) == 0) {
      std::string name = word.substr(2);
      if (has(rules.flags, name)) {
        out.options.emplace(name, "");
        continue;
      }
      if (!has(rules.options, name)) {
        // Parsing stops at the first error, with out holding what came before it.
        error = "unknown option '" + zkroot::shownWord(word) + "'";
        return false;
      }
      if (i + 1 >= argc) {
        error = "option " + word + " needs a value";
        return false;
      }
      // The value is taken as it is, even when it begins with --.
      out.options.emplace(name, argv[++i]);
    } else if (auto eq = word.find('='); rules.settings && eq != std::string::npos && eq > 0) {
      out.settings.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    } else {
      out.words.push_back(word);
    }
  }
  return true;
}

std::optional<long long> toNumber(const std::string& text, long long least, long long most) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0: a 0x prefix means hexadecimal and a leading 0 means octal, so "010" is 8. Leading
  // spaces are skipped, but any trailing character, as in "12k", fails the *end check.
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || errno == ERANGE || value < least || value > most) return std::nullopt;
  return value;
}

std::optional<bool> toOnOff(const std::string& text) {
  // Matching is exact and case-sensitive, so "ON" is neither on nor off.
  if (text == "on" || text == "yes" || text == "true" || text == "1") return true;
  if (text == "off" || text == "no" || text == "false" || text == "0") return false;
  return std::nullopt;
}

}  // namespace sqlsim
