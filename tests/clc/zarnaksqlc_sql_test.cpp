// zarnaksqlc's backups and restores as a user runs them: a simulated machine with the storage
// stand-in and an emulated SQL Server made with sqlsim, the databases checked byte for byte
// with sqlsim after each restore.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "background.h"
#include "outputcheck.h"
#include "registry.h"
#include "sqlmachine.h"
#include "sqlreg.h"

namespace fs = std::filesystem;

namespace {

class ZarnaksqlcSql : public SqlMachine {
 protected:
  // A restore of the full backup of sales with its files moved into the folder, d.mdf and l.ldf.
  zkrun::ProgramRun restoreMoved(const std::string& option, const fs::path& folder) {
    fs::create_directories(folder);
    return run({"restore", "sales", "full", option, "/relocate=sales_data,sales_log",
                "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
  }
  // The SQL Server login stored for the machine's server, as the agent stores it.
  void storeLogin(const std::string& user, const std::string& password) {
    char key[512];
    ASSERT_EQ(sqlRegKeyPath(computerName().c_str(), key, sizeof key), 1);
    HKEY handle = nullptr;
    ASSERT_EQ(createOrOpenReg(HKEY_LOCAL_MACHINE, key, &handle), 0);
    ASSERT_EQ(putSzValue(HKEY_LOCAL_MACHINE, key, SQL_REG_USERID, user.c_str()), 0);
    ASSERT_EQ(putDwordValue(HKEY_LOCAL_MACHINE, key, SQL_REG_ENCRYPTION, 1), 0);
    BYTE block[REG_SCRAMBLE_BLOCK_SIZE];
    DWORD length = 0;
    ASSERT_EQ(regScramble(REG_ENCRYPTION_SCRAMBLE, user.c_str(), password.c_str(), block, &length),
              1);
    ASSERT_EQ(putBinaryValue(HKEY_LOCAL_MACHINE, key, SQL_REG_PASSWORD, block, length), 0);
  }
};

TEST_F(ZarnaksqlcSql, FourStripesBackedUpListedAndRestoredOverTheDatabaseAndIntoACopy) {
  std::vector<std::string> backedUp = sums("sales");
  zkrun::ProgramRun backup = run({"backup", "sales", "full", "/stripes=4"});
  ASSERT_EQ(backup.exitCode, 0) << backup.out;
  expectInOrder(backup.out, {"Backup statistics:", "completed successfully"});

  zkrun::ProgramRun query = run({"q", "hublor", "sales"});
  EXPECT_EQ(query.exitCode, 0) << query.out;
  expectInOrder(query.out, {"Database            sales", "Backup type         Full", "4 stripes"});

  change("sales", 2);
  ASSERT_NE(sums("sales"), backedUp);
  zkrun::ProgramRun over = run({"restore", "sales", "full", "/replace"});
  ASSERT_EQ(over.exitCode, 0) << over.out;
  EXPECT_EQ(sums("sales"), backedUp);

  zkrun::ProgramRun into = restoreMoved("/into=sales2", m_Root.path() / "copy");
  ASSERT_EQ(into.exitCode, 0) << into.out;
  EXPECT_EQ(sums("sales2"), backedUp);
}

// Database names at SQL Server's limit of 128 characters, up to 512 bytes in UTF-8, and one of
// 43 characters past 128 bytes: each is backed up, listed and restored whole.
TEST_F(ZarnaksqlcSql, NamesOfUpTo128CharactersAreBackedUpListedAndRestoredWhole) {
  auto euros = [](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) text += "\xE2\x82\xAC";
    return text;
  };
  int n = 0;
  for (const std::string& name : {std::string(128, 'a'), euros(42), euros(43), euros(128)}) {
    SCOPED_TRACE(name.size());
    // Files outside the instance's folder: their default names for a database name of 384
    // bytes pass the 260 bytes a physical file name may have.
    std::string files = (m_Root.path() / std::to_string(++n)).string();
    sqlsim({"database", "MSSQLSERVER", name, "--file", "PRIMARY:d_data:1024:" + files + ".mdf",
            "--log", "d_log:512:" + files + ".ldf"});
    auto write = [&](int seed) {
      sqlsim({"pages", "MSSQLSERVER", name, "d_data", "0", "64", "--seed", std::to_string(seed)});
    };
    write(1);
    std::vector<std::string> backedUp = sums(name);
    zkrun::ProgramRun backup = run({"backup", name, "full"});
    ASSERT_EQ(backup.exitCode, 0) << backup.out;
    zkrun::ProgramRun query = run({"q", "hublor", name});
    EXPECT_EQ(query.exitCode, 0) << query.out;
    EXPECT_TRUE(has(query.out, "Database            " + name + "\n")) << query.out;
    write(2);
    zkrun::ProgramRun restore = run({"restore", name, "full", "/replace"});
    ASSERT_EQ(restore.exitCode, 0) << restore.out;
    EXPECT_EQ(sums(name), backedUp);
  }
}

// A file group and a logical file named with 128 characters of 3 bytes in UTF-8 (384 bytes,
// past the 128 of the records earlier versions stored): the full, group and file backups store
// them whole, the listing shows them, and the group and file restores and a full restore that
// moves the file to another place put its bytes back.
TEST_F(ZarnaksqlcSql, GroupAndFileNamesOf128CharactersAreBackedUpListedAndRestoredWhole) {
  stepClocks();  // each backup in a second of its own
  std::string euros;
  for (int i = 0; i < 128; i++) euros += "\xE2\x82\xAC";
  fs::path dir = m_Root.path() / "wide";
  fs::create_directories(dir);
  sqlsim({"database", "MSSQLSERVER", "wide", "--group", euros, "--file",
          "PRIMARY:wide_data:1024:" + (dir / "w.mdf").string(), "--file",
          euros + ":" + euros + ":1024:" + (dir / "g.ndf").string(), "--log",
          "wide_log:512:" + (dir / "w.ldf").string()});
  auto write = [&](const std::string& file, int seed) {
    sqlsim({"pages", "MSSQLSERVER", "wide", file, "0", "64", "--seed", std::to_string(seed)});
  };
  write("wide_data", 1);
  write(euros, 2);
  std::vector<std::string> backedUp = sums("wide");
  ASSERT_EQ(backedUp.size(), 2u);
  for (const std::string& type : {std::string("full"), "group=" + euros, "file=" + euros}) {
    zkrun::ProgramRun backup = run({"backup", "wide", type});
    ASSERT_EQ(backup.exitCode, 0) << backup.out;
  }

  const std::string group = "Group               " + euros + "\n";
  const std::string file = "  File " + euros + ", " + (dir / "g.ndf").string() + ", ";
  for (const std::string& type : {std::string("full"), "group=" + euros, "file=" + euros}) {
    zkrun::ProgramRun query = run({"q", "hublor", "wide", type, "/fileinfo"});
    EXPECT_EQ(query.exitCode, 0) << query.out;
    expectInOrder(query.out, {group, file});
  }

  int seed = 3;
  for (const std::string& type : {"group=" + euros, "file=" + euros}) {
    SCOPED_TRACE(type);
    write(euros, seed++);
    ASSERT_NE(sums("wide"), backedUp);
    zkrun::ProgramRun restore = run({"restore", "wide", type, "/replace"});
    ASSERT_EQ(restore.exitCode, 0) << restore.out;
    EXPECT_EQ(sums("wide"), backedUp);
  }
  write(euros, seed++);
  zkrun::ProgramRun moved = run({"restore", "wide", "full", "/replace", "/relocate=" + euros,
                                 "/to=" + (dir / "moved.ndf").string()});
  ASSERT_EQ(moved.exitCode, 0) << moved.out;
  EXPECT_EQ(sums("wide"), backedUp);
  EXPECT_TRUE(fs::exists(dir / "moved.ndf"));
}

// A reader that goes away ("| head") never kills a backup or a restore: each runs to its end,
// records its outcome and ends with its own status.
TEST_F(ZarnaksqlcSql, AClosedOutputNeitherKillsABackupNorARestore) {
  std::vector<std::string> backedUp = sums("sales");
  auto piped = [&](const std::string& words) {
    std::string line = "'" + std::string(ZARNAKSQLC_PATH) + "' " + words +
                       " /hublorpassword=secret | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}";
    return zkrun::runProgram("/bin/bash", {"-c", line});
  };
  zkrun::ProgramRun backup = piped("backup sales full");
  EXPECT_EQ(backup.out, "0\n") << activityLog();
  expectInOrder(activityLog(), {"Backup started: type FULL, databases sales", "Backups done  "});
  change("sales", 2);
  zkrun::ProgramRun restore = piped("restore sales full /replace");
  EXPECT_EQ(restore.out, "0\n") << activityLog();
  EXPECT_EQ(sums("sales"), backedUp);
}

// Ctrl-C while a backup waits for a time stamp of its own comes after the backup was stored and
// SQL Server ended its statement: it stops nothing, and the run ends done (0), the backup active.
TEST_F(ZarnaksqlcSql, ACancelAfterTheBackupWasStoredAndEndedReportsItDone) {
  SteppedClock& clock = stepClocks();
  Background program(
      {"backup", "sales", "full", "/traceflags=engine,eri", "/hublorpassword=secret"},
      m_Root.path() / "out.txt");
  ASSERT_TRUE(program.shows("Waiting for a unique backup timestamp.")) << program.out();
  program.signal(SIGINT);
  ASSERT_TRUE(program.shows("Exit eriCancelRequest()")) << program.out();
  clock.step();
  ASSERT_EQ(program.exitCode(), 0) << program.out();
  expectInOrder(program.out(), {"Backup of sales done.", "completed successfully"});
  EXPECT_FALSE(has(program.out(), "return code 415")) << program.out();
  zkrun::ProgramRun query = run({"q", "hublor", "sales"});
  EXPECT_EQ(query.exitCode, 0) << query.out;
  expectInOrder(query.out, {"Database            sales", "Backup type         Full"});
}

// A backup killed while it waits for a time stamp of its own has had SQL Server end its
// statement: the full backup it stored is SQL Server's base of differentials, so the next
// differential restores onto it.
TEST_F(ZarnaksqlcSql, ABackupKilledWhileWaitingForATimeStampIsTheBaseOfDifferentials) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  change("sales", 2);
  stepClocks();
  Background program({"backup", "sales", "full", "/traceflags=engine", "/hublorpassword=secret"},
                     m_Root.path() / "out.txt");
  ASSERT_TRUE(program.shows("Waiting for a unique backup timestamp.")) << program.out();
  program.signal(SIGKILL);
  program.exitCode();
  change("sales", 3);
  ASSERT_EQ(run({"backup", "sales", "diff"}).exitCode, 0);
  std::vector<std::string> backedUp = sums("sales");
  change("sales", 4);
  expectFullThenDiffRestore("sales", backedUp);
}

TEST_F(ZarnaksqlcSql, ABackupOfNoDatabaseSaysSoAndStoresNothing) {
  zkrun::ProgramRun backup = run({"backup", "nosuchdb"});
  EXPECT_EQ(backup.exitCode, 0) << backup.out;
  expectInOrder(backup.out, {"No database of the SQL Server matches", "completed successfully"});
  zkrun::ProgramRun query = run({"q", "hublor", "*", "/all"});
  EXPECT_FALSE(has(query.out, "Database ")) << query.out;
}

// A SQL Server that cannot give its databases' names: the backup cannot know whether the
// database named is among them, so it fails and names the call, on the console and in the
// activity log, and stores nothing; the query of the databases fails the same way.
TEST_F(ZarnaksqlcSql, AnEntryWhoseNameCannotBeReadFailsTheBackupWithItsCall) {
  for (const char* call : {"Database.GetName", "Server.GetDatabaseByOrd"}) {
    SCOPED_TRACE(call);
    sqlsim({"fault", "MSSQLSERVER", "call", call});
    zkrun::ProgramRun backup = run({"backup", "sales", "full"});
    EXPECT_EQ(backup.exitCode, 146) << backup.out;
    expectInOrder(backup.out, {"ZUD5089E", "cannot be read from SQL Server", call});
    EXPECT_FALSE(has(backup.out, "No database of the SQL Server matches")) << backup.out;
    expectInOrder(activityLog(), {"ZUD5089E", call});
    zkrun::ProgramRun query = run({"q", "sql", "*"});
    EXPECT_EQ(query.exitCode, 146) << query.out;
    EXPECT_TRUE(has(query.out, call)) << query.out;
    sqlsim({"faults", "MSSQLSERVER", "clear"});
  }
  zkrun::ProgramRun stored = run({"q", "hublor", "*", "/all"});
  EXPECT_FALSE(has(stored.out, "Database ")) << stored.out;
}

// A restore whose TO names one file for two of the database's files is refused before
// anything is read or written: no file there, no database made.
TEST_F(ZarnaksqlcSql, ATargetNamedTwiceIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  fs::path same = m_Root.path() / "same" / "same.dat";
  fs::create_directories(same.parent_path());
  zkrun::ProgramRun restore =
      run({"restore", "sales", "full", "/into=se", "/relocate=sales_data,sales_log",
           "/to=" + same.string() + "," + same.string()});
  EXPECT_NE(restore.exitCode, 0) << restore.out;
  expectInOrder(restore.out, {"ZUD0114E", "TO " + same.string()});
  EXPECT_FALSE(fs::exists(same)) << restore.out;
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "se"});
  EXPECT_NE(show.exitCode, 0) << show.out;
}

