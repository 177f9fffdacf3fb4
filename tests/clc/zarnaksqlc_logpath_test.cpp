// zarnaksqlc's log backups after a restore over the database, which starts it on a new
// recovery path: a log backup that ends 0 comes back from the ordinary restore of what the
// storage server lists (the listed full backup without recovery, then every listed log), the
// logs of the path the restore left skipped and said so; one whose path forked at a point the
// listed backups do not restore to is refused before anything is stored, saying to back up in
// full.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "background.h"
#include "filetext_testutil.h"
#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

class ZarnaksqlcLogPath : public SqlMachine {
 protected:
  void SetUp() override {
    SqlMachine::SetUp();
    stepClocks();
  }
  // Each backup in a second of its own on the stepped clocks, so that each gets an identity of
  // its own.
  zkrun::ProgramRun backup(const std::string& db, const std::string& type,
                           const std::vector<std::string>& environment = {}) {
    return run({"backup", db, type}, environment);
  }
  std::string listed(const std::string& db) {
    zkrun::ProgramRun query = run({"q", "hublor", db, "/all"});
    EXPECT_EQ(query.exitCode, 0) << query.out;
    return query.out;
  }
  // The time and process id of the first inactive backup of db listed, as /object names it.
  std::string inactiveObject(const std::string& db) {
    std::string out = listed(db);
    std::smatch match;
    std::regex inactive(R"(Inactive, [^\n]*object (\d{14}\\[0-9A-F]{8}))");
    EXPECT_TRUE(std::regex_search(out, match, inactive)) << out;
    return match.size() > 1 ? match[1].str() : std::string();
  }
  // A full backup listed after an older one, then two log backups, the first holding the mark
  // "inside" between two changes.
  void fullAndTwoLogs(const std::string& db) {
    makeDatabase(db);
    ASSERT_EQ(backup(db, "full").exitCode, 0);
    change(db, 11);
    ASSERT_EQ(backup(db, "full").exitCode, 0);
    change(db, 12);
    sqlsim({"log", "MSSQLSERVER", db, "--mark", "inside"});
    change(db, 13);
    ASSERT_EQ(backup(db, "log").exitCode, 0);
    change(db, 14);
    ASSERT_EQ(backup(db, "log").exitCode, 0);
  }
  // The first listed log of db, by its identity.
  std::string firstLog(const std::string& db) {
    std::string out = run({"q", "hublor", db, "log=*"}).out;
    std::smatch match;
    EXPECT_TRUE(std::regex_search(out, match, std::regex(R"(\d{14}\\[0-9A-F]{8})"))) << out;
    return match.str();
  }
  // The ordinary restore of what is listed, into a copy of its own: the listed full backup
  // without recovery, the listed differential when there is one, then every listed log. The
  // copy's data files then hold backedUp.
  void expectListedRestoresInto(const std::string& db, const std::vector<std::string>& backedUp,
                                const std::string& copy, bool diff = false) {
    fs::path folder = m_Root.path() / copy;
    fs::create_directories(folder);
    zkrun::ProgramRun full =
        run({"restore", db, "full", "/into=" + copy, "/recovery=no",
             "/relocate=" + db + "_data," + db + "_log",
             "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    if (diff) {
      zkrun::ProgramRun d = run({"restore", db, "diff", "/into=" + copy, "/recovery=no"});
      ASSERT_EQ(d.exitCode, 0) << d.out;
    }
    zkrun::ProgramRun logs = run({"restore", db, "log=*", "/into=" + copy});
    ASSERT_EQ(logs.exitCode, 0) << logs.out;
    EXPECT_TRUE(has(show(copy), "status=online")) << show(copy);
    EXPECT_EQ(sums(copy), backedUp);
  }
  // The restore of the listed full backup over db without recovery, then its listed
  // differential with recoveryDiff.
  void restoreFullAndDiff(const std::string& db, const std::string& recoveryDiff) {
    zkrun::ProgramRun r = run({"restore", db, "full", "/replace", "/recovery=no"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    r = run({"restore", db, "diff", "/recovery=" + recoveryDiff});
    ASSERT_EQ(r.exitCode, 0) << r.out;
  }
  void ok(const zkrun::ProgramRun& r) { ASSERT_EQ(r.exitCode, 0) << r.out; }
  std::string show(const std::string& db) {
    zkrun::ProgramRun result = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", db});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }
};

// The ways a restore over the database starts it on a new path, each followed by a change and
// a log backup. After the listed full backup restored in place, the logs taken before the
// restore are left out of the ordinary restore and the new log comes back from it; so after
// the first log restored with recovery and a differential taken then, where that log, of the
// path left before the differential, is skipped as not needed. After a point in time inside a
// log, or an older full backup restored by its object, the listed backups do not reach the
// point the path forked at: the log backup is refused and stores nothing, and after a full
// backup the next log backup comes back; a differential taken after the point in time holds
// what the database held then, and the log goes on from it.
TEST_F(ZarnaksqlcLogPath, ALogBackupAfterARestoreComesBackFromWhatIsListed) {
  struct Way {
    const char* what;
    std::function<void(const std::string& db)> restore;
    bool refused;
    bool diff = false;  // a differential taken after the restore
  } ways[] = {
      {"the listed full backup restored in place",
       [&](const std::string& db) {
         zkrun::ProgramRun r = run({"restore", db, "full", "/replace"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false},
      {"a point in time inside the first log",
       [&](const std::string& db) {
         zkrun::ProgramRun r = run({"restore", db, "full", "/replace", "/recovery=no"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
         r = run({"restore", db, "log=*", "/stopatmark=inside"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       true},
      {"the first log restored with recovery, then a differential",
       [&](const std::string& db) {
         zkrun::ProgramRun r = run({"restore", db, "full", "/replace", "/recovery=no"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
         r = run({"restore", db, "log=" + firstLog(db)});
         ASSERT_EQ(r.exitCode, 0) << r.out;
         change(db, 19);
         r = backup(db, "diff");
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false, true},
      {"a point in time inside the first log, then a differential, which the log goes on from",
       [&](const std::string& db) {
         zkrun::ProgramRun r = run({"restore", db, "full", "/replace", "/recovery=no"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
         r = run({"restore", db, "log=*", "/stopatmark=inside"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
         change(db, 19);
         r = backup(db, "diff");
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false, true},
      {"an older full backup restored by its object",
       [&](const std::string& db) {
         zkrun::ProgramRun r =
             run({"restore", db, "full", "/replace", "/object=" + inactiveObject(db)});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       true},
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    std::string db = "way" + std::to_string(++n);
    fullAndTwoLogs(db);
    way.restore(db);
    change(db, 20);
    std::string before = listed(db);
    zkrun::ProgramRun log = backup(db, "log");
    if (way.refused) {
      EXPECT_NE(log.exitCode, 0) << log.out;
      EXPECT_TRUE(has(log.out, "Back the database up in full")) << log.out;
      EXPECT_TRUE(has(activityLog(), "Back the database up in full"));
      EXPECT_EQ(listed(db), before);
      ASSERT_EQ(backup(db, "full").exitCode, 0);
      change(db, 21);
      log = backup(db, "log");
    }
    ASSERT_EQ(log.exitCode, 0) << log.out;
    std::vector<std::string> backedUp = sums(db);
    change(db, 22);
    expectListedRestoresInto(db, backedUp, db + "_copy", way.diff && !way.refused);
  }
}

// Histories with restores over the database after which backups ended 0 whose ordinary
// restore failed: each now ends 0 and comes back from what is listed, byte for byte.
TEST_F(ZarnaksqlcLogPath, BackupsAfterRestoresComeBackFromWhatIsListed) {
  struct History {
    const char* what;
    std::function<void(const std::string& db)> steps;
    bool diff;  // a differential is listed
  } histories[] = {
      {"a quiet database: the full backup restored in place, then two logs with no change",
       [&](const std::string& db) {
         ok(backup(db, "full"));
         ok(run({"restore", db, "full", "/replace"}));
         ok(backup(db, "log"));
         ok(backup(db, "log"));
       },
       false},
      {"a differential restored after a second restore, then a log",
       [&](const std::string& db) {
         ok(backup(db, "full"));
         change(db, 2);
         ok(backup(db, "log"));
         ok(run({"restore", db, "full", "/replace"}));
         change(db, 3);
         ok(backup(db, "diff"));
         restoreFullAndDiff(db, "yes");
         change(db, 4);
         ok(backup(db, "log"));
       },
       true},
      {"a log that began on one path and ended on the next, after the ordinary restore",
       [&](const std::string& db) {
         ok(backup(db, "full"));
         change(db, 2);
         ok(backup(db, "log"));
         change(db, 3);
         ok(backup(db, "diff"));
         change(db, 4);
         ok(backup(db, "log"));
         restoreFullAndDiff(db, "yes");
         change(db, 5);
         ok(backup(db, "log"));
         change(db, 6);
         ok(backup(db, "log"));
         restoreFullAndDiff(db, "no");
         ok(run({"restore", db, "log=*"}));
         change(db, 7);
         ok(backup(db, "log"));
         ok(backup(db, "diff"));
         change(db, 8);
         ok(backup(db, "log"));
       },
       true},
      {"a differential after the full backup was restored in place",
       [&](const std::string& db) {
         ok(backup(db, "full"));
         change(db, 2);
         ok(backup(db, "log"));
         ok(run({"restore", db, "full", "/replace"}));
         change(db, 3);
         ok(backup(db, "diff"));
       },
       true},
      {"sixteen differentials after the full backup was restored in place, then a log: SQL "
       "Server's history names the full backup the path forked at after all sixteen",
       [&](const std::string& db) {
         ok(backup(db, "full"));
         change(db, 2);
         ok(backup(db, "log"));
         ok(run({"restore", db, "full", "/replace"}));
         for (int diff = 0; diff < 16; diff++) {
           change(db, 10 + diff);
           ok(backup(db, "diff"));
         }
         change(db, 3);
         ok(backup(db, "log"));
       },
       true},
  };
  int n = 0;
  for (const History& h : histories) {
    SCOPED_TRACE(h.what);
    std::string db = "row" + std::to_string(++n);
    makeDatabase(db);
    h.steps(db);
    if (HasFatalFailure()) return;
    std::vector<std::string> backedUp = sums(db);
    change(db, 9);
    expectListedRestoresInto(db, backedUp, db + "_copy", h.diff);
  }
}

// A stop time before a restore over the database restores what the database held then, along
// the path it was on: the log that holds it, not the logs of the path the restore started.
TEST_F(ZarnaksqlcLogPath, AStopTimeBeforeARestoreRestoresWhatTheDatabaseHeldThen) {
  const std::string db = "pit";
  makeDatabase(db);
  ok(backup(db, "full"));
  change(db, 51);
  std::vector<std::string> atStop = sums(db);
  m_Clock->step();
  const std::string stop = m_Clock->local();
  const std::string otherForm = m_Clock->local("%m/%d/%Y %H:%M:%S");
  m_Clock->step();
  change(db, 52);
  ok(backup(db, "log"));
  change(db, 53);
  ok(backup(db, "log"));
  ok(run({"restore", db, "full", "/replace"}));
  change(db, 54);
  ok(backup(db, "log"));
  change(db, 55);
  ok(backup(db, "log"));
  // The same point in SQL Server's month-first form, the agent's one reading of it placing it
  // on the same path: each restores into a copy of its own what the database held then.
  int copies = 0;
  for (const std::string& form : {stop, otherForm}) {
    SCOPED_TRACE(form);
    const std::string copy = "pitcopy" + std::to_string(++copies);
    fs::path folder = m_Root.path() / copy;
    fs::create_directories(folder);
    ok(run({"restore", db, "full", "/into=" + copy, "/recovery=no",
            "/relocate=" + db + "_data," + db + "_log",
            "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()}));
    zkrun::ProgramRun logs = run({"restore", db, "log=*", "/into=" + copy, "/stopat=" + form});
    ASSERT_EQ(logs.exitCode, 0) << logs.out;
    EXPECT_TRUE(has(show(copy), "status=online")) << show(copy);
    EXPECT_EQ(sums(copy), atStop);
    EXPECT_EQ(countOf(logs.out, "not on the line of logs that leads to the stop point"), 3)
        << logs.out;
  }
}

// A restore that recovers the database while a log backup waits between its read of where the
// log begins and SQL Server's statement (held at the storage server's next query): the log
// backup reads that begin again during the statement, finds it moved, votes abort and is
// refused, storing nothing; after a full backup a log comes back from what is listed.
TEST_F(ZarnaksqlcLogPath, ARestoreBetweenTheChecksAndTheStatementRefusesTheLog) {
  const std::string db = "race";
  fullAndTwoLogs(db);
  change(db, 60);
  // Where the log backup reads its begin: the storage queries it made before that.
  fs::path probe = m_Root.path() / "probe.trc";
  ok(run({"backup", db, "log", "/traceflags=api,sqlapi", "/tracefile=" + probe.string()}));
  std::string trace = fileText(probe.string());
  std::size_t read = trace.find("CSqlApi::ReadLogBegin <<<<< exit");
  ASSERT_NE(read, std::string::npos);
  int queries = countOf(trace.substr(0, read), "Enter dpelkBeginQuery");
  change(db, 61);
  std::string before = listed(db);
  fs::path release = m_Root.path() / "release";
  fs::path traceFile = m_Root.path() / "held.trc";
  m_Clock->step();
  Background held({"backup", db, "log", "/traceflags=sqlapi", "/tracefile=" + traceFile.string(),
                   "/hublorpassword=secret"},
                  m_Root.path() / "held.txt",
                  {"HUBLOR_FAULTS=pelkBeginQuery nth=" + std::to_string(queries + 1) +
                   " delay=120000 until=" + release.string()});
  ASSERT_TRUE(Background::waitFor(traceFile, "CSqlApi::ReadLogBegin <<<<< exit"));
  ok(run({"restore", db, "full", "/replace"}));
  change(db, 62);
  { std::ofstream(release.string()) << "go"; }
  EXPECT_NE(held.exitCode(), 0) << held.out();
  EXPECT_TRUE(has(held.out(), "Back the database up in full")) << held.out();
  EXPECT_EQ(listed(db), before);
  ok(backup(db, "full"));
  change(db, 63);
  ok(backup(db, "log"));
  std::vector<std::string> backedUp = sums(db);
  change(db, 64);
  expectListedRestoresInto(db, backedUp, db + "_copy");
}

// The full backup inactivated while a log or differential backup commits (its commit held until
// the inactivation ended): the backup is stored, but no restore of what is listed applies it.
// Once stored it reads the listing again: it ends non-zero, saying what was stored and to back
// the database up in full, in its output and the activity log.
TEST_F(ZarnaksqlcLogPath, ABackupWhoseChainIsInactivatedAtItsCommitDoesNotEndZero) {
  const std::string db = "look";
  fullAndTwoLogs(db);
  for (const char* type : {"log", "diff"}) {
    SCOPED_TRACE(type);
    ok(backup(db, "full"));
    change(db, 80);
    fs::path release = m_Root.path() / (std::string(type) + ".release");
    fs::path trace = m_Root.path() / (std::string(type) + ".trc");
    m_Clock->step();
    Background held({"backup", db, type, "/traceflags=engine", "/tracefile=" + trace.string(),
                     "/hublorpassword=secret"},
                    m_Root.path() / (std::string(type) + ".txt"),
                    {"HUBLOR_FAULTS=pelkEndTxn nth=2 delay=120000 until=" + release.string()});
    ASSERT_TRUE(Background::waitFor(trace, "Commiting the moxtar transaction")) << held.out();
    ok(run({"inactivate", db, "full"}));
    { std::ofstream(release.string()) << "go"; }
    m_Clock->moveOnWhileWaiting(held, trace);
    EXPECT_EQ(held.exitCode(), 402 & 0xFF) << held.out();
    const std::string why = "but the storage server lists no full backup of the database after";
    const std::string diffWhy =
        "but the ordinary restore of what the storage server lists after its commit would not";
    const std::string& said = std::string(type) == "log" ? why : diffWhy;
    expectInOrder(held.out(), {"was stored as object", said, "Back the database up in full"});
    EXPECT_TRUE(has(activityLog(), said)) << activityLog();
  }
}

// A query of the look after the commit that the storage server answers with no match, or a list
// it ends early, is not read as another run's inactivation: the look reads the listing once more,
// and the log or differential ends 0 and comes back from what is listed. Each case refuses one
// call of the look's first read: each of its queries, and the first object of each.
TEST_F(ZarnaksqlcLogPath, AListingAnsweredShortAfterTheCommitIsReadAgain) {
  const std::string db = "short";
  fullAndTwoLogs(db);
  int step = 0, copies = 0;
  for (const std::string type : {"log", "diff"}) {
    SCOPED_TRACE(type);
    // The queries a backup of the type makes up to its commit, and the objects it is given up to
    // its commit and up to the first object of each query of its look after it, by two backups
    // in a row: each adds a listed backup (a differential replaces the one before), and the next
    // run reads as many more.
    struct Calls {
      int queries = 0, objects = 0;
      std::vector<int> firsts;
    } probes[2];
    for (Calls& calls : probes) {
      change(db, 120 + step++);
      fs::path probe = m_Root.path() / ("probe" + std::to_string(step) + ".trc");
      ok(run({"backup", db, type, "/traceflags=api,engine", "/tracefile=" + probe.string()}));
      std::string traced = fileText(probe.string());
      std::size_t commit = traced.find("Commiting the moxtar transaction");
      std::size_t looked = traced.find("After the commit", commit);
      ASSERT_NE(looked, std::string::npos);
      calls.queries = countOf(traced.substr(0, commit), "Enter dpelkBeginQuery");
      for (std::size_t at = traced.find("Enter dpelkBeginQuery", commit); at < looked;
           at = traced.find("Enter dpelkBeginQuery", at + 1))
        calls.firsts.push_back(countOf(traced.substr(0, at), "Enter dpelkGetNextQObj") + 1);
    }
    ASSERT_EQ(probes[0].queries, probes[1].queries);
    ASSERT_EQ(probes[0].firsts.size(), probes[1].firsts.size());
    std::vector<std::pair<std::string, int>> refused;  // the call and its count from the start
    for (std::size_t k = 1; k <= probes[1].firsts.size(); k++)
      refused.emplace_back("pelkBeginQuery", probes[1].queries + static_cast<int>(k));
    for (std::size_t k = 0; k < probes[1].firsts.size(); k++)
      refused.emplace_back("pelkGetNextQObj", -static_cast<int>(k) - 1);
    int reads = 0, runs = 0;
    for (auto [call, nth] : refused) {
      if (nth < 0) {
        // Each run before this one added to what a run reads before that object.
        const std::size_t k = static_cast<std::size_t>(-nth - 1);
        nth = probes[1].firsts[k] + (runs + 1) * (probes[1].firsts[k] - probes[0].firsts[k]);
      }
      SCOPED_TRACE(call + " nth=" + std::to_string(nth));
      change(db, 120 + step++);
      fs::path trace = m_Root.path() / ("short" + std::to_string(step) + ".trc");
      zkrun::ProgramRun shortRead =
          run({"backup", db, type, "/traceflags=engine", "/tracefile=" + trace.string()},
              {"HUBLOR_FAULTS=" + call + " nth=" + std::to_string(nth) + " code=PELK_RC_NO_MATCH"});
      runs++;
      EXPECT_EQ(shortRead.exitCode, 0) << shortRead.out;
      if (has(fileText(trace.string()), "the listing is read again")) reads++;
    }
    // The refused calls that left this backup out of the first read.
    EXPECT_GT(reads, 0);
    std::vector<std::string> backedUp = sums(db);
    expectListedRestoresInto(db, backedUp, db + "copy" + std::to_string(++copies), type == "diff");
  }
}

// A backup held at its commit while the user inactivates what its chain rests on ends 402 when
// the ordinary restore of what is listed then cannot apply it, and the logs restored onto the
// full backup restored into a copy are refused before anything of them is sent, naming it, the
// copy left waiting as the full backup left it: the first log after a restore from a full and
// differential backup, the differential inactivated; a log going on from a differential, the
// differential inactivated after the logs before it; a log whose log before it is inactivated.
// The copy holds what the full backup held.
TEST_F(ZarnaksqlcLogPath, ABackupTheListedBackupsNoLongerApplyAfterItsCommitIsNamedAndLeftOut) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> before;  // after a full backup and a change
    const char* meanwhile;                           // what the user inactivates
  } kCases[] = {
      {"after a restore from the full and differential backups",
       [&](const std::string& db) {
         ok(backup(db, "diff"));
         restoreFullAndDiff(db, "yes");
         change(db, 61);
         ok(backup(db, "log"));
       },
       "diff"},
      {"a differential, a log with no change, the logs inactivated",
       [&](const std::string& db) {
         ok(backup(db, "diff"));
         ok(backup(db, "log"));
         ok(run({"inactivate", db, "log=*"}));
       },
       "diff"},
      {"a log, then the logs inactivated", [&](const std::string& db) { ok(backup(db, "log")); },
       "log=*"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string db = "cut" + std::to_string(++n);
    makeDatabase(db);
    ok(backup(db, "full"));
    std::vector<std::string> atFull = sums(db);
    change(db, 60);
    c.before(db);
    change(db, 62);
    fs::path release = m_Root.path() / (db + ".release");
    fs::path trace = m_Root.path() / (db + ".trc");
    m_Clock->step();
    Background held({"backup", db, "log", "/traceflags=engine", "/tracefile=" + trace.string(),
                     "/hublorpassword=secret"},
                    m_Root.path() / (db + ".txt"),
                    {"HUBLOR_FAULTS=pelkEndTxn nth=2 delay=120000 until=" + release.string()});
    ASSERT_TRUE(Background::waitFor(trace, "Commiting the moxtar transaction")) << held.out();
    ok(run({"inactivate", db, c.meanwhile}));
    { std::ofstream(release.string()) << "go"; }
    m_Clock->moveOnWhileWaiting(held, trace);
    EXPECT_EQ(held.exitCode(), 402 & 0xFF) << held.out();
    expectInOrder(held.out(), {"was stored as object", "cannot apply it"});
    fs::path folder = m_Root.path() / (db + "copy");
    fs::create_directories(folder);
    ok(run({"restore", db, "full", "/into=" + db + "copy", "/recovery=no",
            "/relocate=" + db + "_data," + db + "_log",
            "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()}));
    zkrun::ProgramRun logs = run({"restore", db, "log=*", "/into=" + db + "copy"});
    EXPECT_EQ(logs.exitCode, 402 & 0xFF) << logs.out;
    expectInOrder(logs.out, {"ZUD5167E", "does not go on from it", "Nothing was sent",
                             "The command ended with return code 402"});
    EXPECT_TRUE(has(logs.out, ", 0 restored")) << logs.out;
    EXPECT_TRUE(has(show(db + "copy"), "status=restoring")) << show(db + "copy");
    EXPECT_EQ(sums(db + "copy"), atFull);
  }
}

// A log backup whose look after its commit is held while another agent makes a full backup,
// which inactivates the log: the full backup SQL Server made after the log holds what the log
// holds, so the log ends 0; the history shows which was made first, whatever the storage
// server's order.
TEST_F(ZarnaksqlcLogPath, ALogReplacedByAFullMadeAfterItEndsZero) {
  const std::string db = "after";
  fullAndTwoLogs(db);
  change(db, 90);
  // The storage queries a log backup makes up to its commit: the next one is its look after it.
  fs::path probe = m_Root.path() / "probe.trc";
  ok(run({"backup", db, "log", "/traceflags=api,engine", "/tracefile=" + probe.string()}));
  std::string traced = fileText(probe.string());
  std::size_t commit = traced.find("Commiting the moxtar transaction");
  ASSERT_NE(commit, std::string::npos);
  int queries = countOf(traced.substr(0, commit), "Enter dpelkBeginQuery");
  change(db, 91);
  fs::path release = m_Root.path() / "release", trace = m_Root.path() / "held.trc";
  m_Clock->step();
  Background held({"backup", db, "log", "/traceflags=api,engine", "/tracefile=" + trace.string(),
                   "/hublorpassword=secret"},
                  m_Root.path() / "held.txt",
                  {"HUBLOR_FAULTS=pelkBeginQuery nth=" + std::to_string(queries + 1) +
                   " delay=120000 until=" + release.string()});
  ASSERT_TRUE(waitUntil([&] {
    return countOf(fileText(trace.string()), "Enter dpelkBeginQuery") > queries;
  })) << held.out();
  ASSERT_TRUE(has(fileText(trace.string()), "Commiting the moxtar transaction"));
  ok(backup(db, "full"));
  std::vector<std::string> backedUp = sums(db);
  { std::ofstream(release.string()) << "go"; }
  m_Clock->moveOnWhileWaiting(held, trace);
  EXPECT_EQ(held.exitCode(), 0) << held.out();
  EXPECT_TRUE(has(fileText(trace.string()), "this one not, given back by the ordinary restore"))
      << held.out();
  fs::path folder = m_Root.path() / "copy";
  fs::create_directories(folder);
  ok(run({"restore", db, "full", "/into=copy", "/relocate=" + db + "_data," + db + "_log",
          "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()}));
  EXPECT_EQ(sums("copy"), backedUp);
}

// A fact of SQL Server that the log backup needs and cannot read (where the log begins, the
// backup history, where the statement began, read on a second connection that is refused)
// refuses the log with a message of its own, naming the fact and SQL Server's text and saying
// that a full backup does not help, not with the message of a log the listed backups do not
// reach; nothing is stored, and with SQL Server answering again the log backup ends 0 and comes
// back from what is listed.
TEST_F(ZarnaksqlcLogPath, AFactThatCannotBeReadRefusesTheLogSayingWhichAndWhy) {
  const std::string db = "facts";
  fullAndTwoLogs(db);
  const struct {
    const char* fact;
    std::vector<std::string> fault;
  } cases[] = {
      {"SQL Server's recovery status of the database",
       {"call", "Server.ExecuteWithResults", "--times", "1", "--message", "1205", "--text",
        "Transaction was deadlocked on lock resources"}},
      {"SQL Server's backup history of the database",
       {"call", "Server.ExecuteWithResults", "--skip", "1", "--times", "1", "--message", "1205",
        "--text", "Transaction was deadlocked on lock resources"}},
      {"where SQL Server's log backup statement began",
       {"connect", "--skip", "1", "--times", "1", "--message", "17", "--text",
        "SQL Server does not exist or access denied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fact);
    change(db, 70);
    std::string before = listed(db);
    std::vector<std::string> arm = {"fault", "MSSQLSERVER"};
    arm.insert(arm.end(), c.fault.begin(), c.fault.end());
    sqlsim(arm);
    zkrun::ProgramRun refused = backup(db, "log");
    sqlsim({"faults", "MSSQLSERVER", "clear"});
    EXPECT_EQ(refused.exitCode, 402 & 0xFF) << refused.out;  // a database of the list failed
    expectInOrder(refused.out, {"ZUD5930E", "The log backup of database facts was not made", c.fact,
                                "could not be read", c.fault.back(), "a full backup does not help",
                                "return code 402"});
    EXPECT_FALSE(has(refused.out, "Back the database up in full")) << refused.out;
    EXPECT_TRUE(has(activityLog(), "ZUD5930E")) << activityLog();
    EXPECT_EQ(listed(db), before);
  }
  change(db, 71);
  ok(backup(db, "log"));
  std::vector<std::string> backedUp = sums(db);
  change(db, 72);
  expectListedRestoresInto(db, backedUp, db + "_copy");
}

// Logs restored alone onto a database that waits for them go on from the backup it holds, not
// from the newest listed one: after the full backup alone, a log that goes on from the listed
// differential (the log between them inactivated by its object) is named with the differential
// to restore first, and nothing is sent, the database left restoring as the full backup left
// it; with the differential restored first, the same logs restore the database. A stop time
// before the end of the full backup the database holds, though a log after it is listed, is
// refused by the agent in the same way, naming that backup, not sent for SQL Server to refuse.
TEST_F(ZarnaksqlcLogPath, LogsAloneGoOnFromTheBackupTheDatabaseHolds) {
  const std::string db = "held";
  makeDatabase(db);
  const std::string early = m_Clock->local();  // before the full backup began
  m_Clock->step();
  ok(backup(db, "full"));
  change(db, 21);
  ok(backup(db, "log"));
  std::string first = firstLog(db);
  change(db, 22);
  ok(backup(db, "diff"));
  std::smatch diff;
  std::string diffs = run({"q", "hublor", db, "diff"}).out;
  ASSERT_TRUE(std::regex_search(diffs, diff, std::regex(R"(\d{14}\\[0-9A-F]{8})"))) << diffs;
  const std::string diffObject = diff.str();
  ok(run({"inactivate", db, "log=" + first}));
  change(db, 23);
  ok(backup(db, "log"));
  std::vector<std::string> backedUp = sums(db);
  change(db, 24);
  ok(run({"restore", db, "full", "/replace", "/recovery=no"}));
  std::string waiting = show(db);
  zkrun::ProgramRun logs = run({"restore", db, "log=*"});
  EXPECT_NE(logs.exitCode, 0) << logs.out;
  expectInOrder(logs.out,
                {"ZUD5166E", "waits for more backups with the full backup",
                 "Restore the differential backup " + diffObject, "first, then the logs"});
  EXPECT_TRUE(has(activityLog(), "ZUD5166E")) << activityLog();
  EXPECT_EQ(show(db), waiting);
  // A point in time before the full backup the database holds ended.
  logs = run({"restore", db, "log=*", "/stopat=" + early});
  EXPECT_NE(logs.exitCode, 0) << logs.out;
  expectInOrder(logs.out,
                {"ZUD5163E", "is not after the end of the full backup", "the database holds"});
  EXPECT_FALSE(has(logs.out, "too early")) << logs.out;
  EXPECT_EQ(show(db), waiting);
  ok(run({"restore", db, "diff", "/recovery=no"}));
  ok(run({"restore", db, "log=*"}));
  EXPECT_TRUE(has(show(db), "status=online")) << show(db);
  EXPECT_EQ(sums(db), backedUp);
}

// SQL Server's history refused to the restore of listed backups is named on screen and in the
// activity log with SQL Server's text and what to do, and nothing is taken from it: the restore
// goes by the links the backups keep and brings the database back.
TEST_F(ZarnaksqlcLogPath, AHistoryTheRestoreCannotReadIsNamed) {
  const std::string db = "unread";
  fullAndTwoLogs(db);
  std::vector<std::string> backedUp = sums(db);
  change(db, 31);
  ok(run({"restore", db, "full", "/replace", "/recovery=no"}));
  // The first query of SQL Server's history is what the database holds, the second the sets.
  sqlsim({"fault", "MSSQLSERVER", "call", "Server.ExecuteWithResults", "--skip", "1", "--times",
          "1", "--message", "1205", "--text", "Transaction was deadlocked on lock resources"});
  zkrun::ProgramRun restored = run({"restore", db, "log=*"});
  sqlsim({"faults", "MSSQLSERVER", "clear"});
  EXPECT_EQ(restored.exitCode, 0) << restored.out;
  for (const std::string& text : {restored.out, activityLog()}) {
    expectInOrder(text, {"ZUD5174W", "backup history of database unread could not be read",
                         "Transaction was deadlocked", "restore again once SQL Server answers"});
  }
  EXPECT_EQ(sums(db), backedUp);
}

// The logs left out are said to be: each names the path a restore left, and the run ends 0.
// A log named by the user is restored as named, and SQL Server's text says why the new one
// then cannot be.
TEST_F(ZarnaksqlcLogPath, TheLogsOfThePathLeftAreSkippedSayingSo) {
  fullAndTwoLogs("sales2");
  ASSERT_EQ(run({"restore", "sales2", "full", "/replace"}).exitCode, 0);
  change("sales2", 30);
  ASSERT_EQ(backup("sales2", "log").exitCode, 0);
  ASSERT_EQ(run({"restore", "sales2", "full", "/replace", "/recovery=no"}).exitCode, 0);
  zkrun::ProgramRun logs = run({"restore", "sales2", "log=*"});
  ASSERT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_EQ(countOf(logs.out, "Skipped: the log is on"), 2) << logs.out;
  EXPECT_TRUE(has(activityLog(), "Skipped: the log is on"));
}

// A log backup after the listed full backup was restored in place, killed after each of its
// storage transactions (its data, its completion, the filespaces' dates): whatever the kill
// left, the next log backup ends 0 and the ordinary restore of what is listed brings the
// database back as that log backup took it.
TEST_F(ZarnaksqlcLogPath, ALogBackupKilledAfterARestoreLeavesWhatRestores) {
  const char* rules[] = {
      "pelkEndTxn nth=1 kill=after",
      "pelkEndTxn nth=2 kill=after",
      "pelkUpdateFS nth=2 kill=after",
  };
  int n = 0;
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    std::string db = "kill" + std::to_string(++n);
    fullAndTwoLogs(db);
    ASSERT_EQ(run({"restore", db, "full", "/replace"}).exitCode, 0);
    change(db, 40);
    zkrun::ProgramRun killed = backup(db, "log", {std::string("HUBLOR_FAULTS=") + rule});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.exitCode << "\n" << killed.out;
    change(db, 41);
    zkrun::ProgramRun log = backup(db, "log");
    ASSERT_EQ(log.exitCode, 0) << log.out;
    std::vector<std::string> backedUp = sums(db);
    change(db, 42);
    expectListedRestoresInto(db, backedUp, db + "_copy");
  }
}

}  // namespace
