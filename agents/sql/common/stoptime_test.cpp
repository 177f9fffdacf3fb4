#include "stoptime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The time as SQL Server is given it.
std::string shown(const std::optional<StopTime>& time) {
  if (!time) return "none";
  char text[STOP_TIME_SQL_SIZE];
  stopTimeForSql(*time, text);
  return text;
}

// Every form the parser accepts is read to the time SQL Server takes from it, so that the log
// chain places that time and no other; SQL Server is given that time, to the millisecond.
TEST(StopTime, EveryAcceptedFormIsReadToItsTime) {
  const struct {
    const char* text;
    const char* time;
  } cases[] = {
      {"2026-12-14 03:08:56", "2026-12-14T03:08:56.000"},
      {"2026-12-14T03:08:56.250", "2026-12-14T03:08:56.250"},
      {"2026-12-14 03:08", "2026-12-14T03:08:00.000"},
      {"2026/12/14 03:08:56", "2026-12-14T03:08:56.000"},
      {"20261214", "2026-12-14T00:00:00.000"},
      {"12/14/2026 03:08:56", "2026-12-14T03:08:56.000"},
      {"12/14/2026 03:08:56.999", "2026-12-14T03:08:56.999"},
      {"12/14/2026 03:08:56.5", "2026-12-14T03:08:56.500"},
      {"2026-12-14 03:08:56.0123456", "2026-12-14T03:08:56.012"},
      {"12/14/49", "2049-12-14T00:00:00.000"},
      {"12/14/50", "1950-12-14T00:00:00.000"},
      {"12-14-26 3:08PM", "2026-12-14T15:08:00.000"},
      {"12.14.1999", "1999-12-14T00:00:00.000"},
      {"02/29/2028 11:59:59PM", "2028-02-29T23:59:59.000"},
      {"12/14/2026 12:30AM", "2026-12-14T00:30:00.000"},
      {"12/14/2026 12:30 PM", "2026-12-14T12:30:00.000"},
      {"Dec 14 2026 10:45AM", "2026-12-14T10:45:00.000"},
      {"December 14, 2026 10:45 PM", "2026-12-14T22:45:00.000"},
      {"14 dec. 2026 10AM", "2026-12-14T10:00:00.000"},
      {"2026 Dec 14", "2026-12-14T00:00:00.000"},
      {"14 Dec 26", "2026-12-14T00:00:00.000"},
      {"10:45", "1900-01-01T10:45:00.000"},
      {"  2026-12-14   03:08  ", "2026-12-14T03:08:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(readStopTime(c.text)), c.time) << c.text;
}

TEST(StopTime, TextsThatNameNoTimeAreRefused) {
  const char* const texts[] = {
      "",
      "noon",
      "yesterday",
      "2026-12-14 now",
      "Decem 1 2026",
      "2026-12-14 13PM",
      "2026-13-45 99:00:00",
      "2026-02-29",
      "2026-12-14 24:00:00",
      "2026-12-14 10:60",
      "2026-12-14 10:45:61",
      "13/01/2026",
      "20261301",
      "2026-12",
      "Dec 1 2026 13:00PM",
      "1752-12-31",
      "Dec 14",
      "Dec Jan 2026",
      "10:45 11:00",
      "2026-12-14 2026-12-15",
      "PM 10:45",
      "10:45 PM PM",
      "12/14/2026 03:08.5",
      "2026-12-14 03:08:56 extra",
      // A year of one or three digits, a month and day out of range: never a time alone.
      "12/14/202 10:00",
      "12/14/6",
      "12-14-026 10:00",
      "Dec 14 026",
      "14 Dec 6 10:00",
      "99/99/1",
      "99/99/26",
      // Forms SQL Server reads but the agent does not.
      "2026-12-14T10:00:00Z",
      "2026-12-14T10:00:00+01:00",
      "2026-12-14, 10:00",
  };
  for (const char* text : texts) EXPECT_EQ(shown(readStopTime(text)), "none") << text;
}

}  // namespace
