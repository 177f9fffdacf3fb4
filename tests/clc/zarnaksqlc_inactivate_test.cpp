// Inactivations of zarnaksqlc beside backups of the same database: the user's inactivation and
// the one a full backup makes of the older backups query what to inactivate, then inactivate it
// by name in a later storage transaction. A backup of the same type that completes between the
// two stores under the same names; it stays listed and restores. The inactivation is held
// between its query and its transaction by the storage stand-in (HUBLOR_FAULTS) while the
// other backup runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "background.h"
#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

// Waits until the file holds the text n times; false after 60 seconds (a loaded machine).
bool waitForCount(const fs::path& file, const std::string& text, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(file) && countOf(fileText(file.string()), text) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A run held at its nth storage transaction (or at its nth call of another kind) until it is let
// go: the begin of that transaction was called, so its queries before it are done. moreFaults:
// further rules for the run.
class HeldRun {
 public:
  HeldRun(const fs::path& folder, std::vector<std::string> args, int nth,
          const std::string& moreFaults = "", const std::string& call = "pelkBeginTxn")
      : m_Trace(folder / "held.trc"), m_Release(folder / "release") {
    fs::remove(m_Trace);
    fs::remove(m_Release);
    args.push_back("/traceflags=api,eri");
    args.push_back("/tracefile=" + m_Trace.string());
    args.push_back("/hublorpassword=secret");
    std::string hold = "HUBLOR_FAULTS=" + call + " nth=" + std::to_string(nth) +
                       " delay=120000 until=" + m_Release.string() +
                       (moreFaults.empty() ? "" : ";" + moreFaults);
    m_Program =
        std::make_unique<Background>(args, folder / "held.txt", std::vector<std::string>{hold});
    m_Held = waitForCount(m_Trace, "Enter d" + call, nth);
  }
  ~HeldRun() { letGo(); }
  bool held() const { return m_Held; }
  void letGo() { std::ofstream(m_Release.string()).put('\n'); }
  const fs::path& trace() const { return m_Trace; }
  Background& program() { return *m_Program; }

 private:
  fs::path m_Trace;
  fs::path m_Release;
  std::unique_ptr<Background> m_Program;
  bool m_Held = false;
};

// A backup type as the command line names it, and the line `q hublor` lists its backups with.
struct BackupOfType {
  const char* type;
  const char* listedAs;
};

class ZarnaksqlcInactivate : public SqlMachine {
 protected:
  // The backup types `q hublor` lists as active for sales.
  std::string listed() {
    zkrun::ProgramRun query = run({"q", "hublor", "sales"});
    EXPECT_EQ(query.exitCode, 0) << query.out;
    return query.out;
  }
  // The full backup restored over the database; with a differential, without recovery and the
  // differential onto it. The database's data files then compare with what was backed up.
  void restoreListed(bool withDiff, const std::vector<std::string>& backedUp) {
    change("sales", 99);
    if (withDiff) return expectFullThenDiffRestore("sales", backedUp);
    zkrun::ProgramRun restored = run({"restore", "sales", "full", "/replace"});
    ASSERT_EQ(restored.exitCode, 0) << restored.out;
    EXPECT_EQ(sums("sales"), backedUp);
  }
  void backUp(const std::string& type, int seed) {
    change("sales", seed);
    zkrun::ProgramRun backup = run({"backup", "sales", type});
    ASSERT_EQ(backup.exitCode, 0) << backup.out;
  }
  // While the held run waits, a backup of the type completes; the held run, let go, ends done,
  // and the new backup is listed and, a full or a differential on the full, restores.
  void completeWhileHeld(HeldRun& held, const BackupOfType& backup, int seed) {
    ASSERT_TRUE(held.held()) << held.program().out();
    backUp(backup.type, seed);
    std::vector<std::string> backedUp = sums("sales");
    held.letGo();
    EXPECT_EQ(held.program().exitCode(), 0) << held.program().out();
    EXPECT_TRUE(has(listed(), backup.listedAs)) << listed();
    std::string type = backup.type;
    if (type == "full" || type == "diff") restoreListed(type == "diff", backedUp);
  }
  // The filespaces (without the server's name) in which the storage stand-in holds an active
  // object of the database's full backups, as hublorsim lists them.
  std::multiset<std::string> activeFullFilespaces() {
    std::istringstream in(
        simOutput({"objects", "--state", "active", "--hl", "\\sales", "--ll", "\\full"}));
    std::multiset<std::string> spaces;
    std::string line;
    std::getline(in, line);  // the heading
    for (std::string id, state, node, fs; in >> id >> state >> node >> fs;) {
      spaces.insert(fs.substr(fs.find('\\')));
      std::getline(in, line);
    }
    return spaces;
  }
  // The database's sums at a full backup and at the backup made after it.
  struct Sums {
    std::vector<std::string> full;
    std::vector<std::string> backedUp;
  };
  // After a full and a differential backup, the changed database is backed up with the type,
  // held at its completion's transaction (after the stripe's) while the user's inactivation of
  // the type takes the previous backup of that type out, then let go; moreFaults: further rules
  // for it. Null when it was never held.
  std::unique_ptr<HeldRun> backUpWhileThePreviousOneIsTaken(const std::string& type, int& seed,
                                                            Sums* sumsP,
                                                            const std::string& moreFaults = "") {
    backUp("full", seed++);
    sumsP->full = sums("sales");
    backUp("diff", seed++);
    change("sales", seed++);
    sumsP->backedUp = sums("sales");
    auto backup = std::make_unique<HeldRun>(
        m_Root.path(), std::vector<std::string>{"backup", "sales", type}, 2, moreFaults);
    if (!backup->held()) {
      ADD_FAILURE() << backup->program().out();
      return nullptr;
    }
    // The previous full backup taken out leaves its differential listed with nothing to restore
    // it onto: named, and the inactivation ends 402.
    zkrun::ProgramRun inactivation = run({"inactivate", "sales", type});
    EXPECT_EQ(inactivation.exitCode, type == "full" ? 402 & 0xFF : 0) << inactivation.out;
    if (type == "full")
      expectInOrder(inactivation.out, {"The DiffFull backup of database sales", "stays listed"});
    backup->letGo();
    return backup;
  }
};

// The user's inactivation of the full or the differential backups, held between its query and
// its transaction while a backup of that type completes: the inactivation ends done, the new
// backup is listed and restores.
TEST_F(ZarnaksqlcInactivate, TheUsersInactivationLeavesABackupCompletedBeforeItsTransaction) {
  const BackupOfType kCases[] = {{"diff", "Backup type         DiffFull"},
                                 {"full", "Backup type         Full"}};
  int seed = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    backUp("full", seed++);
    backUp("diff", seed++);
    HeldRun inactivation(m_Root.path(), {"inactivate", "sales", c.type}, 1);
    completeWhileHeld(inactivation, c, seed++);
    // The backup chosen was replaced: none was inactivated by this run, and it says so.
    expectInOrder(inactivation.program().out(),
                  {"sales skipped:", "was left as it is",
                   "1 backups listed, 1 old enough, 0 inactivated, 1 skipped"});
  }
}

