// The restore of a backup list against the two stand-ins: chains of backups restored in order
// with RECOVERY only on the last into each database, skips after a failure, a stop point and
// backups with a missing stripe.
#include "restorelist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "metaxfer.h"
#include "msgids.h"
#include "msgout.h"
#include "restore_testutil.h"
#include "restoredb.h"
#include "sqlapi_testenv.h"
#include "sqltime.h"

namespace {

// What the status callback received: kind, rc of end reports, texts.
struct Report {
  uint32_t kind;
  int rc;
  std::string text;
  std::string note;     // of an end report
  std::string failure;  // of an end report: its text
};
std::mutex gReportsMutex;
std::vector<Report> gReports;
// The cancel word set as the nth end report comes, when one is given.
uint32_t* gCancelAtEndP = nullptr;
int gEndsBeforeCancel = 0;

int keepReport(StatusInfo status) {
  Report report{status.kind, 0, "", "", ""};
  if (status.kind == endStatus) report.rc = status.end.rc;
  if (status.kind == endStatus && status.end.noteP != nullptr) report.note = status.end.noteP;
  if (status.kind == endStatus && status.end.textP != nullptr) report.failure = status.end.textP;
  if (status.kind == endStatus && status.end.secondNameP != nullptr)
    report.text = status.end.secondNameP;
  if (status.kind == msgoutStatus) report.text = status.msgout.textP;
  if (status.kind == beginStatus) report.text = status.begin.secondNameP;
  std::lock_guard<std::mutex> lock(gReportsMutex);
  gReports.push_back(report);
  if (status.kind == endStatus && gCancelAtEndP != nullptr && --gEndsBeforeCancel == 0)
    std::atomic_ref<uint32_t>(*gCancelAtEndP).store(1);
  return RC_OK;
}

class RestoreListTest : public RestoreFixture {
 protected:
  void SetUp() override {
    RestoreFixture::SetUp();
    gReports.clear();
    gCancelAtEndP = nullptr;
    m_Parms.bRecovery = 1;
  }
  void TearDown() override {
    m_List.freeAll();
    RestoreFixture::TearDown();
  }

  int restoreList(uint32_t stripes = 4) {
    sqlapitest::TraceCapture trace;
    RestoreListJob job;
    job.statusFunctionP = keepReport;
    job.parameters = m_Parms;
    job.serverP = &m_Server;
    job.sessionsP = &m_Sessions;
    job.backupsP = &m_List;
    job.bufferSize = 64;
    job.numBuffers = 2;
    job.numStripes = stripes;
    job.cancelP = &m_Cancel;
    job.msgBufferP = m_Msg;
    int rc = restoreDbList(&job);
    m_Restored = job.restored;
    m_Skipped = job.skipped;
    m_Seconds = job.totalSeconds;
    m_Bytes = job.totalBytes;
    m_Statements.clear();
    for (const std::string& text : trace.texts) {
      std::smatch m;
      static const std::regex parms("bPreviousRestoreWasLog:(\\d).*bRecovery:(\\d)");
      if (std::regex_search(text, m, parms)) m_Statements.push_back(m[2].str() + m[1].str());
      size_t at = text.find("RESTORE ");
      if (at != std::string::npos) m_Heads.push_back(text.substr(at));
    }
    return rc;
  }
  // A full backup of sales and a log backup after work at each of the times, listed to be
  // restored with REPLACE to the stop point `stop` seconds after the logs' base time.
  void chainStoppingAt(std::initializer_list<int64_t> times, int64_t stop) {
    std::vector<StoredBackup> chain;
    chain.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
    for (int64_t t : times) {
      work("sales", {t, t + 1000});
      chain.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
    }
    appendEntries(m_List, chain);
    m_Parms.bReplace = 1;
    m_Parms.bStopAt = 1;
    snprintf(m_Parms.szDateTime, sizeof m_Parms.szDateTime, "%s",
             sqlengine::formatSqlTime(kLogBase + stop).c_str());
  }
  // A database "books" of one small data file and its log.
  void createBooks() {
    sqlengine::Database books;
    books.name = "books";
    books.groups = {{"PRIMARY", {{0, "books_data", "", 256}}}};
    books.logFiles = {{0, "books_log", "", 256}};
    ASSERT_TRUE(m_Instance->createDatabase(books).ok());
  }
  std::vector<uint32_t> actionCodes() {
    std::vector<uint32_t> codes;
    for (MoxtarMetaInfo* p = m_List.getFirst(); p != nullptr; p = m_List.getNext(p)) {
      codes.push_back(p->nActionRc);
    }
    return codes;
  }
  // The notes of the end reports, one per end (empty for none).
  std::vector<std::string> endNotes() {
    std::vector<std::string> notes;
    for (const Report& r : gReports) {
      if (r.kind == endStatus) notes.push_back(r.note);
    }
    return notes;
  }
  std::vector<uint32_t> endCodes() {
    std::vector<uint32_t> codes;
    for (const Report& r : gReports) {
      if (r.kind == endStatus) codes.push_back(r.rc);
    }
    return codes;
  }

