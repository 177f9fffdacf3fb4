#include "stoptime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string shown(const std::optional<agentDateTime>& time) {
  if (!time) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", dateYear(&*time), time->month,
                time->day, time->hour, time->minute, time->second);
  return text;
}

// Every form the parser accepts is read to the time SQL Server takes from it, so that the log
// chain places that time and no other.
TEST(StopTime, EveryAcceptedFormIsReadToItsTime) {
  const struct {
    const char* text;
    const char* time;
  } cases[] = {
      {"2026-12-14 03:08:56", "2026-12-14 03:08:56"},
      {"2026-12-14T03:08:56.250", "2026-12-14 03:08:56"},
      {"2026-12-14 03:08", "2026-12-14 03:08:00"},
      {"2026/12/14 03:08:56", "2026-12-14 03:08:56"},
      {"20261214", "2026-12-14 00:00:00"},
      {"12/14/2026 03:08:56", "2026-12-14 03:08:56"},
      {"12/14/2026 03:08:56.999", "2026-12-14 03:08:56"},
      {"12-14-26 3:08PM", "2026-12-14 15:08:00"},
      {"12.14.1999", "1999-12-14 00:00:00"},
      {"02/29/2028 11:59:59PM", "2028-02-29 23:59:59"},
      {"12/14/2026 12:30AM", "2026-12-14 00:30:00"},
      {"12/14/2026 12:30 PM", "2026-12-14 12:30:00"},
      {"Dec 14 2026 10:45AM", "2026-12-14 10:45:00"},
      {"December 14, 2026 10:45 PM", "2026-12-14 22:45:00"},
      {"14 dec. 2026 10AM", "2026-12-14 10:00:00"},
      {"2026 Dec 14", "2026-12-14 00:00:00"},
      {"14 Dec 26", "2026-12-14 00:00:00"},
      {"10:45", "1900-01-01 10:45:00"},
      {"  2026-12-14   03:08  ", "2026-12-14 03:08:00"},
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
  };
  for (const char* text : texts) EXPECT_EQ(shown(readStopTime(text)), "none") << text;
}

}  // namespace
