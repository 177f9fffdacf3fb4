/*
 * Reads a restore stop time from free text and writes it in the one SQL form. readStopTime turns a
 * "T" between two digits into a blank, splits the text on blanks and hands each word to readWord,
 * which sends it to readTime, readNumericDate, the list of bare numbers, an AM/PM suffix or word,
 * or a month name, all filling one shared Reading. After the last word, placeAlphabeticDate or the
 * lone-year and time-alone defaults complete the date, isDate checks it, and AM/PM folds into a
 * 24-hour hour. stopTextForSql chains reading and formatting and hands back the input text when
 * nothing is read.
 */
#include "stoptime.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The value of 1 to 4 digits, -1 for anything else.
int smallNumber(std::string_view text) {
  // More than four digits give -1, so the value is at most 9999 and cannot overflow.
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Each separator ends a piece, so adjacent, leading or trailing separators give empty pieces
// ("12//2026" gives "12", "", "2026"), and an empty text gives one empty piece; callers skip or
// refuse those pieces.
std::vector<std::string_view> splitAt(std::string_view text, const char* separatorsP) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0;;) {
    size_t end = text.find_first_of(separatorsP, at);
    pieces.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return pieces;
    at = end + 1;
  }
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays.
  if (year < 1753 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // 02/29/2028: kDays[1] is 28, plus 1 for a leap year, so day 29 passes; in 2026 it fails.
  return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// SQL Server's cutoff for two-digit years.
int fullYear(std::string_view digits) {
  int year = smallNumber(digits);
  // "49" becomes 2049 and "50" becomes 1950; the year >= 0 test keeps -1 for non-digits.
  if (digits.size() == 2 && year >= 0) year += year < 50 ? 2000 : 1900;
  // One or three digits give -1: "026" and "6" are refused.
  return digits.size() == 2 || digits.size() == 4 ? year : -1;
}

// The month an English name or its first three letters names: 1-12, or 0.
int monthOf(std::string_view word) {
  static const char* const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                        "MAY",       "JUNE",     "JULY",     "AUGUST",
                                        "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  // Only a full name or exactly three letters match, so "DEC" gives 12 and "DECEM" gives 0.
  std::string name = upper(word);
  for (int m = 0; m < 12; m++) {
    if (name == kMonths[m] || (name.size() == 3 && strncmp(kMonths[m], name.c_str(), 3) == 0))
      return m + 1;
  }
  return 0;
}

// Year and hour at -1 mean "not yet read", which is how a second date or a second time is refused;
// minute, second and milliseconds start at 0 because omitted parts mean zero.
struct Reading {
  int year = -1, month = -1, day = -1;  // a numeric date
  int hour = -1, minute = 0, second = 0, milliseconds = 0;
  int half = 0;  // 0 none, 1 AM, 2 PM
  int monthName = 0;
  // These views point into readStopTime's local text, so a Reading must not outlive it.
  std::vector<std::string_view> numbers;  // plain numbers beside a month name
  bool failed = false;
};

// "AM" or "PM" at the end of a word, taken off: 1, 2, or 0 when it has none.
int takeHalf(std::string_view* wordP) {
  // At least one character must stay before the suffix, so a lone "AM" is left for readWord's
  // separate AM/PM word.
  if (wordP->size() < 3) return 0;
  std::string end = upper(wordP->substr(wordP->size() - 2));
  if (end != "AM" && end != "PM") return 0;
  wordP->remove_suffix(2);
  return end == "AM" ? 1 : 2;
}

// hours:minutes[:seconds[.fraction]], AM or PM after it or not.
bool readTime(std::string_view word, Reading* r) {
  if (r->hour >= 0) return false;
  // The half comes off first, so "10:45:00.123PM" leaves the fraction "123".
  r->half = takeHalf(&word);
  size_t dot = word.find('.');
  if (dot != std::string_view::npos) {
    std::string_view fraction = word.substr(dot + 1);
    if (!allDigits(fraction)) return false;
    // Only the first three digits count, padded with zeros: ".5" gives 500 and ".0123456" gives
    // 12.
    for (size_t i = 0; i < 3; i++)
      r->milliseconds = r->milliseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    word = word.substr(0, dot);
  }
  std::vector<std::string_view> fields = splitAt(word, ":");
  if (fields.size() < 2 || fields.size() > 3) return false;
  for (std::string_view field : fields)
    if (!allDigits(field) || field.size() > 2) return false;
  r->hour = smallNumber(fields[0]);
  r->minute = smallNumber(fields[1]);
  r->second = fields.size() == 3 ? smallNumber(fields[2]) : 0;
  // A fraction needs seconds: "03:08.5" is refused.
  if (dot != std::string_view::npos && fields.size() != 3) return false;
  // The hour is checked only after AM/PM is applied in readStopTime, since "13:00" is valid and
  // "13:00PM" is not.
  return r->minute <= 59 && r->second <= 59;
}

// year-month-day (4 digits first), month-day-year, with "-", "/" or "."; or yyyymmdd.
bool readNumericDate(std::string_view word, Reading* r) {
  if (r->year >= 0) return false;
  // "20261214" gives 2026, 12, 14; isDate later refuses "20261301".
  if (allDigits(word)) {
    if (word.size() != 8) return false;
    r->year = smallNumber(word.substr(0, 4));
    r->month = smallNumber(word.substr(4, 2));
    r->day = smallNumber(word.substr(6, 2));
    return true;
  }
  std::vector<std::string_view> fields = splitAt(word, "-/.");
  if (fields.size() != 3) return false;
  for (std::string_view field : fields)
    if (!allDigits(field)) return false;
  // A four-digit first field means year-month-day; otherwise the order is month-day-year with a
  // two- or four-digit year.
  if (fields[0].size() == 4) {
    r->year = smallNumber(fields[0]);
    r->month = smallNumber(fields[1]);
    r->day = smallNumber(fields[2]);
  } else {
    r->month = smallNumber(fields[0]);
    r->day = smallNumber(fields[1]);
    r->year = fullYear(fields[2]);
  }
  // A year fullYear does not take (-1) would leave the text read as a time alone.
  return r->year >= 0 && fields[1].size() <= 2 && fields[2].size() <= 4;
}

bool readWord(std::string_view word, Reading* r) {
  // Any colon makes the word a time.
  if (word.find(':') != std::string_view::npos) return readTime(word, r);
  // A word that starts with a digit and holds only digits and separators is a date when it has a
  // separator or exactly eight digits; "2026" and "14" fall through to the bare numbers.
  if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
      word.find_first_not_of("0123456789-/.") == std::string_view::npos &&
      (word.find_first_of("-/.") != std::string_view::npos || word.size() == 8))
    return readNumericDate(word, r);
  // A trailing comma or period is dropped, so "14," and "dec." read as "14" and "dec".
  if (!word.empty() && (word.back() == ',' || word.back() == '.')) word.remove_suffix(1);
  if (allDigits(word)) {
    r->numbers.push_back(word);
    // Numbers of more than four digits are refused here; the collected numbers are placed only
    // after every word is read.
    return word.size() <= 4;
  }
  std::string_view hour = word;
  if (int half = takeHalf(&hour); half != 0 && allDigits(hour)) {  // "10AM"
    // "10AM" sets only the hour (minutes stay 0) and is refused after another time or with more
    // than two digits.
    if (r->hour >= 0 || hour.size() > 2) return false;
    r->hour = smallNumber(hour);
    r->half = half;
    return true;
  }
  std::string name = upper(word);
  if (name == "AM" || name == "PM") {  // after a time: "10:45 PM"
    // A separate AM/PM word needs an earlier time and no half yet, so "PM 10:45" and "10:45 PM PM"
    // are refused.
    if (r->hour < 0 || r->half != 0) return false;
    r->half = name == "AM" ? 1 : 2;
    return true;
  }
  // Any other word must be the only month name; a second name or an unknown word refuses the text.
  if (r->monthName != 0) return false;
  r->monthName = monthOf(word);
  return r->monthName != 0;
}

