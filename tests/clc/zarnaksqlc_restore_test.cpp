// zarnaksqlc's restores as a user runs them, end to end: backups taken by the agent through the
// emulated SQL Server into the storage stand-in and restored from it, every result compared byte
// for byte by the checksums sqlsim gives of the data files, and the database's state read back.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "background.h"
#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

class ZarnaksqlcRestore : public SqlMachine {
 protected:
  void SetUp() override {
    SqlMachine::SetUp();
    stepClocks();
  }
  // A database of two groups: PRIMARY with shop_data, FG2 with shop_fg2.
  void makeShop() {
    sqlsim({"database", "MSSQLSERVER", "shop", "--group", "FG2", "--file", "PRIMARY:shop_data:1024",
            "--file", "FG2:shop_fg2:1024", "--log", "shop_log:512"});
    pages("shop_data", 1);
    pages("shop_fg2", 2);
  }
  void pages(const std::string& file, int seed) {
    std::string db = file.substr(0, file.find('_'));
    sqlsim({"pages", "MSSQLSERVER", db, file, "0", "64", "--seed", std::to_string(seed)});
  }
  // Each backup in a second of its own on the stepped clocks, so that each gets a name of its own.
  zkrun::ProgramRun backup(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {}) {
    std::vector<std::string> all = {"backup"};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, environment);
  }
  std::string show(const std::string& db) {
    return zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", db}).out;
  }
  // Log backups of sales after a full one: two records at 10:00, a mark "payday", two records
  // at 11:00, each group in a log backup of its own.
  void salesChain() {
    ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
    const std::vector<std::vector<std::string>> logs = {
        {"--count", "2", "--time", "2099-12-01 10:00:00"},
        {"--mark", "payday", "--time", "2099-12-01 10:30:00"},
        {"--count", "2", "--time", "2099-12-01 11:00:00"},
    };
    for (const auto& words : logs) {
      std::vector<std::string> args = {"log", "MSSQLSERVER", "sales"};
      args.insert(args.end(), words.begin(), words.end());
      sqlsim(args);
      zkrun::ProgramRun log = backup({"sales", "log"});
      ASSERT_EQ(log.exitCode, 0) << log.out;
    }
  }
  // The data file of a stored object, found by its size among the store's files.
  std::vector<fs::path> storedFilesOfSize(uintmax_t size) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_Root.path() / "hublor" / "data")) {
      if (entry.is_regular_file() && entry.file_size() == size) found.push_back(entry.path());
    }
    return found;
  }
};

// A set of the group FG2 and the single file shop_data of PRIMARY, restored with /groups=FG2:
// only FG2 comes back; shop_data keeps its later change. The log then rolls FG2 forward to the
// log backup's end, its later change included, and recovers the database.
TEST_F(ZarnaksqlcRestore, ASetRestoreOfOneGroupRestoresThatGroupOnly) {
  makeShop();
  ASSERT_EQ(backup({"shop", "full"}).exitCode, 0);
  zkrun::ProgramRun set = backup({"shop", "set", "/groups=FG2", "/files=shop_data"});
  ASSERT_EQ(set.exitCode, 0) << set.out;
  std::vector<std::string> backedUp = sums("shop");
  pages("shop_data", 5);
  pages("shop_fg2", 6);
  std::vector<std::string> changed = sums("shop");
  ASSERT_EQ(backup({"shop", "log"}).exitCode, 0);

  zkrun::ProgramRun restore = run({"restore", "shop", "set=*", "/groups=FG2"});
  ASSERT_EQ(restore.exitCode, 0) << restore.out;
  EXPECT_EQ(sums("shop"), (std::vector<std::string>{changed[0], backedUp[1]}));
  EXPECT_TRUE(has(show("shop"), "status=restoring")) << show("shop");

  zkrun::ProgramRun log = run({"restore", "shop", "log=*"});
  ASSERT_EQ(log.exitCode, 0) << log.out;
  EXPECT_TRUE(has(show("shop"), "status=online")) << show("shop");
  EXPECT_EQ(sums("shop"), changed);
}

