#include "logchain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chainid_testutil.h"

namespace {

bool sameSecond(const zarnakObjId& a, const zarnakObjId& b) {
  return dateCompare(&a.backupTime, &b.backupTime) == 0;
}

// A listed backup by the second it was made (the full and differential backups as the storage
// server lists them beside a list of logs): 'F' full, 'D' differential, 'L' log, with its
// link (the second of the log it goes on from) and whether it began on a path a restore left.
struct Made {
  char kind;
  int at;
  int after = 0;
  bool forked = false;
  bool known = true;
  int legacyFork = 0;
  bool inList = true;
  int ended = 0;  // the second its data ended by the agent's clock; 0: not recorded
};

std::vector<ChainSet> setsOf(const std::vector<Made>& made) {
  std::vector<ChainSet> sets;
  for (const Made& m : made) {
    ChainSet s;
    s.kind = m.kind == 'F' ? ChainKind::Full : m.kind == 'D' ? ChainKind::Diff : ChainKind::Log;
    s.id = madeAt(m.at);
    s.known = m.known;
    s.after = madeAt(m.after);
    s.forked = m.forked;
    s.legacyFork = madeAt(m.legacyFork);
    s.inList = m.inList && s.kind == ChainKind::Log;  // the full and differential: listed
    if (m.ended != 0) s.ended = timeAt(m.ended);
    sets.push_back(s);
  }
  return sets;
}

// '.' applied, 'x' left out, '-' not a log; "?" when the stop time's path is not known. The stop
// time is stopMs milliseconds past the second stopAt.
std::string chosen(const std::vector<Made>& made, int stopAt = 0, uint16_t stopMs = 0) {
  std::optional<ChainStop> stop;
  if (stopAt != 0) stop = ChainStop{timeAt(stopAt), false, stopMs};
  std::vector<ChainSet> sets = setsOf(made);
  ChainChoice choice = chooseRestoreChain(sets, stop);
  if (choice.stopUnknown) return "?";
  if (choice.stopRepeated) return "2";
  std::string out;
  for (std::size_t i = 0; i < sets.size(); i++)
    out += sets[i].kind != ChainKind::Log ? '-' : choice.leftOut[i] ? 'x' : '.';
  return out;
}

// The histories as the backups keep their links: which logs the ordinary restore
// applies.
TEST(LogChain, TheRestoreAppliesTheChainThatLeadsToTheNewestBackup) {
  struct Case {
    const char* name;
    std::vector<Made> made;
    const char* expected;
  } cases[] = {
      {"no restore: every log", {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'L', 4, 3}}, "-..."},
      {"a quiet database: full, restored in place, two logs",
       {{'F', 1}, {'L', 3, 0, true}, {'L', 4, 3}},
       "-.."},
      {"the full backup restored in place: the logs before it are left",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'L', 5, 0, true}, {'L', 6, 5}},
       "-xx.."},
      {"restored to the end of the first log",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'L', 5, 2, true}, {'L', 6, 5}},
       "-.x.."},
      {"a differential after a restore: the log of the path left is left out",
       {{'F', 1}, {'L', 2}, {'D', 4}},
       "-x-"},
      {"a differential without a restore: its log is on the chain (SQL Server passes it over)",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}},
       "-.-"},
      {"a differential after a restore, restored with the full, then a log from it",
       {{'F', 1}, {'L', 2}, {'D', 4}, {'L', 6, 0, true}},
       "-x-."},
      {"two restores over the database, a log of a path that began on one and ended on the next",
       {{'F', 1},
        {'L', 2},
        {'D', 3, 2},
        {'L', 4, 2},
        {'L', 6, 0, true},
        {'L', 7, 6},
        {'L', 9, 7, true},
        {'D', 10, 9},
        {'L', 11, 9}},
       "-x-x...-."},
      {"the newest backup a differential: no log after it",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'D', 5, 3}},
       "-..-"},
      {"another full backup listed by the storage server, not in the list",
       {{'L', 2}, {'F', 4, 0, false, true, 0, false}, {'L', 5}},
       "x-."},
      {"earlier versions' logs: all, less those before a later log's fork",
       {{'F', 1, 0, false, false},
        {'L', 2, 0, false, false},
        {'L', 3, 0, false, false},
        {'L', 5, 0, false, false, 1}},
       "-xx."},
      {"a new log after earlier versions' full and differential restored over the database",
       {{'F', 1, 0, false, false},
        {'L', 2, 0, false, false},
        {'D', 3, 0, false, false},
        {'L', 5, 0, true}},
       "-x-."},
      {"a new log after earlier versions' logs follows its chain",
       {{'F', 1, 0, false, false}, {'L', 2, 0, false, false}, {'L', 4, 2}},
       "-.."},
      {"a differential and a log share one identity: the link names the log",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'D', 3, 3}, {'L', 4, 3}},
       "-..-."},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.made), c.expected) << c.name;
}

// A list that holds the full and differential backups with the logs (the window's restore of
// all that is listed) restores them in the order they were made: a log made before a backup of
// the list that holds it is left out, the chain's logs after it applied.
TEST(LogChain, ALogMadeBeforeABackupOfTheListIsHeldByIt) {
  std::vector<Made> made = {{'F', 1}, {'L', 3, 0, true}, {'D', 4, 3}, {'L', 5, 3}};
  std::vector<ChainSet> sets = setsOf(made);
  for (ChainSet& set : sets) set.inList = true;
  ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
  EXPECT_EQ(choice.leftOut, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(choice.held, (std::vector<bool>{false, true, false, false}));
  sets[1].named = true;
  EXPECT_EQ(chooseRestoreChain(sets, std::nullopt).leftOut,
            (std::vector<bool>{false, false, false, false}));
}

// Full and differential backups of earlier versions read their link before SQL Server's
// statement: a log another agent made between that read and the statement (begun after the
// backup began, listed before it) goes on from the same link and is on the chain. A log begun
// before the backup, whose path a restore may have left, and a log after a backup that read its
// link at the statement are placed by the links alone.
TEST(LogChain, ALogMadeWhileAnEarlierVersionsBackupWaitedForItsStatementIsOnTheChain) {
  struct Case {
    const char* name;
    std::vector<Made> made;
    bool early;  // the full and differential backups read their links before the statement
    const char* expected;
  } cases[] = {
      {"a differential, a log made meanwhile",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}, {'D', 3, 2}},
       true,
       "-..-"},
      {"two logs made meanwhile",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}, {'L', 5, 4}, {'D', 3, 2}},
       true,
       "-...-"},
      {"the first log after the full made meanwhile: neither keeps a link",
       {{'F', 1}, {'L', 3}, {'D', 2}},
       true,
       "-.-"},
      {"a full backup, a log made meanwhile",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}, {'F', 3, 2}},
       true,
       "-..-"},
      {"a log after them follows its links",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}, {'D', 3, 2}, {'L', 6, 4}},
       true,
       "-..-."},
      {"a differential after the full restored over the database",
       {{'F', 1}, {'L', 2}, {'D', 4}},
       true,
       "-x-"},
      {"a differential after a restore to a log's end",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'D', 5, 2}},
       true,
       "-.x-"},
      {"a log made meanwhile whose links lead elsewhere",
       {{'F', 1}, {'L', 2}, {'L', 4, 0, true}, {'D', 3, 2}},
       true,
       "-.x-"},
      {"a link read at the statement",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}, {'D', 3, 2}},
       false,
       "-.x-"},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = setsOf(c.made);
    for (ChainSet& s : sets) s.linkEarly = c.early && s.kind != ChainKind::Log;
    ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
    std::string out;
    for (std::size_t i = 0; i < sets.size(); i++)
      out += sets[i].kind != ChainKind::Log ? '-' : choice.leftOut[i] ? 'x' : '.';
    EXPECT_EQ(out, c.expected) << c.name;
  }
  // As stored: a full or differential backup whose link was read at the statement says so.
  objInfo info{};
  info.chainFacts = OBJINFO_CHAIN_FACTS;
  EXPECT_TRUE(chainSetOf(BACKUP_TYPE_DIFFFULL, info).linkEarly);
  EXPECT_FALSE(chainSetOf(BACKUP_TYPE_LOG, info).linkEarly);
  info.chainFlags = OBJINFO_CHAIN_AT_STATEMENT;
  EXPECT_FALSE(chainSetOf(BACKUP_TYPE_FULL, info).linkEarly);
}

// The sets come in the order the backups were made; the local times in their identities may go
// back (the end of summer time, a clock corrected), and order nothing.
TEST(LogChain, TheOrderMadeHoldsWhenTheLocalClockGoesBack) {
  struct Case {
    const char* name;
    std::vector<Made> made;
    const char* expected;
  } cases[] = {
      {"the clock set back between two logs",
       {{'F', 100}, {'L', 110}, {'L', 50, 110}, {'L', 60, 50}},
       "-..."},
      {"the hour repeated: 01:00, 01:30, 01:50 summer time, 01:10, 02:10 standard time",
       {{'F', 3600}, {'L', 5400, 0}, {'L', 6600, 5400}, {'L', 4200, 6600}, {'L', 7800, 4200}},
       "-...."},
      {"a full backup made after the clock went back holds the logs before it",
       {{'F', 100}, {'L', 110}, {'F', 40}, {'L', 50}},
       "-x-."},
      {"a restore over the database after the clock went back",
       {{'F', 100}, {'L', 110}, {'L', 20, 110}, {'L', 30, 0, true}, {'L', 40, 30}},
       "-xx.."},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.made), c.expected) << c.name;
}