// A backup that SQL Server writes to disk files (/DEBUGBACKUPPATH) never opens the agent's
// devices: once its statement has ended the backup ends with the statement's result, and
// nothing is stored.
TEST_F(ZarnaksqlcSql, ABackupToDiskFilesEndsWithItsStatement) {
  fs::path folder = m_Root.path() / "debug";
  fs::create_directories(folder);
  fs::path out = m_Root.path() / "debug.txt";
  Background backup({"backup", "sales", "full", "/stripes=2", "/debugbackuppath=" + folder.string(),
                     "/hublorpassword=secret"},
                    out);
  EXPECT_EQ(backup.exitCode(), 0) << backup.out();
  EXPECT_TRUE(has(backup.out(), "completed successfully")) << backup.out();
  EXPECT_FALSE(fs::is_empty(folder)) << backup.out();
  zkrun::ProgramRun stored = run({"q", "hublor", "*", "/all"});
  EXPECT_FALSE(has(stored.out, "Database ")) << stored.out;
}

// Ctrl-C while a backup waits for the storage server: the backup is told once, as cancelled,
// on the console and in the activity log, and not as a failure. The signal comes once the backup
// has started and its data is held at the storage server (HUBLOR_FAULTS, until the test lets it
// go), and the call is let go once the console thread has set the cancel flag.
TEST_F(ZarnaksqlcSql, ACancelledBackupSaysSoOnce) {
  fs::path release = m_Root.path() / "release", trace = m_Root.path() / "trace.txt";
  Background program({"backup", "sales", "full", "/hublorpassword=secret", "/traceflags=api,eri",
                      "/tracefile=" + trace.string()},
                     m_Root.path() / "out.txt",
                     {"HUBLOR_FAULTS=pelkSendData delay=120000 until=" + release.string()});
  ASSERT_TRUE(waitUntil([&] {
    return has(fileText(trace.string()), "Enter dpelkSendData") &&
           has(activityLog(), "Backup started");
  })) << program.out();
  program.signal(SIGINT);
  EXPECT_TRUE(waitUntil([&] { return has(fileText(trace.string()), kCancelFlagSet); }))
      << program.out();
  std::ofstream{release};
  EXPECT_EQ(program.exitCode(), 415 & 0xFF) << program.out();
  std::string log = activityLog();
  size_t started = log.find("Backup started");
  ASSERT_NE(started, std::string::npos) << log;
  for (const std::string& text : {program.out(), log.substr(started)}) {
    size_t first = text.find("cancelled");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("cancelled", first + 1), std::string::npos) << text;  // said once
    EXPECT_FALSE(has(text, "failed")) << text;
  }
}

