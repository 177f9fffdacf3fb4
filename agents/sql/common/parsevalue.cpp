// The value routines that the argument, option and Set parsers share.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "agtrc.h"
#include "nlstable.h"
#include "parseint.h"

namespace {

// Appends the pieces of a comma-separated value, each 1 to N - 1 characters. An empty value
// names nothing and is refused, as an empty piece is: `backup ""` must not back up no
// database and call that a success.
template <size_t N, class Entry>
int appendNames(const char* valueP, CLinkedList<Entry>* listP) {
  if (valueP == nullptr) return RC_PARSE_NO_VALUE;
  if (valueP[0] == '\0') return RC_PARSE_BAD_VALUE;
  const char* pieceP = valueP;
  while (*pieceP != '\0') {
    size_t length = strcspn(pieceP, ",");
    if (length == 0 || length >= N) return RC_PARSE_BAD_VALUE;
    Entry entry{};
    memcpy(entry.szName, pieceP, length);
    int rc = listP->addTail(&entry);
    if (rc != RC_OK) return rc;
    pieceP += length;
    if (*pieceP == ',') pieceP++;  // a comma at the very end adds nothing
  }
  return RC_OK;
}

// The pieces of a text between separators, empty ones included.
std::vector<std::string_view> splitAt(std::string_view text, const char* separatorsP) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0;;) {
    size_t end = text.find_first_of(separatorsP, at);
    pieces.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return pieces;
    at = end + 1;
  }
}

// The value of 1 to 4 digits, -1 for anything else.
int smallNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1753 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// A word of digits and date separators is a date, year first (4 digits) or month first (SQL
// Server's default order), or 8 digits yyyymmdd. False only for such a word that names no day.
bool dateWordHolds(std::string_view word) {
  if (word.find_first_not_of("0123456789-/.") != std::string_view::npos) return true;
  if (word.find_first_of("-/.") == std::string_view::npos) {
    if (word.size() != 8) return true;  // a plain number: not a date's shape
    return isDate(smallNumber(word.substr(0, 4)), smallNumber(word.substr(4, 2)),
                  smallNumber(word.substr(6, 2)));
  }
  std::vector<std::string_view> fields = splitAt(word, "-/.");
  if (fields.size() != 3) return false;
  if (fields[0].size() == 4) {
    return isDate(smallNumber(fields[0]), smallNumber(fields[1]), smallNumber(fields[2]));
  }
  int year = smallNumber(fields[2]);
  if (fields[2].size() == 2 && year >= 0) year += year < 50 ? 2000 : 1900;  // SQL Server's cutoff
  return isDate(year, smallNumber(fields[0]), smallNumber(fields[1]));
}

// A word with a colon is a time: hours:minutes[:seconds[.fraction]][AM|PM]. False only for such
// a word with a field out of its range.
bool timeWordHolds(std::string_view word) {
  if (word.find(':') == std::string_view::npos) return true;
  int lastHour = 23;
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.size() > 2 && (upper.ends_with("AM") || upper.ends_with("PM"))) {
    upper.resize(upper.size() - 2);
    lastHour = 12;
  }
  std::string_view clock = upper;
  clock = clock.substr(0, clock.find('.'));  // the fraction of a second: any digits
  std::vector<std::string_view> fields = splitAt(clock, ":");
  if (fields.size() > 3) return false;
  int hour = smallNumber(fields[0]);
  int minute = smallNumber(fields[1]);
  int second = fields.size() == 3 ? smallNumber(fields[2]) : 0;
  return hour >= 0 && hour <= lastHour && minute >= 0 && minute <= 59 && second >= 0 &&
         second <= 59;
}

// A word of letters is a date or time only as SQL Server reads one: an English month name or
// its first three letters (a dot or comma may follow), or AM or PM, alone or after the hour
// ("10AM"). A number may end in a comma ("Dec 1, 2026"). Any other word ("noon",
// "yesterday") makes no point in time.
bool wordIsKnown(std::string_view word) {
  static const char* const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                        "MAY",       "JUNE",     "JULY",     "AUGUST",
                                        "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!upper.empty() && (upper.back() == ',' || upper.back() == '.')) upper.pop_back();
  if (upper.empty()) return false;
  size_t letters = upper.find_first_not_of("0123456789");
  if (letters == std::string::npos) return true;  // a number
  if (letters > 0) {                              // the hour before AM or PM
    int hour = smallNumber(std::string_view(upper).substr(0, letters));
    std::string_view half = std::string_view(upper).substr(letters);
    return (half == "AM" || half == "PM") && hour >= 0 && hour <= 12;
  }
  if (upper == "AM" || upper == "PM") return true;
  for (const char* monthP : kMonths) {
    if (upper == monthP || (upper.size() == 3 && strncmp(monthP, upper.c_str(), 3) == 0)) {
      return true;
    }
  }
  return false;
}