// A partial restore into a new database brings PRIMARY back; the file group it left out is
// offline, not restored, as sqlsim shows it, and holds nothing of the backup.
TEST_F(ZarnaksqlcRestore, APartialRestoreLeavesTheOtherGroupsOffline) {
  makeShop();
  ASSERT_EQ(backup({"shop", "full"}).exitCode, 0);
  std::vector<std::string> backedUp = sums("shop");
  std::string dir = (m_Root.path() / "part").string();
  fs::create_directories(dir);
  zkrun::ProgramRun partial =
      run({"restore", "shop", "full", "/partial", "/into=shop_part",
           "/relocate=shop_data,shop_fg2,shop_log",
           "/to=" + dir + "/shop_data," + dir + "/shop_fg2," + dir + "/shop_log"});
  ASSERT_EQ(partial.exitCode, 0) << partial.out;
  std::string state = show("shop_part");
  auto line = [&](const std::string& file) {
    size_t at = state.find("  " + file);
    return at == std::string::npos ? std::string() : state.substr(at, state.find('\n', at) - at);
  };
  EXPECT_TRUE(has(state, "status=online")) << state;
  EXPECT_TRUE(has(line("shop_fg2"), "(offline: not restored)")) << state;
  EXPECT_FALSE(has(line("shop_data"), "offline")) << state;
  std::vector<std::string> part = sums("shop_part");
  EXPECT_EQ(part[0], backedUp[0]);
  EXPECT_NE(part[1], backedUp[1]);
}

