/*
 * Exercises the date-time record from its stored bytes through comparison, calendar arithmetic,
 * parsing, formatting, the injectable clock and daylight saving. Each fixture test first installs
 * the test nls table, so formats and locale markers come from it, and tests that change formats do
 * so through that table. Expected values are written as text and compared with show's rendering,
 * so a failure prints both dates readably. Tests that replace the clock or the TZ variable put the
 * machine's back before they end.
 */
#include "dateutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "nlstable_testutil.h"
#include "pstime.h"

namespace {

// The year goes through dateSetYear so the bytes follow the stored order; the time defaults to
// midnight.
agentDateTime makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  agentDateTime date;
  dateSetYear(&date, static_cast<uint16_t>(year));
  date.month = static_cast<uint8_t>(month);
  date.day = static_cast<uint8_t>(day);
  date.hour = static_cast<uint8_t>(hour);
  date.minute = static_cast<uint8_t>(minute);
  date.second = static_cast<uint8_t>(second);
  return date;
}

// tm_isdst -1 lets mktime work out daylight saving for the given local time.
struct tm makeTm(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return tm;
}

// Zero-padded fixed layout; a five-digit year just prints wider, and month 0 prints as 00, as in
// 65535-00-00 00:00:00.
std::string show(const agentDateTime& d) {
  char text[40];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", dateYear(&d), d.month, d.day, d.hour,
           d.minute, d.second);
  return text;
}

class DateUtil : public ::testing::Test {
 protected:
  // Keeps the installed table so tests can switch its date and time formats.
  void SetUp() override { tableP = nlsTestTable(); }
  nlsFuncTable* tableP = nullptr;
};

TEST_F(DateUtil, YearIsStoredMostSignificantByteFirst) {
  agentDateTime date = makeDate(2001, 12, 31);
  uint8_t bytes[7];
  memcpy(bytes, &date, sizeof bytes);
  // 2001 is 0x07D1 (7 * 256 + 209), so the first byte is 0x07 and the second 0xD1.
  EXPECT_EQ(0x07, bytes[0]);
  EXPECT_EQ(0xD1, bytes[1]);
  EXPECT_EQ(12, bytes[2]);

  agentNativeDateTime native = {2001, 12, 31, 23, 59, 58};
  agentDateTime fromNative;
  dateFromNative(&native, &fromNative);
  // Only the first four bytes (year, month, day) are compared, since the native record carries a
  // time that date lacks.
  EXPECT_EQ(0, memcmp(&fromNative, &date, 4));
  agentDateTime copy;
  dateCopy(&fromNative, &copy);
  EXPECT_EQ("2001-12-31 23:59:58", show(copy));
}

TEST_F(DateUtil, BrokenDownTimeBothWays) {
  struct tm tm = makeTm(2001, 12, 31, 23, 30, 5);
  // Set on input only to show that dateToTm does not carry it back: back.tm_wday is 0.
  tm.tm_wday = 3;
  agentDateTime date;
  dateFromTm(&tm, &date);
  EXPECT_EQ("2001-12-31 23:30:05", show(date));
  struct tm back;
  dateToTm(&back, &date);
  EXPECT_EQ(101, back.tm_year);
  EXPECT_EQ(11, back.tm_mon);
  EXPECT_EQ(0, back.tm_wday);
  EXPECT_EQ(0, back.tm_yday);
}

TEST_F(DateUtil, CompareFieldByField) {
  agentDateTime a = makeDate(2001, 5, 6, 7, 8, 9);
  agentDateTime b = makeDate(2001, 5, 6, 7, 8, 10);
  EXPECT_EQ(-1, dateCompare(&a, &b));
  EXPECT_EQ(1, dateCompare(&b, &a));
  EXPECT_EQ(0, dateCompare(&a, &a));
  agentDateTime nextYear = makeDate(2002, 1, 1);
  EXPECT_EQ(1, dateCompare(&nextYear, &b));
  agentDateTime lowest;
  agentDateTime highest;
  dateSetLowest(&lowest);
  dateSetHighest(&highest);
  agentDateTime latest = makeDate(65534, 12, 31, 23, 59, 59);
  // The highest record has month 0, yet it is later because the year is compared first.
  EXPECT_EQ(1, dateCompare(&highest, &latest));
  EXPECT_EQ(-1, dateCompare(&lowest, &a));
  EXPECT_EQ(65535, dateYear(&highest));
  EXPECT_EQ(0, highest.month);
}