  SqlRestoreParameters m_Parms{};
  CLinkedList<MoxtarMetaInfo> m_List;
  uint32_t m_Restored = 0;
  uint32_t m_Skipped = 0;
  uint32_t m_Cancel = 0;
  double m_Seconds = 0;
  uint64_t m_Bytes = 0;
  char m_Msg[RESTORE_ITEM_TEXT_SIZE] = "";
  // Per RESTORE statement: its recovery and previous-was-log flags, as "RP".
  std::vector<std::string> m_Statements;
  std::vector<std::string> m_Heads;  // the statements' heads as traced
};

// Full, differential and three logs in one list: RECOVERY only on the last, the flag of a log
// after a log on logs 2 and 3; the database comes back as it was at the last log backup.
TEST_F(RestoreListTest, AChainRecoversOnlyOnItsLastBackup) {
  std::vector<StoredBackup> chain;
  chain.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 2));
  changeData("sales", "g2_a", 7);
  chain.push_back(storeTaken("sales", BACKUP_TYPE_DIFFFULL, 2));
  for (int64_t t : {1000, 3000, 5000}) {
    work("sales", {t, t + 1000});
    chain.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  }
  std::vector<uint64_t> before = checksums("sales");
  before.resize(2);  // the data files; the log holds what the restore replayed
  changeData("sales", "sales_data", 9);
  appendEntries(m_List, chain);
  m_Parms.bReplace = 1;
  ASSERT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(m_Statements, (std::vector<std::string>{"00", "00", "00", "01", "11"}));
  EXPECT_EQ(m_Restored, 5u);
  EXPECT_EQ(m_Skipped, 0u);
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(endCodes(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
  std::vector<uint64_t> after = checksums("sales");
  after.resize(2);
  EXPECT_EQ(after, before);
  EXPECT_EQ(logTimes("sales"), (std::vector<int64_t>{1000, 2000, 3000, 4000, 5000, 6000}));
  EXPECT_GT(m_Bytes, 0u);
}

// A point in time inside the second log: the second log's end says the database was recovered
// at that point; the third log is refused with SQL Server's 4306 and counts as restored
// (reported as 0, kept as 1917); a later backup into that database is skipped as the stop point
// was reached, and keeps 1917 too, for any after it.
TEST_F(RestoreListTest, AStopPointInsideTheSecondLogEndsTheChainThere) {
  chainStoppingAt({1000, 3000, 5000, 7000}, 3500);
  ASSERT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{0, 0, 0, 1917, 1917}));
  EXPECT_EQ(endCodes(), (std::vector<uint32_t>{0, 0, 0, 0, 1318}));
  char note[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(note, sizeof note, zmsg::RESTORE_RECOVERED_AT_TIME, "sales", m_Parms.szDateTime);
  EXPECT_EQ(endNotes(), (std::vector<std::string>{"", "", note, "", ""}));
  EXPECT_EQ(m_Restored, 4u);
  EXPECT_EQ(m_Skipped, 1u);
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
  EXPECT_EQ(logTimes("sales"), (std::vector<int64_t>{1000, 2000, 3000}));
}

