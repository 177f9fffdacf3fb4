// The inactivation request against the storage stand-in, with a clock of the test's own.
#include "inactivateeri.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "storedbackup_testutil.h"
#include "trcfile_testutil.h"

namespace {

// Now: 2001-04-08 11:41:02, three days after the default backup time.
void testNow(agentDateTime* nowP) {
  agentNativeDateTime now{2001, 4, 8, 11, 41, 2};
  dateFromNative(&now, nowP);
}

// What the sweep of orphaned data objects meets between its two reads.
void (*g_BetweenReads)() = nullptr;
// What happens at the begin of each backup's inactivation, after its objects were queried.
void (*g_AtBegin)() = nullptr;
// What happens as each backup's end is reported, before the run reads on.
void (*g_AtEnd)() = nullptr;

class TestInactivation : public CInactivateBackupsEri {
 public:
  explicit TestInactivation(CInactivateBackupsParms* parmsP) : CInactivateBackupsEri(parmsP) {
    m_NowRtn = testNow;
    m_BetweenSweepReadsRtn = g_BetweenReads;
  }
};

struct Report {
  uint32_t kind, command, rc, item, items;
  std::string name;
  std::string text;
};
std::vector<Report> g_Reports;
StatusInfo g_Finish;
DBaseEri* g_CancelAfterFirstP = nullptr;

int record(StatusInfo status) {
  Report report{status.kind, status.command, 0, 0, 0, "", ""};
  if (status.kind == beginStatus) {
    if (g_AtBegin != nullptr) g_AtBegin();
    report.name = status.begin.nameP;
    report.item = status.begin.item;
    report.items = status.begin.items;
  } else if (status.kind == endStatus) {
    report.name = status.end.nameP;
    report.rc = status.end.rc;
    report.text = status.end.textP != nullptr ? status.end.textP : "";
    if (g_AtEnd != nullptr) g_AtEnd();
    if (g_CancelAfterFirstP != nullptr) g_CancelAfterFirstP->SetCancel();
  } else if (status.kind == finishStatus) {
    g_Finish = status;
  } else if (status.kind == msgoutStatus) {
    report.text = status.msgout.textP;
    if (status.msgout.nameP != nullptr) report.name = status.msgout.nameP;
  }
  g_Reports.push_back(report);
  return RC_OK;
}

class Inactivation : public StoredBackupFixture {
 protected:
  void SetUp() override {
    StoredBackupFixture::SetUp();
    g_Reports.clear();
    g_CancelAfterFirstP = nullptr;
    g_BetweenReads = nullptr;
    g_AtBegin = nullptr;
    g_AtEnd = nullptr;
    m_Parms.sqlServerNameP = "SRV1";
    m_Parms.dbNameListP = names(m_DbNames, {"*"});
    m_Parms.command = ERI_CMD_INACTIVATE_ALL;
    m_Parms.statusFunctionP = record;
    m_Parms.msgBufferP = m_Message;
  }
  // cancelP: a cancel word of the caller's for the request's own.
  uint32_t run(bool cancelAfterFirst = false, uint32_t* cancelP = nullptr) {
    m_Parms.qryBuListP->freeAll();
    TestInactivation request(&m_Parms);
    if (cancelP != nullptr) request.SetCancelPtr(cancelP);
    if (cancelAfterFirst) g_CancelAfterFirstP = &request;
    int rc = request.ProcessRequest();
    g_CancelAfterFirstP = nullptr;
    return rc;
  }
  // The active objects of the server's meta filespace and stripe filespaces 1 to 4 (of the
  // databases whose name holds db).
  size_t activeObjects(const std::string& db = "") {
    size_t count = 0;
    for (const char* fs : {"SRV1\\meta\\0000", "SRV1\\data\\0001", "SRV1\\data\\0002",
                           "SRV1\\data\\0003", "SRV1\\data\\0004"}) {
      for (const qryRespBackupData& o : objects(fs, PELK_ACTIVE)) {
        if (std::string(o.objName.hl).find(db) != std::string::npos) count++;
      }
    }
    return count;
  }
  // The low-level names of the active meta-data objects, sorted.
  std::vector<std::string> activeTypes() {
    std::vector<std::string> types;
    for (const qryRespBackupData& o : objects("SRV1\\meta\\0000", PELK_ACTIVE)) {
      types.push_back(o.objName.ll);
    }
    std::sort(types.begin(), types.end());
    return types;
  }
  // What an interrupted inactivation leaves: the meta-data object alone made inactive.
  void inactivateMeta(const qryRespBackupData& object) {
    MoxtarBackupList list;
    list.addTail(&object);
    uint32_t count = 0;
    char text[MOXTAR_ERROR_TEXT_SIZE] = "";
    ASSERT_EQ(inactivateBackupObjects(&m_Status, m_Handle, nullptr, &list, &count, text, 0), 0)
        << text;
  }
  // The texts the look after the last commit showed: what it names left listed. Each report
  // names the database of the backup its text names, which a window's row shows.
  std::vector<std::string> leftTexts() {
    std::vector<std::string> texts;
    for (const Report& r : g_Reports) {
      if (r.kind != msgoutStatus || r.text.find("stays listed") == std::string::npos) continue;
      texts.push_back(r.text);
      EXPECT_NE(r.text.find(" of database " + r.name + " with "), std::string::npos)
          << "the report names " << r.name;
    }
    return texts;
  }
  std::vector<uint32_t> endCodes() {
    std::vector<uint32_t> codes;
    for (const Report& r : g_Reports) {
      if (r.kind == endStatus) codes.push_back(r.rc);
    }
    return codes;
  }

