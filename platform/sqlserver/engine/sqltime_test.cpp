#include "sqltime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

TEST(SqlTime, ParsesTheAcceptedFormsAndPrintsThemBack) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"2026-12-10 12:30:05", "2026-12-10 12:30:05.000"},
      {"2026-12-10T12:30:05.5", "2026-12-10 12:30:05.500"},
      {"2026-12-10 12:30", "2026-12-10 12:30:00.000"},
      {"2026-12-10", "2026-12-10 00:00:00.000"},
      {"12/10/2026 23:59:59.123", "2026-12-10 23:59:59.123"},
      {"2024-02-29 00:00:00", "2024-02-29 00:00:00.000"},
      {"20261210 12:30:05", "2026-12-10 12:30:05.000"},
      {"20261210", "2026-12-10 00:00:00.000"},
      {"2026-12-10T12:30:05.120", "2026-12-10 12:30:05.120"},
      {"12/10/26 08:00", "2026-12-10 08:00:00.000"},
      {"12/10/49", "2049-12-10 00:00:00.000"},
      {"12/10/50 23:00:00.5", "1950-12-10 23:00:00.500"},
  };
  for (const Case& c : cases) {
    auto ms = sqlengine::parseSqlTime(c.text);
    ASSERT_TRUE(ms) << c.text;
    EXPECT_EQ(sqlengine::formatSqlTime(*ms), c.printed);
  }
}

TEST(SqlTime, RefusesOtherTexts) {
  for (const char* text :
       {"", "yesterday", "2026-13-01", "2025-02-29", "2026-12-10 24:00", "2026-12-10 12:00:00 PM",
        "2026-12-10x", "2026121 12:00", "202612101 12:00", "20261310", "12/10/6", "12/10/026"}) {
    EXPECT_FALSE(sqlengine::parseSqlTime(text)) << text;
  }
}

// The clock a test sets through $ZARNAK_SQL_CLOCK_FILE is read afresh at each reading, in the
// local time of the time zone: across the end of summer time in Berlin (2026-10-25 03:00 CEST,
// 01:00 UTC) two seconds an hour apart read alike. A file without a number leaves the machine's
// clock, and so does one beyond the years of a datetime.
TEST(SqlTime, FollowsTheClockFileInLocalTime) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sqltime_test." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path file = folder / "clock";
  const char* zoneP = std::getenv("TZ");
  std::string zone = zoneP != nullptr ? zoneP : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  setenv("ZARNAK_SQL_CLOCK_FILE", file.c_str(), 1);
  auto readAt = [&](const std::string& text) {
    std::ofstream(file) << text;
    return sqlengine::formatSqlTime(sqlengine::sqlTimeNow());
  };
  const long long summer = 1792888200;  // 2026-10-25 00:30:00 UTC
  EXPECT_EQ(readAt(std::to_string(summer)), "2026-10-25 02:30:00.000");
  EXPECT_EQ(readAt(std::to_string(summer + 3600)), "2026-10-25 02:30:00.000");
  EXPECT_EQ(readAt(std::to_string(summer + 3601)), "2026-10-25 02:30:01.000");
  EXPECT_NE(readAt("none"), "2026-10-25 02:30:01.000");
  // Seconds beyond the years a datetime holds leave the machine's clock too.
  auto msAt = [&](const char* text) {
    std::ofstream(file) << text;
    return sqlengine::sqlTimeNow();
  };
  for (const char* beyond : {"253402300800", "9223372036854775807", "-9223372036854775807"}) {
    std::int64_t before = msAt("none");
    std::int64_t read = msAt(beyond);
    EXPECT_LE(before, read) << beyond;
    EXPECT_LE(read, msAt("none")) << beyond;
  }
  unsetenv("ZARNAK_SQL_CLOCK_FILE");
  zone.empty() ? unsetenv("TZ") : setenv("TZ", zone.c_str(), 1);
  tzset();
  std::filesystem::remove_all(folder);
}

}  // namespace