// A mark stop without a mark's name puts no stop into the statement: no log's end says the
// database was recovered at a stop point.
TEST_F(RestoreListTest, AMarkWithoutANameIsNoStopPointInTheReports) {
  chainStoppingAt({1000, 3000}, 0);
  m_Parms.bStopAt = 0;
  m_Parms.szDateTime[0] = '\0';
  m_Parms.bStopAtMark = 1;
  ASSERT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(endNotes(), (std::vector<std::string>{"", "", ""}));
}

// A stop point of a database's own (its record's pStopPoint) holds for that database alone: the
// other database of the list, which has none, as the request has none, is restored to the end
// of its log, and only the end of the log that reached the point says so.
TEST_F(RestoreListTest, ADatabasesOwnStopPointHoldsForItAlone) {
  ASSERT_NO_FATAL_FAILURE(createBooks());
  std::vector<StoredBackup> sales;
  sales.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
  for (int64_t t : {1000, 3000}) {
    work("sales", {t, t + 1000});
    sales.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  }
  appendEntries(m_List, sales);
  SqlStopPoint stop;
  stop.bStopAt = 1;
  snprintf(stop.szDateTime, sizeof stop.szDateTime, "%s",
           sqlengine::formatSqlTime(kLogBase + 1500).c_str());
  SqlHublorDbElement salesRecord{};
  salesRecord.pStopPoint = &stop;
  for (MoxtarMetaInfo* p = m_List.getFirst(); p != nullptr; p = m_List.getNext(p))
    p->hublorDbElemP = &salesRecord;
  std::vector<StoredBackup> books;
  books.push_back(storeTaken("books", BACKUP_TYPE_FULL, 1));
  work("books", {1000, 3000});
  books.push_back(storeTaken("books", BACKUP_TYPE_LOG, 1));
  appendEntries(m_List, books);
  m_Parms.bReplace = 1;
  ASSERT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{0, 0, 1917, 0, 0}));
  EXPECT_EQ(logTimes("sales"), (std::vector<int64_t>{1000}));
  EXPECT_EQ(logTimes("books"), (std::vector<int64_t>{1000, 3000}));
  EXPECT_EQ(status("books"), sqlengine::kStatusNormal);
  char note[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(note, sizeof note, zmsg::RESTORE_RECOVERED_AT_TIME, "sales", stop.szDateTime);
  EXPECT_EQ(endNotes(), (std::vector<std::string>{"", note, "", "", ""}));
}

