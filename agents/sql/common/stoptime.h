// The one reader of the points in time a restore takes (STOPAT, AFTER): the command-line parser
// accepts a text exactly when this reads it, and the log chain places the time it reads, so that
// no accepted stop time is left without a place.
//
// The forms are SQL Server's, in its default order of month, day and year:
//   numeric dates   2026-12-13, 2026/12/13, 2026.12.13, 12/13/2026, 12-13-2026, 12.13.26,
//                   20261213 (a two-digit year is 19xx from 50 on, else 20xx)
//   alphabetic      Dec 13 2026, December 13, 2026, 13 dec. 2026, 2026 Dec 13 (English month
//                   names or their first three letters)
//   times           10:45, 10:45:00, 10:45:00.123, 10:45PM, 10:45 PM, 10AM (12AM is midnight)
// A date alone stands at midnight; a time alone on January 1, 1900, as SQL Server takes it. A
// "T" between a date's last digit and a time's first separates them as a blank does. A year has
// two or four digits. Fractions of a second are read to the millisecond (further digits are
// dropped): the identities of backups, which the time is placed among, count whole seconds, and
// a point past the start of a second may lie after a backup made in that second.
//
// SQL Server reads a date in the language and date order of the login (01/02/2026 is February 1
// for a login that reads the day first, and so is 2026-01-02 10:00 for a datetime): it is given
// the time this reader placed, in the one form it reads alike under every language and order.
//
// Plain functions without state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "dateutil.h"

// A point in time as read: the local time to the second, and the milliseconds past it.
struct StopTime {
  agentDateTime at{};
  uint16_t milliseconds = 0;
};

// The time a text names, or none when it names none (a word of no such form, a field out of its
// range, a date that does not exist, a year before 1753 or of one or three digits, two dates or
// two times).
std::optional<StopTime> readStopTime(const char* textP);

// "yyyy-mm-ddThh:mm:ss.mmm": the time as SQL Server is given it, 23 characters.
constexpr std::size_t STOP_TIME_SQL_SIZE = 24;
void stopTimeForSql(const StopTime& time, char (&text)[STOP_TIME_SQL_SIZE]);
// The time a text names as SQL Server is given it, in sqlText; a text this reader does not read
// (which the programs' parsers refuse before any restore) as it stands.
const char* stopTextForSql(const char* textP, char (&sqlText)[STOP_TIME_SQL_SIZE]);