// A stop time the local clock showed twice cannot be placed: where the backups' own times show it
// twice, or where the time zone repeats it. Times the clock showed once are placed.
TEST(LogChain, AStopTimeTheClockShowedTwiceIsNotPlaced) {
  // full 100, log 110; the clock set back; log 50, log 60.
  std::vector<Made> back = {{'F', 100}, {'L', 110}, {'L', 50, 110}, {'L', 60, 50}};
  EXPECT_EQ(chosen(back, 105), "-.xx");  // not read again by the last backup
  EXPECT_EQ(chosen(back, 110), "-.xx");  // the last time read before the clock went back
  EXPECT_EQ(chosen(back, 55), "2");      // read before 100, and again between 50 and 60
  EXPECT_EQ(chosen(back, 50), "2");
  EXPECT_EQ(chosen(back, 40), "-.xx");   // no backup shows it again: SQL Server tells
  EXPECT_EQ(chosen(back, 120), "-...");  // read once, after 110
  // The hour repeated: 01:00, 01:30, 01:50 summer time, 01:10, 02:10 standard time. 01:15 the
  // backups show twice; 01:06 and 01:56 came twice too, which only the time zone tells.
  std::vector<Made> hour = {
      {'F', 3600}, {'L', 5400}, {'L', 6600, 5400}, {'L', 4200, 6600}, {'L', 7800, 4200}};
  EXPECT_EQ(chosen(hour, 4500), "2");
  EXPECT_EQ(chosen(hour, 4000), "-.xxx");
  EXPECT_EQ(chosen(hour, 7000), "-....");
  EXPECT_EQ(chosen(hour, 7900), "-....");
  // A differential begun at 22 is listed at its end (28), after a log made while it ran: the
  // clock never went back, and the log holds a time inside the differential's run.
  std::vector<Made> diffRan = {
      {'F', 10}, {'L', 20}, {'L', 25, 20}, {'D', 22, 25, false, true, 0, true, 28}, {'L', 30, 25}};
  EXPECT_EQ(chosen(diffRan, 23), "-..-x");
  EXPECT_EQ(chosen(diffRan, 27), "-..-.");
  // full 100, log 102; the clocks set back; the full restored over the database; log 50, the
  // first after the restore, and log 106. The clock may have shown 104 before it went back, on
  // the path the restore left after log 102, which no backup holds: log 106 would stop on the
  // other path. Without the restore the logs hold both, and SQL Server stops at the first.
  std::vector<Made> backAcrossRestore = {
      {'F', 100}, {'L', 102}, {'L', 50, 0, true}, {'L', 106, 50}};
  EXPECT_EQ(chosen(backAcrossRestore, 104), "2");
  EXPECT_EQ(chosen(backAcrossRestore, 101), "2");
  EXPECT_EQ(chosen(backAcrossRestore, 110), "-x..");  // shown again by no backup
  std::vector<Made> backOnOnePath = {{'F', 100}, {'L', 102}, {'L', 50, 102}, {'L', 106, 50}};
  EXPECT_EQ(chosen(backOnOnePath, 104), "-...");
  std::vector<Made> onePath = {{'F', 10}, {'L', 20}, {'L', 30, 20}};
  std::vector<ChainSet> sets = setsOf(onePath);
  ChainChoice choice = chooseRestoreChain(sets, ChainStop{timeAt(25), true});
  EXPECT_TRUE(choice.stopRepeated);
  EXPECT_EQ(choice.leftOut, (std::vector<bool>{false, true, true}));
}