// A group backup restored over its database is rolled forward to the rest of it only through
// every log made since it. A list that leaves out a log it needs before a later one sends
// nothing of the database, naming that log; one that ends before the newest log restores what it
// holds and leaves the database waiting, naming the log it needs, never recovered with the group
// behind the rest; that log restored then brings the database to where it stood.
TEST_F(RestoreListTest, AGroupSequenceWithoutItsLogsLeavesTheDatabaseWaitingOrUntouched) {
  storeTaken("sales", BACKUP_TYPE_FULL, 1);
  StoredBackup group = storeTaken("sales", BACKUP_TYPE_GROUP, 1);
  changeData("sales", "g2_a", 21);
  StoredBackup log1 = storeTaken("sales", BACKUP_TYPE_LOG, 1);
  changeData("sales", "g2_a", 22);
  StoredBackup log2 = storeTaken("sales", BACKUP_TYPE_LOG, 1);
  std::vector<uint64_t> present = checksums("sales");
  SqlMetaGroupInfo g2;
  snprintf(g2.szGroupName, sizeof g2.szGroupName, "%s", kBackupGroup);
  g2.bGroupIsSelected = 1;
  CLinkedList<SqlMetaGroupInfo> groups;
  groups.addTail(&g2);
  SqlHublorDbElement selected{};
  selected.pGroupList = &groups;
  selected.bDbGroupIsSelected = 1;
  auto listOf = [&](const std::vector<StoredBackup>& backups) {
    m_List.freeAll();
    appendEntries(m_List, backups);
    m_List.getFirst()->hublorDbElemP = &selected;
  };
  auto failures = [] {
    std::string all;
    for (const Report& r : gReports)
      if (r.kind == endStatus || r.kind == msgoutStatus) all += r.failure + r.text + "\n";
    return all;
  };
  const std::string log1Name = std::string(metaEntry(log1).objName.hl) + metaEntry(log1).objName.ll;
  const std::string log2Name = std::string(metaEntry(log2).objName.hl) + metaEntry(log2).objName.ll;

  // The first log left out: nothing sent, the database as it was.
  listOf({group, log2});
  EXPECT_EQ(restoreList(), RC_NOT_ALL_DONE);
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{RC_CHAIN_CUT, RC_CHAIN_CUT}));
  EXPECT_TRUE(m_Heads.empty()) << ::testing::PrintToString(m_Heads);
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
  EXPECT_EQ(checksums("sales"), present);
  EXPECT_NE(failures().find(log1Name), std::string::npos) << failures();

  // The list ends before the second log: restored, the database waits for that log.
  gReports.clear();
  listOf({group, log1});
  EXPECT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(m_Statements, (std::vector<std::string>{"00", "00"}));
  EXPECT_EQ(status("sales"), sqlengine::kStatusLoading);
  char waits[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(waits, sizeof waits, zmsg::RESTORE_FILES_WAIT_FOR_LOGS, "sales", log2Name.c_str());
  EXPECT_NE(failures().find(waits), std::string::npos) << failures();

  listOf({log2});
  m_List.getFirst()->hublorDbElemP = nullptr;
  EXPECT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
  std::vector<uint64_t> restored = checksums("sales");
  restored.pop_back();  // the logs differ: the source's was truncated by its log backups
  present.pop_back();
  EXPECT_EQ(restored, present);
}

// A log restored alone into the database of its own name, which a restore recovered (as after
// the program that restored a copy of it was started anew without the copy's name): SQL Server
// refuses it, and the log's end says where it went and what a copy's log needs.
TEST_F(RestoreListTest, ALogRefusedByTheDatabaseOfItsOwnNameSaysWhereItWent) {
  storeTaken("sales", BACKUP_TYPE_FULL, 1);  // the log's base, not restored
  work("sales", {1000});
  StoredBackup log = storeTaken("sales", BACKUP_TYPE_LOG, 1);
  appendEntries(m_List, {log});
  EXPECT_EQ(restoreList(), RC_NOT_ALL_DONE);
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{RC_SQL_API_FAILURE}));
  char note[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(note, sizeof note, zmsg::RESTORE_LOG_WENT_TO_OWN_NAME, "sales", "sales");
  std::string failure;
  for (const Report& r : gReports) {
    if (r.kind == endStatus) failure = r.failure;
  }
  EXPECT_NE(failure.find(note), std::string::npos) << failure;
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
}

// The first backup of a chain failing skips the rest of that chain, counted; a backup of
// another database goes on; the list ends with 402.
TEST_F(RestoreListTest, AFailedFirstBackupSkipsTheRestOfItsChain) {
  createServer(9);  // refuses a restore over a database whose log tail is not backed up
  ASSERT_NO_FATAL_FAILURE(createBooks());
  std::vector<StoredBackup> backups;
  backups.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
  work("sales", {1000});
  backups.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  work("sales", {2000});
  backups.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  backups.push_back(storeTaken("books", BACKUP_TYPE_FULL, 1));
  appendEntries(m_List, backups);
  ASSERT_TRUE(m_Instance->removeDatabase("books").ok());
  EXPECT_EQ(restoreList(), RC_NOT_ALL_DONE);
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{1914, 1318, 1318, 0}));
  EXPECT_EQ(endCodes(), (std::vector<uint32_t>{1914, 1318, 1318, 0}));
  EXPECT_EQ(m_Restored, 1u);
  EXPECT_EQ(m_Skipped, 2u);
  EXPECT_EQ(status("books"), sqlengine::kStatusNormal);
}

