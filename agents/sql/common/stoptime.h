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
// "T" between a date's last digit and a time's first separates them as a blank does. Fractions of
// a second are read and dropped: the identities of backups, which the time is placed among,
// count whole seconds.
//
// Plain function without state.
#pragma once

#include <optional>

#include "dateutil.h"

// The time a text names, or none when it names none (a word of no such form, a field out of its
// range, a date that does not exist, a year before 1753, two dates or two times).
std::optional<agentDateTime> readStopTime(const char* textP);