// The full backup and differential the ordinary restore begins from, in the order made: the
// newest full backup and the newest differential after it made on it, or naming none.
TEST(LogChain, TheRestoreBeginsFromTheNewestFullAndItsDifferential) {
  auto diffOn = [](int at, int base) {
    ChainSet s;
    s.kind = ChainKind::Diff;
    s.id = madeAt(at);
    s.base = madeAt(base);
    return s;
  };
  auto full = [](int at) {
    ChainSet s;
    s.kind = ChainKind::Full;
    s.id = madeAt(at);
    return s;
  };
  struct Case {
    const char* name;
    std::vector<ChainSet> sets;
    std::optional<std::size_t> full, diff;
  } cases[] = {
      {"none listed", {}, std::nullopt, std::nullopt},
      {"a full backup", {full(10)}, 0, std::nullopt},
      {"a full and its differential", {full(10), diffOn(20, 10)}, 0, 1},
      {"a differential of an earlier version", {full(10), diffOn(20, 0)}, 0, 1},
      {"a differential made on another full backup", {full(10), diffOn(20, 5)}, 0, std::nullopt},
      {"two full backups listed: the newer, even with an earlier time",
       {full(30), diffOn(35, 30), full(20)},
       2,
       std::nullopt},
      {"a differential before the full backup", {diffOn(5, 0), full(10)}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    ChainStart start = chooseChainStart(c.sets);
    EXPECT_EQ(start.full, c.full) << c.name;
    EXPECT_EQ(start.diff, c.diff) << c.name;
    EXPECT_EQ(start.from(), c.diff ? c.diff : c.full) << c.name;
  }
}

// A stop time restores along the path the database was on then: the chain to the log that
// holds it, made after it from a log made before it on one path. The first log made after a
// restore over the database holds a time after that restore; SQL Server refuses one before its
// first record, which no listed backup holds.
TEST(LogChain, AStopTimeLeadsTheChainToTheLogThatHoldsIt) {
  // full 10; log 20, log 30; full restored in place; log 50 forked, log 60.
  std::vector<Made> made = {{'F', 10}, {'L', 20}, {'L', 30, 20}, {'L', 50, 0, true}, {'L', 60, 50}};
  EXPECT_EQ(chosen(made, 15), "-.xxx");  // inside the first log, before the restore
  EXPECT_EQ(chosen(made, 25), "-..xx");
  EXPECT_EQ(chosen(made, 40), "-xx.x");  // inside the first log after the restore
  EXPECT_EQ(chosen(made, 55), "-xx..");  // after the first log of the new path
  EXPECT_EQ(chosen(made, 70), "-xx..");  // after every log: SQL Server tells
  EXPECT_EQ(chosen(made, 5), "-.xxx");   // before every backup: SQL Server tells
}

// A full or differential backup made after a restore over the database, then the stop time, then
// logs: the chain leads from that backup to the first log after the restore, which holds the
// time, whatever the logs of the path the restore left.
TEST(LogChain, AStopTimeAfterABackupMadeAfterARestoreIsPlaced) {
  struct Case {
    const char* name;
    std::vector<Made> made;
    const char* expected;
  } cases[] = {
      {"a full backup after the restore",
       {{'F', 10}, {'L', 20}, {'F', 30}, {'L', 50, 0, true}, {'L', 60, 50}},
       "-x-.x"},
      {"a differential after the restore",
       {{'F', 10}, {'L', 20}, {'D', 30}, {'L', 50, 0, true}, {'L', 60, 50}},
       "-x-.x"},
      {"restored to the end of a log, then a differential",
       {{'F', 10}, {'L', 20}, {'L', 25, 20}, {'D', 30, 20}, {'L', 50, 20, true}, {'L', 60, 50}},
       "-.x-.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.made, 40), c.expected) << c.name;
}

// A stop time past the start of the second a log was made in may lie after that log read its
// records: the chain goes on to the next log of its chain, and SQL Server stops in whichever
// holds the point. At the second's start, or with no log after, the log of that second.
TEST(LogChain, AStopTimeInsideTheSecondALogWasMadeReachesTheNextLog) {
  // full 10; log 20, log 30, log 40; the full restored to the end of log 20, log 50, log 60.
  std::vector<Made> made = {{'F', 10},     {'L', 20},           {'L', 30, 20},
                            {'L', 40, 30}, {'L', 50, 20, true}, {'L', 60, 50}};
  EXPECT_EQ(chosen(made, 30), "-..xxx");
  EXPECT_EQ(chosen(made, 30, 500), "-...xx");
  EXPECT_EQ(chosen(made, 40, 1), "-...xx");    // the last log of its path
  EXPECT_EQ(chosen(made, 20, 500), "-..xxx");  // the first log made next goes on from it
  EXPECT_EQ(chosen(made, 60, 999), "-.xx..");
  // The clocks set back onto the second log 20 was made in: the agent (process 1 of its own
  // machine) takes the next second for the log made then, whose data ended at 20. A stop time at
  // 21 lies after that log's records: the next log of its chain holds it.
  std::vector<Made> moved = {
      {'F', 10}, {'L', 20}, {'L', 21, 20, false, true, 0, true, 20}, {'L', 30, 21}};
  EXPECT_EQ(chosen(moved, 21), "-...");
  EXPECT_EQ(chosen(moved, 20), "-.xx");
  // Log 20 inactivated: log 30, which names it, no longer goes on from the full backup (no
  // restore can apply it), and the log made after a restore does not hold a time inside 20.
  std::vector<Made> unlisted = {{'F', 10}, {'L', 30, 20}, {'L', 50, 0, true}};
  EXPECT_EQ(chosen(unlisted, 20, 500), "-xx");
  EXPECT_EQ(chosen(unlisted, 20), "-x.");
}

// Earlier versions' backups keep no link; a log that went on along the path a restore started
// names the backup it went on from. A stop time on the path that restore left restores the
// logs of that path; one after the path left's last log and before the log that names the
// fork may lie before or after the restore, and is placed on no path.
TEST(LogChain, AStopTimeOverEarlierVersionsBackupsKeepsThePathItLiesOn) {
  auto earlier = [](char kind, int at, int fork = 0) {
    return Made{kind, at, 0, false, false, fork};
  };
  // full 10; log 20, log 30; full restored in place; log 50 naming the full, log 60.
  std::vector<Made> inPlace = {earlier('F', 10), earlier('L', 20), earlier('L', 30),
                               earlier('L', 50, 10), earlier('L', 60)};
  // The same, then the full restored in place once more; log 80 naming it, log 90.
  std::vector<Made> twice = inPlace;
  twice.push_back(earlier('L', 80, 10));
  twice.push_back(earlier('L', 90));
  // full 10; log 20, log 30; restored to the end of log 20; log 50 naming it, log 60.
  std::vector<Made> toLog = {earlier('F', 10), earlier('L', 20), earlier('L', 30),
                             earlier('L', 50, 20), earlier('L', 60)};
  // No restore: every log, whatever the stop time.
  std::vector<Made> onePath = {earlier('F', 10), earlier('L', 20), earlier('L', 30)};
  struct Case {
    const char* what;
    const std::vector<Made>& made;
    int stopAt;
    const char* expected;
  } cases[] = {
      {"no stop time: the path left is left out", inPlace, 0, "-xx.."},
      {"inside the first log, before the restore", inPlace, 15, "-...."},
      {"inside the path left's last log", inPlace, 25, "-...."},
      {"between the path left's last log and the fork", inPlace, 40, "?"},
      {"at the log that names the fork", inPlace, 50, "?"},
      {"after the log that names the fork", inPlace, 55, "-xx.."},
      {"after every log: SQL Server tells", inPlace, 70, "-xx.."},
      {"before every backup: SQL Server tells", inPlace, 5, "-xx.."},
      {"two restores: no stop time", twice, 0, "-xxxx.."},
      {"two restores: on the first path", twice, 25, "-......"},
      {"two restores: on the second path", twice, 55, "-xx...."},
      {"two restores: before the second fork", twice, 70, "?"},
      {"two restores: on the third path", twice, 85, "-xxxx.."},
      {"restored to a log: inside it", toLog, 15, "-.x.."},
      {"restored to a log: on the path left", toLog, 25, "-...."},
      {"restored to a log: before the fork", toLog, 40, "?"},
      {"one path, inside a log", onePath, 15, "-.."},
      {"one path, after every log", onePath, 40, "-.."},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.made, c.stopAt), c.expected) << c.what;
}

// Where a stop time lies against the chain a restore applies, asked before the restore, by the
// times the agent's machine showed when each backup's data ended: a time up to the end of the
// backup the logs go on from is reached by none of them; one inside a log the chain applies is
// placed; one after the last log's end, one the first log after a restore over the database
// would hold (the restore may lie after it), one where an end is not recorded, and one the chain
// cannot place are named. Logs alone onto a database as SQL Server has it: SQL Server tells.
TEST(LogChain, AStopTimeIsPlacedAgainstTheChainBeforeTheRestore) {
  // Each backup's data ends in the second it was made unless it says otherwise.
  auto ran = [](char kind, int at, int ended, int after = 0) {
    return Made{kind, at, after, false, true, 0, true, ended};
  };
  auto earlier = [](char kind, int at) { return Made{kind, at, 0, false, false}; };
  // full 10 to 14, log 20.
  std::vector<Made> longFull = {ran('F', 10, 14), {'L', 20}};
  // full 10 ended at 8: the agent's clock went back while it ran.
  std::vector<Made> clockBack = {ran('F', 10, 8), {'L', 20}};
  // full 10, differential 25 to 28, log 30.
  std::vector<Made> longDiff = {{'F', 10}, ran('D', 25, 28), {'L', 30}};
  // full 10; log 20, log 30; full restored in place; log 50 forked, log 60.
  std::vector<Made> linked = {
      {'F', 10}, {'L', 20}, {'L', 30, 20}, {'L', 50, 0, true}, {'L', 60, 50}};
  // full 10, differential 25, log 30, log 40.
  std::vector<Made> withDiff = {{'F', 10}, {'D', 25}, {'L', 30}, {'L', 40, 30}};
  // full 10, log 20 read at 20 and ended at 26, log 30.
  std::vector<Made> longLog = {{'F', 10}, ran('L', 20, 26), {'L', 30, 20}};
  std::vector<Made> unlinked = {earlier('F', 10), earlier('L', 20), earlier('L', 30)};
  // full 10 (its end recorded), log 20 of an earlier version.
  std::vector<Made> lastUnrecorded = {{'F', 10}, earlier('L', 20)};
  std::vector<Made> fullAlone = {{'F', 10}};
  std::vector<Made> heldLog = {{'L', 5}, {'F', 10}};
  // full 10, log 20; a newer full backup (not restored) made the log inactive, so log 40 made
  // after it names none; full 10 with both logs restored.
  std::vector<Made> acrossFull = {{'F', 10}, {'L', 20}, {'L', 40}};
  // full 10; log 20 inactivated by its object, so that log 30, whose link names it, goes on from
  // a log the list lacks; log 40 after it.
  std::vector<Made> goneLink = {{'F', 10}, {'L', 30, 20}, {'L', 40, 30}};
  struct Case {
    const char* what;
    const std::vector<Made>& made;
    int stopAt;
    StopReach expected;
    bool startsRestored = true;  // false: logs alone, the full and differential listed
    uint16_t ms = 0;             // the milliseconds past the stop second
    int held = 0;  // logs alone: the second of the backup the destination holds; 0: not known
  } cases[] = {
      {"inside the first log", linked, 15, StopReach::Reachable},
      {"inside the last log", linked, 55, StopReach::Reachable},
      {"at the second the last log ended", linked, 60, StopReach::Reachable},
      {"inside the second the last log ended: maybe after its records", linked, 60,
       StopReach::AfterLastLog, true, 500},
      {"inside the second a log ended: the next log holds it", linked, 20, StopReach::Reachable,
       true, 500},
      {"before the full backup", linked, 5, StopReach::BeforeStart},
      {"after the last log's end", linked, 70, StopReach::AfterLastLog},
      {"between a log and a restore over the database: the forked log's", linked, 40,
       StopReach::AfterRestore},
      {"before the differential the logs go on from", withDiff, 20, StopReach::BeforeStart},
      {"inside a log after the differential", withDiff, 35, StopReach::Reachable},
      {"after the last log after the differential", withDiff, 41, StopReach::AfterLastLog},
      {"earlier versions: no end recorded", unlinked, 25, StopReach::EndUnknown},
      {"earlier versions: before the full backup", unlinked, 5, StopReach::EndUnknown},
      {"the last log's end not recorded", lastUnrecorded, 15, StopReach::EndUnknown},
      {"no log, before the full backup's end", fullAlone, 5, StopReach::BeforeStart},
      {"no log, after the full backup's end: the database would stand at that end", fullAlone, 15,
       StopReach::NoLog},
      {"only a log the full backup holds", heldLog, 15, StopReach::NoLog},
      {"at the second the full backup ended", linked, 10, StopReach::BeforeStart},
      {"the second after the full backup ended", linked, 11, StopReach::Reachable},
      {"at the second the differential ended", withDiff, 25, StopReach::BeforeStart},
      {"inside a full backup that ran for seconds", longFull, 12, StopReach::BeforeStart},
      {"at the second the long full backup ended", longFull, 14, StopReach::BeforeStart},
      {"after the long full backup ended", longFull, 15, StopReach::Reachable},
      {"inside a differential that ran for seconds", longDiff, 27, StopReach::BeforeStart},
      {"after the long differential ended", longDiff, 29, StopReach::Reachable},
      {"the clock went back while the full ran", clockBack, 15, StopReach::EndUnknown},
      {"inside a log that ran for seconds", longLog, 24, StopReach::Reachable},
      {"after a long log's end, inside the next", longLog, 28, StopReach::Reachable},
      {"a log left out that the next log applied goes on from by SQL Server's sequence", acrossFull,
       30, StopReach::OffChain},
      {"inside the log the next one would go on from: the chain ends there", acrossFull, 15,
       StopReach::Reachable},
      {"after the last of those logs", acrossFull, 45, StopReach::AfterLastLog},
      {"inside a log whose link names a log the list lacks: SQL Server would refuse it", goneLink,
       25, StopReach::Cut},
      {"inside the log after it", goneLink, 35, StopReach::Cut},
      {"after both", goneLink, 45, StopReach::Cut},
      {"logs alone: those logs onto a copy left waiting, SQL Server tells", goneLink, 25,
       StopReach::Reachable, false},
      {"logs alone (a copy left waiting): before the listed full, SQL Server tells", linked, 5,
       StopReach::Reachable, false},
      {"logs alone: inside the listed long full, SQL Server tells", longFull, 12,
       StopReach::Reachable, false},
      {"logs alone: after the last log, SQL Server tells", linked, 70, StopReach::Reachable, false},
      {"logs alone onto the full the destination holds: before its end", linked, 5,
       StopReach::BeforeStart, false, 0, 10},
      {"logs alone onto the full the destination holds: at its end", linked, 10,
       StopReach::BeforeStart, false, 0, 10},
      {"logs alone onto the full the destination holds: inside the first log", linked, 15,
       StopReach::Reachable, false, 0, 10},
      {"logs alone onto the held full: after a log between them and the last log left out",
       acrossFull, 30, StopReach::OffChain, false, 0, 10},
      {"logs alone onto the differential the destination holds: before its end", withDiff, 20,
       StopReach::BeforeStart, false, 0, 25},
      {"logs alone onto the held differential: inside a log after it", withDiff, 35,
       StopReach::Reachable, false, 0, 25},
      {"logs alone onto the held full: the point in a log no longer listed", goneLink, 25,
       StopReach::Cut, false, 0, 10},
      {"logs alone onto the held full: after the last log", linked, 70, StopReach::AfterLastLog,
       false, 0, 10},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = setsOf(c.made);
    for (ChainSet& s : sets) {
      s.inList = s.kind == ChainKind::Log || c.startsRestored;
      s.inDestination = c.held != 0 && s.kind != ChainKind::Log && sameSecond(s.id, madeAt(c.held));
      if (s.known && dateYear(&s.ended) == 0) s.ended = s.id.backupTime;
    }
    EXPECT_EQ(placeStopInChain(sets, ChainStop{timeAt(c.stopAt), false, c.ms}).reach, c.expected)
        << c.what;
  }
  ChainStop repeated{timeAt(15), true};
  std::vector<ChainSet> sets = setsOf(linked);
  for (ChainSet& s : sets) s.ended = s.id.backupTime;
  EXPECT_EQ(placeStopInChain(sets, repeated).reach, StopReach::Unplaced);
}

TEST(LogChain, SequenceNumbersAreReadWholeOrNotAtAll) {
  std::optional<ChainLsn> lsn;
  EXPECT_TRUE(chainLsnFromText("", &lsn));
  EXPECT_FALSE(lsn);
  EXPECT_TRUE(chainLsnFromText("0001234", &lsn));
  ASSERT_TRUE(lsn);
  EXPECT_EQ(lsn->digits, "1234");
  EXPECT_TRUE(chainLsnFromText("9999999999999999999999999", &lsn));  // 25 digits
  EXPECT_FALSE(chainLsnFromText("99999999999999999999999999", &lsn));
  EXPECT_FALSE(chainLsnFromText("12a", &lsn));
  EXPECT_FALSE(chainLsnFromText("-1", &lsn));
  std::optional<ChainLsn> a, b;
  chainLsnFromText("99", &a);
  chainLsnFromText("100", &b);
  EXPECT_EQ(compareLsn(*a, *b), -1);
  EXPECT_EQ(compareLsn(*b, *a), 1);
  EXPECT_EQ(compareLsn(*a, *a), 0);
}

std::string idText(const zarnakObjId& id) {
  char text[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(id, text);
  return text;
}
// ---- The decision over what a backup reads of its chain at SQL Server's statement ----

// A database with a listed full backup (second 1, ending at 100) and a log after it (second 2,
// 100 to 300) whose next log begins at 300, as every fact reads; SQL Server bases a differential
// on the listed full backup.
ChainSnapshot readWhole(ChainKind kind) {
  auto lsn = [](const char* text) {
    std::optional<ChainLsn> n;
    chainLsnFromText(text, &n);
    return *n;
  };
  ChainSnapshot s;
  s.kind = kind;
  s.beginRead = true;
  s.begin = LogBegin{"P", "P", lsn("300"), std::nullopt};
  s.listedRead = true;
  s.historyRead = true;
  HistorySet full{{std::nullopt, lsn("100"), "P", "P", {}}, ChainKind::Full, madeAt(1), true};
  HistorySet log{{lsn("100"), lsn("300"), "P", "P", {}}, ChainKind::Log, madeAt(2), true};
  s.sets = {full, log};
  s.start = 0;
  s.listedFull = madeAt(1);
  s.fullInHistory = true;
  s.baseAsked = true;
  s.base = BaseFacts{true, true, true, true, idText(madeAt(1))};
  return s;
}

TEST(LogChain, TheChainIsDecidedOnceFromTheSnapshotAtTheStatement) {
  using V = ChainVerdict;
  using R = ChainRefusal;
  struct Case {
    const char* what;
    ChainKind kind;
    std::function<void(ChainSnapshot&)> change;
    V verdict;
    R refusal;
    int after;  // Link: the second of the log it goes on from
    int base;   // a differential that goes on: the second of its full backup; 0: not named
  };
  const ChainKind F = ChainKind::Full, D = ChainKind::Diff, L = ChainKind::Log;
  auto none = [](ChainSnapshot&) {};
  auto noListing = [](ChainSnapshot& s) { s.listedRead = false; };
  auto noHistory = [](ChainSnapshot& s) { s.historyRead = false; };
  auto noBegin = [](ChainSnapshot& s) { s.beginRead = false; };
  auto shared = [](ChainSnapshot& s) { s.setsWhyP = "two sets carry one identity"; };
  // A query of the listing refused: the log the history says the agent stored is not listed.
  auto logUnlisted = [](ChainSnapshot& s) {
    s.sets.pop_back();
    s.unlistedLogEndsAtBegin = true;
  };
  auto fullGone = [](ChainSnapshot& s) {
    s.sets.erase(s.sets.begin());
    s.start.reset();
    s.listedFull.reset();
  };
  const std::vector<Case> cases = {
      {"full, every fact read", F, none, V::Link, R::None, 2, 0},
      {"differential on the listed full", D, none, V::Link, R::None, 2, 1},
      {"log that goes on", L, none, V::Link, R::None, 2, 0},
      {"no log chain yet", F, [](ChainSnapshot& s) { s.begin.reset(); }, V::KeepNone, R::None, 0,
       0},
      // A full or differential whose facts cannot be read keeps none; a log is refused.
      {"full, begin unread", F, noBegin, V::KeepNone, R::None, 0, 0},
      {"full, listing unread", F, noListing, V::KeepNone, R::None, 0, 0},
      {"differential, history unread", D, noHistory, V::KeepNone, R::None, 0, 1},
      {"differential, sets shared", D, shared, V::KeepNone, R::None, 0, 1},
      {"differential, a listed log missing", D, logUnlisted, V::KeepNone, R::None, 0, 1},
      {"full, a listed log missing", F, logUnlisted, V::KeepNone, R::None, 0, 0},
      {"log, begin unread", L, noBegin, V::Refuse, R::FactUnread, 0, 0},
      {"log, listing unread", L, noListing, V::Refuse, R::FactUnread, 0, 0},
      {"log, history unread", L, noHistory, V::Refuse, R::FactUnread, 0, 0},
      {"log, sets shared", L, shared, V::Refuse, R::SharedIdentity, 0, 0},
      // The user inactivated the logs, or the full backup, before the statement.
      {"log, logs inactivated", L, logUnlisted, V::Refuse, R::PathNotListed, 0, 0},
      {"log, full inactivated", L, fullGone, V::Refuse, R::PathNotListed, 0, 0},
      {"log, statement began elsewhere", L, [](ChainSnapshot& s) { s.beginMoved = true; },
       V::Refuse, R::PathNotListed, 0, 0},
      {"log, the full's set deleted from the history", L,
       [](ChainSnapshot& s) {
         s.sets.erase(s.sets.begin());
         s.start.reset();
         s.missingKind = ChainKind::Full;
       },
       V::Refuse, R::SetNotInHistory, 0, 0},
      {"log, a log's set deleted from the history", L,
       [](ChainSnapshot& s) {
         s.sets.pop_back();
         s.missingKind = ChainKind::Log;
       },
       V::Refuse, R::LogNotInHistory, 0, 0},
      // A differential goes by the full SQL Server made it on.
      {"differential, another full's base", D,
       [](ChainSnapshot& s) { s.base.id = idText(madeAt(5)); }, V::Refuse, R::BaseNotListed, 0, 0},
      {"differential, another program's full", D, [](ChainSnapshot& s) { s.base.agents = false; },
       V::Refuse, R::BaseNotListed, 0, 0},
      {"differential, another database's full restored", D,
       [](ChainSnapshot& s) { s.base.sameDatabase = false; }, V::Refuse, R::BaseNotListed, 0, 0},
      {"differential, no full listed", D, fullGone, V::Refuse, R::BaseNotListed, 0, 0},
      // A list the storage server did not give says nothing of the full backup listed.
      {"differential, listing unread", D, noListing, V::Refuse, R::ListingUnread, 0, 0},
      {"differential, no base named", D, [](ChainSnapshot& s) { s.base.found = false; }, V::Refuse,
       R::BaseNotListed, 0, 0},
      {"differential, the full's set deleted", D,
       [](ChainSnapshot& s) {
         s.base.found = false;
         s.fullInHistory = false;
       },
       V::Refuse, R::BaseSetNotInHistory, 0, 0},
      {"differential, base unread where it was read before", D,
       [](ChainSnapshot& s) { s.base.read = false; }, V::Refuse, R::BaseUnread, 0, 0},
      {"differential, SQL Server keeps no base to ask", D,
       [](ChainSnapshot& s) {
         s.base.read = false;
         s.baseAsked = false;
       },
       V::Link, R::None, 2, 0},
      {"differential on an earlier version's full", D, [](ChainSnapshot& s) { s.base.id.reset(); },
       V::Link, R::None, 2, 0},
  };
  for (const Case& c : cases) {
    ChainSnapshot s = readWhole(c.kind);
    c.change(s);
    ChainDecision d = decideChain(s);
    EXPECT_EQ(d.verdict, c.verdict) << c.what << ": " << d.whyP;
    EXPECT_EQ(d.refusal, c.refusal) << c.what;
    if (c.verdict == V::Link) {
      EXPECT_EQ(idText(d.link.after), idText(madeAt(c.after))) << c.what;
    }
    if (c.verdict != V::Refuse && c.kind == D) {
      EXPECT_EQ(idText(d.base), idText(madeAt(c.base))) << c.what;
    }
  }
}

// SQL Server's numbers of a set: where its records begin (0: a full or differential backup) and
// end, on path P, or from path P to Q (a log that began on the path a restore left, forking at
// its first record).
ChainNumbers numbersOf(int first, int last, bool forked = false) {
  ChainNumbers n;
  if (first != 0) n.firstLsn = ChainLsn{std::to_string(first)};
  n.lastLsn = ChainLsn{std::to_string(last)};
  n.firstPath = "P";
  n.lastPath = forked ? "Q" : "P";
  if (forked) n.forkLsn = ChainLsn{std::to_string(first)};
  return n;
}

// Per set: '.' a log applied, 'x' one left out, 'c' a backup cut (the ordinary restore cannot
// apply it), '-' a full or differential backup restored as it is.
std::string ruled(const std::vector<ChainSet>& sets) {
  ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
  std::string out;
  for (std::size_t i = 0; i < sets.size(); i++)
    out += choice.cut[i]                    ? 'c'
           : sets[i].kind != ChainKind::Log ? '-'
           : choice.leftOut[i]              ? 'x'
                                            : '.';
  return out;
}

// What is listed after the user inactivated backups a later one goes on from: the one rule leaves
// out, as cut, each backup the ordinary restore cannot apply, by the kept links where SQL
// Server's numbers are not there, by the numbers where they are, and restores the rest.
TEST(LogChain, TheRuleCutsWhatNoRestoreOfTheListedBackupsApplies) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    std::vector<std::optional<ChainNumbers>> numbers;  // empty: none
    const char* expected;
  } cases[] = {
      {"the log a log names inactivated by its object", {{'F', 1}, {'L', 3, 2}}, {}, "-c"},
      {"and the logs after it", {{'F', 1, 5}, {'L', 6, 5}, {'L', 8, 7}, {'L', 9, 8}}, {}, "-.cc"},
      {"a log the start's own link names, inactivated: held by the start",
       {{'F', 1, 5}, {'L', 6, 5}},
       {},
       "-."},
      {"a log going on from a log before the start other than the start's: the links cannot tell",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'F', 4, 3}, {'L', 5, 2, true}},
       {},
       "-.x-."},
      {"a log whose log before held nothing inactivated: the numbers lead past it",
       {{'F', 1}, {'L', 2}, {'L', 4, 3}},
       {numbersOf(0, 10), numbersOf(5, 20), numbersOf(20, 30)},
       "-.."},
      {"the same, another path by the numbers",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'F', 4, 3}, {'L', 5, 2, true}},
       {numbersOf(0, 10), numbersOf(5, 20), numbersOf(20, 30), numbersOf(0, 35),
        numbersOf(20, 40, true)},
       "-..-c"},
      {"the differential's full backup inactivated, an older full listed",
       {{'F', 1}, {'D', 3}, {'L', 4}},
       {},
       "--."},
      {"no full backup listed", {{'D', 3}, {'L', 4, 0}}, {}, "cc"},
      {"a log held at its commit while the logs before it were inactivated: by the numbers",
       {{'F', 1}, {'L', 3, 2}},
       {numbersOf(0, 100), numbersOf(150, 200)},
       "-c"},
      {"the log between held nothing after the full: the numbers apply the log",
       {{'F', 1}, {'L', 3, 2}},
       {numbersOf(0, 100), numbersOf(100, 200)},
       "-."},
      {"the first log after a restore from a differential since inactivated",
       {{'F', 1}, {'L', 5, 0, true}, {'L', 6, 5}},
       {numbersOf(0, 100), numbersOf(130, 160, true), std::nullopt},
       "-cc"},
      {"the first log after the full backup, no log listed before it",
       {{'F', 1}, {'L', 5}, {'L', 6, 5}},
       {numbersOf(0, 100), numbersOf(90, 160), numbersOf(160, 170)},
       "-.."},
      {"a log whose numbers do not go on from the one before it",
       {{'F', 1}, {'L', 5}, {'L', 6, 5}},
       {numbersOf(0, 100), numbersOf(90, 160), numbersOf(165, 170)},
       "-.c"},
      {"a newest differential that keeps no link: as earlier versions, by the links",
       {{'F', 1}, {'L', 2}, {'L', 4, 0, true}, {'D', 5, 0, false, false}},
       {},
       "-..-"},
      {"by the numbers, the logs of a path a restore left before it are left out",
       {{'F', 1}, {'L', 2}, {'L', 4, 0, true}, {'D', 5, 0, false, false}},
       {numbersOf(0, 10), numbersOf(5, 20), numbersOf(10, 30, true), numbersOf(0, 30, true)},
       "-x.-"},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = setsOf(c.made);
    for (std::size_t i = 0; i < c.numbers.size(); i++) sets[i].numbers = c.numbers[i];
    for (ChainSet& set : sets)
      if (set.kind == ChainKind::Diff) set.base = madeAt(1);
    EXPECT_EQ(ruled(sets), c.expected) << c.what;
  }
}