// The user's inactivation held at its last storage calls before its first commit (the begin of
// its first transaction, and the query before it) while another agent stores a backup that
// goes on from what it inactivates, then let go. All logs inactivated while a log is stored: the
// new log is inactivated too, and none is left listed on a chain that is gone. The full backup
// inactivated while a differential on it is stored: the differential left listed is named and the
// inactivation ends 402.
TEST_F(ZarnaksqlcInactivate, WhatIsStoredWhileTheInactivationRunsIsTakenTooOrNamed) {
  const struct {
    const char* inactivated;
    const char* meanwhile;
  } kCases[] = {{"log=*", "log"}, {"full", "diff"}};
  int seed = 10;
  for (const auto& c : kCases) {
    // The queries before the first transaction, counted where the run is held at that begin.
    int queries = 0;
    for (int hold : {0, 1}) {
      SCOPED_TRACE(std::string(c.inactivated) + " held at " + std::to_string(hold));
      backUp("full", seed++);
      if (c.meanwhile == std::string("log")) {
        backUp("log", seed++);
        backUp("log", seed++);
      }
      HeldRun inactivation(m_Root.path(), {"inactivate", "sales", c.inactivated},
                           hold == 0 ? 1 : queries + 1 - hold, "",
                           hold == 0 ? "pelkBeginTxn" : "pelkBeginQuery");
      ASSERT_TRUE(inactivation.held()) << inactivation.program().out();
      std::string trace = fileText(inactivation.trace().string());
      if (hold == 0) queries = countOf(trace, "Enter dpelkBeginQuery");
      ASSERT_EQ(countOf(trace, "Enter dpelkBeginTxn"), hold == 0 ? 1 : 0) << trace;
      backUp(c.meanwhile, seed++);
      inactivation.letGo();
      int code = inactivation.program().exitCode();
      std::string out = inactivation.program().out();
      if (c.meanwhile == std::string("log")) {
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(listedBackups("sales", false, "log=*").size(), 0u) << out;
      } else {
        EXPECT_EQ(code, 402 & 0xFF) << out;
        expectInOrder(out, {"The DiffFull backup of database sales with the identity",
                            "stays listed", "cannot apply it"});
      }
    }
  }
}

