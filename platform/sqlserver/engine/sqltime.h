// Server wall-clock times as ms since 1970-01-01 00:00, without a time zone (SQL Server's
// datetime compares local times as they stand).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sqlengine {

// Accepts "YYYY-MM-DD HH:MM[:SS[.fff]]" (a 'T' may stand for the blank), "YYYY-MM-DD",
// "YYYYMMDD" and "MM/DD/YYYY" with the same times; "MM/DD/YY" is 2000 to 2049 or 1950 to 1999.
// Nothing for any other text or an impossible date.
std::optional<std::int64_t> parseSqlTime(std::string_view text);
// "YYYY-MM-DD HH:MM:SS.fff".
std::string formatSqlTime(std::int64_t ms);
// The machine's local time now, or the time fixSqlTime set; a test sets the clock of every process
// of the machine through the file that $ZARNAK_SQL_CLOCK_FILE names (seconds since 1970, a whole
// second: the milliseconds are 0; a second no datetime holds leaves the machine's clock).
std::int64_t sqlTimeNow();
// For tests: sqlTimeNow gives `ms` from now on; 0 returns to the machine's clock.
void fixSqlTime(std::int64_t ms);

}  // namespace sqlengine