// Logs restored onto a database that waits for them go on from the backup it holds (held), not
// from the newest listed start: a log that does not go on from the held one is cut, though it
// goes on from a newer listed differential; a held differential goes on from the full backup
// it was made on.
TEST(LogChain, LogsGoOnFromTheBackupTheDestinationHolds) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    int held;  // the second of the held backup; 0: none
    const char* expected;
  } cases[] = {
      // full 1, log 2 (inactivated), differential 3, log 4 going on from log 2.
      {"the newest listed start: the log goes on from the differential",
       {{'F', 1}, {'D', 3, 2}, {'L', 4, 2}},
       0,
       "--."},
      {"the full held: the log does not go on from it", {{'F', 1}, {'L', 4, 2}}, 1, "-c"},
      {"the full held beside the newer listed differential",
       {{'F', 1}, {'D', 3, 2}, {'L', 4, 2}},
       1,
       "--c"},
      {"the differential held", {{'F', 1}, {'D', 3, 2}, {'L', 4, 2}}, 3, "--."},
      {"the older full held, its logs listed",
       {{'F', 1}, {'L', 2}, {'F', 3, 2}, {'L', 4, 2}},
       1,
       "-.-."},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = setsOf(c.made);
    for (ChainSet& set : sets) {
      set.inDestination =
          c.held != 0 && set.kind != ChainKind::Log && sameSecond(set.id, madeAt(c.held));
      if (set.kind == ChainKind::Diff) set.base = madeAt(1);
    }
    EXPECT_EQ(ruled(sets), c.expected) << c.what;
    if (c.held != 0) {
      EXPECT_TRUE(sameSecond(sets[*chooseChainStart(sets).from()].id, madeAt(c.held))) << c.what;
    }
  }
  // A held differential goes on from the full backup it names, not the newest before it.
  std::vector<ChainSet> sets = setsOf({{'F', 1}, {'F', 2}, {'D', 3}});
  sets[2].base = madeAt(1);
  sets[2].inDestination = true;
  ChainStart start = chooseChainStart(sets);
  EXPECT_EQ(start.full, 0u);
  EXPECT_EQ(start.diff, 2u);
}