// Every backup type from the command line, each a backup of its own (a backup ends in a later
// second than it started in, so the next one's time stamp is another); a log backup with
// /truncate=no leaves the log as it was.
TEST_F(ZarnaksqlcSql, EveryBackupTypeIsStoredAndCounted) {
  const std::vector<std::vector<std::string>> backups = {
      {"backup", "sales", "full", "/stripes=2"},  {"backup", "sales", "diff"},
      {"backup", "sales", "log", "/truncate=no"}, {"backup", "sales", "file=sales_data"},
      {"backup", "sales", "group=PRIMARY"},
  };
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "3"});
  for (const auto& args : backups) {
    SCOPED_TRACE(args[2]);
    zkrun::ProgramRun result = run(args);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(has(result.out, "Backups done                1")) << result.out;
  }
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "log-records=4")) << show.out;  // the three and the page write
  zkrun::ProgramRun types = run({"q", "hublor", "sales", "types"});
  EXPECT_EQ(types.exitCode, 0) << types.out;
  expectInOrder(types.out, {"Database            sales", "Full", "1", "DiffFull", "1", "Log", "1",
                            "Group", "1", "File", "1"});
}

// A full backup and two log backups restored as a chain: the full one without recovery, then
// the logs up to a point in time inside the second one.
TEST_F(ZarnaksqlcSql, ALogChainRestoresToAPointInTime) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  for (const char* time : {"2099-12-01 10:00:00", "2099-12-01 11:00:00"}) {
    sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2", "--time", time});
    zkrun::ProgramRun log = run({"backup", "sales", "log"});
    ASSERT_EQ(log.exitCode, 0) << log.out;
  }
  zkrun::ProgramRun full = run({"restore", "sales", "full", "/replace", "/recovery=no"});
  ASSERT_EQ(full.exitCode, 0) << full.out;
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*", "/stopat=2099-12-01 10:30:00"});
  ASSERT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_TRUE(has(logs.out, "2 restored")) << logs.out;
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_TRUE(has(show.out, "log-records=3\t")) << show.out;  // a page write and two records
  EXPECT_FALSE(has(show.out, "11:00:00")) << show.out;
}