// A stop point after every record of the last log leaves the database restoring for a later
// log: the list ends with 1918 and that log keeps 1918, a restore that did not finish its
// database; the others stay restored.
TEST_F(RestoreListTest, AStopPointNotReachedMarksTheLastLogLeftRestoring) {
  chainStoppingAt({1000, 3000}, 90000);
  EXPECT_EQ(restoreList(), RC_STOP_NOT_REACHED) << m_Msg;
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{0, 0, RC_STOP_NOT_REACHED}));
  EXPECT_EQ(endCodes(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(m_Restored, 3u);
  EXPECT_EQ(status("sales"), sqlengine::kStatusLoading);
  EXPECT_TRUE(restoreEndedRestored(RC_STOP_NOT_REACHED));
  EXPECT_EQ(restoreOutcome(RC_STOP_NOT_REACHED), RestoreOutcome::LeftRestoring);
}

// Every end report names where its backup was to go, also a backup skipped after a failure,
// which had no begin report: the front end's row shows the database restored into.
TEST_F(RestoreListTest, EveryEndNamesTheDestinationAlsoOfASkippedBackup) {
  ASSERT_NO_FATAL_FAILURE(createBooks());
  std::vector<StoredBackup> backups;
  backups.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
  work("sales", {1000});
  backups.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  appendEntries(m_List, backups);
  SqlHublorDbElement into{};
  snprintf(into.szIntoDbName, sizeof into.szIntoDbName, "%s", "books");
  for (MoxtarMetaInfo* p = m_List.getFirst(); p != nullptr; p = m_List.getNext(p))
    p->hublorDbElemP = &into;
  EXPECT_EQ(restoreList(), RC_NOT_ALL_DONE);  // books is another database: no REPLACE, refused
  EXPECT_EQ(actionCodes(), (std::vector<uint32_t>{1914, 1318}));
  std::vector<std::string> ends;
  for (const Report& r : gReports) {
    if (r.kind == endStatus) ends.push_back(r.text);
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"books", "books"}));
}

// A backup whose second stripe is missing: after version 7 the restore goes on with what was
// found (message 5456; SQL Server then misses the family); on version 7 it ends as corrupt.
TEST_F(RestoreListTest, AMissingStripeIsToleratedAfterVersion7Only) {
  for (int version : {8, 7}) {
    SCOPED_TRACE(version);
    createServer(version);
    gReports.clear();
    m_List.freeAll();
    StoredBackup backup = storeTaken("sales", BACKUP_TYPE_FULL, 2, 0, 2);
    appendEntries(m_List, {backup});
    m_Parms.bReplace = 1;
    EXPECT_EQ(restoreList(), RC_NOT_ALL_DONE);
    bool told = false;
    for (const Report& r : gReports) told = told || r.kind == msgoutStatus;
    EXPECT_EQ(told, version != 7);
    EXPECT_EQ(actionCodes()[0], version == 7 ? uint32_t{RC_CORRUPT_BACKUP} : 1914u);
  }
}

// More sessions and stripes than the backup has: the restore names one device per stripe of
// the backup.
TEST_F(RestoreListTest, ARestoreUsesNoMoreDevicesThanTheBackupHasStripes) {
  StoredBackup backup = storeTaken("sales", BACKUP_TYPE_FULL, 2);
  std::vector<uint64_t> before = checksums("sales");
  changeData("sales", "sales_data", 3);
  openSessions(4);
  appendEntries(m_List, {backup});
  m_Parms.bReplace = 1;
  ASSERT_EQ(restoreList(4), 0) << m_Msg;
  ASSERT_EQ(m_Heads.size(), 1u);
  EXPECT_EQ(std::regex_search(m_Heads[0], std::regex("-0001")), true);
  EXPECT_EQ(std::regex_search(m_Heads[0], std::regex("-0002")), false);
  EXPECT_EQ(checksums("sales"), before);
}