// A full backup held between its query of the older backups and their inactivation while a
// differential or group backup of the database completes, based on the new full backup: the
// full backup ends done, and the new backup stays listed (and the differential restores onto
// the full backup).
TEST_F(ZarnaksqlcInactivate, AFullBackupsInactivationLeavesABackupCompletedBeforeItsTransaction) {
  const BackupOfType kCases[] = {{"diff", "Backup type         DiffFull"},
                                 {"group=PRIMARY", "Backup type         Group"}};
  int seed = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    backUp("full", seed++);
    backUp(c.type, seed++);
    change("sales", seed++);
    // The stripe's data, the completion, then the inactivation of the older backups.
    HeldRun full(m_Root.path(), {"backup", "sales", "full"}, 3);
    completeWhileHeld(full, c, seed++);
  }
}

// A backup held between its completion's query of the previous backup and the completion's
// transaction while the user's inactivation of that type takes the previous backup out: the
// backup ends done, is listed and restores.
TEST_F(ZarnaksqlcInactivate, ABackupCompletesWhenTheUsersInactivationTookThePreviousOne) {
  const BackupOfType kCases[] = {{"diff", "Backup type         DiffFull"},
                                 {"full", "Backup type         Full"}};
  int seed = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    Sums sums;
    std::unique_ptr<HeldRun> backup = backUpWhileThePreviousOneIsTaken(c.type, seed, &sums);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->program().exitCode(), 0) << backup->program().out();
    EXPECT_TRUE(has(listed(), c.listedAs)) << listed();
    restoreListed(std::string(c.type) == "diff", sums.backedUp);
  }
}

// The same differential killed after each storage transaction of its completion: the one that
// found the previous differential gone and was voted abort, and the one sent again. Until that
// one is committed the killed backup is not listed and the full backup alone restores; once it
// is, the new differential is listed and restores onto the full backup.
TEST_F(ZarnaksqlcInactivate, ABackupKilledInTheCompletionSentAgainIsListedOnlyOnceCommitted) {
  const struct {
    const char* rule;
    bool listed;
  } kCases[] = {{"pelkEndTxn nth=2 kill=after", false},
                {"pelkBeginTxn nth=3 kill", false},
                {"pelkEndTxn nth=3 kill=commit", false},
                {"pelkEndTxn nth=3 kill=after", true}};
  int seed = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    Sums sums;
    std::unique_ptr<HeldRun> backup = backUpWhileThePreviousOneIsTaken("diff", seed, &sums, c.rule);
    ASSERT_TRUE(backup);
    backup->program().exitCode();
    EXPECT_EQ(backup->program().endSignal(), SIGKILL) << backup->program().out();
    EXPECT_EQ(has(listed(), "Backup type         DiffFull"), c.listed) << listed();
    restoreListed(c.listed, c.listed ? sums.backedUp : sums.full);
  }
}

// With no fault: differentials of sales, each with an inactivation of the differential backups
// started beside it. When a differential ends up inactive, the inactivation chose it (its trace
// names the version each delete was for), having queried after it completed.
TEST_F(ZarnaksqlcInactivate, ADifferentialBesideAnInactivationIsInactiveOnlyWhenChosen) {
  backUp("full", 10);
  std::string metaFs = computerName() + "\\meta\\0000";
  auto idText = [](const qryRespBackupData& o) {
    return std::to_string(o.objId.hi) + "." + std::to_string(o.objId.lo);
  };
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE(round);
    std::set<std::string> before;
    for (const qryRespBackupData& o : objects(metaFs)) before.insert(idText(o));
    fs::path trace = m_Root.path() / ("inactivation" + std::to_string(round) + ".trc");
    Background inactivation({"inactivate", "sales", "diff", "/traceflags=api",
                             "/tracefile=" + trace.string(), "/hublorpassword=secret"},
                            m_Root.path() / "inactivation.txt");
    backUp("diff", 20 + round);
    int code = inactivation.exitCode();
    // 114: it queried before the first differential was listed.
    EXPECT_TRUE(code == 0 || code == 114) << code << "\n" << inactivation.out();
    std::vector<qryRespBackupData> made;
    for (const qryRespBackupData& o : objects(metaFs)) {
      if (before.count(idText(o)) == 0) made.push_back(o);
    }
    ASSERT_EQ(made.size(), 1u);
    if (made[0].objState == PELK_ACTIVE) continue;
    EXPECT_TRUE(has(fileText(trace.string()), ", id " + idText(made[0]) + "\n"))
        << inactivation.out();
  }
}