// A log chain with a mark: the full backup without recovery, then the logs up to and with the
// marked transaction, which ends in the first log backup of two.
TEST_F(ZarnaksqlcSql, ALogChainRestoresToAMark) {
  std::vector<std::string> backedUp = sums("sales");
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  const std::vector<std::vector<std::string>> logs = {
      {"log", "MSSQLSERVER", "sales", "--count", "2"},
      {"log", "MSSQLSERVER", "sales", "--mark", "payday"},
      {"log", "MSSQLSERVER", "sales", "--count", "2"},
  };
  for (size_t i = 0; i < logs.size(); ++i) {
    sqlsim(logs[i]);
    if (i == 0) continue;
    zkrun::ProgramRun log = run({"backup", "sales", "log"});
    ASSERT_EQ(log.exitCode, 0) << log.out;
  }
  change("sales", 2);
  ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
  zkrun::ProgramRun marked = run({"restore", "sales", "log=*", "/stopatmark=payday"});
  ASSERT_EQ(marked.exitCode, 0) << marked.out;
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_TRUE(has(show.out, "log-records=4\t")) << show.out;  // a page write and three records
  EXPECT_TRUE(has(show.out, "mark=payday")) << show.out;
  EXPECT_EQ(sums("sales"), backedUp);
}

// A set backup of one file of a database with two: stored with that file only, and restored
// alone over it.
TEST_F(ZarnaksqlcSql, ASetOfFilesIsBackedUpAndRestoredAlone) {
  sqlsim({"database", "MSSQLSERVER", "hr", "--group", "G2", "--file", "PRIMARY:hr_data:1024",
          "--file", "G2:hr_g2:1024", "--log", "hr_log:512"});
  sqlsim({"pages", "MSSQLSERVER", "hr", "hr_g2", "0", "64", "--seed", "3"});
  std::vector<std::string> backedUp = sums("hr");
  zkrun::ProgramRun backup = run({"backup", "hr", "set", "/files=hr_g2"});
  ASSERT_EQ(backup.exitCode, 0) << backup.out;
  EXPECT_TRUE(has(backup.out, "Backups done                1")) << backup.out;

  zkrun::ProgramRun query = run({"q", "hublor", "hr", "set=*", "/fileinfo"});
  EXPECT_EQ(query.exitCode, 0) << query.out;
  expectInOrder(query.out, {"Backup type         Set", "Group               G2", "File hr_g2"});
  EXPECT_FALSE(has(query.out, "hr_data")) << query.out;

  sqlsim({"pages", "MSSQLSERVER", "hr", "hr_g2", "0", "64", "--seed", "4"});
  zkrun::ProgramRun restore = run({"restore", "hr", "set=*", "/files=hr_g2"});
  ASSERT_EQ(restore.exitCode, 0) << restore.out;
  EXPECT_EQ(sums("hr"), backedUp);
}