// Destinations compare without regard to case: a full backup into "Copy" and a log into
// "COPY" are one chain, recovered on the log only.
TEST_F(RestoreListTest, DestinationsCompareWithoutRegardToCase) {
  std::vector<StoredBackup> backups;
  backups.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
  work("sales", {1000});
  backups.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  appendEntries(m_List, backups);
  CLinkedList<SqlRelocatePair> moves;
  std::filesystem::create_directories(m_Root.path() / "copy");
  for (const char* name : {"sales_data", "g2_a", "sales_log"}) {
    SqlRelocatePair pair{};
    snprintf(pair.szLogicalName, sizeof pair.szLogicalName, "%s", name);
    snprintf(pair.szPhysicalName, sizeof pair.szPhysicalName, "%s/copy/%s.dat",
             m_Root.path().c_str(), name);
    moves.addTail(&pair);
  }
  SqlHublorDbElement into[2] = {};
  const char* intoNames[2] = {"Copy", "COPY"};
  MoxtarMetaInfo* entryP = m_List.getFirst();
  for (int k = 0; k < 2; k++, entryP = m_List.getNext(entryP)) {
    snprintf(into[k].szIntoDbName, sizeof into[k].szIntoDbName, "%s", intoNames[k]);
    into[k].pRelocateList = &moves;
    entryP->hublorDbElemP = &into[k];
  }
  m_Parms.bRelocate = 1;
  ASSERT_EQ(restoreList(), 0) << m_Msg;
  EXPECT_EQ(m_Statements, (std::vector<std::string>{"00", "10"}));
  EXPECT_EQ(status("Copy"), sqlengine::kStatusNormal);
}

// A cancel as a restore's end is reported, or as SQL Server's statement has ended well before the
// transfer ended (the user's cancel reaching the run as the monitor passes it on: SQL Server
// restored that backup, which is reported done). After the first of a full backup and its log,
// the log is not restored and the list ends as cancelled; after the last, it stops nothing, and
// the list ends done with both restored.
TEST_F(RestoreListTest, ACancelAfterTheLastRestoreStopsNothing) {
  std::vector<StoredBackup> chain;
  chain.push_back(storeTaken("sales", BACKUP_TYPE_FULL, 1));
  work("sales", {1000, 2000});
  chain.push_back(storeTaken("sales", BACKUP_TYPE_LOG, 1));
  appendEntries(m_List, chain);
  m_Parms.bReplace = 1;
  const struct {
    bool atStatement;  // else at the end report
    int after;
    int rc;
    uint32_t restored;
  } cases[] = {{false, 1, RC_CANCELED_BY_USER, 1},
               {false, 2, RC_OK, 2},
               {true, 1, RC_CANCELED_BY_USER, 1},
               {true, 2, RC_OK, 2}};
  static uint32_t* cancelP = nullptr;
  static std::atomic<int> statementsBeforeCancel{0};
  cancelP = &m_Cancel;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.atStatement ? "statement " : "end ") + std::to_string(c.after));
    gReports.clear();
    m_Cancel = 0;
    gCancelAtEndP = c.atStatement ? nullptr : &m_Cancel;
    gEndsBeforeCancel = c.after;
    statementsBeforeCancel = c.after;
    auto cancelAtStatement = [](CRestoreDb& run) {
      if (--statementsBeforeCancel != 0) return;
      std::atomic_ref<uint32_t>(*cancelP).store(1);
      run.cancel();
    };
    CRestoreDb::s_AfterStatementRtn = nullptr;
    if (c.atStatement) CRestoreDb::s_AfterStatementRtn = cancelAtStatement;
    EXPECT_EQ(restoreList(), c.rc) << m_Msg;
    gCancelAtEndP = nullptr;
    CRestoreDb::s_AfterStatementRtn = nullptr;
    EXPECT_EQ(m_Restored, c.restored);
    EXPECT_EQ(endCodes(), std::vector<uint32_t>(c.restored, 0));
  }
  EXPECT_EQ(status("sales"), sqlengine::kStatusNormal);
}

TEST_F(RestoreListTest, WithoutASessionNothingIsRestored) {
  m_Sessions.freeAll();
  EXPECT_EQ(restoreList(), RC_INTERNAL_ERROR);
  HublorSessionInfo first{{}, 1, m_Handle};
  m_Sessions.addTail(&first);
  EXPECT_EQ(restoreList(), 0);  // an empty list
  EXPECT_TRUE(gReports.empty());
}

}  // namespace