// After a backup's commit, over what is listed then: its chain's start and a log the rule
// applies are given back; a log the links cut (its first log after the start names a listed log
// the start's link does not) is not; where the links cannot tell whether the chain's first log
// after the start goes on from it (it names no log, or one no longer listed), SQL Server's
// numbers are asked for; a backup the restore does not reach, or not listed, by whether SQL
// Server made the start after it.
TEST(LogChain, TheLookAfterACommitGivesBackOrAsksTheHistoryOneQuestion) {
  using Ask = CommitLook::Ask;
  struct Case {
    const char* what;
    std::vector<Made> made;
    int own;  // the second of the backup looked at; 0: not listed
    bool givenBack;
    Ask ask;
    bool cut = false;
  } cases[] = {
      {"logs along their links, the first naming the log the full names",
       {{'F', 10, 5}, {'L', 20, 5}, {'L', 30, 20}},
       30,
       true,
       Ask::None},
      {"the first log after a full that names none: the numbers tell",
       {{'F', 10}, {'L', 20}, {'L', 30, 20}},
       30,
       false,
       Ask::Numbers},
      {"the log its link names inactivated",
       {{'F', 10, 5}, {'L', 30, 20}},
       30,
       false,
       Ask::Numbers},
      {"a log further back inactivated",
       {{'F', 10, 5}, {'L', 30, 20}, {'L', 40, 30}},
       40,
       false,
       Ask::Numbers},
      {"the first log after a restore names none",
       {{'F', 10}, {'L', 30, 0, true}},
       30,
       false,
       Ask::Numbers},
      {"a newer full backup whose link names the inactivated log",
       {{'F', 25, 20}, {'L', 30, 20}},
       30,
       true,
       Ask::None},
      {"the named log made before the differential restored",
       {{'F', 10}, {'L', 20}, {'D', 25, 20}, {'L', 30, 20}},
       30,
       true,
       Ask::None},
      {"a log going on from another log before the start than the start's: the numbers tell",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}, {'F', 4, 3}, {'L', 5, 2, true}},
       5,
       false,
       Ask::Numbers},
      {"an earlier version's log", {{'F', 10}, {'L', 30, 20, false, false}}, 30, true, Ask::None},
      {"a full backup made before the log chain began keeps no link: the numbers tell",
       {{'F', 10, 0, false, false}, {'L', 20}, {'L', 30, 20}},
       30,
       false,
       Ask::Numbers},
      {"an earlier version's differential restored first: the numbers tell",
       {{'F', 10}, {'D', 25, 0, false, false}, {'L', 30, 20}},
       30,
       false,
       Ask::Numbers},
      {"the differential restored first", {{'F', 10}, {'D', 20}}, 20, true, Ask::None},
      {"a differential before a newer full",
       {{'F', 10}, {'D', 20}, {'F', 30}},
       20,
       false,
       Ask::StartMadeAfter},
      {"a log not listed", {{'F', 10}, {'L', 20}}, 0, false, Ask::StartMadeAfter},
      {"no full listed", {{'L', 20}}, 20, false, Ask::None},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = setsOf(c.made);
    std::optional<std::size_t> own;
    for (std::size_t i = 0; i < sets.size(); i++)
      if (c.own != 0 && idText(sets[i].id) == idText(madeAt(c.own))) own = i;
    ChainKind kind = own ? sets[*own].kind : ChainKind::Log;
    CommitLook look = lookAfterCommit(sets, kind, own);
    EXPECT_EQ(look.givenBack, c.givenBack) << c.what;
    EXPECT_EQ(look.ask, c.ask) << c.what;
    EXPECT_EQ(look.cut, c.cut) << c.what;
  }
}

// What a backup stored of where its log chain stood at its statement: the next log's begin, on
// path P, or begun on P and forked to Q at `fork`; 0 with chainBegins: a full backup made before
// the database had a log chain; 0 alone: none stored (earlier versions).
struct Stored {
  int begin = 0;
  int fork = 0;
  bool chainBegins = false;
};

std::vector<ChainSet> storedSets(const std::vector<Made>& made, const std::vector<Stored>& stored) {
  std::vector<ChainSet> sets = setsOf(made);
  for (std::size_t i = 0; i < stored.size(); i++) {
    const Stored& s = stored[i];
    sets[i].beganChain = s.chainBegins;
    if (s.begin == 0) continue;
    LogBegin b;
    b.firstPath = "P";
    b.path = s.fork != 0 ? "Q" : "P";
    b.beginLsn = ChainLsn{std::to_string(s.begin)};
    if (s.fork != 0) b.forkLsn = ChainLsn{std::to_string(s.fork)};
    sets[i].begun = b;
  }
  for (ChainSet& set : sets)
    if (set.kind == ChainKind::Diff) set.base = madeAt(1);
  chainNumbersOfStored(&sets);
  return sets;
}

// The numbers the backups stored decide without SQL Server's history (a clean-up deleted it, or
// the restore runs on another server): the same answer the history's numbers give, from the
// rule (ordinary restore, the restore of the full backup and the logs alone) and from the look
// after a log's commit, which asks nothing more.
TEST(LogChain, TheNumbersTheBackupsStoredDecideWithoutTheHistory) {
  const Stored began{0, 0, true};
  struct Case {
    const char* what;
    std::vector<Made> made;
    std::vector<Stored> stored;
    const char* expected;  // ruled()
    bool givenBack;        // the newest, looked at after its commit
    CommitLook::Ask ask = CommitLook::Ask::None;
  } cases[] = {
      // F; L2; D on F; L4, whose link names no log (its statement's history lacked L2's set):
      // D stored where L2 ended, L4 where it began.
      {"a log after a differential, its link naming none",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}, {'L', 4}},
       {began, {100}, {200}, {200}},
       "-x-.",
       true},
      {"the same restored from the full and the logs",
       {{'F', 1}, {'L', 2}, {'L', 4, 2}},
       {began, {100}, {200}},
       "-..",
       true},
      // A log that begins past where the start's chain stood may begin where the start ended
      // (after a restore of it): the links decide, and the look asks SQL Server's numbers.
      {"a log between them inactivated: the links cut it",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}, {'L', 5, 4}},
       {began, {100}, {200}, {250}},
       "-.-c",
       false,
       CommitLook::Ask::Numbers},
      {"a full made while a log chain ran stands where the next log began",
       {{'F', 1}, {'L', 2}, {'F', 3, 2}, {'L', 4}},
       {began, {100}, {200}, {200}},
       "-x-.",
       true},
      {"a differential made after a restore that forked stands on the new path",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}, {'L', 4, 0, true}},
       {began, {100}, {200, 250}, {200, 250}},
       "-x-.",
       true},
      {"a log of a path a restore started past the differential: as the links say",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}, {'L', 4, 0, true}},
       {began, {100}, {200}, {300, 350}},
       "-x-.",
       false,
       CommitLook::Ask::Numbers},
      {"a log that began before where the differential's chain stood, on a path a restore left",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}, {'L', 4, 0, true}},
       {began, {100}, {200}, {150, 160}},
       "-.-c",
       false},
      // The full backup restored over the database and recovered: the next log begins where the
      // full ended, past where its chain stood at its statement, which only SQL Server's
      // history tells; without it, the links decide as before.
      {"a log after the full backup was restored and recovered",
       {{'F', 1}, {'L', 2}, {'F', 3, 2}, {'L', 4, 0, true}},
       {began, {100}, {200}, {260, 260}},
       "-x-.",
       false,
       CommitLook::Ask::Numbers},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = storedSets(c.made, c.stored);
    EXPECT_EQ(ruled(sets), c.expected) << c.what;
    CommitLook look = lookAfterCommit(sets, sets.back().kind, sets.size() - 1);
    EXPECT_EQ(look.ask, c.ask) << c.what;
    EXPECT_EQ(look.givenBack, c.givenBack) << c.what;
  }
}