// The cases cover 1900, which is not leap, so February 28 plus 1 is March 1, and 366 + 365 * 3 +
// 366 = 1827 days across the leap years 2000 and 2004. The last case runs past year 65535 and
// clamps to the highest record.
TEST_F(DateUtil, AddDaysCarriesMonthsYearsAndLeapDays) {
  const struct {
    agentDateTime from;
    int32_t days;
    const char* result;
  } cases[] = {
      {makeDate(2001, 1, 15, 10, 20, 30), 30, "2001-02-14 10:20:30"},
      {makeDate(2001, 12, 31), 1, "2002-01-01 00:00:00"},
      {makeDate(2000, 2, 28), 1, "2000-02-29 00:00:00"},
      {makeDate(1900, 2, 28), 1, "1900-03-01 00:00:00"},
      {makeDate(2001, 3, 1), 365, "2002-03-01 00:00:00"},
      {makeDate(2000, 1, 1), 366 + 365 * 3 + 366, "2005-01-01 00:00:00"},
      {makeDate(2001, 3, 1), -1, "2001-02-28 00:00:00"},
      {makeDate(2001, 3, 1), 0, "2001-03-01 00:00:00"},
      {makeDate(65535, 12, 31), 1, "65535-00-00 00:00:00"},
  };
  for (const auto& c : cases) {
    agentDateTime result;
    dateAddDays(&c.from, c.days, &result);
    EXPECT_EQ(c.result, show(result)) << show(c.from) << " + " << c.days;
  }
  agentDateTime inPlace = makeDate(2001, 1, 31, 1, 2, 3);
  // Source and result are the same record.
  dateAddDays(&inPlace, 1, &inPlace);
  EXPECT_EQ("2001-02-01 01:02:03", show(inPlace));
}

// Seconds carry into minutes, hours, days and years by the calendar alone: the hour that a
// clock change repeats or skips is not the record's business.
TEST_F(DateUtil, AddSecondsCarriesIntoMinutesHoursDaysAndYears) {
  const struct {
    agentDateTime from;
    int32_t seconds;
    const char* result;
  } cases[] = {
      {makeDate(2001, 1, 15, 10, 20, 30), 1, "2001-01-15 10:20:31"},
      {makeDate(2001, 1, 15, 10, 59, 59), 1, "2001-01-15 11:00:00"},
      {makeDate(2001, 12, 31, 23, 59, 59), 1, "2002-01-01 00:00:00"},
      {makeDate(2000, 2, 28, 23, 59, 30), 45, "2000-02-29 00:00:15"},
      {makeDate(2001, 3, 1, 0, 0, 0), -1, "2001-02-28 23:59:59"},
      {makeDate(2001, 3, 1, 1, 30, 0), 2 * 86400 + 3600, "2001-03-03 02:30:00"},
      {makeDate(2026, 11, 1, 1, 59, 59), 1, "2026-11-01 02:00:00"},
  };
  for (const auto& c : cases) {
    agentDateTime result;
    dateAddSeconds(&c.from, c.seconds, &result);
    EXPECT_EQ(c.result, show(result)) << show(c.from) << " + " << c.seconds;
  }
  agentDateTime inPlace = makeDate(2001, 1, 31, 23, 59, 59);
  dateAddSeconds(&inPlace, 1, &inPlace);
  EXPECT_EQ("2001-02-01 00:00:00", show(inPlace));
}

TEST_F(DateUtil, DiffDaysCountsCalendarDays) {
  const struct {
    agentDateTime a, b;
    int32_t days;
  } cases[] = {
      {makeDate(2001, 1, 1), makeDate(2000, 12, 31, 23, 59, 59), 1},
      {makeDate(2001, 1, 1, 23, 0, 0), makeDate(2001, 1, 1, 1, 0, 0), 0},
      {makeDate(2000, 12, 31), makeDate(2001, 1, 1), 0},
      {makeDate(2001, 3, 1), makeDate(2000, 3, 1), 365},
      {makeDate(2000, 3, 1), makeDate(1999, 3, 1), 366},
      {makeDate(2400, 1, 1), makeDate(2000, 1, 1), 146097},  // beyond any 16-bit count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.days, dateDiffDays(&c.a, &c.b)) << show(c.a) << " - " << show(c.b);
  }
  agentDateTime lowest;
  dateSetLowest(&lowest);
  agentDateTime now;
  dateGetNow(&now);
  // The lowest record is year 0, so its distance to any present date is far above 700000 days.
  EXPECT_GT(dateDiffDays(&now, &lowest), 700000);  // never pruned: long ago
}