// The storage server answers once that nothing matches the meta-data object or the data object
// of the full backup to its delete, though it is active: the user's inactivation fails and says
// so, and the backup stays listed whole; so too when the run is killed after its transaction
// (voted abort). The backup then restores, and the next inactivation takes it whole.
TEST_F(ZarnaksqlcInactivate, AWrongNoMatchLeavesTheBackupListedWholeAndTheRunFailed) {
  backUp("full", 10);
  std::vector<std::string> backedUp = sums("sales");
  std::string metaFs = computerName() + "\\meta\\0000";
  std::string dataFs = computerName() + "\\data\\0001";
  const struct {
    const char* faults;
    bool killed;
  } kCases[] = {
      {"pelkDeleteObj nth=1 code=PELK_RC_NO_MATCH", false},
      {"pelkDeleteObj nth=2 code=PELK_RC_NO_MATCH", false},
      {"pelkDeleteObj nth=1 code=PELK_RC_NO_MATCH;pelkEndTxn nth=1 kill=after", true},
      {"pelkDeleteObj nth=2 code=PELK_RC_NO_MATCH;pelkEndTxn nth=1 kill=after", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    zkrun::ProgramRun inactivation =
        run({"inactivate", "sales", "full"}, {std::string("HUBLOR_FAULTS=") + c.faults});
    if (c.killed) {
      EXPECT_EQ(inactivation.signal, SIGKILL) << inactivation.out;
    } else {
      EXPECT_EQ(inactivation.exitCode, 402 & 0xFF) << inactivation.out;
      expectInOrder(inactivation.out, {"failed with return code 418",
                                       "1 backups listed, 1 old enough, 0 inactivated, 0 skipped"});
    }
    EXPECT_TRUE(has(listed(), "Backup type         Full")) << listed();
    EXPECT_EQ(objects(metaFs, PELK_ACTIVE).size(), 1u);
    EXPECT_EQ(objects(dataFs, PELK_ACTIVE).size(), 1u);
  }
  restoreListed(false, backedUp);
  zkrun::ProgramRun inactivation = run({"inactivate", "sales", "full"});
  EXPECT_EQ(inactivation.exitCode, 0) << inactivation.out;
  EXPECT_TRUE(has(inactivation.out, "1 backups listed, 1 old enough, 1 inactivated, 0 skipped"))
      << inactivation.out;
  EXPECT_TRUE(objects(metaFs, PELK_ACTIVE).empty());
  EXPECT_TRUE(objects(dataFs, PELK_ACTIVE).empty());
}

// The user's inactivation of a full backup of 4 stripes, cut between its transactions (one
// object a transaction): the meta-data object's committed, the data objects' not, so the backup
// is no longer listed and its data objects stay active. The run's own sweep when a transaction
// was refused (5115) and the next full backup of 2 stripes (its renames replace stripes 1 and 2,
// stripes 3 and 4 it inactivates) leave active only what a listing shows; the same inactivation
// again selects no backup and so inactivates nothing: the data objects wait for the next full
// backup or an inactivation that selects a backup of the database.
TEST_F(ZarnaksqlcInactivate, AnInactivationCutBetweenItsTransactionsLeavesNothingActiveUnlisted) {
  const std::multiset<std::string> newFull = {"\\meta\\0000", "\\data\\0001", "\\data\\0002"};
  const struct {
    const char* what;
    const char* faults;  // on the inactivation
    bool killed;
    std::vector<std::string> next;  // empty: nothing
    int nextExit;                   // 114: nothing listed to inactivate
    std::multiset<std::string> active;
  } kCases[] = {
      {"refused, then nothing", "pelkEndTxn nth=2 abort", false, {}, 0, {}},
      {"killed, then a full of 2 stripes",
       "pelkBeginTxn nth=2 kill",
       true,
       {"backup", "sales", "full", "/stripes=2"},
       0,
       newFull},
      {"killed, then the inactivation again",
       "pelkBeginTxn nth=2 kill",
       true,
       {"inactivate", "sales", "full"},
       114,
       {"\\data\\0001", "\\data\\0002", "\\data\\0003", "\\data\\0004"}},
  };
  int seed = 20;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    change("sales", seed++);
    zkrun::ProgramRun full = run({"backup", "sales", "full", "/stripes=4"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    simOutput({"node", "set", "NODE1", "--max-txn", "1"});
    zkrun::ProgramRun cut =
        run({"inactivate", "sales", "full"}, {std::string("HUBLOR_FAULTS=") + c.faults});
    simOutput({"node", "set", "NODE1", "--max-txn", "256"});
    if (c.killed) {
      EXPECT_EQ(cut.signal, SIGKILL) << cut.out;
    } else {
      EXPECT_EQ(cut.exitCode, 402 & 0xFF) << cut.out;
      EXPECT_TRUE(has(activityLog(), "The inactivation of a backup of database sales failed"))
          << activityLog();
    }
    EXPECT_TRUE(listedBackups("sales").empty());
    std::vector<std::string> backedUp = sums("sales");
    if (!c.next.empty()) {
      change("sales", seed++);
      backedUp = sums("sales");
      zkrun::ProgramRun next = run(c.next);
      EXPECT_EQ(next.exitCode, c.nextExit) << next.out;
    }
    EXPECT_EQ(activeFullFilespaces(), c.active);
    if (c.active.count("\\meta\\0000") == 0) continue;  // no backup listed
    EXPECT_EQ(listedBackups("sales").size(), 1u);
    restoreListed(false, backedUp);
  }
}

// A cancel while a full backup inactivates its database's older backups: the new full backup is
// stored, listed and ended by SQL Server, so the run reports the backup done and the
// inactivation cut short (402), not the run cancelled (415).
TEST_F(ZarnaksqlcInactivate, ACancelWhileAFullBackupInactivatesOlderOnesReportsTheBackupStored) {
  backUp("full", 10);
  backUp("diff", 11);
  change("sales", 12);
  std::vector<std::string> backedUp = sums("sales");
  HeldRun full(m_Root.path(), {"backup", "sales", "full"}, 3);
  ASSERT_TRUE(full.held()) << full.program().out();
  // Let go only once the cancel is set: let go before, the inactivation could commit first and
  // the cancel then stop nothing (the run ends 0).
  ASSERT_FALSE(has(fileText(full.trace().string()), kCancelFlagSet));
  full.program().signal(SIGINT);
  ASSERT_TRUE(waitForCount(full.trace(), kCancelFlagSet, 1)) << full.program().out();
  full.letGo();
  EXPECT_EQ(full.program().exitCode(), 402 & 0xFF) << full.program().out();
  std::string out = full.program().out();
  const std::string why =
      "Database sales was backed up, but the inactivation of its older backups was cancelled";
  expectInOrder(out, {"Backup of sales done.", "Backups done                1", why,
                      "The command ended with return code 402"});
  EXPECT_TRUE(has(activityLog(), why)) << activityLog();
  restoreListed(false, backedUp);
}

// An inactivation that leaves listed a backup the ordinary restore cannot apply names it and ends
// 402, however long before the run that backup was made: a log after the log inactivated by its
// object, a log too young for the age the run asks, a differential whose full backup goes. The
// ordinary restore of what is listed then leaves the log out before anything of it is sent,
// saying why, and leaves the database the full backup's restore left waiting as it is, so that
// the log can still be restored after the one it goes on from.
TEST_F(ZarnaksqlcInactivate, WhatIsLeftListedThatNoRestoreAppliesIsNamed) {
  stepClocks();
  int seed = 40;
  auto identity = [&](const std::string& type, std::size_t which) {
    std::vector<std::string> lines = listedBackups("sales", false, type);
    std::smatch match;
    std::regex id(R"(\d{14}\\[0-9A-F]{8})");
    EXPECT_TRUE(which < lines.size() && std::regex_search(lines[which], match, id));
    return match.size() > 0 ? match.str() : std::string();
  };
  const struct {
    const char* what;
    std::vector<const char*> made;
    std::function<std::vector<std::string>()> inactivate;
    const char* left;  // the type named left listed
  } kCases[] = {
      {"a log by its object",
       {"full", "log", "log"},
       [&] {
         return std::vector<std::string>{"inactivate", "sales", "log=" + identity("log=*", 0)};
       },
       "The Log backup of database sales"},
      {"the logs older than five days",
       {"full", "log", "log", "later", "log"},
       [] {
         return std::vector<std::string>{"inactivate", "*", "log=*", "/olderthan=5"};
       },
       "The Log backup of database sales"},
      {"the full backup under a differential",
       {"full", "diff"},
       [] {
         return std::vector<std::string>{"inactivate", "sales", "full"};
       },
       "The DiffFull backup of database sales"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const char* type : c.made) {
      if (type == std::string("later")) {
        m_Clock->step(10 * 24 * 3600);
        continue;
      }
      backUp(type, seed++);
    }
    std::vector<std::string> backedUp = sums("sales");
    zkrun::ProgramRun inactivation = run(c.inactivate());
    EXPECT_EQ(inactivation.exitCode, 402 & 0xFF) << inactivation.out;
    expectInOrder(inactivation.out, {c.left, "stays listed", "cannot apply it",
                                     "The command ended with return code 402"});
    EXPECT_TRUE(has(activityLog(), "cannot apply it")) << activityLog();
    // The log too young to go, which the look finds cut, is counted and told once.
    if (has(c.what, "older than")) {
      EXPECT_EQ(countOf(inactivation.out, "day(s) old and stays active"), 1) << inactivation.out;
      EXPECT_TRUE(has(activityLog(), "3 backups listed, 2 old enough, 2 inactivated, 1 skipped"))
          << activityLog();
    }
    if (c.left != std::string("The Log backup of database sales")) continue;
    zkrun::ProgramRun full = run({"restore", "sales", "full", "/replace", "/recovery=no"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    zkrun::ProgramRun logs = run({"restore", "sales", "log=*"});
    EXPECT_EQ(logs.exitCode, 402 & 0xFF) << logs.out;
    expectInOrder(logs.out, {"ZUD5167E", "does not go on from it", "Nothing was sent",
                             "The command ended with return code 402"});
    EXPECT_TRUE(has(logs.out, "1 to restore, 0 restored")) << logs.out;
    EXPECT_TRUE(has(logs.out, "the database is as it was")) << logs.out;
    zkrun::ProgramRun shown = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
    EXPECT_TRUE(has(shown.out, "status=restoring")) << shown.out;
    // The next case backs the database up: online again from the full backup.
    ASSERT_EQ(run({"restore", "sales", "full", "/replace"}).exitCode, 0);
  }
}

// A file group restored over its database is rolled forward to the rest of it only through
// every log made since the group's backup. With both logs listed, the group's restore leaves the
// database waiting, naming the logs, and they bring it back to where it stood. With the first
// log inactivated by its object, the group's restore is refused before anything is sent, naming
// the log that no restore applies now, and the database stays online as it was.
TEST_F(ZarnaksqlcInactivate, AGroupIsRestoredOverItsDatabaseOnlyWithTheLogsToItsPresent) {
  stepClocks();
  int seed = 60;
  for (bool inactivated : {false, true}) {
    const std::string db = inactivated ? "gone" : "parts";
    SCOPED_TRACE(db);
    fs::path dir = m_Root.path() / db;
    fs::create_directories(dir);
    sqlsim({"database", "MSSQLSERVER", db, "--group", "G1", "--file",
            "PRIMARY:" + db + "_data:1024:" + (dir / "p.mdf").string(), "--file",
            "G1:" + db + "_g1:1024:" + (dir / "g.ndf").string(), "--log",
            db + "_log:512:" + (dir / "p.ldf").string()});
    auto changeGroup = [&] {
      sqlsim({"pages", "MSSQLSERVER", db, db + "_g1", "0", "64", "--seed", std::to_string(seed++)});
    };
    auto status = [&] { return zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", db}).out; };
    for (const char* type : {"full", "group=G1", "log", "log", "log"}) {
      if (type == std::string("log")) changeGroup();
      zkrun::ProgramRun backup = run({"backup", db, type});
      ASSERT_EQ(backup.exitCode, 0) << backup.out;
    }
    std::vector<std::string> present = sums(db);
    if (!inactivated) {
      zkrun::ProgramRun group = run({"restore", db, "group=G1", "/replace"});
      EXPECT_EQ(group.exitCode, 0) << group.out;
      EXPECT_TRUE(has(group.out, "Database parts waits restoring, not recovered")) << group.out;
      EXPECT_TRUE(has(status(), "status=restoring")) << status();
      zkrun::ProgramRun logs = run({"restore", db, "log=*"});
      EXPECT_EQ(logs.exitCode, 0) << logs.out;
      EXPECT_TRUE(has(status(), "status=online")) << status();
      EXPECT_EQ(sums(db), present);
      continue;
    }
    std::vector<std::string> logs = listedBackups(db, false, "log=*");
    std::smatch first;
    ASSERT_TRUE(!logs.empty() &&
                std::regex_search(logs[0], first, std::regex(R"(\d{14}\\[0-9A-F]{8})")));
    zkrun::ProgramRun inactivation = run({"inactivate", db, "log=" + first.str()});
    EXPECT_EQ(inactivation.exitCode, 402 & 0xFF) << inactivation.out;
    zkrun::ProgramRun group = run({"restore", db, "group=G1", "/replace"});
    EXPECT_EQ(group.exitCode, 402 & 0xFF) << group.out;
    expectInOrder(group.out, {"Nothing of database gone was restored",
                              "The command ended with return code 402"});
    EXPECT_TRUE(has(status(), "status=online")) << status();
    EXPECT_EQ(sums(db), present);
  }
}

// Full, log L1, differential, log L2, then the user's inactivation of L1 by its object, while the
// storage server answers one query after its commit "no match" or ends its list after the first
// object: each query of the look's first read and of the clean-up's read of the meta-data
// objects. The short read is read again: the run ends 0 naming nothing, and only L1's objects go;
// the full and differential backups and L2 keep every object active.
TEST_F(ZarnaksqlcInactivate, AListingAnsweredShortAfterTheLastCommitIsReadAgain) {
  stepClocks();
  int seed = 140;
  auto activeObjects = [&] {
    std::string objects = simOutput({"objects", "--state", "active", "--hl", "\\sales*"});
    return countOf(objects, "\n") - 1;  // less the heading
  };
  // Backs up full, log, differential, log; returns L1's identity.
  auto makeBackups = [&] {
    for (const char* type : {"full", "log", "diff", "log"}) backUp(type, seed++);
    std::vector<std::string> lines = listedBackups("sales", false, "log=*");
    std::smatch match;
    std::regex id(R"(\d{14}\\[0-9A-F]{8})");
    EXPECT_TRUE(!lines.empty() && std::regex_search(lines[0], match, id));
    return match.size() > 0 ? match.str() : std::string();
  };
  // The queries up to the inactivation's last commit, the queries of the run, and the objects
  // handed over before each query after that commit.
  std::string first = makeBackups();
  fs::path probe = m_Root.path() / "probe.trc";
  zkrun::ProgramRun probed = run(
      {"inactivate", "sales", "log=" + first, "/traceflags=api", "/tracefile=" + probe.string()});
  ASSERT_EQ(probed.exitCode, 0) << probed.out;
  std::string traced = fileText(probe.string());
  std::size_t commit = traced.rfind("Enter dpelkEndTxn");
  ASSERT_NE(commit, std::string::npos);
  int before = countOf(traced.substr(0, commit), "Enter dpelkBeginQuery");
  int queries = countOf(traced, "Enter dpelkBeginQuery");
  std::vector<int> firsts;  // of the look's first read's two queries and the clean-up's last two
  for (std::size_t at = traced.find("Enter dpelkBeginQuery", commit); at != std::string::npos;
       at = traced.find("Enter dpelkBeginQuery", at + 1))
    firsts.push_back(countOf(traced.substr(0, at), "Enter dpelkGetNextQObj") + 1);
  ASSERT_GE(firsts.size(), 4u);
  std::vector<std::pair<std::string, int>> kCases = {
      {"pelkBeginQuery", before + 1},        {"pelkBeginQuery", before + 2},
      {"pelkBeginQuery", queries - 1},       {"pelkBeginQuery", queries},
      {"pelkGetNextQObj", firsts[0]},        {"pelkGetNextQObj", firsts[1]},
      {"pelkGetNextQObj", firsts.end()[-2]}, {"pelkGetNextQObj", firsts.end()[-1]},
  };
  for (auto& [call, nth] : kCases) {
    SCOPED_TRACE(call + " nth=" + std::to_string(nth));
    std::string l1 = makeBackups();
    int active = activeObjects();
    zkrun::ProgramRun shortRead =
        run({"inactivate", "sales", "log=" + l1},
            {"HUBLOR_FAULTS=" + call + " nth=" + std::to_string(nth) + " code=PELK_RC_NO_MATCH"});
    EXPECT_EQ(shortRead.exitCode, 0) << shortRead.out;
    EXPECT_FALSE(has(shortRead.out, "stays listed")) << shortRead.out;
    EXPECT_EQ(activeObjects(), active - 2);  // L1's meta-data object and its one data object
  }
}

// A full backup's list of the older backups it inactivates, answered short: the storage server
// ends the list of one query of its first read before its first object (the new full backup
// among them). A list without the new full backup is read again: the backup ends 0, never saying
// another run inactivated it, and the older full backup goes.
TEST_F(ZarnaksqlcInactivate, AFullBackupsListOfOlderBackupsAnsweredShortIsReadAgain) {
  int seed = 160;
  const std::string kFullListed = "Backup type         Full";
  backUp("full", seed++);
  change("sales", seed++);
  fs::path probe = m_Root.path() / "probe.trc";
  ASSERT_EQ(run({"backup", "sales", "full", "/traceflags=api,eri", "/tracefile=" + probe.string()})
                .exitCode,
            0);
  // The queries of the list's objects: after its query of the filespaces.
  std::string traced = fileText(probe.string());
  std::size_t from = traced.find("DSqlBackupDatabaseEri::inactivateOldBackups()");
  from = traced.find("Exit DPelkQueryFilespaceEri::ProcessRequestDetails", from);
  std::size_t to = traced.find("Exit DSqlQueryBackupEri::queryStoredBackups", from);
  ASSERT_NE(to, std::string::npos);
  std::vector<std::pair<std::string, int>> kCases;
  for (std::size_t at = traced.find("Enter dpelkBeginQuery", from); at < to;
       at = traced.find("Enter dpelkBeginQuery", at + 1))
    kCases.emplace_back("pelkGetNextQObj",
                        countOf(traced.substr(0, at), "Enter dpelkGetNextQObj") + 1);
  ASSERT_FALSE(kCases.empty());
  for (auto& [call, nth] : kCases) {
    SCOPED_TRACE(call + " nth=" + std::to_string(nth));
    change("sales", seed++);
    zkrun::ProgramRun shortRead =
        run({"backup", "sales", "full"},
            {"HUBLOR_FAULTS=" + call + " nth=" + std::to_string(nth) + " code=PELK_RC_NO_MATCH"});
    EXPECT_EQ(shortRead.exitCode, 0) << shortRead.out;
    EXPECT_FALSE(has(shortRead.out, "Another run inactivated")) << shortRead.out;
    EXPECT_EQ(countOf(listed(), kFullListed), 1) << listed();
  }
}

// The machine's named instance DATA holds a 3-stripe full backup of its own database sales. The
// default instance's commands reach its own backups only: an inactivation that selects none, a
// full backup of one stripe (its completion and its clean-up of wider backups' left-overs), an
// inactivation of every database's differentials.
TEST_F(ZarnaksqlcInactivate, ANamedInstancesBackupsStayWhole) {
  StoredBackup named;
  named.server = computerName() + "\\DATA";
  named.db = "sales";
  named.stripes = 3;
  storeBackup(named);
  zkrun::ProgramRun none = run({"inactivate", "sales", "diff"});
  EXPECT_EQ(none.exitCode, 114) << none.out;
  backUp("full", 2);
  zkrun::ProgramRun all = run({"inactivate", "*", "diff", "/olderthan=30"});
  EXPECT_EQ(all.exitCode, 114) << all.out;
  EXPECT_EQ(
      activeFullFilespaces(),
      (std::multiset<std::string>{"\\DATA\\data\\0001", "\\DATA\\data\\0002", "\\DATA\\data\\0003",
                                  "\\DATA\\meta\\0000", "\\data\\0001", "\\meta\\0000"}));
  zkrun::ProgramRun listed =
      run({"q", "hublor", "sales", "/fromsqlserver=" + computerName() + "\\DATA"});
  EXPECT_EQ(countOf(listed.out, ", object "), 1) << listed.out;
}

}  // namespace
