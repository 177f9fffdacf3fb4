#include "logpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The backup made at minute m of one day; minute 0: none.
zarnakObjId madeAt(int minute) {
  zarnakObjId id{};
  if (minute == 0) return id;
  id.processId = 0x10;
  agentNativeDateTime time = {2026, 12, 13, 8, static_cast<uint8_t>(minute), 0};
  dateFromNative(&time, &id.backupTime);
  return id;
}

struct Log {
  int made;  // minute
  int fork;  // the minute of the backup its path forked at; 0: none
  std::size_t destination = 0;
  bool named = false;
};

std::string offPath(const std::vector<Log>& logs) {
  std::vector<LogPathEntry> entries;
  for (const Log& l : logs)
    entries.push_back({l.destination, madeAt(l.made), madeAt(l.fork), !l.named});
  std::string out;
  for (bool off : logsOffPath(entries)) out += off ? 'x' : '.';
  return out;
}

// Each case lists logs in the order they were made, with where a new path forked (a full
// backup at minute 1 unless said otherwise); 'x' marks a log left out.
TEST(LogPath, LeavesOutTheLogsOfThePathsARestoreLeft) {
  struct Case {
    const char* name;
    std::vector<Log> logs;
    const char* expected;
  } cases[] = {
      {"no path forked: every log, as a store of earlier versions",
       {{2, 0}, {3, 0}, {4, 0}},
       "..."},
      {"the full backup restored in place", {{2, 0}, {3, 0}, {5, 1}, {6, 0}}, "xx.."},
      {"restored to the end of the first log", {{2, 0}, {3, 0}, {5, 2}, {6, 0}}, ".x.."},
      {"a log made before the backup the path forked at stays (SQL Server finds it not needed)",
       {{1, 0}, {3, 0}, {5, 2}},
       ".x."},
      {"restored twice: the second path forked from the first",
       {{2, 0}, {3, 0}, {5, 1}, {6, 0}, {8, 5}, {9, 0}},
       "xx.x.."},
      {"restored twice to the full backup: the first path's fork log is left too",
       {{2, 0}, {5, 1}, {6, 0}, {8, 1}},
       "xxx."},
      {"a fork log left out forks nothing", {{2, 0}, {3, 0}, {5, 2}, {6, 0}, {8, 2}}, ".xxx."},
      {"another database's paths are its own", {{2, 0, 0}, {3, 0, 1}, {5, 1, 0}}, "x.."},
      {"a log the user named is restored, SQL Server saying why it cannot be",
       {{2, 0, 0, true}, {3, 0}, {5, 1}},
       ".x."},
  };
  for (const Case& c : cases) EXPECT_EQ(offPath(c.logs), c.expected) << c.name;
}

TEST(LogPath, IdentitiesOrderAsTheBackupsWereMade) {
  EXPECT_TRUE(madeBefore(madeAt(2), madeAt(3)));
  EXPECT_FALSE(madeBefore(madeAt(3), madeAt(3)));
  zarnakObjId sameSecond = madeAt(3);
  sameSecond.processId = 0x11;
  EXPECT_TRUE(madeBefore(madeAt(3), sameSecond));
  EXPECT_TRUE(madeBefore(madeAt(59), [] {
    zarnakObjId id{};
    agentNativeDateTime time = {2027, 1, 1, 0, 0, 0};
    dateFromNative(&time, &id.backupTime);
    return id;
  }()));
}

}  // namespace