// The year and day beside a month name: a four-digit number is the year, and the other the
// day (the first when none has four digits: "13 Dec 26").
bool placeAlphabeticDate(Reading* r) {
  // One or two numbers beside the month, and no numeric date as well.
  if (r->year >= 0 || r->numbers.empty() || r->numbers.size() > 2) return false;
  std::string_view year, day;
  // The first four-digit number becomes the year and each other number the day: "2026 Dec 14"
  // gives 2026 and 14.
  for (std::string_view n : r->numbers) (n.size() == 4 && year.empty() ? year : day) = n;
  // "14 Dec 26" has no four-digit number, so the day is 14 and the year is 26, which fullYear
  // makes 2026.
  if (year.empty() && r->numbers.size() == 2) {
    day = r->numbers[0];
    year = r->numbers[1];
  }
  // "Dec 14" has no year and is refused; "Dec 2026" has no day and takes day 1.
  if (year.empty() || day.size() > 2) return false;
  r->year = fullYear(year);
  r->month = r->monthName;
  r->day = day.empty() ? 1 : smallNumber(day);
  return r->year >= 0;
}

}  // namespace

std::optional<StopTime> readStopTime(const char* textP) {
  if (textP == nullptr) return std::nullopt;
  std::string text(textP);
  // Only a "T" with digits on both sides is replaced, so "Oct" keeps its "t".
  for (size_t at = 1; at + 1 < text.size(); at++) {
    if ((text[at] == 'T' || text[at] == 't') &&
        std::isdigit(static_cast<unsigned char>(text[at - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[at + 1])))
      text[at] = ' ';
  }
  Reading r;
  bool any = false;
  // Runs of blanks give empty words, which are skipped.
  for (std::string_view word : splitAt(text, " ")) {
    if (word.empty()) continue;
    any = true;
    if (!readWord(word, &r)) return std::nullopt;
  }
  if (!any) return std::nullopt;
  if (r.monthName != 0) {
    if (!placeAlphabeticDate(&r)) return std::nullopt;
  } else if (r.numbers.size() == 1 && r.numbers[0].size() == 4 && r.year < 0) {
    r.year = smallNumber(r.numbers[0]);  // a year alone: its first day
    r.month = r.day = 1;
  } else if (!r.numbers.empty()) {
    return std::nullopt;
  }
  if (r.year < 0) {  // a time alone: SQL Server's first day
    r.year = 1900;
    r.month = r.day = 1;
  }
  // Every path ends here, so the year range and the day within its month are checked once for all
  // forms.
  if (!isDate(r.year, r.month, r.day)) return std::nullopt;
  if (r.hour < 0) r.hour = 0;
  if (r.half != 0) {
    if (r.hour > 12) return std::nullopt;
    // "12AM" gives 0, "12PM" gives 12 and "3PM" gives 15; hours over 12 with a half, as in "13PM",
    // were refused just above.
    r.hour = r.hour % 12 + (r.half == 2 ? 12 : 0);
  }
  // Without a half, "24:00:00" is refused here.
  if (r.hour > 23) return std::nullopt;
  // Every field is now within its range, so the narrowing casts keep each value.
  agentNativeDateTime native = {static_cast<uint16_t>(r.year),  static_cast<uint8_t>(r.month),
                                static_cast<uint8_t>(r.day),    static_cast<uint8_t>(r.hour),
                                static_cast<uint8_t>(r.minute), static_cast<uint8_t>(r.second)};
  StopTime time;
  dateFromNative(&native, &time.at);
  time.milliseconds = static_cast<uint16_t>(r.milliseconds);
  return time;
}

// The output is always 23 characters plus the terminator, which fills STOP_TIME_SQL_SIZE exactly.
void stopTimeForSql(const StopTime& time, char (&text)[STOP_TIME_SQL_SIZE]) {
  const agentDateTime& at = time.at;
  // Every field is within its range (readStopTime); the remainders tell the compiler so.
  std::snprintf(text, STOP_TIME_SQL_SIZE, "%04u-%02u-%02uT%02u:%02u:%02u.%03u",
                dateYear(&at) % 10000u, at.month % 100u, at.day % 100u, at.hour % 100u,
                at.minute % 100u, at.second % 100u, time.milliseconds % 1000u);
}

// The result points either at sqlText or at textP, so the caller must keep both alive while it
// uses the result.
const char* stopTextForSql(const char* textP, char (&sqlText)[STOP_TIME_SQL_SIZE]) {
  std::optional<StopTime> time = readStopTime(textP);
  if (!time) return textP;
  stopTimeForSql(*time, sqlText);
  return sqlText;
}