  CInactivateBackupsParms m_Parms;
  EriNameList m_DbNames;
  char m_Message[ERI_MSG_BUFFER_LEN + 1] = "";
};

TEST_F(Inactivation, ABackupIsInactivatedOnlyWhenOldEnough) {
  StoredBackup b;
  b.stripes = 2;
  storeBackup(b);
  const struct {
    int32_t olderThan;
    uint32_t endRc;
    size_t activeAfter;
  } cases[] = {{4, 1318, 3}, {3, 0, 0}};
  for (const auto& c : cases) {
    g_Reports.clear();
    m_Parms.nOlderthan = c.olderThan;
    EXPECT_EQ(run(), 0u) << c.olderThan;
    EXPECT_EQ(endCodes(), std::vector<uint32_t>{c.endRc}) << c.olderThan;
    EXPECT_EQ(m_Parms.nInactivated, c.endRc == PELK_RC_OK ? 1u : 0u);
    EXPECT_EQ(activeObjects(), c.activeAfter) << c.olderThan;
  }
  EXPECT_EQ(g_Finish.finish.selected, 1u);
  EXPECT_EQ(g_Finish.finish.done, 1u);
}

TEST_F(Inactivation, ReportsStartBeginEndAndFinishWithTheTypeCommand) {
  StoredBackup log;
  log.type = BACKUP_TYPE_LOG;
  storeBackup(log);
  StoredBackup future;
  future.time.year = 2002;  // later than now: never old enough
  future.db = "Payroll";
  storeBackup(future);
  m_Parms.nOlderthan = 1;
  ASSERT_EQ(run(), 0u) << m_Message;
  std::vector<std::string> seen;
  for (const Report& r : g_Reports) {
    seen.push_back(std::to_string(r.kind) + ":" + std::to_string(r.command) + ":" + r.name + ":" +
                   std::to_string(r.rc));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"4:0::0", "2:0::0", "6:0:Payroll:1318", "3:52:Sales:0",
                                            "6:0:Sales:0", "1:0::0"}));
  EXPECT_EQ(g_Finish.finish.selected, 2u);
  EXPECT_EQ(g_Finish.finish.expected, 1u);
  EXPECT_EQ(g_Finish.finish.skipped, 1u);
}

TEST_F(Inactivation, ABackupWithAMissingStripeIsStillInactivated) {
  StoredBackup b;
  b.stripes = 3;
  b.missingStripe = 2;
  storeBackup(b);
  EXPECT_EQ(run(), 0u) << m_Message;
  EXPECT_EQ(m_Parms.nInactivated, 1u);
  EXPECT_EQ(activeObjects(), 0u);
}

