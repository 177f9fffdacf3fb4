// A word of a stand-in's command line or option file as its messages show it: never a value
// that may be a password.
#pragma once

#include <string>

namespace zkroot {

// The word with "*" for the value of "name=value" (or "name:value") where the value may be a
// password: the name reads like a password's ("PAS" or "PW" in any case), or the word is written
// as an option ("-name=value", "--name=value") that `knownOption` is not, a password option
// misspelled among them. Any other word as it is.
std::string shownWord(const std::string& word, bool knownOption = false);

}  // namespace zkroot