// The most stripes, restored over the database with its files moved to new places.
TEST_F(ZarnaksqlcSql, EightStripesRestoreOverTheDatabaseWithItsFilesMoved) {
  std::vector<std::string> backedUp = sums("sales");
  zkrun::ProgramRun backup = run({"backup", "sales", "full", "/stripes=8"});
  ASSERT_EQ(backup.exitCode, 0) << backup.out;
  EXPECT_TRUE(has(run({"q", "hublor", "sales"}).out, "8 stripes"));

  change("sales", 2);
  fs::path moved = m_Root.path() / "moved";
  zkrun::ProgramRun restore = restoreMoved("/replace", moved);
  ASSERT_EQ(restore.exitCode, 0) << restore.out;
  EXPECT_EQ(sums("sales"), backedUp);
  zkrun::ProgramRun files = zkrun::runProgram(SQLSIM_PATH, {"checksum", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(files.out, (moved / "d.mdf").string())) << files.out;
  EXPECT_TRUE(has(files.out, (moved / "l.ldf").string())) << files.out;
}

// A database SQL Server cannot open: the backup says why, stores nothing and ends with 402.
// An inactivation run at the same time takes a new full backup before that backup's own
// inactivation of the older ones: the backup ends with 402 and says which step found nothing
// and why. Every query the backup makes after its commit (counted in a trace of a full
// backup made like it: its query of the stored backups among them) is held while the other run
// inactivates every full backup of sales, and let go once that run has ended.
TEST_F(ZarnaksqlcSql, ANewFullBackupInactivatedMeanwhileIsNamedAsWhyNothingWasInactivated) {
  // The queries of a full backup after an earlier one: the first of a database looks up no
  // log chain, as it has none yet.
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  fs::path trace = m_Root.path() / "first.trc";
  ASSERT_EQ(
      run({"backup", "sales", "full", "/traceflags=api", "/tracefile=" + trace.string()}).exitCode,
      0);
  int queries = 0;
  int queriesAtCommit = 0;
  std::istringstream lines(fileText(trace.string()));
  for (std::string line; std::getline(lines, line);) {
    if (has(line, "Enter dpelkBeginQuery")) queries++;
    if (has(line, "Exit dpelkEndTxn")) queriesAtCommit = queries;
  }
  ASSERT_GT(queries, queriesAtCommit);
  fs::path release = m_Root.path() / "release";
  std::string held;
  for (int nth = queriesAtCommit + 1; nth <= queries; nth++) {
    if (!held.empty()) held += ";";
    held += "pelkBeginQuery nth=" + std::to_string(nth) + " delay=120000 until=" + release.string();
  }
  // The full backup's meta-data object: a new full backup is a new version of it.
  std::string metaFs = computerName() + "\\meta\\0000";
  auto activeFull = [&] {
    std::vector<qryRespBackupData> active = objects(metaFs, PELK_ACTIVE);
    return active.size() == 1 ? active[0].objId : pelkUint64_t{};
  };
  pelkUint64_t first = activeFull();
  fs::path out = m_Root.path() / "backup.txt";
  Background backup({"backup", "sales", "full", "/hublorpassword=secret"}, out,
                    {"HUBLOR_FAULTS=" + held});
  pelkUint64_t second = first;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (second.hi == first.hi && second.lo == first.lo &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    second = activeFull();
  }
  ASSERT_FALSE(second.hi == first.hi && second.lo == first.lo) << backup.out();  // stored
  zkrun::ProgramRun inactivation = run({"inactivate", "sales", "full"});
  std::ofstream(release.string()).put('\n');
  ASSERT_EQ(inactivation.exitCode, 0) << inactivation.out;
  EXPECT_EQ(backup.exitCode(), 402 & 0xFF) << backup.out();
  const std::string why =
      "Database sales was backed up, but its older backups were not inactivated";
  EXPECT_TRUE(has(backup.out(), why)) << backup.out();
  EXPECT_FALSE(has(backup.out(), "Not every database")) << backup.out();
  EXPECT_TRUE(has(activityLog(), why)) << activityLog();
  EXPECT_EQ(countOf(activityLog(), why), 1) << activityLog();
}

// A restore into another database reads the backup's meta-data object first: one that cannot
// be read names the backup and the storage server's reason, once in the activity log, and
// nothing is restored.
TEST_F(ZarnaksqlcSql, ARestoreIntoWhoseMetaDataCannotBeReadNamesTheBackupAndTheReason) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  fs::path folder = m_Root.path() / "copy";
  zkrun::ProgramRun into =
      run({"restore", "sales", "full", "/into=sales2", "/relocate=sales_data,sales_log",
           "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()},
          {"HUBLOR_FAULTS=pelkGetObj nth=1 lose"});
  EXPECT_EQ(into.exitCode, 402 & 0xFF) << into.out;
  const std::string named = "The file information of the full backup of sales made ";
  expectInOrder(into.out, {named, "cannot be read:\nHUB2014E"});
  EXPECT_FALSE(has(into.out, "Not every database")) << into.out;
  EXPECT_EQ(countOf(activityLog(), named), 1) << activityLog();
  EXPECT_FALSE(fs::exists(folder / "d.mdf"));
}

TEST_F(ZarnaksqlcSql, ABackupOfADatabaseWhoseInformationCannotBeReadFails) {
  sqlsim({"status", "MSSQLSERVER", "sales", "suspect"});
  zkrun::ProgramRun backup = run({"backup", "sales", "full"});
  EXPECT_EQ(backup.exitCode, 402 & 0xFF) << backup.out;
  expectInOrder(backup.out, {"Database sales is not backed up: its information cannot be read",
                             "The state of the database is: Suspect",
                             "Backups done                0", "return code 402"});
  zkrun::ProgramRun query = run({"q", "hublor", "*", "/all"});
  EXPECT_FALSE(has(query.out, "Database ")) << query.out;
}

// A restore on standby: the database stays readable and takes further logs, with its undo file
// where the command line names it.
TEST_F(ZarnaksqlcSql, ARestoreOnStandbyKeepsItsUndoFile) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  fs::path undo = m_Root.path() / "sales.undo";
  zkrun::ProgramRun standby =
      run({"restore", "sales", "full", "/replace", "/standby=" + undo.string()});
  ASSERT_EQ(standby.exitCode, 0) << standby.out;
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=standby")) << show.out;
  EXPECT_TRUE(fs::exists(undo));
}