// Stop points in a chain of three logs: reached, they recover the database there; never
// reached, every log is applied, the database stays restoring, and the user is told so with a
// return code that is not 0.
TEST_F(ZarnaksqlcRestore, StopPointsRecoverWhereTheyAreOrSayTheyWereNotReached) {
  salesChain();
  std::vector<std::string> backedUp = sums("sales");
  struct Case {
    std::string stop;
    bool reached;
    std::string records;  // log records: the full backup's page write and those applied
  } cases[] = {
      {"/stopat=2099-12-01 10:45:00", true, "log-records=4\t"},
      {"/stopat=2099-12-02 09:00:00", false, "log-records=6\t"},
      {"/stopatmark=payday", true, "log-records=4\t"},
      {"/stopatmark=no_such_mark", false, "log-records=6\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    change("sales", 9);
    ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
    zkrun::ProgramRun logs = run({"restore", "sales", "log=*", c.stop});
    std::string state = show("sales");
    EXPECT_TRUE(has(state, c.records)) << state;
    EXPECT_EQ(sums("sales"), backedUp);
    if (c.reached) {
      EXPECT_EQ(logs.exitCode, 0) << logs.out;
      EXPECT_TRUE(has(state, "status=online")) << state;
      continue;
    }
    EXPECT_NE(logs.exitCode, 0) << logs.out;
    EXPECT_TRUE(has(logs.out, "Database sales is left restoring")) << logs.out;
    EXPECT_FALSE(has(logs.out, "completed successfully")) << logs.out;
    EXPECT_TRUE(has(state, "status=restoring")) << state;
    EXPECT_TRUE(has(activityLog(), "Database sales is left restoring")) << activityLog();
  }
}

// A stop point before the full backup ended (the day before, that day's midnight) is refused by
// the agent before anything is sent, naming the full backup the database holds: the user is told
// with a return code that is not 0, the database stays restoring, and the logs then restore to a
// stop point they hold. The clocks stand at noon, so that the backup's day has begun well before
// it wherever the run falls.
TEST_F(ZarnaksqlcRestore, AStopPointBeforeTheFullBackupEndedIsRefusedBeforeAnythingIsSent) {
  std::tm noon{};
  noon.tm_year = 2030 - 1900;
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  m_Clock->setBoth(std::mktime(&noon));
  salesChain();
  for (const char* stop : {"2030-06-14 12:00:00", "2030-06-15 00:00:00"}) {
    SCOPED_TRACE(stop);
    ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
    zkrun::ProgramRun logs = run({"restore", "sales", "log=*", std::string("/stopat=") + stop});
    EXPECT_NE(logs.exitCode, 0) << logs.out;
    expectInOrder(logs.out, {"ZUD5163E", "is not after the end of the full backup",
                             "Nothing was sent, and the database is as it was"});
    EXPECT_FALSE(has(logs.out, "The STOPAT clause specifies a point too early")) << logs.out;
    EXPECT_FALSE(has(logs.out, "completed successfully")) << logs.out;
    EXPECT_TRUE(has(show("sales"), "status=restoring")) << show("sales");
  }
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*", "/stopat=2099-12-01 10:45:00"});
  EXPECT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
}

// A stop point before the first log's records: the first log stops there and recovers the
// database; the later logs are skipped as the stop point was reached, not as failed.
TEST_F(ZarnaksqlcRestore, LogsAfterAStopPointAlreadyReachedAreSkippedForThat) {
  salesChain();
  change("sales", 9);
  ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*", "/stopat=2099-12-01 09:00:00"});
  EXPECT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
  EXPECT_TRUE(has(show("sales"), "log-records=1\t")) << show("sales");  // the full's page write
  const std::string reached = "Skipped because the stop point was already reached";
  EXPECT_TRUE(has(logs.out, reached)) << logs.out;
  EXPECT_TRUE(has(activityLog(), reached)) << activityLog();
  for (const std::string& text : {logs.out, activityLog()}) {
    EXPECT_FALSE(has(text, "an earlier backup or restore of the same database failed")) << text;
    EXPECT_FALSE(has(text, "ZUD5110E")) << text;  // no restore failed
  }
}

// A stop point between two changes, before the log backup that holds the first: a log backup
// holds the log up to when it was taken, so the restore stops in it and recovers the database
// as it stood at the stop point, whether a later log backup follows or not.
TEST_F(ZarnaksqlcRestore, AStopPointBeforeALogBackupWasTakenRecoversTheDatabaseThere) {
  for (bool laterLog : {true, false}) {
    std::string db = laterLog ? "twologs" : "onelog";
    SCOPED_TRACE(db);
    makeDatabase(db);
    ASSERT_EQ(backup({db, "full"}).exitCode, 0);
    change(db, 2);
    std::vector<std::string> atStop = sums(db);
    // The next second: after the change, before the log backup, which has a second of its own.
    m_Clock->step();
    const std::string stop = m_Clock->local();
    ASSERT_EQ(backup({db, "log"}).exitCode, 0);
    if (laterLog) {
      change(db, 3);
      ASSERT_EQ(backup({db, "log"}).exitCode, 0);
    }
    change(db, 4);
    ASSERT_EQ(run({"restore", db, "full", "/replace", "/recovery=no"}).exitCode, 0);
    zkrun::ProgramRun logs = run({"restore", db, "log=*", std::string("/stopat=") + stop});
    EXPECT_EQ(logs.exitCode, 0) << logs.out;
    EXPECT_TRUE(has(show(db), "status=online")) << show(db);
    EXPECT_EQ(sums(db), atStop);
  }
}

// A restore with REPLACE whose log file is relocated where no file can be made (below a regular
// file) is refused by SQL Server before it touches the database: the user is told with its text
// and a return code that is not 0, and the database stays online with its changes and its log.
TEST_F(ZarnaksqlcRestore, AReplaceRelocatedWhereNoFileCanBeMadeLeavesTheDatabaseAsItWas) {
  ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
  change("sales", 5);
  std::vector<std::string> changed = sums("sales");
  fs::path blocker = m_Root.path() / "blocker";
  std::ofstream(blocker) << "a file where a folder would be";
  std::string target = (blocker / "sales_log.ldf").string();
  zkrun::ProgramRun restore =
      run({"restore", "sales", "full", "/replace", "/relocate=sales_log", "/to=" + target});
  EXPECT_NE(restore.exitCode, 0) << restore.out;
  const std::string refusal = "File 'sales_log' cannot be restored to '" + target + "'";
  EXPECT_TRUE(has(restore.out, refusal)) << restore.out;
  EXPECT_FALSE(has(restore.out, "completed successfully")) << restore.out;
  EXPECT_TRUE(has(activityLog(), refusal)) << activityLog();
  EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
  EXPECT_EQ(sums("sales"), changed);
  zkrun::ProgramRun log = backup({"sales", "log"});
  EXPECT_EQ(log.exitCode, 0) << log.out;  // its log is whole
}

// Ctrl-C (SIGINT) while a restore waits for its data, held at the storage server (HUBLOR_FAULTS,
// until the test lets it go once the console thread has set the cancel flag): the restore is told
// once, as cancelled, with the database left restoring, on the console and in the activity log;
// no device failed.
TEST_F(ZarnaksqlcRestore, ACancelledRestoreSaysSoOnceAndThatTheDatabaseIsLeftRestoring) {
  ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
  fs::path release = m_Root.path() / "release", trace = m_Root.path() / "trace.txt";
  Background program({"restore", "sales", "full", "/replace", "/hublorpassword=secret",
                      "/traceflags=api,eri", "/tracefile=" + trace.string()},
                     m_Root.path() / "out.txt",
                     {"HUBLOR_FAULTS=pelkGetData delay=120000 until=" + release.string()});
  ASSERT_TRUE(waitUntil([&] { return has(fileText(trace.string()), "Enter dpelkGetData"); }))
      << program.out();
  program.signal(SIGINT);
  EXPECT_TRUE(waitUntil([&] { return has(fileText(trace.string()), kCancelFlagSet); }))
      << program.out();
  std::ofstream{release};
  EXPECT_EQ(program.exitCode(), 415 & 0xFF) << program.out();
  ASSERT_TRUE(has(show("sales"), "status=restoring")) << show("sales");
  std::string log = activityLog();
  for (const std::string& text : {program.out(), log.substr(log.find("Restore started"))}) {
    expectInOrder(
        text, {"The restore of backup sales was cancelled.\n", "Database sales is left restoring"});
    size_t first = text.find("cancelled");
    EXPECT_EQ(text.find("cancelled", first + 1), std::string::npos) << text;  // said once
    EXPECT_FALSE(has(text, "failed")) << text;
    EXPECT_FALSE(has(text, "virtual-device")) << text;
  }
}

// On standby the database stays readable; the next log, restored with recovery, brings it
// online.
TEST_F(ZarnaksqlcRestore, StandbyThenTheNextLogWithRecovery) {
  ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2"});
  ASSERT_EQ(backup({"sales", "log"}).exitCode, 0);
  std::vector<std::string> backedUp = sums("sales");
  change("sales", 7);
  fs::path undo = m_Root.path() / "sales.undo";
  zkrun::ProgramRun standby =
      run({"restore", "sales", "full", "/replace", "/standby=" + undo.string()});
  ASSERT_EQ(standby.exitCode, 0) << standby.out;
  EXPECT_TRUE(has(show("sales"), "status=standby")) << show("sales");
  zkrun::ProgramRun log = run({"restore", "sales", "log=*", "/recovery=yes"});
  ASSERT_EQ(log.exitCode, 0) << log.out;
  EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
  EXPECT_TRUE(has(show("sales"), "log-records=3\t")) << show("sales");  // and a page write
  EXPECT_EQ(sums("sales"), backedUp);
}

// Log backups of an idle database (no record since the backup before) anywhere in a chain: each
// restores as a step that changes nothing, and log=* brings back every record. A chain is
// written as its backups: F full, L log after two new records, I log of the idle database;
// the restore starts from the last full backup.
TEST_F(ZarnaksqlcRestore, IdleLogBackupsAnywhereInTheChainRestoreWithEveryRecord) {
  const struct {
    const char* db;
    std::string chain;
  } cases[] = {{"sales", "FILIILI"}, {"idle", "FLLFIL"}};
  auto logRecords = [&](const std::string& db) {
    std::string state = show(db);
    size_t at = state.find("log-records=");
    return at == std::string::npos ? -1 : std::stoi(state.substr(at + 12));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chain);
    if (std::string(c.db) != "sales") makeDatabase(c.db);
    int recordsAfterFull = 0;
    for (char step : c.chain) {
      if (step == 'F') recordsAfterFull = 0;
      if (step == 'L') {
        sqlsim({"log", "MSSQLSERVER", c.db, "--count", "2"});
        recordsAfterFull += 2;
      }
      zkrun::ProgramRun made = backup({c.db, step == 'F' ? "full" : "log"});
      ASSERT_EQ(made.exitCode, 0) << made.out;
    }
    std::vector<std::string> backedUp = sums(c.db);
    change(c.db, 9);
    zkrun::ProgramRun full = run({"restore", c.db, "full", "/replace", "/recovery=no"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    int restoredFull = logRecords(c.db);
    zkrun::ProgramRun logs = run({"restore", c.db, "log=*"});
    EXPECT_EQ(logs.exitCode, 0) << logs.out;
    EXPECT_TRUE(has(show(c.db), "status=online")) << show(c.db);
    EXPECT_EQ(logRecords(c.db), restoredFull + recordsAfterFull) << show(c.db);
    EXPECT_EQ(sums(c.db), backedUp);
  }
}

// Pages written between the backups travel in the log: the full backup and every log give the
// same files as the full backup, the differential and the logs, the pages written before the
// differential included.
TEST_F(ZarnaksqlcRestore, EveryLogWithoutTheDifferentialGivesTheSameFiles) {
  ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
  const char* steps[] = {"diff", "log", "log"};
  int seed = 20;
  for (const char* step : steps) {
    change("sales", seed++);
    sqlsim({"pages", "MSSQLSERVER", "sales", "sales_data", "200", "3", "--seed",
            std::to_string(seed++)});
    sqlsim({"log", "MSSQLSERVER", "sales", "--count", "1"});
    zkrun::ProgramRun made = backup({"sales", step});
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }
  std::vector<std::string> backedUp = sums("sales");
  const std::vector<std::vector<std::string>> roads[] = {
      {{"full", "/replace", "/recovery=no"}, {"log=*"}},
      {{"full", "/replace", "/recovery=no"}, {"diff", "/recovery=no"}, {"log=*"}},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.size());
    change("sales", 9);
    for (const auto& step : road) {
      std::vector<std::string> args = {"restore", "sales"};
      args.insert(args.end(), step.begin(), step.end());
      zkrun::ProgramRun restored = run(args);
      ASSERT_EQ(restored.exitCode, 0) << restored.out;
    }
    EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
    EXPECT_EQ(sums("sales"), backedUp);
  }
}

// The most common schedule: a full backup, logs, a differential, more logs. The full, the
// latest differential and log=* restore the database: the logs that log=* picks and that end
// before the point the differential reached hold nothing more, and are skipped as not needed
// (said on the console and in the activity log), the later ones applied. A log named by its own
// name that is too early still fails with SQL Server's text.
TEST_F(ZarnaksqlcRestore, TheFullTheLatestDifferentialAndEveryLogSkipTheLogsBeforeIt) {
  ASSERT_EQ(backup({"sales", "full"}).exitCode, 0);
  const char* steps[] = {"log", "log", "diff", "log", "log"};
  int seed = 40;
  for (const char* step : steps) {
    change("sales", seed++);
    sqlsim({"log", "MSSQLSERVER", "sales", "--count", "1"});
    zkrun::ProgramRun made = backup({"sales", step});
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }
  std::vector<std::string> backedUp = sums("sales");
  change("sales", 9);
  ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
  ASSERT_EQ(run({"restore", "sales", "diff", "/recovery=no"}).exitCode, 0);
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*"});
  EXPECT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_TRUE(has(show("sales"), "status=online")) << show("sales");
  EXPECT_EQ(sums("sales"), backedUp);
  const std::string notNeeded = "Skipped as not needed";
  for (const std::string& text : {logs.out, activityLog()}) {
    size_t first = text.find(notNeeded);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(notNeeded, first + 1), std::string::npos) << text;  // both early logs
    EXPECT_EQ(text.find(notNeeded, text.find(notNeeded, first + 1) + 1), std::string::npos);
    EXPECT_FALSE(has(text, "ZUD5110E")) << text;  // no restore failed
    // SQL Server's refusal of a log it does not need is no failure of the device it aborted.
    EXPECT_FALSE(has(text, "ZUD0302E")) << text;
    EXPECT_FALSE(has(text, "ZUD5407E")) << text;
  }

  // A new chain whose differential comes after every log: everything the logs hold is already
  // restored. log=* skips them all as not needed and recovers the database without them, or
  // leaves it on standby.
  for (const char* step : {"full", "log", "log", "diff"}) {
    change("sales", seed++);
    sqlsim({"log", "MSSQLSERVER", "sales", "--count", "1"});
    zkrun::ProgramRun made = backup({"sales", step});
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }
  backedUp = sums("sales");
  fs::path undo = m_Root.path() / "sales.undo";
  for (const std::string& option : {std::string("/recovery=yes"), "/standby=" + undo.string()}) {
    SCOPED_TRACE(option);
    change("sales", 9);
    ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
    ASSERT_EQ(run({"restore", "sales", "diff", "/recovery=no"}).exitCode, 0);
    zkrun::ProgramRun last = run({"restore", "sales", "log=*", option});
    EXPECT_EQ(last.exitCode, 0) << last.out;
    int skipped = 0;
    for (size_t at = last.out.find(notNeeded); at != std::string::npos;
         at = last.out.find(notNeeded, at + 1)) {
      skipped++;
    }
    EXPECT_EQ(skipped, 2) << last.out;  // the new full made the older logs inactive
    EXPECT_TRUE(has(last.out, "0 restored, 2 skipped")) << last.out;
    bool standby = option.rfind("/standby", 0) == 0;
    EXPECT_TRUE(has(show("sales"), standby ? "status=standby" : "status=online")) << show("sales");
    EXPECT_EQ(sums("sales"), backedUp);
  }

  // The first log by its name, after the differential: SQL Server's refusal is the outcome.
  zkrun::ProgramRun listed = run({"q", "hublor", "sales", "log=*"});
  std::smatch name;
  ASSERT_TRUE(std::regex_search(listed.out, name, std::regex("[0-9]{14}\\\\[0-9A-F]{8}")))
      << listed.out;
  ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
  ASSERT_EQ(run({"restore", "sales", "diff", "/recovery=no"}).exitCode, 0);
  zkrun::ProgramRun named = run({"restore", "sales", "log=" + name.str()});
  EXPECT_NE(named.exitCode, 0) << named.out;
  EXPECT_TRUE(has(named.out, "too early to apply")) << named.out;
  EXPECT_FALSE(has(named.out, notNeeded)) << named.out;
}