TEST_F(DateUtil, ParseDatesInEveryLayout) {
  const struct {
    const char* text;
    int rc;
    const char* date;
  } cases[] = {
      {"12/31/2001", 0, "2001-12-31"},
      {"31.12.2001", 0, "2001-12-31"},
      {"2001-12-31", 0, "2001-12-31"},
      {"31-12-2001", 0, "2001-12-31"},
      {"2001.12.31", 0, "2001-12-31"},
      {"1/2/2001", 0, "2001-01-02"},
      {"12/31/2001 10:00:00", 0, "2001-12-31"},
      {"2001-12-31 10:00:00", 0, "2001-12-31"},
      {"02/29/2000", 0, "2000-02-29"},
      {"02/29/2001", 2, nullptr},
      {"02/29/1900", 2, nullptr},
      {"12/31/1989", 2, nullptr},
      {"01/01/1990", 0, "1990-01-01"},
      {"2001/12/31", 1202, nullptr},
      {"20011231", 1202, nullptr},
      {"", 1202, nullptr},
      {"13/01/2001", 2, nullptr},
      {"04/31/2001", 2, nullptr},
      {"00/10/2001", 2, nullptr},
      {"12/31/01", 2, nullptr},
      {"12/31", 2, nullptr},
      {"1a/31/2001", 2, nullptr},
      {"12/31/2001x", 2, nullptr},
      {"12/31/70000", 2, nullptr},
      {"NotADate", 1202, nullptr},
  };
  for (const auto& c : cases) {
    // Pre-filled with a time, so the test also sees that a successful parse keeps hour, minute and
    // second and that a refused text keeps every field.
    agentDateTime date = makeDate(1999, 9, 9, 11, 22, 33);
    EXPECT_EQ(c.rc, dateParse(c.text, &date)) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(std::string(c.date) + " 11:22:33", show(date)) << c.text;
    } else {
      EXPECT_EQ("1999-09-09 11:22:33", show(date)) << c.text;
    }
  }
  agentDateTime date;
  // A null text is reported as a layout error.
  EXPECT_EQ(1202, dateParse(nullptr, &date));
}

// Dates of "now" come from the wall clock a benchmark may put in; null gives the machine's back.
TEST_F(DateUtil, NowReadsTheInjectedWallClock) {
  // Static so the capture-free lambda can use it.
  static time_t injected = 0;
  struct tm tm = makeTm(2001, 12, 31, 23, 59, 58);
  injected = mktime(&tm);
  // Each read returns the injected time and then moves it on by one second, so the two reads
  // differ by exactly one second.
  psDateSetClock([] { return injected++; });
  agentDateTime first;
  agentDateTime second;
  dateGetNow(&first);
  dateGetNow(&second);
  // Null puts the machine's clock back, which the year check after it confirms.
  psDateSetClock(nullptr);
  EXPECT_EQ("2001-12-31 23:59:58", show(first));
  EXPECT_EQ("2001-12-31 23:59:59", show(second));
  agentDateTime now;
  dateGetNow(&now);
  EXPECT_GT(dateYear(&now), 2020);
}

// A clock beyond the years the record holds (a test's clock file with any number in it) gives
// the machine's time, never a date the record cannot hold.
TEST_F(DateUtil, NowBeyondTheRecordsYearsReadsTheMachinesClock) {
  static time_t beyond = 0;
  constexpr time_t kYear65536 = 2005949145600;  // 65536-01-01 00:00:00 UTC
  // Two days into year 65536, and the extreme values of time_t in both directions.
  for (time_t at : {kYear65536 + 86400 * 2, time_t{INT64_MAX}, time_t{INT64_MIN}}) {
    beyond = at;
    psDateSetClock([] { return beyond; });
    agentDateTime now;
    dateGetNow(&now);
    psDateSetClock(nullptr);
    EXPECT_GT(dateYear(&now), 2020) << at << ": " << show(now);
  }
}