TEST_F(ZarnaksqlcSql, QuerySqlShowsTheServerAndEachDatabaseOrWhyItCannotBeRead) {
  makeDatabase("hr");
  sqlsim({"option", "MSSQLSERVER", "hr", "read-only", "on"});
  sqlsim({"option", "MSSQLSERVER", "hr", "auto-close", "on"});
  sqlsim({"status", "MSSQLSERVER", "sales", "suspect"});
  zkrun::ProgramRun server = run({"q", "sql"});
  EXPECT_EQ(server.exitCode, 0) << server.out;
  expectInOrder(server.out, {"SQL Server          " + computerName(), "SQL Server version  8.0"});
  EXPECT_FALSE(has(server.out, "Clustered")) << server.out;

  // A database shown with a failed call makes the query a failure.
  zkrun::ProgramRun all = run({"q", "sql", "*", "/compat"});
  EXPECT_EQ(all.exitCode, 402 & 0xFF) << all.out;
  expectInOrder(all.out,
                {"SQL Server version  8.0", "Clustered           No",
                 "Databases:", "Database            master", "Options             System database",
                 "Database            sales", "Status              Suspect", "cannot be opened",
                 "Database            hr", "Data size 2,097,152", "Compatibility level 80",
                 "Options             Read only\n", "                    Auto close\n"});
  EXPECT_FALSE(has(all.out, "Database            tempdb")) << all.out;
  expectInOrder(activityLog(), {"cannot be opened"});
  zkrun::ProgramRun readable = run({"q", "sql", "hr"});
  EXPECT_EQ(readable.exitCode, 0) << readable.out;
}