// A log backup whose statement finds SQL Server's history without the listed sets takes its
// link and its decision from the numbers they stored: the log that ends where it begins, and
// whether the ordinary restore of what is listed reaches it.
TEST(LogChain, ALogDecidesByTheStoredNumbersWhereTheHistoryLacksTheSets) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    std::vector<Stored> stored;
    int begin;  // where the new log begins, on P
    ChainVerdict verdict;
    int after;  // Link: the second of the log it goes on from
  } cases[] = {
      {"the listed logs go on from the full",
       {{'F', 1}, {'L', 2}, {'L', 3, 2}},
       {{0, 0, true}, {100}, {150}},
       180,
       ChainVerdict::Link,
       3},
      {"a differential names the log it holds",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}},
       {{0, 0, true}, {100}, {200}},
       200,
       ChainVerdict::Link,
       2},
      {"a log made since and not listed",
       {{'F', 1}, {'L', 2}, {'D', 3, 2}},
       {{0, 0, true}, {100}, {200}},
       260,
       ChainVerdict::Refuse,
       0},
  };
  for (const Case& c : cases) {
    std::vector<ChainSet> sets = storedSets(c.made, c.stored);
    ChainSnapshot s;
    s.kind = ChainKind::Log;
    s.beginRead = true;
    s.begin = LogBegin{"P", "P", ChainLsn{std::to_string(c.begin)}, std::nullopt};
    s.listedRead = true;
    s.historyRead = true;
    std::vector<std::size_t> index;
    s.sets = historySetsOf(sets, *s.begin, &index);
    ChainStart start = chooseChainStart(sets);
    for (std::size_t k = 0; k < index.size(); k++)
      if (index[k] == *start.from()) s.start = k;
    ChainDecision d = decideChain(s);
    EXPECT_EQ(d.verdict, c.verdict) << c.what << ": " << d.whyP;
    if (c.verdict == ChainVerdict::Link) {
      EXPECT_EQ(idText(d.link.after), idText(madeAt(c.after))) << c.what;
    }
  }
}

// ---- A model of SQL Server's recovery paths and the ordinary restore, over random histories ----

// A point of the database: a path and a sequence number on it; the records up to it are the
// path's own after its fork point and its parent's before.
struct Pt {
  int path = 0;
  long lsn = 0;
};

class Model {
 public:
  // Odd seeds restore as a restore that reads SQL Server's history does (its numbers with each
  // listed set), even ones by the kept links alone.
  explicit Model(unsigned seed) : m_Random(seed), m_Numbers(seed % 2 == 1) {
    m_Paths.push_back({-1, 0});
  }

  // The points whose records are one: each path's point reduced to the path that wrote it.
  Pt canonical(Pt p) const {
    while (m_Paths[p.path].parent >= 0 && p.lsn <= m_Paths[p.path].forkLsn)
      p.path = m_Paths[p.path].parent;
    return p;
  }
  bool same(Pt a, Pt b) const {
    Pt x = canonical(a), y = canonical(b);
    return x.path == y.path && x.lsn == y.lsn;
  }

  struct Set {
    ChainKind kind;
    int at;  // the second it was made (its identity)
    Pt first, last;
    long forkLsn = 0;  // first.path != last.path: where last's path left first's
    int base = -1;     // a differential's full backup
    bool known = true;
    zarnakObjId after{};
    bool forked = false;
    zarnakObjId legacyFork{};  // a forked log: the backup an earlier version named as its fork
    bool listed = true;
    uint32_t pid = 0;  // the process that made it: identities differ where the clock repeats
    int began = 0;     // a log: when its log began (SQL Server refuses a stop time before it)
    zarnakObjId id() const { return madeAt(at, pid); }
  };

  std::string step() {
    int what = pick(16);
    if (what < 4) return change();
    if (what < 6) return full();
    if (what < 7) return diff();
    if (what < 10) return log();
    if (what < 12) return restore();
    if (what < 13) return inactivateLogs();
    if (what < 15) return inactivateSome();
    return clockBack();
  }

  // The user's inactivation of a selection (one log by its object, the differential, the logs
  // older than an age, the full backup), as a second actor at any moment. It ends 0 only where
  // the rule over what is listed then cuts nothing (it reads no numbers: by the kept links); in
  // any case the ordinary restore of what is listed then sends no backup SQL Server refuses.
  std::string inactivateSome() {
    std::string what = unlistSome();
    std::vector<std::size_t> index;
    std::vector<ChainSet> sets = listedSets(true, &index, false);
    ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
    bool named = std::find(choice.cut.begin(), choice.cut.end(), true) != choice.cut.end();
    std::string why = checkRestoreSends();
    if (!why.empty() && m_Failure.empty()) m_Failure = what + ": " + why;
    return what + (named ? " (402, naming what is cut)" : "");
  }

  std::string unlistSome() {
    std::vector<std::size_t> logs;
    for (std::size_t i = 0; i < m_Sets.size(); i++)
      if (m_Sets[i].listed && m_Sets[i].kind == ChainKind::Log) logs.push_back(i);
    // A backup made after the stop time may have been the only one whose time showed the clock
    // going back across it (README).
    auto unlistAt = [&](std::size_t i) {
      m_Sets[i].listed = false;
      m_LogAfterStopInactivated = m_LogAfterStopInactivated || (m_StopAt != 0 && i >= m_SetsAtStop);
    };
    auto unlistKind = [&](ChainKind kind) {
      for (std::size_t i = 0; i < m_Sets.size(); i++)
        if (m_Sets[i].listed && m_Sets[i].kind == kind) unlistAt(i);
    };
    switch (pick(4)) {
      case 0:
        if (logs.empty()) return "inactivate a log: none listed";
        unlistAt(logs[pick(static_cast<int>(logs.size()))]);
        return "inactivate one log by its object";
      case 1:
        unlistKind(ChainKind::Diff);
        return "inactivate the differential";
      case 2: {
        int before = 1 + pick(m_Second + 1);
        for (std::size_t i : logs)
          if (m_Sets[i].at < before) unlistAt(i);
        return "inactivate the logs made before " + std::to_string(before);
      }
      default:
        unlistKind(ChainKind::Full);
        return "inactivate the full backup";
    }
  }

  // The ordinary restore of what is listed (the listed full backup, the differential on it, the
  // logs the rule applies) sends no log SQL Server refuses.
  std::string checkRestoreSends() {
    Pt at;
    std::vector<std::size_t> index;
    ChainChoice choice;
    std::string why = replayListed(&at, &index, &choice);
    return why.empty() || why == kNoFull ? "" : "the restore of what is listed sends " + why;
  }

  // That restore as SQL Server plays it: where the copy stands then (*atP), or why it refuses a
  // log it is sent. By the links alone, where they cannot tell (unproved), SQL Server decides.
  static constexpr const char* kNoFull = "no full listed";
  std::string replayListed(Pt* atP, std::vector<std::size_t>* indexP, ChainChoice* choiceP) const {
    std::optional<std::size_t> start = listedStart();
    if (!start) return kNoFull;
    *atP = m_Sets[*start].last;
    std::vector<ChainSet> sets = listedSets(true, indexP);
    *choiceP = chooseRestoreChain(sets, std::nullopt);
    for (std::size_t k = 0; k < sets.size(); k++) {
      if (sets[k].kind != ChainKind::Log || choiceP->leftOut[k]) continue;
      const Set& l = m_Sets[(*indexP)[k]];
      if (applies(l, *atP)) {
        *atP = l.last;
      } else if (!held(l, *atP) && (m_Numbers || !choiceP->unproved)) {
        return "the log made at " + std::to_string(l.at) + ", which SQL Server refuses;" +
               setsText(*indexP, *choiceP);
      }
    }
    return "";
  }

  // After a backup that ends 0: the ordinary restore of what is listed into a copy stands at
  // the point the database was at when that backup was made.
  std::string checkListedRestores(Pt expected) {
    Pt at;
    std::vector<std::size_t> index;
    ChainChoice choice;
    std::string why = replayListed(&at, &index, &choice);
    if (!why.empty()) return why;
    // By the links alone a log whose link names a log no longer listed is cut, though the
    // numbers the backup's own look read may show it going on: left out and named, never sent.
    bool linksCut =
        !m_Numbers && std::find(choice.cut.begin(), choice.cut.end(), true) != choice.cut.end();
    if (!same(at, expected) && !linksCut) {
      return "the copy stands at " + std::to_string(at.path) + ":" + std::to_string(at.lsn) +
             ", not " + std::to_string(expected.path) + ":" + std::to_string(expected.lsn) + ";" +
             setsText(index, choice);
    }
    return "";
  }

  // With the stop time marked: the ordinary restore of what is listed to that time, over the
  // backups as they keep their links (known) or as earlier versions kept them. Where it ends 0
  // (SQL Server stops inside a log at the time), the copy stands where the database stood then;
  // with the links kept, it ends 0 wherever the listed backups hold the time.
  std::string checkStopRestores(bool known) {
    // Logs made after the stop time and inactivated since may have been the only backups whose
    // times showed the clock going back across it: the restore goes by the listed backups' times
    // (README).
    if (m_StopShownTwice && m_LogAfterStopInactivated) return "";
    std::string why = stopRestore(known);
    // A log whose link names a log no longer listed is cut where neither the links nor the
    // numbers show it going on from the start: by the links, though the log between held
    // nothing after it; by the numbers, where the start's recovery path is not the one the log
    // began on, though the two forked right at the start's point. Left out, never sent.
    if (why.empty() && known && !m_StopCut && m_StopRestored != m_StopAt && !m_StopShownTwice &&
        !clockMayHaveShownStopBefore() && stopHeld())
      why = "a stop time the listed backups hold is not restored";
    return why;
  }

  std::string m_Failure;

 private:
  // The restore to the stop time: a failure's text; m_StopRestored the stop time where it ends 0.
  std::string stopRestore(bool known) {
    m_StopRestored = 0;
    std::optional<std::size_t> start = listedStart();
    // The stop time before the backups restored: SQL Server refuses it.
    if (m_StopAt == 0 || !start || *start >= m_SetsAtStop) return "";
    std::vector<std::size_t> index;
    std::vector<ChainSet> sets = listedSets(known, &index);
    return runToStop(sets, index, m_Sets[*start].last, known);
  }

