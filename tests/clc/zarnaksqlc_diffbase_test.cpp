// zarnaksqlc's differential backups and the full backup SQL Server bases them on: a
// differential that ends 0 comes back from the ordinary restore of what the storage server
// lists (the listed full backup without recovery, then the differential); one SQL Server bases
// on anything else is refused before anything is stored, saying to back up in full.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "background.h"
#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

class ZarnaksqlcDiffBase : public SqlMachine {
 protected:
  void SetUp() override {
    SqlMachine::SetUp();
    stepClocks();
  }
  // Each backup in a second of its own on the stepped clocks, so that each full backup gets an
  // identity of its own.
  zkrun::ProgramRun backup(const std::string& type, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"backup", "sales", type};
    args.insert(args.end(), options.begin(), options.end());
    return run(args);
  }
  std::string listed(bool all) {
    std::vector<std::string> args = {"q", "hublor", "sales"};
    if (all) args.push_back("/all");
    zkrun::ProgramRun query = run(args);
    EXPECT_EQ(query.exitCode, 0) << query.out;
    return query.out;
  }
  // The time and process id of the first inactive backup of sales listed, as /object names it.
  std::string inactiveObject() {
    std::string out = listed(true);
    std::smatch match;
    std::regex inactive(R"(Inactive, [^\n]*object (\d{14}\\[0-9A-F]{8}))");
    EXPECT_TRUE(std::regex_search(out, match, inactive)) << out;
    return match.size() > 1 ? match[1].str() : std::string();
  }
  // A differential refused with message 5885, in the output and the activity log, storing
  // nothing.
  void expectDiffRefused() {
    std::string before = listed(true);
    zkrun::ProgramRun diff = backup("diff");
    EXPECT_NE(diff.exitCode, 0) << diff.out;
    EXPECT_TRUE(has(diff.out, "Back the database up in full")) << diff.out;
    EXPECT_TRUE(has(activityLog(), "Back the database up in full"));
    EXPECT_EQ(listed(true), before);
  }
  // A differential that ended 0 gives its bytes back from the listed full backup, restored
  // without recovery, and the listed differential.
  void expectRestorable(const std::vector<std::string>& backedUp) {
    change("sales", 900);
    expectFullThenDiffRestore("sales", backedUp);
  }
  // A copy of the database: another database, its own full backup stored.
  void backUpOther() {
    makeDatabase("other");
    change("other", 50);
    zkrun::ProgramRun full = run({"backup", "other", "full"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
  }
};

// What moves SQL Server's base of differentials away from the listed full backup, or leaves
// the storage server without one: each differential after it is refused and stores nothing.
// A full backup then makes a base that is listed again, and a differential on it restores.
TEST_F(ZarnaksqlcDiffBase, ADifferentialOnAnyOtherBaseThanTheListedFullIsRefused) {
  struct Move {
    const char* what;
    std::function<void()> move;
    bool salesReplaced;  // sales is another database's copy afterwards
  } moves[] = {
      {"a restore of the previous full backup by its object",
       [&] {
         zkrun::ProgramRun r =
             run({"restore", "sales", "full", "/replace", "/object=" + inactiveObject()});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false},
      {"a restore of another database's full backup into its name",
       [&] {
         backUpOther();
         fs::path folder = m_Root.path() / "into";
         fs::create_directories(folder);
         zkrun::ProgramRun r =
             run({"restore", "other", "full", "/into=sales", "/replace",
                  "/relocate=other_data,other_log",
                  "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       true},
      {"a full backup that SQL Server wrote to disk files",
       [&] {
         fs::path folder = m_Root.path() / "disk";
         fs::create_directories(folder);
         zkrun::ProgramRun r = backup("full", {"/debugbackuppath=" + folder.string()});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false},
      {"no full backup listed",
       [&] {
         zkrun::ProgramRun r = run({"inactivate", "sales", "full"});
         ASSERT_EQ(r.exitCode, 0) << r.out;
       },
       false},
  };
  int seed = 10;
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    change("sales", seed++);
    ASSERT_EQ(backup("full").exitCode, 0);
    change("sales", seed++);
    ASSERT_EQ(backup("full").exitCode, 0);
    m.move();
    if (!m.salesReplaced) change("sales", seed++);
    expectDiffRefused();
    if (m.salesReplaced) {
      ASSERT_EQ(run({"restore", "sales", "full", "/replace"}).exitCode, 0);
    }

    ASSERT_EQ(backup("full").exitCode, 0);
    change("sales", seed++);
    zkrun::ProgramRun diff = backup("diff");
    ASSERT_EQ(diff.exitCode, 0) << diff.out;
    expectRestorable(sums("sales"));
    ASSERT_EQ(run({"inactivate", "sales", "diff"}).exitCode, 0);
  }
}

// A restore sequence that a differential (or a recovery of its own) ends keeps the full backup
// it began with as SQL Server's base: the next differential is made on it, ends 0 and
// restores onto the listed full backup.
TEST_F(ZarnaksqlcDiffBase, AfterARestoreSequenceTheNextDifferentialIsOnItsFullBackup) {
  ASSERT_EQ(backup("full").exitCode, 0);
  change("sales", 20);
  ASSERT_EQ(backup("diff").exitCode, 0);
  const std::vector<std::vector<std::string>> lasts = {{"restore", "sales", "diff"},
                                                       {"restore", "sales", "full", "/recovery"}};
  int seed = 30;
  for (const std::vector<std::string>& last : lasts) {
    SCOPED_TRACE(last.back());
    zkrun::ProgramRun full = run({"restore", "sales", "full", "/replace", "/recovery=no"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    zkrun::ProgramRun ended = run(last);
    ASSERT_EQ(ended.exitCode, 0) << ended.out;
    change("sales", seed++);
    zkrun::ProgramRun diff = backup("diff");
    ASSERT_EQ(diff.exitCode, 0) << diff.out;
    expectRestorable(sums("sales"));
  }
}

// A full backup inactivates the differentials made on another full backup, whatever their
// time says (one of the same second as the full backup's, made on the full backup before it,
// would otherwise stay listed beside it); a differential stored by an earlier version, which
// does not name its base, goes by the order the backups were made, not by the local time in its
// name (the clock goes back): one stored before the full backup is older, though its name
// says 2099.
TEST_F(ZarnaksqlcDiffBase, AFullBackupInactivatesTheDifferentialsOfAnotherBase) {
  struct Case {
    const char* what;
    uint32_t basePid;  // 0: an earlier version's, no base named
    bool inactivated;
  } cases[] = {
      {"a differential of another base", 0x77, true},
      {"an earlier version's differential", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredBackup later;
    later.server = computerName();
    later.db = "sales";
    later.type = BACKUP_TYPE_DIFFFULL;
    later.time = {2099, 1, 1, 0, 0, 0};  // after the full backup below
    later.baseId.processId = c.basePid;
    agentNativeDateTime baseTime = {2001, 1, 1, 0, 0, 0};
    if (c.basePid != 0) dateFromNative(&baseTime, &later.baseId.backupTime);
    storeBackup(later);
    ASSERT_TRUE(has(listed(false), "DiffFull"));
    zkrun::ProgramRun full = backup("full");
    ASSERT_EQ(full.exitCode, 0) << full.out;
    EXPECT_EQ(has(listed(false), "DiffFull"), !c.inactivated) << listed(true);
    if (!c.inactivated) {
      ASSERT_EQ(run({"inactivate", "sales", "diff"}).exitCode, 0);
    }
  }
}

// A differential and a full backup started together, in the same second, over and over:
// SQL Server runs one statement of the database at a time, so one of them may fail, and the
// differential may be made on the full backup before. Whatever the storage server lists
// afterwards, a differential listed beside the full backup restores onto it.
TEST_F(ZarnaksqlcDiffBase, ADifferentialAndAFullBackupTogetherLeaveWhatRestores) {
  ASSERT_EQ(backup("full").exitCode, 0);
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    change("sales", 40 + round);
    std::vector<std::string> backedUp = sums("sales");
    {
      m_Clock->step();
      fs::path diffTrace = m_Root.path() / "diff.trc", fullTrace = m_Root.path() / "full.trc";
      fs::remove(diffTrace);
      fs::remove(fullTrace);
      Background diff({"backup", "sales", "diff", "/hublorpassword=secret", "/traceflags=engine",
                       "/tracefile=" + diffTrace.string()},
                      m_Root.path() / "diff.txt");
      Background full({"backup", "sales", "full", "/hublorpassword=secret", "/traceflags=engine",
                       "/tracefile=" + fullTrace.string()},
                      m_Root.path() / "full.txt");
      m_Clock->moveOnWhileWaiting({{&diff, diffTrace}, {&full, fullTrace}});
      EXPECT_NE(diff.exitCode(), -1) << diff.out();
      EXPECT_NE(full.exitCode(), -1) << full.out();
    }
    if (has(listed(false), "DiffFull")) expectFullThenDiffRestore("sales", backedUp);
    run({"inactivate", "sales", "diff"});
  }
}

// A full backup whose inactivation of the older backups fails leaves the differential made on
// the full backup before it listed beside it. A log backup after it ends 0 and comes back from
// the ordinary restore of what is listed: the restore of the listed differential passes over the
// one made on another full backup, saying why, and the logs go on from the listed full backup.
TEST_F(ZarnaksqlcDiffBase, ADifferentialOfAnotherBaseListedBesideTheFullIsPassedOver) {
  ASSERT_EQ(backup("full").exitCode, 0);
  change("sales", 60);
  ASSERT_EQ(backup("diff").exitCode, 0);
  change("sales", 61);
  zkrun::ProgramRun full =
      run({"backup", "sales", "full"}, {"HUBLOR_FAULTS=pelkEndTxn nth=3 abort"});
  ASSERT_EQ(full.exitCode, 402 & 0xFF) << full.out;
  ASSERT_TRUE(has(listed(false), "DiffFull")) << listed(true);
  change("sales", 62);
  zkrun::ProgramRun log = backup("log");
  ASSERT_EQ(log.exitCode, 0) << log.out;
  std::vector<std::string> backedUp = sums("sales");

  change("sales", 63);
  zkrun::ProgramRun restored = run({"restore", "sales", "full", "/replace", "/recovery=no"});
  ASSERT_EQ(restored.exitCode, 0) << restored.out;
  zkrun::ProgramRun diff = run({"restore", "sales", "diff", "/recovery=no"});
  EXPECT_EQ(diff.exitCode, 0) << diff.out;
  EXPECT_TRUE(has(diff.out, "made on another full backup")) << diff.out;
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*"});
  EXPECT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_EQ(sums("sales"), backedUp);
}

// A copy restored from the full backup without recovery, then a newer full backup listed beside
// the differential made on the older one (the newer one's inactivation of the older backups did
// not end): the differential restored into the copy goes by the full backup SQL Server restored
// into it, not by the one listed now, and the copy holds the differential's bytes.
TEST_F(ZarnaksqlcDiffBase, ADifferentialIntoACopyGoesByTheFullTheCopyHolds) {
  ASSERT_EQ(backup("full").exitCode, 0);
  change("sales", 80);
  ASSERT_EQ(backup("diff").exitCode, 0);
  std::vector<std::string> backedUp = sums("sales");
  fs::path folder = m_Root.path() / "copy";
  fs::create_directories(folder);
  zkrun::ProgramRun full = run(
      {"restore", "sales", "full", "/into=copy", "/recovery=no", "/relocate=sales_data,sales_log",
       "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
  ASSERT_EQ(full.exitCode, 0) << full.out;
  change("sales", 81);
  zkrun::ProgramRun newer =
      run({"backup", "sales", "full"}, {"HUBLOR_FAULTS=pelkEndTxn nth=3 abort"});
  ASSERT_EQ(newer.exitCode, 402 & 0xFF) << newer.out;
  ASSERT_TRUE(has(listed(false), "DiffFull")) << listed(true);
  zkrun::ProgramRun diff = run({"restore", "sales", "diff", "/into=copy"});
  EXPECT_EQ(diff.exitCode, 0) << diff.out;
  EXPECT_FALSE(has(diff.out, "made on another full backup")) << diff.out;
  EXPECT_EQ(sums("copy"), backedUp);
}

// A differential reads what the storage server lists once, for its base check and for its
// link: a refused query anywhere in that read refuses the differential (its base cannot be
// checked), saying the list could not be read, where a second read of its own once let the same
// failure end 0 keeping no link.
// A differential that ends 0 keeps its link and restores onto the listed full backup. The list
// not read is the storage server's failure: the remedy waits for it, not for SQL Server.
TEST_F(ZarnaksqlcDiffBase, ARefusedListingReadEndsTheDifferentialOneWay) {
  ASSERT_EQ(backup("full").exitCode, 0);
  bool refused = false, listingUnread = false;
  for (int nth = 1; nth <= 8; nth++) {
    SCOPED_TRACE(nth);
    change("sales", 70 + nth);
    std::vector<std::string> backedUp = sums("sales");
    fs::path trace = m_Root.path() / ("diff" + std::to_string(nth) + ".trc");
    zkrun::ProgramRun diff =
        run({"backup", "sales", "diff", "/traceflags=engine", "/tracefile=" + trace.string()},
            {"HUBLOR_FAULTS=pelkBeginQuery nth=" + std::to_string(nth) + " code=STORE_ERROR"});
    refused = refused || diff.exitCode == (402 & 0xFF);
    // A list that was not read is named as not read, never as a full backup not listed.
    if (diff.exitCode != 0) {
      EXPECT_TRUE(has(diff.out, "could not be read") || has(diff.out, "reported an error"))
          << diff.out;
      EXPECT_FALSE(has(diff.out, "another full backup")) << diff.out;
      if (has(diff.out, "the storage server's list of the database's backups could not be read")) {
        listingUnread = true;
        EXPECT_FALSE(has(diff.out, "SQL Server answers")) << diff.out;
      }
      continue;
    }
    EXPECT_FALSE(has(fileText(trace.string()), "keeps no link")) << diff.out;
    change("sales", 90);
    expectFullThenDiffRestore("sales", backedUp);
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(listingUnread);
}

}  // namespace