// Eight stripes restored over three sessions.
TEST_F(ZarnaksqlcRestore, EightStripesComeBackOverThreeSessions) {
  std::vector<std::string> backedUp = sums("sales");
  zkrun::ProgramRun eight = backup({"sales", "full", "/stripes=8"});
  ASSERT_EQ(eight.exitCode, 0) << eight.out;
  change("sales", 3);
  zkrun::ProgramRun restore = run({"restore", "sales", "full", "/replace", "/stripes=3"});
  ASSERT_EQ(restore.exitCode, 0) << restore.out;
  EXPECT_EQ(sums("sales"), backedUp);
}

// A backup whose rename or send the storage server refuses with 157 fails and leaves the
// previous backup as it was: listed, and restorable byte for byte.
TEST_F(ZarnaksqlcRestore, ARefusedBackupLeavesThePreviousOneRestorable) {
  std::vector<std::string> backedUp = sums("sales");
  ASSERT_EQ(backup({"sales", "full", "/stripes=2"}).exitCode, 0);
  const char* faults[] = {"pelkRenameObj code=PELK_RC_WILL_ABORT",
                          "pelkSendData nth=2 code=PELK_RC_WILL_ABORT"};
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    change("sales", 4);
    zkrun::ProgramRun refused =
        backup({"sales", "full", "/stripes=2"}, {std::string("HUBLOR_FAULTS=") + fault});
    EXPECT_NE(refused.exitCode, 0) << refused.out;
    zkrun::ProgramRun query = run({"q", "hublor", "sales"});
    EXPECT_EQ(countOf(query.out, "Backup type         Full"), 1) << query.out;
    zkrun::ProgramRun restore = run({"restore", "sales", "full", "/replace"});
    ASSERT_EQ(restore.exitCode, 0) << restore.out;
    EXPECT_EQ(sums("sales"), backedUp);
  }
}