  // The restore of the sets (m_Sets[index[k]] each) to the stop time, the database standing at
  // `at` after the full or differential backup restored first.
  std::string runToStop(const std::vector<ChainSet>& sets, const std::vector<std::size_t>& index,
                        Pt at, bool known) {
    m_StopRestored = 0;
    ChainChoice choice = chooseRestoreChain(sets, ChainStop{timeAt(m_StopAt), false, m_StopMs});
    m_StopCut = std::find(choice.cut.begin(), choice.cut.end(), true) != choice.cut.end();
    if (choice.stopRepeated && !m_StopShownTwice && !(known && clockMayHaveShownStopBefore()))
      return "a stop time the clock showed once is refused as shown twice";
    if (choice.stopUnknown || choice.stopRepeated) return "";
    for (std::size_t k = 0; k < sets.size(); k++) {
      if (sets[k].kind != ChainKind::Log || choice.leftOut[k]) continue;
      const Set& l = m_Sets[index[k]];
      if (!applies(l, at)) {
        if (held(l, at)) continue;
        return "";  // refused by SQL Server: the restore ends non-zero
      }
      // SQL Server refuses a stop time before the log began (too early).
      if (m_StopAt < l.began) return "";
      // SQL Server applies the log's records written up to the stop time.
      for (long n = at.lsn + 1; n <= l.last.lsn; n++) {
        Pt record{l.first.path != l.last.path && n <= l.forkLsn ? l.first.path : l.last.path, n};
        Pt wrote = canonical(record);
        if (m_Written[{wrote.path, wrote.lsn}] > m_StopAt) return stoppedAt(at, known);
        at = record;
      }
      if (index[k] >= m_SetsAtStop && l.at > m_StopAt) return stoppedAt(at, known);
    }
    return "";  // the stop time not reached: the copy is left restoring
  }

  // The runs the restore window sends to the stop time over a database once its check lets them
  // go (placeStopInChain). The picture of a log checks the nearest full backup before it with the
  // logs between, or goes on from the log before it when that is checked and only full or
  // differential backups left clear lie between, unless the log began after a restore over the
  // database: each full backup made before the stop time, listed or not, with each run of logs
  // after it so built (the first log before any newer full or differential backup, one after a
  // restore only before any).
  // Such a run stands where the database stood at the stop time.
  std::string checkCheckedRuns() {
    if (m_StopAt == 0 || m_StopShownTwice) return "";
    const ChainStop stop{timeAt(m_StopAt), false, m_StopMs};
    for (std::size_t f = 0; f < m_SetsAtStop; f++) {
      if (m_Sets[f].kind != ChainKind::Full) continue;
      std::vector<ChainSet> sets;
      std::vector<std::size_t> index;
      bool fullPassed = false;  // since the log before
      bool crossed = false;     // the run went on across a newer full backup
      for (std::size_t i = f; i < m_Sets.size(); i++) {
        const Set& s = m_Sets[i];
        if (i != f && s.kind != ChainKind::Log) {
          fullPassed = true;
          continue;
        }
        crossed = crossed || fullPassed;
        if ((fullPassed && index.size() == 1) || (crossed && s.forked)) break;
        fullPassed = false;
        ChainSet c = chainSetOf(s);
        c.ended = c.id.backupTime;
        sets.push_back(c);
        index.push_back(i);
        if (i == f || placeStopInChain(sets, stop).reach != StopReach::Reachable) continue;
        std::string run = "the run of the full backup made at " + std::to_string(m_Sets[f].at) +
                          " with the logs after it up to the one made at " + std::to_string(s.at);
        std::string why = runToStop(sets, index, m_Sets[f].last, true);
        if (!why.empty()) return run + ": " + why;
        if (m_StopRestored != m_StopAt) {
          ChainChoice choice = chooseRestoreChain(sets, stop);
          return run + " is let go and does not reach the stop time " + std::to_string(m_StopAt) +
                 " (" + std::to_string(m_AtStop.path) + ":" + std::to_string(m_AtStop.lsn) + ");" +
                 setsText(index, choice);
        }
      }
    }
    return "";
  }

  // Whether the listed backups leave open that the clock showed the stop time before a restore
  // over the database: the first log after a restore names an earlier time than a backup made
  // before it (the clock went back between the two), and the stop time is later than that
  // backup's. Where the clock stood before it went back no backup tells.
  bool clockMayHaveShownStopBefore() const {
    int latest = 0;
    for (const Set& s : m_Sets) {
      if (!s.listed) continue;
      if (s.kind == ChainKind::Log && s.forked && s.at < latest && m_StopAt > latest) return true;
      latest = std::max(latest, s.at);
    }
    return false;
  }

  // Whether the listed backups hold the stop time: from the listed full or differential made
  // before it, on the line of records that leads to where the database stood then, listed logs
  // that apply one after another reach a log made after the time that holds that point and
  // began before the time.
  bool stopHeld() const {
    std::optional<std::size_t> start = listedStart();
    if (m_StopAt == 0 || !start || *start >= m_SetsAtStop) return false;
    std::vector<Pt> reached = {m_Sets[*start].last};
    for (std::size_t n = 0; n < reached.size(); n++) {
      Pt at = reached[n];
      if (at.lsn > m_AtStop.lsn || !same(at, Pt{m_AtStop.path, at.lsn})) continue;
      for (std::size_t i = 0; i < m_Sets.size(); i++) {
        const Set& l = m_Sets[i];
        if (!l.listed || l.kind != ChainKind::Log || !applies(l, at)) continue;
        if (i >= m_SetsAtStop && l.began <= m_StopAt && applies(l, m_AtStop)) return true;
        bool seen =
            std::any_of(reached.begin(), reached.end(), [&](Pt p) { return same(p, l.last); });
        if (!seen) reached.push_back(l.last);
      }
    }
    return false;
  }

  std::string stoppedAt(Pt at, bool known) {
    m_StopRestored = m_StopAt;
    if (same(at, m_AtStop)) return "";
    return std::string("the stop time restores to ") + std::to_string(at.path) + ":" +
           std::to_string(at.lsn) + ", not " + std::to_string(m_AtStop.path) + ":" +
           std::to_string(m_AtStop.lsn) + (known ? "" : " (earlier versions' backups)");
  }

  // The listed backups as the restore sees them (the index of each in *indexP): with the links
  // they keep (known), or as earlier versions kept them.
  std::vector<ChainSet> listedSets(bool known, std::vector<std::size_t>* indexP,
                                   bool numbers = true) const {
    std::vector<ChainSet> sets;
    for (std::size_t i = 0; i < m_Sets.size(); i++) {
      const Set& s = m_Sets[i];
      if (!s.listed) continue;
      ChainSet c = chainSetOf(s);
      if (m_Numbers && numbers) c.numbers = historyOf(s);
      if (!known) {
        c.known = false;
        c.after = zarnakObjId{};
        c.forked = false;
        c.legacyFork = s.legacyFork;
      }
      c.inList = s.kind == ChainKind::Log;
      sets.push_back(c);
      indexP->push_back(i);
    }
    return sets;
  }

  // A set as a backup keeps it, with its link.
  static ChainSet chainSetOf(const Set& s) {
    ChainSet c;
    c.kind = s.kind;
    c.id = s.id();
    c.known = s.known;
    if (s.known) {
      c.after = s.after;
      c.forked = s.forked;
    }
    return c;
  }

  // The sets m_Sets[index[k]] with their records, each left out marked x.
  std::string setsText(const std::vector<std::size_t>& index, const ChainChoice& choice) const {
    std::string text;
    for (std::size_t k = 0; k < index.size(); k++) {
      const Set& s = m_Sets[index[k]];
      text += " " + std::string(1, "FDL"[static_cast<int>(s.kind)]) + std::to_string(s.at) + "[" +
              std::to_string(s.first.path) + ":" + std::to_string(s.first.lsn) + "-" +
              std::to_string(s.last.path) + ":" + std::to_string(s.last.lsn) + "]" +
              (choice.cut[k]       ? "c"
               : choice.leftOut[k] ? "x"
                                   : "");
    }
    return text;
  }

  // The full backup the ordinary restore begins with, or the differential made on it.
  std::optional<std::size_t> listedStart() const {
    std::optional<std::size_t> fullI, diffI;
    for (std::size_t i = 0; i < m_Sets.size(); i++) {
      if (!m_Sets[i].listed) continue;
      if (m_Sets[i].kind == ChainKind::Full) fullI = i;
      if (m_Sets[i].kind == ChainKind::Diff) diffI = i;
    }
    if (fullI && diffI && m_Sets[*diffI].base == static_cast<int>(*fullI)) return diffI;
    return fullI;
  }