// The login of a SQL Server login run: given whole, completed from the stored one, refused
// when the user given is not the stored one, or "sa" when none is stored.
TEST_F(ZarnaksqlcSql, TheSqlLoginIsCompletedFromTheStoredOne) {
  sqlsim({"login", "MSSQLSERVER", "alice", "--password", "pw", "--sysadmin", "yes"});
  zkrun::ProgramRun none = run({"q", "sql", "/sqlauth=sqluserid", "/sqluser=bob"});
  EXPECT_EQ(none.exitCode, 0) << none.out;
  EXPECT_TRUE(has(activityLog(), "No SQL Server login is stored")) << activityLog();

  storeLogin("alice", "pw");
  struct Case {
    std::vector<std::string> login;
    int exitCode;
  };
  const Case cases[] = {
      {{}, 0},
      {{"/sqluser=alice"}, 0},
      {{"/sqlpassword=pw"}, 0},
      {{"/sqlpassword=wrong"}, 1900 & 0xFF},
      {{"/sqluser=bob"}, 1213 & 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login.empty() ? "stored" : c.login[0]);
    std::vector<std::string> args = {"q", "sql", "/sqlauth=sqluserid"};
    args.insert(args.end(), c.login.begin(), c.login.end());
    zkrun::ProgramRun result = run(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
  }
  EXPECT_TRUE(has(run({"q", "sql", "/sqlauth=sqluserid", "/sqluser=bob"}).out,
                  "does not match the stored login"));
}

// A console event at an instant that the storage stand-in holds (HUBLOR_FAULTS: the call, at its
// nth time, waits until the test lets it go), let go once the console thread has done its part.
// While the program starts up, before any request runs: it ends with 415 and frees nothing its
// main thread still uses; the console thread's end is held too (ZARNAK_HOLD_EVENT_END) until the
// main thread, let go, has ended the process, so that whatever the main thread meets after the
// cancel shows: an object freed under it is a sanitizer report or a crash in place of 415. Once
// a restore or an inactivation has done its work (the restore's end is being recorded in the
// storage server's event log; the inactivation's transaction is being ended with a commit vote),
// the cancel stops nothing: the command ends with its own outcome and counts.
TEST_F(ZarnaksqlcSql, AConsoleEventAtAHeldInstantEndsTheCommandAsItsWorkStands) {
  struct Case {
    std::vector<std::string> args;
    const char* heldCall;
    int nth;  // the held call's count in the trace; 0: every call, held as the program starts up
    int signo;
    bool storedFirst;  // a full backup of sales is stored first, and the database changed after it
    const char* said;  // null: the command ends with 415; else it ends 0, saying this first
  };
  const std::string done = "completed successfully";
  const Case cases[] = {
      {{"q", "hublor", "sales"}, "pelkQueryApiVersion", 0, SIGINT, false, nullptr},
      {{"backup", "sales", "full"}, "pelkSetUp", 0, SIGTERM, false, nullptr},
      {{"inactivate", "sales", "full"}, "pelkSetUp", 0, SIGHUP, false, nullptr},
      {{"restore", "sales", "full", "/replace"}, "pelkLogEventEx", 3, SIGINT, true, "1 restored"},
      {{"inactivate", "sales", "full"}, "pelkEndTxn", 1, SIGINT, false, "1 inactivated"},
  };
  std::vector<std::string> backedUp;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.heldCall);
    if (c.storedFirst) {
      ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
      backedUp = sums("sales");
      change("sales", 2);
    }
    fs::path dir = m_Root.path() / ("instant" + std::to_string(n++));
    fs::create_directories(dir);
    fs::path out = dir / "out.txt", release = dir / "release", held = dir / "held";
    fs::path trace = dir / "trace.txt";
    std::vector<std::string> args = c.args;
    args.insert(args.end(),
                {"/hublorpassword=secret", "/traceflags=api,eri", "/tracefile=" + trace.string()});
    std::string rule = std::string(c.heldCall) +
                       (c.nth > 0 ? " nth=" + std::to_string(c.nth) : "") +
                       " delay=120000 until=" + release.string();
    Background program(args, out,
                       {"HUBLOR_FAULTS=" + rule, "ZARNAK_HOLD_EVENT_END=" + held.string()});
    if (c.nth == 0) {
      EXPECT_TRUE(Background::waitFor(out, "zarnaksqlc: backup agent")) << program.out();
    } else {
      EXPECT_TRUE(waitUntil([&] {
        return countOf(fileText(trace.string()), std::string("Enter d") + c.heldCall) >= c.nth;
      })) << program.out();
    }
    ASSERT_FALSE(has(fileText(trace.string()), kCancelFlagSet));
    program.signal(c.signo);
    // The console thread has set the running request's cancel flag, or waits for the process's
    // end.
    EXPECT_TRUE(waitUntil([&] {
      return fs::exists(held) || has(fileText(trace.string()), kCancelFlagSet);
    })) << program.out();
    std::ofstream{release};
    EXPECT_EQ(program.exitCode(), c.said == nullptr ? 415 & 0xFF : 0) << program.out();
    EXPECT_EQ(program.endSignal(), 0) << program.out();
    if (c.said == nullptr) {
      EXPECT_FALSE(has(program.out(), done)) << program.out();
    } else {
      expectInOrder(program.out(), {c.said, done});
      EXPECT_FALSE(has(program.out(), "cancelled")) << program.out();
    }
  }
  EXPECT_EQ(countOf(activityLog(), "A cancel of the running command was received."),
            static_cast<int>(std::size(cases)))
      << activityLog();
  // The last restore put the backup's bytes back; the last inactivation took the backup out.
  EXPECT_EQ(sums("sales"), backedUp);
  zkrun::ProgramRun query = run({"q", "hublor", "sales"});
  EXPECT_FALSE(has(query.out, "Backup type         Full")) << query.out;
}

}  // namespace
