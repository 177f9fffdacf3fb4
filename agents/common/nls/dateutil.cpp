/*
 * Implements the date-time record's operations on plain calendar arithmetic: a date is turned into
 * a day count from 1970-01-01 and back, so adding days or seconds carries months, years and leap
 * days, and results outside years 0 to 65535 become the lowest or highest record. dateParse and
 * timeParse follow the same path: they tell the layout from where a separator stands, split a
 * bounded copy of the text into three fields, check each field's digits and range, and write the
 * record only once every check passes. Twelve-hour times compare their marker with the locale's AM
 * and PM text from strftime. Formatting goes through strftime with the formats of the active nls
 * table.
 */
#include "dateutil.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "nlstable.h"
#include "pstime.h"

namespace {

// Only dateParse applies this floor; arithmetic and the record itself go down to year 0.
constexpr int kLowestParsedYear = 1990;
// The largest year a uint16_t holds; dateAddDays turns any later result into the highest record.
constexpr int kHighestYear = 65535;
// Bounds the writable copies that dateParse and timeParse split. Longer texts are refused before
// strcpy, so the copy always fits.
constexpr size_t kMaxParsedText = 64;
// Five digits let a year such as 70000 pass the digit check, so the range check is what refuses
// it.
constexpr int kMaxFieldDigits = 5;
// Nine digits keep a '+N' count below 1000000000, inside int and int32_t.
constexpr int kMaxDayCountDigits = 9;

// Days before each month, for common and leap years.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// 2000 is leap because it divides by 400; 1900 is not, because it divides by 100 but not by 400.
bool isLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Needs month 1 to 12, since month 0 would read before the row. Example: February 2000 gives 60 -
// 31 = 29.
int daysInMonth(int year, int month) {
  const int* rowP = kDaysBefore[isLeapYear(year) ? 1 : 0];
  return rowP[month] - rowP[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date; the month is taken within 1 to 12 so that
// the lowest and highest records (month 0) still have a place on the line.
int64_t dayNumber(int64_t year, int month, int day) {
  // Counting starts at March 1, so a leap day is the last day of its counted year. January and
  // February therefore go to the previous year y, and March is 0 in the month term. Example,
  // February: (153 * 11 + 2) / 5 = 337 days after March 1.
  int m = month < 1 ? 1 : (month > 12 ? 12 : month);
  int64_t y = year - (m <= 2 ? 1 : 0);
  // Floor division for negative years keeps yearOfEra within 0 to 399. 146097 is the number of
  // days in 400 Gregorian years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  // The /4 and /100 terms add the era's leap days. The 400th-year leap day needs no term, because
  // yearOfEra never reaches 400.
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Tracing 1970-01-01 through the lines above gives 719468, so subtracting it makes that date day
  // 0.
  return era * 146097 + dayOfEra - 719468;
}

void dateFromDayNumber(int64_t days, int64_t* yearP, int* monthP, int* dayP) {
  // Inverse of dayNumber: it moves back to a March-based count and splits that into a 400-year
  // era, the year within the era, and the day within that year.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // The subtracted terms take the leap days out so that dividing by 365 yields the year. The era's
  // last day, 146096, therefore stays in year 399.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // mp counts months from March (0) to February (11), and (153 * mp + 2) / 5 is the first day of
  // that month. January and February belong to the following calendar year.
  int64_t mp = (5 * dayOfYear + 2) / 153;
  *dayP = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  *monthP = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *yearP = yearOfEra + era * 400 + (*monthP <= 2 ? 1 : 0);
}

// dayNumber clamps the month, so the lowest record (month 0, day 0) maps to the day before January
// 1 of year 0.
int64_t dayNumberOf(const agentDateTime* dateP) {
  return dayNumber(dateYear(dateP), dateP->month, dateP->day);
}

// A field of 1 to kMaxFieldDigits decimal digits and nothing else; -1 otherwise.
int readField(const char* textP, int maxDigits) {
  // Returns -1 for empty text, for more than maxDigits characters, and for any non-digit including
  // a sign or blank. With at most 9 digits, atoi cannot overflow.
  size_t length = strlen(textP);
  if (length == 0 || length > static_cast<size_t>(maxDigits) ||
      strspn(textP, "0123456789") != length) {
    return -1;
  }
  return atoi(textP);
}

// Splits a copy of the text at the separator into at most `count` fields; returns how many.
int splitFields(char* textP, char separator, char** fieldsP, int count) {
  int found = 0;
  fieldsP[found++] = textP;
  for (char* p = textP; *p != '\0' && found < count; ++p) {
    // Separators are overwritten in place, which is why callers split a copy.
    if (*p == separator) {
      *p = '\0';
      fieldsP[found++] = p + 1;
    }
  }
  return found;
}

// Index among the three split fields of the year, the month and the day, for one separator.
struct DateLayout {
  char separator;
  int yearField;
  int monthField;
  int dayField;
};
constexpr DateLayout kMonthDayYear = {'/', 2, 0, 1};
constexpr DateLayout kDayMonthYearDash = {'-', 2, 1, 0};
constexpr DateLayout kDayMonthYearDot = {'.', 2, 1, 0};
constexpr DateLayout kYearMonthDayDash = {'-', 0, 1, 2};
constexpr DateLayout kYearMonthDayDot = {'.', 0, 1, 2};

// Layouts whose first field has one or two digits: '/' means month first, '-' and '.' mean day
// first.
const DateLayout* dayFirstLayout(char ch) {
  switch (ch) {
    case '/':
      return &kMonthDayYear;
    case '-':
      return &kDayMonthYearDash;
    case '.':
      return &kDayMonthYearDot;
    default:
      return nullptr;
  }
}

// The layout is told by the separator at position 1 or 2, else at position 4 (year first).
const DateLayout* recogniseDate(const char* textP) {
  // Example: 1/2/2001 has '/' at position 1 and 31.12.2001 has '.' at 2. 2001-12-31 has digits
  // there and '-' at 4. 2001/12/31 matches none, so it gets null.
  size_t length = strlen(textP);
  for (size_t position : {1, 2}) {
    if (length > position && dayFirstLayout(textP[position]) != nullptr) {
      return dayFirstLayout(textP[position]);
    }
  }
  if (length > 4 && textP[4] == '-') {
    return &kYearMonthDayDash;
  }
  if (length > 4 && textP[4] == '.') {
    return &kYearMonthDayDot;
  }
  return nullptr;
}

int parseDaysFromToday(const char* countP, agentDateTime* dateP) {
  // The count must be digits only, so '+-3' and '+3 days' fail here, and '+' alone fails as an
  // empty field.
  int days = readField(countP, kMaxDayCountDigits);
  if (days < 0) {
    return DATE_RC_BAD_VALUE;
  }
  // Fills every field: today's date moved by `days`, at the current time. A count beyond year
  // 65535 yields the highest record through dateAddDays.
  agentDateTime now;
  dateGetNow(&now);
  dateAddDays(&now, days, dateP);
  return 0;
}

// The locale's marker for the morning (hour 1) or the afternoon (hour 13), as strftime prints it.
void localeMarker(int hour, char* markerP, size_t size) {
  // A zeroed tm with only the hour set is enough for %p. When strftime returns 0 the marker is
  // empty, and applyMarker never matches an empty marker.
  struct tm tm = {};
  tm.tm_hour = hour;
  if (strftime(markerP, size, "%p", &tm) == 0) {
    markerP[0] = '\0';
  }
}

// Applies the 12-hour marker; false when it is neither the locale's AM nor its PM.
bool applyMarker(const char* markerP, int* hourP) {
  char am[16];
  char pm[16];
  localeMarker(1, am, sizeof am);
  localeMarker(13, pm, sizeof pm);
  const nlsFuncTable* tableP = nlsActiveFuncTable();
  // 12 AM is midnight, hour 0; other AM hours stay. PM adds 12 to every hour but 12, so 01 PM
  // gives 13 and 12 PM stays 12.
  if (am[0] != '\0' && tableP->m_StrICmp(markerP, am) == 0) {
    *hourP = *hourP == 12 ? 0 : *hourP;
    return true;
  }
  if (pm[0] != '\0' && tableP->m_StrICmp(markerP, pm) == 0) {
    *hourP = *hourP < 12 ? *hourP + 12 : *hourP;
    return true;
  }
  return false;
}

// In the 12-hour layout the seconds run straight into the marker (blanks allowed between):
// copies the marker out and leaves the digits alone in the seconds field.
bool splitMarker(char* secondsP, char* markerP, size_t markerSize) {
  // Example: for '00 pm' there are 2 digits, and startP skips the blank to 'pm'. A missing marker
  // fails, as does one not shorter than markerSize.
  size_t digits = strspn(secondsP, "0123456789");
  const char* startP = secondsP + digits + strspn(secondsP + digits, " ");
  if (*startP == '\0' || strlen(startP) >= markerSize) {
    return false;
  }
  // Copied before the terminator is written: without blanks, startP is the very byte that
  // terminator replaces.
  strcpy(markerP, startP);
  secondsP[digits] = '\0';
  return true;
}

}  // namespace

// The record keeps the year most significant byte first, whatever the machine's byte order.
uint16_t dateYear(const agentDateTime* dateP) {
  return psGetU16BE(dateP->year);
}

void dateSetYear(agentDateTime* dateP, uint16_t year) {
  psPutU16BE(dateP->year, year);
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets. Weekday, day of year and daylight
// saving are dropped.
void dateFromTm(const struct tm* tmP, agentDateTime* dateP) {
  dateSetYear(dateP, static_cast<uint16_t>(tmP->tm_year + 1900));
  dateP->month = static_cast<uint8_t>(tmP->tm_mon + 1);
  dateP->day = static_cast<uint8_t>(tmP->tm_mday);
  dateP->hour = static_cast<uint8_t>(tmP->tm_hour);
  dateP->minute = static_cast<uint8_t>(tmP->tm_min);
  dateP->second = static_cast<uint8_t>(tmP->tm_sec);
}

void dateToTm(struct tm* tmP, const agentDateTime* dateP) {
  *tmP = tm{};
  tmP->tm_year = dateYear(dateP) - 1900;
  tmP->tm_mon = dateP->month - 1;
  tmP->tm_mday = dateP->day;
  tmP->tm_hour = dateP->hour;
  tmP->tm_min = dateP->minute;
  tmP->tm_sec = dateP->second;
  tmP->tm_isdst = -1;
}

void dateFromNative(const agentNativeDateTime* nativeP, agentDateTime* dateP) {
  dateSetYear(dateP, nativeP->year);
  dateP->month = nativeP->month;
  dateP->day = nativeP->day;
  dateP->hour = nativeP->hour;
  dateP->minute = nativeP->minute;
  dateP->second = nativeP->second;
}

void dateCopy(const agentDateTime* sourceP, agentDateTime* destP) {
  dateSetYear(destP, dateYear(sourceP));
  destP->month = sourceP->month;
  destP->day = sourceP->day;
  destP->hour = sourceP->hour;
  destP->minute = sourceP->minute;
  destP->second = sourceP->second;
}

int dateCompare(const agentDateTime* aP, const agentDateTime* bP) {
  // Fields are widened to int in order of significance, so the first difference decides. A later
  // year wins whatever its month, which places the highest record (month 0) after any date of year
  // 65534.
  const int a[] = {dateYear(aP), aP->month, aP->day, aP->hour, aP->minute, aP->second};
  const int b[] = {dateYear(bP), bP->month, bP->day, bP->hour, bP->minute, bP->second};
  for (size_t i = 0; i < std::size(a); ++i) {
    if (a[i] != b[i]) {
      return a[i] > b[i] ? 1 : -1;
    }
  }
  return 0;
}

void dateAddDays(const agentDateTime* dateP, int32_t days, agentDateTime* resultP) {
  int64_t year;
  int month;
  int day;
  // Goes through the day count and back, so month lengths and leap years carry by themselves.
  dateFromDayNumber(dayNumberOf(dateP) + days, &year, &month, &day);
  // Year 0 is kept. Only years past 65535, as from 65535-12-31 plus one day, or below 0 become a
  // limit record.
  if (year > kHighestYear) {
    dateSetHighest(resultP);
    return;
  }
  if (year < 0) {
    dateSetLowest(resultP);
    return;
  }
  // The time of day is read before resultP is written, so resultP may be the same record as dateP.
  uint8_t hour = dateP->hour;
  uint8_t minute = dateP->minute;
  uint8_t second = dateP->second;
  dateSetYear(resultP, static_cast<uint16_t>(year));
  resultP->month = static_cast<uint8_t>(month);
  resultP->day = static_cast<uint8_t>(day);
  resultP->hour = hour;
  resultP->minute = minute;
  resultP->second = second;
}

void dateAddSeconds(const agentDateTime* dateP, int32_t seconds, agentDateTime* resultP) {
  constexpr int64_t kSecondsPerDay = 86400;
  int64_t inDay = (int64_t{dateP->hour} * 60 + dateP->minute) * 60 + dateP->second + seconds;
  // Floor division: -1 second gives days = -1 and, after the next line, 86399 seconds into the
  // previous day, which is 23:59:59.
  int64_t days =
      inDay >= 0 ? inDay / kSecondsPerDay : -((-inDay + kSecondsPerDay - 1) / kSecondsPerDay);
  inDay -= days * kSecondsPerDay;
  // A copy, so dateP and resultP may be the same record; dateAddDays then moves the date and
  // clamps it.
  agentDateTime moved = *dateP;
  moved.hour = static_cast<uint8_t>(inDay / 3600);
  moved.minute = static_cast<uint8_t>(inDay / 60 % 60);
  moved.second = static_cast<uint8_t>(inDay % 60);
  dateAddDays(&moved, static_cast<int32_t>(days), resultP);
}

int32_t dateDiffDays(const agentDateTime* aP, const agentDateTime* bP) {
  // dayNumberOf reads only the year, month and day, so the time of day drops out. A negative
  // difference becomes 0.
  int64_t days = dayNumberOf(aP) - dayNumberOf(bP);
  return days > 0 ? static_cast<int32_t>(days) : 0;
}

void dateSetLowest(agentDateTime* dateP) {
  memset(dateP, 0, sizeof *dateP);
}

void dateSetHighest(agentDateTime* dateP) {
  memset(dateP, 0, sizeof *dateP);
  dateSetYear(dateP, kHighestYear);
}

int dateParse(const char* textP, agentDateTime* dateP) {
  if (textP == nullptr) {
    return DATE_RC_BAD_LAYOUT;
  }
  if (textP[0] == '+') {
    return parseDaysFromToday(textP + 1, dateP);
  }
  // The layout is judged before the length, so unrecognised text of any length, the empty text
  // included, gives DATE_RC_BAD_LAYOUT.
  const DateLayout* layoutP = recogniseDate(textP);
  if (layoutP == nullptr) {
    return DATE_RC_BAD_LAYOUT;
  }
  char copy[kMaxParsedText];
  if (strlen(textP) >= sizeof copy) {
    return DATE_RC_BAD_VALUE;
  }
  strcpy(copy, textP);
  char* fields[3];
  if (splitFields(copy, layoutP->separator, fields, 3) != 3) {
    return DATE_RC_BAD_VALUE;
  }
  // Only the last field can carry a following time, so the blank is looked for only there.
  fields[2][strcspn(fields[2], " ")] = '\0';  // a time may follow the last field
  // Needs at least four characters, so the two-digit year in 12/31/01 is refused rather than read
  // as year 1.
  if (strlen(fields[layoutP->yearField]) < 4) {
    return DATE_RC_BAD_VALUE;
  }
  int year = readField(fields[layoutP->yearField], kMaxFieldDigits);
  int month = readField(fields[layoutP->monthField], kMaxFieldDigits);
  int day = readField(fields[layoutP->dayField], kMaxFieldDigits);
  // The checks run in order, so daysInMonth is reached only with month 1 to 12. The record is
  // written only after every check passes, so a refused text leaves it unchanged.
  if (year < kLowestParsedYear || year > kHighestYear || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month)) {
    return DATE_RC_BAD_VALUE;
  }
  dateSetYear(dateP, static_cast<uint16_t>(year));
  dateP->month = static_cast<uint8_t>(month);
  dateP->day = static_cast<uint8_t>(day);
  return 0;
}

int timeParse(const char* textP, agentDateTime* dateP) {
  // The first separator must stand at position 2, so the hour always has two digits: 1:30:00 and
  // 11-30-00 give DATE_RC_BAD_LAYOUT.
  if (textP == nullptr || strlen(textP) < 3 || strchr(".,:", textP[2]) == nullptr) {
    return DATE_RC_BAD_LAYOUT;
  }
  char separator = textP[2];
  // HH:MM:SS is exactly 8 characters. Any other length with ':' is taken as the 12-hour layout, as
  // with 11:30:00PM (10 characters), while 11:30 is then refused for lacking a third field.
  bool twelveHour = separator == ':' && strlen(textP) != 8;
  char copy[kMaxParsedText];
  if (strlen(textP) >= sizeof copy) {
    return DATE_RC_BAD_VALUE;
  }
  strcpy(copy, textP);
  char* fields[3];
  char marker[kMaxParsedText];
  if (splitFields(copy, separator, fields, 3) != 3 ||
      (twelveHour && !splitMarker(fields[2], marker, sizeof marker))) {
    return DATE_RC_BAD_VALUE;
  }
  int hour = readField(fields[0], 2);
  int minute = readField(fields[1], 2);
  int second = readField(fields[2], 2);
  // In the 12-hour layout hours run 1 to 12, so 00:10:00AM and 13:00:00PM are refused.
  int lowestHour = twelveHour ? 1 : 0;
  int highestHour = twelveHour ? 12 : 23;
  if (hour < lowestHour || hour > highestHour || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return DATE_RC_BAD_VALUE;
  }
  if (twelveHour && !applyMarker(marker, &hour)) {
    return DATE_RC_BAD_VALUE;
  }
  // Year, month and day are left alone, and nothing is written on any failure above.
  dateP->hour = static_cast<uint8_t>(hour);
  dateP->minute = static_cast<uint8_t>(minute);
  dateP->second = static_cast<uint8_t>(second);
  return 0;
}

void dateFormatParts(const agentDateTime* dateP, char* dateTextP, char* timeTextP) {
  const nlsFuncTable* tableP = nlsActiveFuncTable();
  struct tm tm;
  dateToTm(&tm, dateP);
  // strftime returns 0 when the text does not fit DATE_TEXT_SIZE; the text is then empty rather
  // than undefined.
  if (strftime(dateTextP, DATE_TEXT_SIZE, tableP->m_DateFormat, &tm) == 0) {
    dateTextP[0] = '\0';
  }
  // Example: year 0 in month/day/year prints 01/01/0, 7 characters, and becomes '01/01/0  '. A
  // padded date has at most 10 characters, which fit 12 bytes with the terminator.
  if (strlen(dateTextP) < 9) {
    strcat(dateTextP, "  ");  // dates line up in columns
  }
  if (strftime(timeTextP, DATE_TEXT_SIZE, tableP->m_TimeFormat, &tm) == 0) {
    timeTextP[0] = '\0';
  }
}

void dateFormat(const agentDateTime* dateP, char* textP) {
  char date[DATE_TEXT_SIZE];
  char time[DATE_TEXT_SIZE];
  dateFormatParts(dateP, date, time);
  // textP needs DATE_TIME_TEXT_SIZE bytes: up to 11 date characters, the blank, up to 11 time
  // characters and the terminator.
  strcpy(textP, date);
  strcat(textP, " ");
  strcat(textP, time);
}

void dateFormatTime(time_t time, char* textP) {
  struct tm tm;
  // When localtime_r fails, textP is left as it was.
  if (localtime_r(&time, &tm) == nullptr) {
    return;
  }
  agentDateTime date;
  dateFromTm(&tm, &date);
  dateFormat(&date, textP);
}