// A wait for the next second begun just after a turn sleeps through it: it reads the clock as
// it begins and once the second has turned, not over and over while the second runs.
TEST_F(DateUtil, AWaitForTheNextSecondReadsTheClockOnceTheSecondTurned) {
  // Counts clock reads made through the injected clock during the wait.
  static std::atomic<int> reads{0};
  time_t start = time(nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls until the second turns, with a 30-second guard, so the wait below begins just after a
  // turn, when nearly a full second remains.
  while (time(nullptr) == start && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  agentDateTime since;
  dateGetNow(&since);
  reads = 0;
  psDateSetClock([] {
    reads++;
    return time(nullptr);
  });
  dateWaitForSecondAfter(&since);
  psDateSetClock(nullptr);
  agentDateTime now;
  dateGetNow(&now);
  EXPECT_EQ(dateCompare(&now, &since), 1);
  // A wait that polled the clock through the second would read it far more than three times.
  EXPECT_LE(reads.load(), 3);
}

TEST_F(DateUtil, ParsePlusDaysCountsFromToday) {
  agentDateTime before;
  agentDateTime parsed;
  agentDateTime expected;
  for (int attempt = 0; attempt < 3; ++attempt) {  // again if midnight passed in between
    dateGetNow(&before);
    ASSERT_EQ(0, dateParse("+30", &parsed));
    dateAddDays(&before, 30, &expected);
    // Compared in both directions because dateDiffDays turns a negative difference into 0; only
    // two zeros mean the same day.
    if (dateDiffDays(&parsed, &expected) == 0 && dateDiffDays(&expected, &parsed) == 0) break;
  }
  // Only year, month and day are compared, since the seconds can move between the two reads.
  EXPECT_EQ(0, memcmp(&parsed, &expected, 4));
  ASSERT_EQ(0, dateParse("+0", &parsed));
  EXPECT_EQ(0, dateDiffDays(&parsed, &before));
  // '+' alone, a signed count and trailing text are all refused as bad values.
  EXPECT_EQ(2, dateParse("+", &parsed));
  EXPECT_EQ(2, dateParse("+-3", &parsed));
  EXPECT_EQ(2, dateParse("+3 days", &parsed));
}

TEST_F(DateUtil, ParseTimesInEveryLayout) {
  const struct {
    const char* text;
    int rc;
    const char* time;
  } cases[] = {
      {"23:30:00", 0, "23:30:00"},   {"23.30.05", 0, "23:30:05"},    {"23,30,05", 0, "23:30:05"},
      {"11:30:00PM", 0, "23:30:00"}, {"11:30:00AM", 0, "11:30:00"},  {"12:15:00AM", 0, "00:15:00"},
      {"12:15:00PM", 0, "12:15:00"}, {"01:00:00 pm", 0, "13:00:00"}, {"24:00:00", 2, nullptr},
      {"23:60:00", 2, nullptr},      {"23:59:60", 2, nullptr},       {"13:00:00PM", 2, nullptr},
      {"00:10:00AM", 2, nullptr},    {"11:30:00XM", 2, nullptr},     {"11:30:0", 2, nullptr},
      {"11:30", 2, nullptr},         {"1:30:00", 1202, nullptr},     {"11-30-00", 1202, nullptr},
      {"11.30", 2, nullptr},         {"11.30.00.00", 2, nullptr},    {"1a:30:00", 2, nullptr},
  };
  for (const auto& c : cases) {
    // Pre-filled, so the test sees that the date stays and that a refused time keeps the old time.
    agentDateTime date = makeDate(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(c.rc, timeParse(c.text, &date)) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(std::string("2001-02-03 ") + c.time, show(date)) << c.text;
    } else {
      EXPECT_EQ("2001-02-03 04:05:06", show(date)) << c.text;
    }
  }
}

TEST_F(DateUtil, PrintInEveryFormatAndReadBack) {
  const struct {
    int dateFormat;
    int timeFormat;
    const char* text;
  } cases[] = {
      {1, 1, "12/31/2001 00:15:09"},   {2, 2, "31-12-2001 00,15,09"}, {3, 3, "2001-12-31 00.15.09"},
      {4, 4, "31.12.2001 12:15:09AM"}, {5, 1, "2001.12.31 00:15:09"},
  };
  agentDateTime date = makeDate(2001, 12, 31, 0, 15, 9);
  for (const auto& c : cases) {
    nlsSetDateFormat(tableP, c.dateFormat);
    nlsSetTimeFormat(tableP, c.timeFormat);
    char text[DATE_TIME_TEXT_SIZE];
    dateFormat(&date, text);
    EXPECT_STREQ(c.text, text);
    char dateText[DATE_TEXT_SIZE];
    char timeText[DATE_TEXT_SIZE];
    dateFormatParts(&date, dateText, timeText);
    // Starts from another date and a midnight time, so the round trip holds only if both parses
    // overwrite every field they own.
    agentDateTime back = makeDate(1990, 1, 1);
    EXPECT_EQ(0, dateParse(dateText, &back)) << dateText;
    EXPECT_EQ(0, timeParse(timeText, &back)) << timeText;
    EXPECT_EQ(show(date), show(back)) << text;
  }
}

TEST_F(DateUtil, ShortDatesArePaddedToLineUp) {
  nlsSetDateFormat(tableP, 1);
  agentDateTime lowest;
  dateSetLowest(&lowest);
  lowest.month = 1;
  lowest.day = 1;
  char dateText[DATE_TEXT_SIZE];
  char timeText[DATE_TEXT_SIZE];
  dateFormatParts(&lowest, dateText, timeText);  // year 0 prints as "0"
  // The printed date 01/01/0 has 7 characters, below 9, so two blanks are appended.
  EXPECT_STREQ("01/01/0  ", dateText);
}

TEST_F(DateUtil, TimeValuesAndFileTimes) {
  struct tm tm = makeTm(2001, 7, 4, 13, 14, 15);
  // mktime reads tm as local time, so the expected text holds in any time zone.
  time_t when = mktime(&tm);
  char text[DATE_TIME_TEXT_SIZE];
  dateFormatTime(when, text);
  EXPECT_STREQ("07/04/2001 13:14:15", text);

  // Goes to a file time and back to local time through the record.
  psFileTime fileTime = psFileTimeFromTime(when);
  agentDateTime date = makeDate(1999, 1, 1);
  dateFromFileTime(fileTime, &date);
  EXPECT_EQ("2001-07-04 13:14:15", show(date));
  char fileText[DATE_TIME_TEXT_SIZE] = "";
  dateFormatFileTime(fileTime, fileText);
  EXPECT_STREQ("07/04/2001 13:14:15", fileText);

  // A file time with its highest bit set is not a time: nothing is converted.
  psFileTime far = {0xFFFFFFFFu, 0xFFFFFFFFu};
  char untouched[DATE_TIME_TEXT_SIZE] = "keep";
  dateFormatFileTime(far, untouched);
  EXPECT_STREQ("keep", untouched);
  dateFromFileTime(far, &date);
  // The record still holds the value set from the valid file time above.
  EXPECT_EQ("2001-07-04 13:14:15", show(date));
}

}  // namespace

// The local times a time zone shows twice: the hour repeated when daylight saving time ends,
// and no other. The zone is the process's own, set for the test and put back after it.
TEST_F(DateUtil, TheHourRepeatedAtTheEndOfSummerTimeIsToldApart) {
  const char* before = std::getenv("TZ");
  // Copied now because the pointer from getenv may not stay valid after setenv.
  const std::string saved = before != nullptr ? before : "";
  // In Berlin the clock falls back from 3:00 to 2:00, so 2:00 through 2:59:59 repeat while 1:59:59
  // and 3:00 do not, and in March 2:30 is skipped. New York falls back from 2:00 to 1:00, so 1:10
  // repeats and 2:10 does not. UTC repeats nothing.
  const struct {
    const char* zone;
    agentDateTime time;
    bool repeats;
  } cases[] = {
      {"Europe/Berlin", makeDate(2026, 10, 25, 2, 30), true},
      {"Europe/Berlin", makeDate(2026, 10, 25, 2, 0), true},
      {"Europe/Berlin", makeDate(2026, 10, 25, 1, 59, 59), false},
      {"Europe/Berlin", makeDate(2026, 10, 25, 3, 0), false},
      {"Europe/Berlin", makeDate(2026, 3, 29, 2, 30), false},  // skipped, not repeated
      {"America/New_York", makeDate(2026, 11, 1, 1, 10), true},
      {"America/New_York", makeDate(2026, 11, 1, 2, 10), false},
      {"UTC", makeDate(2026, 10, 25, 2, 30), false},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    // tzset makes the C library take up the new TZ before the next local-time conversion.
    tzset();
    EXPECT_EQ(dateLocalTimeRepeats(&c.time), c.repeats) << c.zone << " " << show(c.time);
  }
  // An unset TZ is restored by unsetting it, not by setting it to the saved empty text.
  if (before != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