  struct Path {
    int parent;
    long forkLsn;
  };

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_Random); }

  // A log applies onto a database that stands inside its records on the path they have there.
  bool applies(const Set& l, Pt at) const {
    if (at.lsn < l.first.lsn || at.lsn > l.last.lsn) return false;
    int path = l.first.path != l.last.path && at.lsn <= l.forkLsn ? l.first.path : l.last.path;
    return same(at, Pt{path, at.lsn});
  }
  // A log whose records the database holds already (it ends before the point, on its line).
  bool held(const Set& l, Pt at) const {
    return l.last.lsn <= at.lsn && same(l.last, Pt{at.path, l.last.lsn});
  }

  std::string change() {
    m_Db.lsn++;
    m_Written[{m_Db.path, m_Db.lsn}] = tick();
    // A stop time in a second of its own the clock has not shown before, with the point the
    // database stands at then.
    if (m_StopAt == 0 && m_Second >= m_Latest && pick(4) == 0) {
      m_StopAt = tick();
      m_AtStop = m_Db;
      m_SetsAtStop = m_Sets.size();
      tick();
      return "change; stop time";
    }
    return "change";
  }

  // The local clock set back (the end of summer time, a correction): seconds it showed come
  // again. Not between a stop time and the first backup made after it: no backup's time could
  // show that the clock went back across the stop time (the restore cannot tell, see README).
  std::string clockBack() {
    if (m_StopAt != 0 && m_Sets.size() == m_SetsAtStop) return "clock kept";
    m_Second = std::max(1, m_Second - 1 - pick(30));
    m_StopShownTwice = m_StopShownTwice || (m_StopAt != 0 && m_Second <= m_StopAt);
    return "clock back to " + std::to_string(m_Second);
  }

  int tick() {
    m_Latest = std::max(m_Latest, ++m_Second);
    return m_Second;
  }

  // A set as SQL Server's history holds it.
  static HistorySet historyOf(const Set& s) {
    HistorySet h;
    h.kind = s.kind;
    h.id = s.id();
    if (s.kind == ChainKind::Log) h.firstLsn = ChainLsn{std::to_string(s.first.lsn)};
    h.lastLsn = ChainLsn{std::to_string(s.last.lsn)};
    h.firstPath = std::to_string(s.first.path);
    h.lastPath = std::to_string(s.last.path);
    if (s.first.path != s.last.path) h.forkLsn = ChainLsn{std::to_string(s.forkLsn)};
    h.known = s.known;
    return h;
  }

  // The listed sets as the history holds them, where the ordinary restore begins its logs, and
  // the index of each in m_Sets.
  std::vector<HistorySet> history(std::optional<std::size_t>* startP,
                                  std::vector<std::size_t>* indexP) const {
    std::vector<HistorySet> out;
    std::optional<std::size_t> fullI, diffI;
    for (std::size_t i = 0; i < m_Sets.size(); i++) {
      const Set& s = m_Sets[i];
      if (!s.listed) continue;
      if (s.kind == ChainKind::Full) fullI = out.size();
      if (s.kind == ChainKind::Diff && m_Sets[s.base].listed) diffI = out.size();
      out.push_back(historyOf(s));
      indexP->push_back(i);
    }
    *startP = diffI ? diffI : fullI;
    return out;
  }

  // The link a backup made now takes, from the sets as the backup reads them: the listed ones,
  // and the log the start's own link names where the storage server no longer lists it.
  LogLink linkNow() const {
    std::optional<std::size_t> start;
    std::vector<std::size_t> index;
    std::vector<HistorySet> sets = history(&start, &index);
    if (start) {
      std::optional<zarnakObjId> wanted =
          startLinkWanted(sets, chainSetOf(m_Sets[index[*start]]), begin());
      for (std::size_t i = 0; wanted && i < m_Sets.size(); i++)
        if (m_Sets[i].kind == ChainKind::Log && compareZarnakObjIds(m_Sets[i].id(), *wanted) == 0)
          addStartLink(&sets, &start, historyOf(m_Sets[i]));
    }
    return linkNewLog(sets, start, begin());
  }

  LogBegin begin() const {
    LogBegin b;
    b.path = std::to_string(m_Db.path);
    b.firstPath = std::to_string(m_Chain.path);
    b.beginLsn = ChainLsn{std::to_string(m_Chain.lsn)};
    if (m_Chain.path != m_Db.path) b.forkLsn = ChainLsn{std::to_string(m_Chain.lsn)};
    return b;
  }

  Set made(ChainKind kind) {
    Set s;
    s.kind = kind;
    s.at = tick();
    s.pid = static_cast<uint32_t>(m_Sets.size() + 1);
    s.first = s.last = m_Db;
    s.after = linkNow().after;
    return s;
  }

  void unlist(ChainKind kind) {
    for (Set& s : m_Sets)
      if (s.kind == kind) s.listed = false;
  }

  std::string full() {
    Set s = made(ChainKind::Full);
    if (!m_HasChain) {
      m_Chain = m_Db;
      m_ChainSince = s.at;
      m_HasChain = true;
    }
    unlist(ChainKind::Full);
    m_Sets.push_back(s);
    m_Base = static_cast<int>(m_Sets.size()) - 1;
    return finish("full");
  }

  std::string diff() {
    // The differential base check: a differential is made on the listed full backup only.
    if (m_Base < 0 || !m_Sets[m_Base].listed) return "diff refused";
    Set s = made(ChainKind::Diff);
    s.base = m_Base;
    unlist(ChainKind::Diff);
    // Now and then the user inactivates a selection while it is held at its commit.
    if (pick(6) == 0) {
      std::string what = "diff, " + unlistSome() + " meanwhile";
      m_Sets.push_back(s);
      if (!givenBackAfterCommit()) return what + " (refused after its commit)";
      return finish(what.c_str());
    }
    m_Sets.push_back(s);
    return finish("diff");
  }

  std::string log() {
    if (!m_HasChain) return "log refused by SQL Server";
    LogLink link = linkNow();
    if (!link.reached) return "log refused";
    Set s;
    s.kind = ChainKind::Log;
    bool newSecond = m_Second >= m_Latest;  // the clock has not shown the log's second before
    s.at = tick();
    s.pid = static_cast<uint32_t>(m_Sets.size() + 1);
    s.first = m_Chain;
    s.last = m_Db;
    s.forkLsn = m_Chain.lsn;
    s.after = link.after;
    s.forked = link.forked;
    s.began = m_ChainSince;
    m_ChainSince = s.at;
    // Earlier versions named the backup the restore of what is listed stood at: the log the
    // new one goes on from, else the listed full or differential backup.
    if (s.forked) {
      for (const Set& from : m_Sets)
        if (from.listed && compareZarnakObjIds(from.id(), link.after) == 0)
          s.legacyFork = from.id();
      if (!zarnakObjIdKnown(s.legacyFork) && listedStart())
        s.legacyFork = m_Sets[*listedStart()].id();
    }
    m_Sets.push_back(s);
    m_Chain = m_Db;
    // Now and then the user inactivates the logs listed before it while its statement runs,
    // before its commit; the look after the commit then decides whether it ends 0. With nothing
    // done meanwhile, that look gives back what the decision at the statement let go on.
    int meanwhileWhat = pick(12);
    bool meanwhile = meanwhileWhat < 2;
    if (meanwhileWhat == 0) unlistLogs(m_Sets.size() - 1);
    if (meanwhileWhat == 1) {
      Set own = m_Sets.back();
      m_Sets.pop_back();
      unlistSome();
      m_Sets.push_back(own);
    }
    if (!givenBackAfterCommit()) {
      if (!meanwhile && m_Failure.empty()) {
        std::vector<std::size_t> index;
        std::vector<ChainSet> sets = listedSets(true, &index);
        m_Failure = "log: refused after its commit with nothing done meanwhile;" +
                    setsText(index, chooseRestoreChain(sets, std::nullopt));
      }
      m_Chain = m_Db;
      return meanwhile ? "log, the logs inactivated meanwhile (refused after its commit)"
                       : "log (refused after its commit)";
    }
    // Now and then the stop time half a second after the log was read, in its second.
    bool stop = m_StopAt == 0 && newSecond && pick(6) == 0;
    if (stop) {
      m_StopAt = s.at;
      m_StopMs = 500;
      m_AtStop = m_Db;
      m_SetsAtStop = m_Sets.size();
    }
    std::string what = meanwhile ? "log, the logs inactivated meanwhile" : "log";
    return finish((what + (stop ? "; stop time in its second" : "")).c_str());
  }

  // The look after the newest backup's commit, SQL Server's history answering its question.
  bool givenBackAfterCommit() const {
    std::vector<std::size_t> index;
    std::vector<ChainSet> sets = listedSets(true, &index, false);
    std::optional<std::size_t> own;
    if (!index.empty() && index.back() + 1 == m_Sets.size()) own = index.size() - 1;
    CommitLook look = lookAfterCommit(sets, m_Sets.back().kind, own);
    if (look.ask == CommitLook::Ask::Numbers) {
      for (std::size_t k = 0; k < sets.size(); k++) sets[k].numbers = historyOf(m_Sets[index[k]]);
      look = lookAfterCommit(sets, m_Sets.back().kind, own, true);
    }
    if (look.ask == CommitLook::Ask::StartMadeAfter)
      return index[*look.start] + 1 > m_Sets.size() - 1;
    return look.givenBack;
  }

  // The user's inactivation of the logs listed among the first `count` sets.
  void unlistLogs(std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
      Set& s = m_Sets[i];
      if (s.kind != ChainKind::Log || !s.listed) continue;
      s.listed = false;
      m_LogAfterStopInactivated = m_LogAfterStopInactivated || (m_StopAt != 0 && i >= m_SetsAtStop);
    }
  }

  std::string inactivateLogs() {
    unlistLogs(m_Sets.size());
    return "inactivate logs";
  }

  std::string finish(const char* what) {
    tick();
    for (std::string why : {checkListedRestores(m_Sets.back().last), checkStopRestores(true),
                            checkStopRestores(false), checkCheckedRuns()}) {
      if (!why.empty() && m_Failure.empty()) m_Failure = std::string(what) + ": " + why;
    }
    return what;
  }

  // A restore over the database that recovers it at a point of one of its backups (or inside
  // a log): the database takes a new path there.
  std::string restore() {
    if (m_Sets.empty()) return "nothing to restore";
    const Set& s = m_Sets[pick(static_cast<int>(m_Sets.size()))];
    Pt at = s.last;
    if (s.kind == ChainKind::Log && s.last.lsn > s.first.lsn && pick(2) == 0) {
      at.lsn = s.first.lsn + 1 + pick(static_cast<int>(s.last.lsn - s.first.lsn));
      if (at.lsn < s.last.lsn && s.first.path != s.last.path && at.lsn <= s.forkLsn)
        at.path = s.first.path;
    }
    m_Paths.push_back({at.path, at.lsn});
    m_Db = Pt{static_cast<int>(m_Paths.size()) - 1, at.lsn};
    m_Chain = at;
    m_HasChain = true;
    // The full backup the restore began with is the base of differentials.
    int base = -1;
    for (int i = 0; i <= static_cast<int>(&s - m_Sets.data()); i++)
      if (m_Sets[i].kind == ChainKind::Full) base = i;
    m_Base = s.kind == ChainKind::Diff ? s.base : base;
    m_ChainSince = tick();  // the log goes on from where the restore recovered the database
    return "restore";
  }

  std::mt19937 m_Random;
  bool m_Numbers;          // the listed sets carry SQL Server's numbers
  bool m_StopCut = false;  // the last restore to the stop time cut a listed log
  std::vector<Path> m_Paths;
  std::vector<Set> m_Sets;
  Pt m_Db;
  Pt m_Chain;
  bool m_HasChain = false;
  int m_Base = -1;
  int m_Second = 0;
  std::map<std::pair<int, long>, int> m_Written;  // the second each record was written
  int m_Latest = 0;                               // the latest second the clock showed
  int m_ChainSince = 0;                           // when the next log backup's log began
  int m_StopAt = 0;                               // the stop time's second; 0: none yet
  uint16_t m_StopMs = 0;                          // the milliseconds past it
  int m_StopRestored = 0;                         // the stop time a restore ended 0 at
  Pt m_AtStop;
  std::size_t m_SetsAtStop = 0;   // the sets made before the stop time
  bool m_StopShownTwice = false;  // the clock set back to the stop time or before, after it
  bool m_LogAfterStopInactivated = false;  // a log made after the stop time was inactivated
};

int seedCount() {
  const char* n = std::getenv("ZARNAK_CHAIN_SEEDS");
  return n != nullptr ? std::atoi(n) : 300;
}

// Over random histories of changes, backups and restores, every backup that ends 0 comes back
// from the ordinary restore of what is listed, as the model of SQL Server applies its logs; a
// restore to a stop time that ends 0 stands where the database stood then, whether the backups
// keep their links or are earlier versions'.
TEST(LogChain, EveryBackupMadeComesBackFromTheListedBackupsInTheModel) {
  for (int seed = 1; seed <= seedCount(); seed++) {
    Model model(static_cast<unsigned>(seed));
    std::string steps;
    for (int i = 0; i < 60 && model.m_Failure.empty(); i++) steps += model.step() + "; ";
    ASSERT_EQ(model.m_Failure, "") << "seed " << seed << ": " << steps;
  }
}

}  // namespace