// Bytes of a stored data object changed on the storage server's volume, its size kept: the
// restore fails and says why, instead of restoring different pages.
TEST_F(ZarnaksqlcRestore, DataChangedOnTheStorageServerFailsTheRestore) {
  zkrun::ProgramRun full = backup({"sales", "full"});
  ASSERT_EQ(full.exitCode, 0) << full.out;
  std::vector<fs::path> largest;
  uintmax_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(m_Root.path() / "hublor" / "data")) {
    if (entry.is_regular_file() && entry.file_size() > size) size = entry.file_size();
  }
  largest = storedFilesOfSize(size);
  ASSERT_EQ(largest.size(), 1u);
  {
    std::fstream file(largest[0], std::ios::in | std::ios::out | std::ios::binary);
    char bytes[16];
    file.seekg(static_cast<std::streamoff>(size / 2));
    file.read(bytes, sizeof bytes);
    for (char& b : bytes) b = static_cast<char>(~b);
    file.seekp(static_cast<std::streamoff>(size / 2));
    file.write(bytes, sizeof bytes);
  }
  change("sales", 8);
  zkrun::ProgramRun restore = run({"restore", "sales", "full", "/replace"});
  EXPECT_NE(restore.exitCode, 0) << restore.out;
  EXPECT_FALSE(has(restore.out, "completed successfully")) << restore.out;
  EXPECT_TRUE(has(activityLog(), "not available on the server")) << activityLog();
}