bool hasName(const char* textP, const char* nameP) {
  size_t length = strlen(nameP);
  for (const char* atP = strstr(textP, nameP); atP != nullptr; atP = strstr(atP + 1, nameP)) {
    bool startsWord = atP == textP || atP[-1] == ' ';
    if (startsWord && (atP[length] == ' ' || atP[length] == '\0')) return true;
  }
  return false;
}

}  // namespace

int parseStringArgument(const char* valueP, char* bufferP, size_t bufferSize,
                        const char* defaultP) {
  if (valueP != nullptr) {
    size_t length = strlen(valueP);
    if (length < 1 || length >= bufferSize) return RC_PARSE_BAD_VALUE;
    memcpy(bufferP, valueP, length + 1);
    return RC_OK;
  }
  if (defaultP == nullptr) return RC_PARSE_NO_VALUE;
  if (strlen(defaultP) >= bufferSize) return RC_INTERNAL_ERROR;
  strcpy(bufferP, defaultP);
  return RC_OK;
}

int parseListOfLogicalnames(const char* valueP, CLinkedList<OptLogicalName>* listP) {
  return appendNames<OPT_SQL_NAME_SIZE>(valueP, listP);
}

int parseListOfObjectnames(const char* valueP, CLinkedList<OptObjectName>* listP) {
  return appendNames<OPT_OBJECT_NAME_SIZE>(valueP, listP);
}

int parseUpperObjectNames(const char* valueP, CLinkedList<OptObjectName>* listP) {
  OptObjectName* lastP = listP->getLast();
  int rc = parseListOfObjectnames(valueP, listP);
  OptObjectName* entryP = lastP == nullptr ? listP->getFirst() : listP->getNext(lastP);
  for (; entryP != nullptr; entryP = listP->getNext(entryP)) parseUpperCase(entryP->szName);
  return rc;
}

int parseListOfPhysicalNames(const char* valueP, CLinkedList<OptPhysicalName>* listP) {
  return appendNames<OPT_FILE_PATH_SIZE>(valueP, listP);
}

int parseDateTime(const char* textP) {
  if (textP == nullptr) return RC_OK;
  std::string text(textP);
  // "2026-12-01T10:45:00": the T between a date and a time separates them as a blank does.
  for (size_t at = 1; at + 1 < text.size(); at++) {
    if ((text[at] == 'T' || text[at] == 't') &&
        std::isdigit(static_cast<unsigned char>(text[at - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[at + 1])))
      text[at] = ' ';
  }
  for (std::string_view word : splitAt(text, " ")) {
    if (word.empty()) continue;
    bool shaped = word.find_first_of("0123456789") != std::string_view::npos &&
                  (word.find_first_not_of("0123456789-/.") == std::string_view::npos ||
                   word.find(':') != std::string_view::npos);
    if (!shaped && !wordIsKnown(word)) return RC_PARSE_BAD_DATE_TIME;
    if (!dateWordHolds(word) || !timeWordHolds(word)) return RC_PARSE_BAD_DATE_TIME;
  }
  return RC_OK;
}

int parseNumber(const char* textP, int32_t minimum, int32_t maximum, bool upToComma,
                int32_t* numberP) {
  size_t length = upToComma ? strcspn(textP, ",") : strlen(textP);
  size_t position = 0;
  bool negative = length > 0 && (textP[0] == '-' || textP[0] == '+');
  if (negative) negative = textP[position++] == '-';
  if (position == length) return RC_PARSE_BAD_VALUE;
  int64_t number = 0;
  for (; position < length; position++) {
    if (textP[position] < '0' || textP[position] > '9') return RC_PARSE_BAD_VALUE;
    number = number * 10 + (textP[position] - '0');
    if (number > int64_t(INT32_MAX) + 1) return RC_PARSE_BAD_VALUE;
  }
  if (negative) number = -number;
  if (number < minimum || number > maximum) return RC_PARSE_BAD_VALUE;
  *numberP = int32_t(number);
  return RC_OK;
}

void parseAddConflict(OptionsInfo* o, const char* nameP) {
  if (nameP == nullptr || hasName(o->szConflictText, nameP)) return;
  size_t used = strlen(o->szConflictText);
  bool first = o->szConflictText[used == 0 ? 0 : used - 1] == ' ' || used == 0;
  size_t needed = strlen(nameP) + (first ? 0 : 1);
  if (used + needed >= sizeof o->szConflictText) return;  // left out rather than cut
  snprintf(o->szConflictText + used, sizeof o->szConflictText - used, "%s%s", first ? "" : " ",
           nameP);
}

void parseSetConflict(OptionsInfo* o, int blanks, std::initializer_list<const char*> names) {
  o->pszErrorArg = nullptr;
  snprintf(o->szConflictText, sizeof o->szConflictText, "%*s", blanks, "");
  for (const char* nameP : names) parseAddConflict(o, nameP);
}

void parseRejoin(char* textP, size_t length, char delimiter) {
  for (size_t i = 0; i < length; i++) {
    if (textP[i] == '\0') textP[i] = delimiter;
  }
}

void parseUpperCase(char* textP) {
  nlsActiveFuncTable()->m_StrUpr(textP);
}