TEST_F(Inactivation, TransactionsHoldAtMostTheServersObjectsPerTransaction) {
  sim({"node", "set", "NODE1", "--max-txn", "2"});
  StoredBackup b;
  b.stripes = 4;
  storeBackup(b);
  TraceFileForTest trace({TRC_API});
  ASSERT_EQ(run(), 0u) << m_Message;
  std::vector<int> sizes;
  std::string text = trace.text();
  for (size_t at = text.find("Enter dpelk"); at != std::string::npos;
       at = text.find("Enter dpelk", at + 1)) {
    if (text.compare(at, 18, "Enter dpelkBeginTx") == 0) sizes.push_back(0);
    if (text.compare(at, 18, "Enter dpelkDeleteO") == 0 && !sizes.empty()) sizes.back()++;
  }
  EXPECT_EQ(sizes, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(activeObjects(), 0u);
}

// An inactivation that fails between its transactions (more objects than one holds) never
// leaves the backup listed as active with data objects inactive, which the server may expire:
// a failed first transaction leaves it whole, a failed later one no longer listed.
TEST_F(Inactivation, AnInterruptionBetweenTransactionsNeverLeavesAnActiveBackupWithPartsInactive) {
  sim({"node", "set", "NODE1", "--max-txn", "2"});
  const struct {
    const char* nth;  // the transaction that fails, of three
    const char* db;
  } cases[] = {{"nth=1", "First"}, {"nth=2", "Second"}, {"nth=3", "Third"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nth);
    StoredBackup b;
    b.db = c.db;
    b.stripes = 4;
    storeBackup(b);
    m_Parms.dbNameListP = names(m_DbNames, {c.db});
    size_t before = activeObjects();
    sim({"fault", "add", "pelkEndTxn", c.nth, "abort"});
    EXPECT_NE(run(), 0u) << m_Message;
    sim({"fault", "clear"});
    size_t inactivated = before - activeObjects();
    bool listed = false;
    for (const qryRespBackupData& o : objects("SRV1\\meta\\0000", PELK_ACTIVE)) {
      listed = listed || std::string(o.objName.hl).find(c.db) != std::string::npos;
    }
    if (listed) {
      EXPECT_EQ(inactivated, 0u) << "listed as active with data objects inactive";
    } else {
      EXPECT_GT(inactivated, 0u);
    }
  }
}

// A cancel between the transactions of a backup too large for one: once its meta-data object's
// transaction committed the backup is no longer listed, so it counts as inactivated, its end
// saying that data objects stay active, and the run ends as cancelled.
TEST_F(Inactivation, ACancelAfterTheMetaDataObjectCommittedCountsTheBackup) {
  sim({"node", "set", "NODE1", "--max-txn", "2"});
  StoredBackup b;
  b.stripes = 4;
  storeBackup(b);
  size_t before = activeObjects();
  uint32_t cancel = 0;
  {
    CancelAfterCall canceller(&cancel, "dpelkEndTxn", 1);
    EXPECT_EQ(run(false, &cancel), 415u) << m_Message;
  }
  EXPECT_EQ(m_Parms.nInactivated, 1u);
  EXPECT_EQ(g_Finish.finish.done, 1u);
  EXPECT_TRUE(objects("SRV1\\meta\\0000", PELK_ACTIVE).empty());
  EXPECT_EQ(activeObjects(), before - 2);  // the first transaction's two
  ASSERT_EQ(endCodes(), std::vector<uint32_t>{415u});
  auto end = std::find_if(g_Reports.begin(), g_Reports.end(),
                          [](const Report& r) { return r.kind == endStatus; });
  EXPECT_NE(end->text.find("is no longer listed, and counts as inactivated"), std::string::npos)
      << end->text;
}

// An inactivation interrupted after its first transaction left a backup no longer listed with
// its data objects active: the next inactivation of the database, which finds no backup to
// list, makes them inactive. The data objects of a listed backup and the temporary objects of a
// run still in progress stay active.
TEST_F(Inactivation, DataObjectsThatNoActiveBackupListsAreInactivatedWithTheDatabase) {
  sim({"node", "set", "NODE1", "--max-txn", "2"});
  StoredBackup log;
  log.db = "Sales";
  log.type = BACKUP_TYPE_LOG;
  log.stripes = 3;
  storeBackup(log);
  StoredBackup full;
  full.db = "Sales";
  full.stripes = 2;
  full.time.minute = 45;
  storeBackup(full);
  StoredBackup running;  // a run in progress: its data objects under their temporary names
  running.db = "Sales";
  running.type = BACKUP_TYPE_LOG;
  running.time.minute = 50;
  running.llWord = "log.20010405115002000004D2";
  storeBackup(running);
  ASSERT_EQ(objects("SRV1\\meta\\0000", PELK_ACTIVE).size(), 3u);
  std::string runningHl = hlOf(running);
  for (const qryRespBackupData& o : objects("SRV1\\meta\\0000", PELK_ACTIVE)) {
    if (std::string(o.objName.ll) != "\\full") inactivateMeta(o);
  }
  m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
  m_Parms.command = ERI_CMD_INACTIVATE_LOG;
  auto active = [&] {
    std::vector<std::string> names;
    for (const char* fs : {"SRV1\\data\\0001", "SRV1\\data\\0002", "SRV1\\data\\0003"}) {
      for (const qryRespBackupData& o : objects(fs, PELK_ACTIVE)) {
        names.push_back(std::string(fs).substr(10) + o.objName.hl + o.objName.ll);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // An inactivation that selects no backup inactivates nothing, orphans included.
  std::vector<std::string> before = active();
  EXPECT_EQ(run(), 114u);
  EXPECT_EQ(active(), before);
  StoredBackup listedLog;  // a log backup that the next inactivation selects
  listedLog.type = BACKUP_TYPE_LOG;
  listedLog.time.minute = 55;
  storeBackup(listedLog);
  EXPECT_EQ(run(), 0u) << m_Message;
  EXPECT_EQ(active(), (std::vector<std::string>{"0001" + runningHl + "\\log.20010405115002000004D2",
                                                "0001\\Sales\\full", "0002\\Sales\\full"}));
}

// The sweep asks for the server's data filespaces with a pattern that other instances'
// filespaces of the machine also match ("*" spans levels, the match ignores case): their backups
// stay whole, whether an inactivation selects none of the database's backups or one.
TEST_F(Inactivation, OtherInstancesBackupsOfTheDatabaseStayWhole) {
  const char* const others[] = {"SRV1\\DATA", "SRV1\\data", "SRV1X"};
  StoredBackup other;
  other.stripes = 3;
  for (const char* server : others) {
    other.server = server;
    other.time.minute++;
    storeBackup(other);
  }
  StoredBackup own;
  own.time.minute = 50;
  storeBackup(own);
  m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
  m_Parms.command = ERI_CMD_INACTIVATE_DIFF;
  EXPECT_EQ(run(), 114u);
  m_Parms.command = ERI_CMD_INACTIVATE_FULL;
  EXPECT_EQ(run(), 0u) << m_Message;
  EXPECT_EQ(activeObjects(), 0u);
  for (const char* server : others) {
    for (uint32_t index = 0; index <= other.stripes; index++) {
      char fs[OBJ_NAME_MAX_FS_LENGTH + 1];
      ASSERT_EQ(buildFsName(fs, server, index), 0);
      EXPECT_EQ(objects(fs, PELK_ACTIVE).size(), 1u) << fs;
    }
  }
}

// A backup of a name that backups reuse (full, differential, group, file) completes while the
// sweep runs, between its read of the data objects and its read of the meta-data objects: the
// data objects it replaced were orphans, but the new ones under the same names are listed and
// stay active; the old orphan of the stripe that the new backup did not reach is inactivated.
TEST_F(Inactivation, ABackupCompletingDuringTheSweepKeepsItsDataObjects) {
  using Self = std::remove_pointer_t<decltype(this)>;
  static Self* fixtureP = nullptr;
  static StoredBackup completing;
  fixtureP = this;
  for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_GROUP}) {
    SCOPED_TRACE(type);
    StoredBackup orphaned;  // its meta-data object alone made inactive
    orphaned.type = type;
    orphaned.second = type == BACKUP_TYPE_GROUP ? "G1" : "";
    orphaned.stripes = 3;
    orphaned.time.minute = 40 + type;
    storeBackup(orphaned);
    for (const qryRespBackupData& o : objects("SRV1\\meta\\0000", PELK_ACTIVE)) inactivateMeta(o);
    completing = orphaned;
    completing.stripes = 2;
    completing.time.minute = 50 + type;
    g_BetweenReads = [] { fixtureP->storeBackup(completing); };
    StoredBackup log;  // what the inactivation selects: one that selects none sweeps nothing
    log.type = BACKUP_TYPE_LOG;
    log.time.minute = 30 + type;
    storeBackup(log);
    m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
    m_Parms.command = ERI_CMD_INACTIVATE_LOG;
    EXPECT_EQ(run(), 0u) << m_Message;
    g_BetweenReads = nullptr;
    std::vector<std::string> ids;
    for (const char* fs :
         {"SRV1\\meta\\0000", "SRV1\\data\\0001", "SRV1\\data\\0002", "SRV1\\data\\0003"}) {
      for (const qryRespBackupData& o : objects(fs, PELK_ACTIVE)) {
        if (std::string(o.objName.ll) != std::string("\\") + backupTypeLlNames[type]) continue;
        ids.push_back(std::to_string(eriAnswerObjId(o).backupTime.minute));
      }
    }
    std::string minute = std::to_string(completing.time.minute);
    EXPECT_EQ(ids, (std::vector<std::string>{minute, minute, minute}));
  }
}

// The storage server answers wrongly that nothing matches one object of a backup, to its
// delete or to the query that confirms it: the backup is inactivated whole or not at all, and
// the run counts what the server then lists.
TEST_F(Inactivation, AWrongNoMatchNeverLeavesPartOfABackupActive) {
  using Self = std::remove_pointer_t<decltype(this)>;
  static Self* fixtureP = nullptr;
  static const char* fault = nullptr;
  fixtureP = this;
  const struct {
    const char* fault;  // armed once the backup's objects were queried
    uint32_t rc, endRc, inactivated;
  } kCases[] = {
      {"pelkDeleteObj nth=1 code=PELK_RC_NO_MATCH", 402, 418, 0},  // the meta-data object
      {"pelkDeleteObj nth=3 code=PELK_RC_NO_MATCH", 402, 418, 0},  // the second data object
      {"pelkGetNextQObj nth=1 code=PELK_RC_NO_MATCH", 0, 0, 1},    // the meta-data object
      {"pelkGetNextQObj nth=3 code=PELK_RC_NO_MATCH", 0, 0, 1},    // the first data object
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    StoredBackup b;
    b.stripes = 2;
    storeBackup(b);
    g_Reports.clear();
    fault = c.fault;
    g_AtBegin = [] { fixtureP->armFault(fault); };
    EXPECT_EQ(run(), c.rc) << m_Message;
    g_AtBegin = nullptr;
    clearFaults();
    EXPECT_EQ(endCodes(), std::vector<uint32_t>{c.endRc});
    EXPECT_EQ(m_Parms.nInactivated, c.inactivated);
    EXPECT_EQ(g_Finish.finish.done, c.inactivated);
    EXPECT_EQ(activeObjects(), c.inactivated == 1 ? 0u : 3u);
  }
}

// Another run inactivated the backup chosen, or a newer backup replaced it, after it was chosen
// and before its transaction: it is left as the storage server lists it, reported skipped and
// not counted as inactivated, and the run ends done. The data objects of a backup whose
// meta-data object another run took go with the sweep of orphans, whatever its type.
TEST_F(Inactivation, ABackupChangedAfterItWasChosenIsLeftAndReportedSkipped) {
  using Self = std::remove_pointer_t<decltype(this)>;
  static Self* fixtureP = nullptr;
  static StoredBackup chosen;
  fixtureP = this;
  // Another run's inactivation of the chosen backup, interrupted after its first transaction.
  void (*takeMeta)() = [] {
    for (const qryRespBackupData& o : fixtureP->objects("SRV1\\meta\\0000", PELK_ACTIVE)) {
      if (std::string(o.objName.hl).find(chosen.db) != std::string::npos) {
        fixtureP->inactivateMeta(o);
      }
    }
  };
  const struct {
    uint32_t type;
    void (*change)();
    size_t activeAfter;
  } kCases[] = {
      {BACKUP_TYPE_FULL,
       [] {
         StoredBackup newer = chosen;
         newer.time.minute = 50;
         fixtureP->storeBackup(newer);
       },
       3},
      {BACKUP_TYPE_FULL, takeMeta, 0},
      {BACKUP_TYPE_LOG, takeMeta, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    chosen = StoredBackup{};
    chosen.db = "Db" + std::to_string(&c - kCases);
    chosen.type = c.type;
    chosen.stripes = 2;
    storeBackup(chosen);
    m_Parms.dbNameListP = names(m_DbNames, {chosen.db});
    g_Reports.clear();
    g_AtBegin = c.change;
    EXPECT_EQ(run(), 0u) << m_Message;
    g_AtBegin = nullptr;
    EXPECT_EQ(endCodes(), std::vector<uint32_t>{RC_SKIPPED});
    for (const Report& r : g_Reports) {
      if (r.kind != endStatus) continue;
      EXPECT_NE(r.text.find("was left as it is"), std::string::npos) << r.text;
    }
    EXPECT_EQ(m_Parms.nInactivated, 0u);
    EXPECT_EQ(g_Finish.finish.expected, 1u);
    EXPECT_EQ(g_Finish.finish.skipped, 1u);
    EXPECT_EQ(activeObjects(chosen.db), c.activeAfter);
  }
}

// The storage server answers one query of the meta-data objects "no match", or ends its list
// early, where backups are listed: in the clean-up of data objects without a backup (after an
// old log is inactivated and a young one skipped; the full, differential and young log stay
// listed) and in the look after the last commit (after the full backup is inactivated; its two
// logs stay listed with nothing to restore them onto). The reads are read again until two agree:
// no listed backup loses a data object, and the logs are named.
TEST_F(Inactivation, AListingAnsweredShortIsReadAgainBeforeTheRunConcludes) {
  using Self = std::remove_pointer_t<decltype(this)>;
  static Self* fixtureP = nullptr;
  static const char* fault = nullptr;
  fixtureP = this;
  const char* const kFaults[] = {
      "pelkBeginQuery nth=1 code=PELK_RC_NO_MATCH",  "pelkBeginQuery nth=2 code=PELK_RC_NO_MATCH",
      "pelkGetNextQObj nth=1 code=PELK_RC_NO_MATCH", "pelkGetNextQObj nth=2 code=PELK_RC_NO_MATCH",
      "pelkGetNextQObj nth=4 code=PELK_RC_NO_MATCH",
  };
  int db = 0;
  for (bool look : {false, true}) {
    for (const char* c : kFaults) {
      SCOPED_TRACE(std::string(look ? "look: " : "clean-up: ") + c);
      const std::string name = "Db" + std::to_string(db++);
      auto store = [&](uint32_t type, int minute, int year = 2001) {
        StoredBackup b;
        b.db = name;
        b.type = type;
        b.stripes = 2;
        b.time.minute = minute;
        b.time.year = year;
        storeBackup(b);
      };
      store(BACKUP_TYPE_FULL, 10);
      if (!look) store(BACKUP_TYPE_DIFFFULL, 20);
      store(BACKUP_TYPE_LOG, 30);
      store(BACKUP_TYPE_LOG, 40, look ? 2001 : 2002);  // later than now: never old enough
      m_Parms.dbNameListP = names(m_DbNames, {name});
      m_Parms.command = look ? ERI_CMD_INACTIVATE_FULL : ERI_CMD_INACTIVATE_LOG;
      m_Parms.nOlderthan = look ? 0 : 1;
      g_Reports.clear();
      fault = c;
      void (*arm)() = [] { fixtureP->armFault(fault); };
      (look ? g_AtEnd : g_BetweenReads) = arm;
      uint32_t rc = run();
      g_AtEnd = nullptr;
      g_BetweenReads = nullptr;
      clearFaults();
      EXPECT_EQ(rc, look ? 402u : 0u) << m_Message;
      EXPECT_EQ(leftTexts().size(), look ? 2u : 0u) << ::testing::PrintToString(leftTexts());
      EXPECT_EQ(m_Parms.nInactivated, 1u);
      const std::vector<uint32_t> ends =
          look ? std::vector<uint32_t>{0u} : std::vector<uint32_t>{0u, 1318u};
      EXPECT_EQ(endCodes(), ends);
      EXPECT_EQ(g_Finish.finish.selected, look ? 1u : 2u);
      // The backups left listed, each with its two stripes.
      EXPECT_EQ(activeObjects(name), look ? 6u : 9u);
    }
  }
}

// However many backups a run inactivates, their names are confirmed on one second session.
TEST_F(Inactivation, OneSessionConfirmsEveryBackupOfARun) {
  std::vector<int> logons;
  for (int backups : {1, 6}) {
    SCOPED_TRACE(backups);
    for (int i = 0; i < backups; i++) {
      StoredBackup log;
      log.type = BACKUP_TYPE_LOG;
      log.time.minute = 10 + i;
      log.stripes = 2;
      storeBackup(log);
    }
    TraceFileForTest trace({TRC_API});
    EXPECT_EQ(run(), 0u) << m_Message;
    EXPECT_EQ(m_Parms.nInactivated, static_cast<uint32_t>(backups));
    EXPECT_EQ(activeObjects(), 0u);
    logons.push_back(countOf(trace.text(), "Enter DPelkApi::Logon"));
  }
  EXPECT_EQ(logons[0], logons[1]);
  EXPECT_EQ(loggedOnSessions(), 1u);
}

// A cancel as the first backup's end is reported: between two backups it gives 415, the first
// counted; after the only one it stops nothing, and the run ends done with it counted.
TEST_F(Inactivation, ACancelBetweenBackupsGives415AndOneAfterTheLastStopsNothing) {
  const struct {
    std::vector<std::string> dbs;
    uint32_t rc;
  } cases[] = {{{"A", "B"}, 415u}, {{"C"}, 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dbs.size());
    for (const std::string& db : c.dbs) {
      StoredBackup b;
      b.db = db;
      storeBackup(b);
    }
    m_Parms.dbNameListP = names(m_DbNames, c.dbs);
    g_Reports.clear();
    EXPECT_EQ(run(true), c.rc) << m_Message;
    EXPECT_EQ(endCodes().size(), 1u);
    EXPECT_EQ(m_Parms.nInactivated, 1u);
    EXPECT_EQ(g_Finish.finish.rc, static_cast<int>(c.rc));
  }
}

// An inactivation of one type inactivates the backups of that type only, also when the record's
// query type was left at every type. The full backup's leaves the differential and the log
// listed with nothing to restore them onto: named, and the run ends 402.
TEST_F(Inactivation, ATypeInactivatesOnlyBackupsOfThatType) {
  const struct {
    uint32_t command;
    const char* ll;  // the type whose backup goes
  } cases[] = {
      {ERI_CMD_INACTIVATE_FULL, "\\full"}, {ERI_CMD_INACTIVATE_DIFF, "\\difffull"},
      {ERI_CMD_INACTIVATE_LOG, "\\log"},   {ERI_CMD_INACTIVATE_GROUP, "\\group"},
      {ERI_CMD_INACTIVATE_FILE, "\\file"}, {ERI_CMD_INACTIVATE_SET, "\\set"},
  };
  const std::vector<std::string> every = {"\\difffull", "\\file", "\\full",
                                          "\\group",    "\\log",  "\\set"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ll);
    for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG,
                          BACKUP_TYPE_GROUP, BACKUP_TYPE_FILE, BACKUP_TYPE_SET}) {
      StoredBackup b;
      b.type = type;
      b.pid += type;  // each backup an identity of its own
      if (type == BACKUP_TYPE_GROUP) b.second = "G1";
      if (type == BACKUP_TYPE_FILE) b.second = "F1";
      storeBackup(b);
    }
    ASSERT_EQ(activeTypes(), every);
    m_Parms.command = c.command;
    g_Reports.clear();
    bool full = c.command == ERI_CMD_INACTIVATE_FULL;
    EXPECT_EQ(run(), full ? 402u : 0u) << m_Message;
    EXPECT_EQ(leftTexts().size(), full ? 2u : 0u) << ::testing::PrintToString(leftTexts());
    EXPECT_EQ(m_Parms.nInactivated, 1u);
    std::vector<std::string> left = every;
    left.erase(std::find(left.begin(), left.end(), c.ll));
    EXPECT_EQ(activeTypes(), left);
  }
}

TEST_F(Inactivation, NothingFoundGives114ExceptForTheBackupRequest) {
  EXPECT_EQ(run(), 114u);
  EXPECT_NE(std::string(m_Message).find("SRV1"), std::string::npos) << m_Message;
  m_Parms.command = ERI_CMD_BACKUP_FULL;
  g_Reports.clear();
  EXPECT_EQ(run(), 0u);
  EXPECT_TRUE(g_Reports.empty());
}

}  // namespace