// A stored full whose meta-data object describes no backup (no stripe, more stripes than any
// backup has, attributes of a data object's size): the restore names it damaged, and the listing
// marks it so in place of a record of zeros.
TEST_F(ZarnaksqlcRestore, AFullWhoseMetaDataDescribesNoBackupIsDamaged) {
  StoredBackup full;
  full.server = computerName();
  full.db = "sales";
  storeBackup(full);
  const struct {
    uint32_t stripes;
    size_t length;
  } cases[] = {{0, OBJINFO_META_SIZE}, {65535, OBJINFO_META_SIZE}, {1, OBJINFO_DATA_SIZE}};
  for (const auto& c : cases) {
    objInfo info = objInfoEmpty();
    info.id = idOf(full);
    info.numStripes = c.stripes;
    uint8_t bytes[OBJINFO_META_SIZE];
    ASSERT_EQ(objInfoToBytes(info, bytes, c.length), 0);
    // A new version of the meta-data object: the listed one.
    storeObject(computerName() + "\\meta\\0000", "\\sales", "\\full", "data",
                std::string(reinterpret_cast<char*>(bytes), c.length));
    zkrun::ProgramRun listed = run({"q", "hublor", "sales"});
    EXPECT_EQ(listed.exitCode, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "Active, object 20010405114102\\000004D2, damaged")) << listed.out;
    EXPECT_FALSE(has(listed.out, "made 00/00")) << listed.out;
    zkrun::ProgramRun restore = run({"restore", "sales", "full", "/replace"});
    EXPECT_EQ(restore.exitCode, 402 & 0xFF) << restore.out;  // a backup of the list failed
    expectInOrder(restore.out, {"ZUD5110E The restore of backup sales failed.",
                                "ZUD5455E A stored backup is damaged: its meta-data describes"});
    EXPECT_FALSE(has(restore.out, "ZUD0003E")) << restore.out;
  }
}

}  // namespace
