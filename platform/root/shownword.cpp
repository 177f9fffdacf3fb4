/*
 * Hides the value of a "name=value" or "name:value" word when it may be a password, keeping the
 * name and its separator.
 */
#include "shownword.h"

#include <algorithm>
#include <cctype>

namespace zkroot {

std::string shownWord(const std::string& word, bool knownOption) {
  bool option = !word.empty() && word[0] == '-';
  std::size_t start = word.find_first_not_of('-');
  std::size_t separator = word.find_first_of("=:", start == std::string::npos ? 0 : start);
  // A word with no separator is shown as it is.
  if (separator == std::string::npos) return word;
  std::string name = word.substr(0, separator);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // For "--Password:x" the name "--PASSWORD" holds "PAS", giving "--Password:*"; "user=sa" stays
  // whole.
  bool mayBePassword = name.find("PAS") != std::string::npos ||
                       name.find("PW") != std::string::npos || (option && !knownOption);
  return mayBePassword ? word.substr(0, separator + 1) + "*" : word;
}

}  // namespace zkroot
