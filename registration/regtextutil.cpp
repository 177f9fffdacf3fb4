/*
 * These helpers give ASCII-only case mapping, comparison and blank trimming, plus a cut of UTF-8
 * text by characters. Bytes outside A-Z and a-z pass through the case helpers unchanged.
 */
#include "regtextutil.h"

namespace {
char lowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string regLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerChar(c);
  return out;
}

std::string regUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

bool regEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  }
  return true;
}

std::string regTrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  // Only ' ' counts as a blank; tabs stay.
  return std::string(text.substr(first, last - first + 1));
}

std::string regHeadChars(std::string_view text, int maxChars) {
  if (maxChars <= 0) return std::string(text);
  int chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are never counted.
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    // Lead bytes are counted, and the cut falls at the first lead byte after maxChars of them:
    // "Renée" with 4 keeps "Ren" plus both bytes of "é".
    if (continuation || chars++ < maxChars) continue;
    return std::string(text.substr(0, i));
  }
  return std::string(text);
}
