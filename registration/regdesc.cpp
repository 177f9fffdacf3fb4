#include "regdesc.h"

#include <algorithm>
#include <string_view>

#include "reglang.h"
#include "regtextutil.h"

namespace {

bool startsWith(const std::string& line, const char* key) {
  return line.rfind(key, 0) == 0;
}

// A "key: value" line whose value replaces one field of the description.
template <const char* Key, std::string CProductDescription::*Field, bool Upper = false>
class CValueLine : public CDescriptionLine {
 public:
  using CDescriptionLine::CDescriptionLine;
  static bool matches(const std::string& line) { return startsWith(line, Key); }
  void apply(CProductDescription& description) const override {
    std::string value =
        regTrimBlanks(std::string_view(m_Line).substr(std::char_traits<char>::length(Key)));
    description.*Field = Upper ? regUpper(value) : value;
  }
};

constexpr char kVersionKey[] = "tamrelVersion:";
constexpr char kDateKey[] = "dateOfFileCreation:";
constexpr char kNameKey[] = "productName:";
constexpr char kTypeKey[] = "productType:";
constexpr char kPartKey[] = "partNumber:";
constexpr char kLanguageKey[] = "lang";

using CVersionLine = CValueLine<kVersionKey, &CProductDescription::m_Version>;
using CDateLine = CValueLine<kDateKey, &CProductDescription::m_CreationDate>;
using CNameLine = CValueLine<kNameKey, &CProductDescription::m_ProductName>;
using CTypeLine = CValueLine<kTypeKey, &CProductDescription::m_ProductType, true>;
using CPartLine = CValueLine<kPartKey, &CProductDescription::m_PartNumber>;

// "lang xxx: word word ..." adds each word to the list of language code xxx.
class CLanguageLine : public CDescriptionLine {
 public:
  using CDescriptionLine::CDescriptionLine;
  static bool matches(const std::string& line) { return startsWith(line, kLanguageKey); }
  // The words are read in one pass from the front of the line, never cutting its head off, so a
  // line of any length loads in time linear in its length. Blanks in a row give no empty word.
  void apply(CProductDescription& description) const override {
    std::string_view text = m_Line;
    text.remove_prefix(std::min<std::size_t>(text.size(), 5));
    int index = languageIndex(std::string(text.substr(0, 3)));
    text.remove_prefix(std::min<std::size_t>(text.size(), 4));
    for (std::size_t start = text.find_first_not_of(' '); start != std::string_view::npos;
         start = text.find_first_not_of(' ', start)) {
      std::size_t blank = std::min(text.find(' ', start), text.size());
      description.addValue(index, std::string(text.substr(start, blank - start)));
      start = blank;
    }
  }
};

template <class Line>
std::unique_ptr<CDescriptionLine> tryKind(const std::string& line) {
  return Line::matches(line) ? std::make_unique<Line>(line) : nullptr;
}

using LineFactory = std::unique_ptr<CDescriptionLine> (*)(const std::string&);

// In the order the kinds are tried.
constexpr LineFactory kKinds[] = {
    tryKind<CVersionLine>, tryKind<CDateLine>, tryKind<CNameLine>,
    tryKind<CTypeLine>,    tryKind<CPartLine>, tryKind<CLanguageLine>,
};

}  // namespace

std::unique_ptr<CDescriptionLine> CDescriptionLine::create(const std::string& line) {
  for (LineFactory kind : kKinds) {
    std::unique_ptr<CDescriptionLine> handler = kind(line);
    if (handler != nullptr) return handler;
  }
  return nullptr;
}
