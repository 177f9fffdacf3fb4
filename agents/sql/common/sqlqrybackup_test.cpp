// The query of stored backups against the storage stand-in holding several servers, databases
// and backup types.
#include "sqlqrybackup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "nlstable.h"
#include "objinfo.h"
#include "storedbackup_testutil.h"

namespace {

class BackupQuery : public StoredBackupFixture {
 protected:
  void SetUp() override {
    StoredBackupFixture::SetUp();
    m_Parms.sqlServerNameP = "SRV1";
    m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
  }
  uint32_t run() {
    DSqlQueryBackupEri request(&m_Parms);
    int rc = request.ProcessRequest();
    m_Text = request.GetMessageBuffer();
    return rc;
  }
  std::vector<std::string> found() { return entryNames(*m_Parms.qryBuListP); }

  DSqlQueryBackupParms m_Parms;
  EriNameList m_DbNames;
  EriNameList m_Seconds;
  EriObjectNameList m_Objects;
  EriObjectNameList m_Patterns;
  std::string m_Text;
};

// Sales: full, diff, group G2, file f1, log, set (one hour apart); Payroll full; SRV2 Sales full.
class StockedQuery : public BackupQuery {
 protected:
  void SetUp() override {
    BackupQuery::SetUp();
    const struct {
      uint32_t type;
      const char* second;
    } kinds[] = {{BACKUP_TYPE_FULL, ""},   {BACKUP_TYPE_DIFFFULL, ""}, {BACKUP_TYPE_GROUP, "G2"},
                 {BACKUP_TYPE_FILE, "f1"}, {BACKUP_TYPE_LOG, ""},      {BACKUP_TYPE_SET, ""}};
    uint8_t hour = 1;
    for (const auto& kind : kinds) {
      StoredBackup b;
      b.type = kind.type;
      b.second = kind.second;
      b.time.hour = hour++;
      storeBackup(b);
    }
    StoredBackup payroll;
    payroll.db = "Payroll";
    storeBackup(payroll);
    StoredBackup other;
    other.server = "SRV2";
    storeBackup(other);
  }
};

TEST_F(StockedQuery, TypesAndSecondNamesSelectTheBackups) {
  const struct {
    uint32_t qryCommand;
    std::vector<std::string> seconds;  // group or file names
    std::vector<std::string> objects;  // log or set names
    std::vector<std::string> found;
  } cases[] = {
      {0,
       {},
       {},
       {"\\Sales\\full", "\\Sales\\difffull", "\\Sales\\G2\\group", "\\Sales\\f1\\file",
        "\\Sales\\20010405054102\\000004D2\\log", "\\Sales\\20010405064102\\000004D2\\set"}},
      {ERI_QRY_FULL, {}, {}, {"\\Sales\\full"}},
      {ERI_QRY_DIFFFULL, {}, {}, {"\\Sales\\difffull"}},
      {ERI_QRY_GROUP, {"G2", "G3"}, {}, {"\\Sales\\G2\\group"}},
      {ERI_QRY_GROUP, {}, {}, {"\\Sales\\G2\\group"}},
      {ERI_QRY_FILE, {"f*"}, {}, {"\\Sales\\f1\\file"}},
      {ERI_QRY_LOG, {}, {"20010405054102\\000004D2"}, {"\\Sales\\20010405054102\\000004D2\\log"}},
      {ERI_QRY_SET, {}, {"2001*"}, {"\\Sales\\20010405064102\\000004D2\\set"}},
  };
  for (const auto& c : cases) {
    m_Parms.qryBuListP->freeAll();
    m_Parms.qryCommand = c.qryCommand;
    m_Parms.groupFileListP = names(m_Seconds, c.seconds);
    m_Parms.objectNameListP = objectNames(m_Objects, c.objects);
    ASSERT_EQ(run(), 0u) << c.qryCommand << " " << m_Text;
    EXPECT_EQ(found(), c.found) << c.qryCommand;
  }
}

TEST_F(StockedQuery, TimeAndProcessPatternsMatchInExactCase) {
  const struct {
    std::vector<std::string> patterns;
    size_t found;
  } cases[] = {
      {{"2001*"}, 6},
      {{"*\\000004D2"}, 6},
      {{"*\\000004d2"}, 0},
      {{"20010405034102\\*", "*05054102*"}, 2},
  };
  SetIgnoreCase(1);
  for (const auto& c : cases) {
    m_Parms.qryBuListP->freeAll();
    m_Parms.objectPatternListP = objectNames(m_Patterns, c.patterns);
    int rc = run();
    EXPECT_EQ(rc, c.found == 0 ? 114u : 0u) << c.patterns[0];
    EXPECT_EQ(m_Parms.qryBuListP->getCount(), c.found) << c.patterns[0];
    EXPECT_EQ(GetIgnoreCase(), 1u);
  }
}

TEST_F(StockedQuery, NothingFoundGives114WithTheServerAndLeavesTheListAsItWas) {
  m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
  ASSERT_EQ(run(), 0u);
  uint32_t before = m_Parms.qryBuListP->getCount();
  const char* const servers[] = {"SRV1", "SRV3"};  // no such database; no such server
  for (const char* serverP : servers) {
    m_Parms.sqlServerNameP = serverP;
    m_Parms.dbNameListP = names(m_DbNames, {"Nothing"});
    EXPECT_EQ(run(), 114u) << serverP;
    EXPECT_NE(m_Text.find(serverP), std::string::npos) << m_Text;
    EXPECT_EQ(m_Parms.qryBuListP->getCount(), before);
  }
}

TEST_F(BackupQuery, ActiveOnlyOrEveryVersion) {
  StoredBackup first;
  storeBackup(first);
  StoredBackup second;
  second.time.day = 6;
  storeBackup(second);  // the same names: the first version becomes inactive
  ASSERT_EQ(run(), 0u) << m_Text;
  ASSERT_EQ(m_Parms.qryBuListP->getCount(), 1u);
  EXPECT_EQ(eriAnswerObjId(*m_Parms.qryBuListP->getFirst()).backupTime.day, 6);
  m_Parms.qryBuListP->freeAll();
  m_Parms.bAll = 1;
  ASSERT_EQ(run(), 0u) << m_Text;
  ASSERT_EQ(m_Parms.qryBuListP->getCount(), 2u);
  EXPECT_EQ(eriAnswerObjId(*m_Parms.qryBuListP->getFirst()).backupTime.day, 5);  // oldest first
}

// The pattern of every filespace of SRV1 (SRV1\*) reaches the named instances' too.
TEST_F(BackupQuery, WithEveryFilespaceABackupIsListedOnceAsItsMetaObject) {
  StoredBackup striped;
  striped.stripes = 3;
  for (const char* other : {"SRV1\\DATA", "SRV1\\data"}) {
    striped.server = other;
    striped.time.minute++;
    storeBackup(striped);
  }
  striped.server = "SRV1";
  storeBackup(striped);
  m_Parms.bAllFilespaces = 1;
  ASSERT_EQ(run(), 0u) << m_Text;
  ASSERT_EQ(m_Parms.qryBuListP->getCount(), 1u);
  MoxtarMetaInfo* entryP = m_Parms.qryBuListP->getFirst();
  EXPECT_STREQ(entryP->objName.fs, "SRV1\\meta\\0000");
  EXPECT_EQ(entryP->objInfolen, OBJINFO_META_SIZE);
}

// Backups that earlier versions stored under one identity (processes of one id making them in
// one second, or a clock set back): each is listed, with every filespace asked as well, as its
// meta-data object; an inactive log and the active one stored under its very names both with
// every version asked.
TEST_F(BackupQuery, BackupsSharingAnIdentityAreEachListed) {
  const std::string logs = "\\20010405114102\\000004D2\\";
  const struct {
    const char* what;
    std::vector<uint32_t> types;      // in the order made, all with one identity
    std::vector<std::string> listed;  // behind the database's name
  } cases[] = {
      {"a log and a full", {BACKUP_TYPE_LOG, BACKUP_TYPE_FULL}, {logs + "log", "\\full"}},
      {"a set and a log", {BACKUP_TYPE_SET, BACKUP_TYPE_LOG}, {logs + "set", logs + "log"}},
      {"a log over a log", {BACKUP_TYPE_LOG, BACKUP_TYPE_LOG}, {logs + "log", logs + "log"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (uint32_t everyFilespace : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.what) + (everyFilespace ? ", every filespace" : ""));
      std::string db = "Shared" + std::to_string(n++);
      for (uint32_t type : c.types) {
        StoredBackup b;
        b.db = db;
        b.type = type;
        b.stripes = 2;
        storeBackup(b);
      }
      m_Parms.qryBuListP->freeAll();
      m_Parms.dbNameListP = names(m_DbNames, {db});
      m_Parms.bAll = 1;
      m_Parms.bAllFilespaces = everyFilespace;
      ASSERT_EQ(run(), 0u) << m_Text;
      std::vector<std::string> expected;
      for (const std::string& tail : c.listed) expected.push_back("\\" + db + tail);
      EXPECT_EQ(found(), expected);
      for (MoxtarMetaInfo* e = m_Parms.qryBuListP->getFirst(); e != nullptr;
           e = m_Parms.qryBuListP->getNext(e))
        EXPECT_EQ(e->objInfolen, OBJINFO_META_SIZE);
    }
  }
}

TEST_F(BackupQuery, DatabasesDifferingInCaseSortTogetherAndSummariseApart) {
  const struct {
    const char* db;
    uint8_t day;
  } stored[] = {{"Sales", 2}, {"SALES", 1}, {"Sales", 3}, {"Alpha", 9}};
  for (const auto& s : stored) {
    StoredBackup b;
    b.db = s.db;
    b.type = BACKUP_TYPE_LOG;  // stored under names of their own
    b.time.day = s.day;
    storeBackup(b);
  }
  CLinkedList<DbSummaryElement> summary;
  m_Parms.dbSummaryListP = &summary;
  m_Parms.dbNameListP = names(m_DbNames, {"*"});
  ASSERT_EQ(run(), 0u) << m_Text;
  std::vector<std::string> order;
  for (MoxtarMetaInfo* e = m_Parms.qryBuListP->getFirst(); e != nullptr;
       e = m_Parms.qryBuListP->getNext(e)) {
    char db[OBJ_NAME_MAX_HL_LENGTH + 1], other[OBJ_NAME_MAX_HL_LENGTH + 1];
    extractHlNames(e->objName.hl, db, other);
    order.push_back(std::string(db) + ":" + std::to_string(eriAnswerObjId(*e).backupTime.day));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha:9", "SALES:1", "Sales:2", "Sales:3"}));
  std::vector<std::string> groups;
  for (DbSummaryElement* s = summary.getFirst(); s != nullptr; s = summary.getNext(s)) {
    groups.push_back(std::string(s->szDbName) + ":" + std::to_string(s->count));
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Alpha:1", "SALES:1", "Sales:2"}));
  EXPECT_EQ(
      summary.getLast()->firstP,
      m_Parms.qryBuListP->getNext(m_Parms.qryBuListP->getNext(m_Parms.qryBuListP->getFirst())));
}

// Log backups of one second, each made by a process with a lower id than the one before (ids
// wrap, containers reuse them): listed in the order they were made, the order a restore
// applies them in.
TEST_F(BackupQuery, LogsOfOneSecondAreListedInTheOrderTheyWereMade) {
  const struct {
    const char* db;
    std::vector<uint32_t> pids;  // in the order the backups are made
  } chains[] = {{"Two", {0x20, 0x10}}, {"Three", {0x300, 0x200, 0x100}}};
  std::vector<std::string> made;
  for (const auto& chain : chains) {
    for (uint32_t pid : chain.pids) {
      StoredBackup log;
      log.db = chain.db;
      log.type = BACKUP_TYPE_LOG;
      log.pid = pid;
      storeBackup(log);
      made.push_back(std::string(chain.db) + ":" + std::to_string(pid));
    }
  }
  m_Parms.dbNameListP = names(m_DbNames, {"T*"});
  ASSERT_EQ(run(), 0u) << m_Text;
  std::vector<std::string> listed;
  for (MoxtarMetaInfo* e = m_Parms.qryBuListP->getFirst(); e != nullptr;
       e = m_Parms.qryBuListP->getNext(e)) {
    char db[OBJ_NAME_MAX_HL_LENGTH + 1], other[OBJ_NAME_MAX_HL_LENGTH + 1];
    extractHlNames(e->objName.hl, db, other);
    listed.push_back(std::string(db) + ":" + std::to_string(eriAnswerObjId(*e).processId));
  }
  // The databases in name order, each one's logs as they were made.
  std::rotate(made.begin(), made.begin() + 2, made.end());
  EXPECT_EQ(listed, made);
}

// The names carry local time, which repeats an hour when daylight saving time ends: logs made
// at 01:30 and 01:50 before the clock went back and at 01:10 after it, a differential at 01:05
// after that and a log at 01:20, are listed (and so restored) in the order they were made.
TEST_F(BackupQuery, BackupsAreListedInTheOrderTheyWereMadeWhateverTheClockDid) {
  const struct {
    uint32_t type;
    uint8_t hour;
    uint8_t minute;
  } made[] = {{BACKUP_TYPE_FULL, 0, 40}, {BACKUP_TYPE_LOG, 1, 30},     {BACKUP_TYPE_LOG, 1, 50},
              {BACKUP_TYPE_LOG, 1, 10},  {BACKUP_TYPE_DIFFFULL, 1, 5}, {BACKUP_TYPE_LOG, 1, 20}};
  std::vector<std::string> expected;
  for (const auto& m : made) {
    StoredBackup b;
    b.type = m.type;
    b.time = {2026, 11, 1, m.hour, m.minute, 0};
    storeBackup(b);
    expected.push_back(std::string(backupTypeLlNames[m.type]) + ":" + std::to_string(m.hour) + ":" +
                       std::to_string(m.minute));
  }
  m_Parms.dbNameListP = names(m_DbNames, {"Sales"});
  ASSERT_EQ(run(), 0u) << m_Text;
  std::vector<std::string> listed;
  for (MoxtarMetaInfo* e = m_Parms.qryBuListP->getFirst(); e != nullptr;
       e = m_Parms.qryBuListP->getNext(e)) {
    const agentDateTime& t = eriAnswerObjId(*e).backupTime;
    listed.push_back(std::string(e->objName.ll + 1) + ":" + std::to_string(t.hour) + ":" +
                     std::to_string(t.minute));
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(BackupQuery, DatabaseElementsAreBuiltAndLinked) {
  StoredBackup b;
  storeBackup(b);
  CLinkedList<SqlHublorDbElement> elements;
  CLinkedList<SqlMetaGroupInfo> groups;
  m_Parms.bFillDbElems = 1;
  m_Parms.dbElemListP = &elements;
  m_Parms.dbElemGroupListP = &groups;
  ASSERT_EQ(run(), 0u) << m_Text;
  ASSERT_EQ(elements.getCount(), 1u);
  MoxtarMetaInfo* entryP = m_Parms.qryBuListP->getFirst();
  EXPECT_EQ(entryP->hublorDbElemP, elements.getFirst());
  EXPECT_STREQ(elements.getFirst()->szSqlDatabaseName, "Sales");
  EXPECT_EQ(elements.getFirst()->pGroupList, &groups);
  EXPECT_EQ(elements.getFirst()->lSqlVersionMajor, 8u);
}

// Two backups of Sales a day apart, the later one's meta-data object carrying two groups and
// three files: the query reads them into the shared lists and keeps its own order; the reading
// alone fills the lists of the backups handed in.
TEST_F(BackupQuery, FileInformationIsReadIntoTheDatabaseElements) {
  StoredBackup older;
  older.groups.resize(1);
  older.groups[0].lGroupNumFiles = 1;
  older.files.resize(1);
  storeBackup(older);
  StoredBackup later = older;
  later.time.day = 6;
  later.groups.resize(2);
  later.groups[1].lGroupNumFiles = 2;
  later.files.resize(3);
  storeBackup(later);
  CLinkedList<SqlHublorDbElement> elements;
  CLinkedList<SqlMetaGroupInfo> groups;
  CLinkedList<SqlMetaFileInfo> files;
  m_Parms.bAll = 1;
  m_Parms.bFillDbElems = 1;
  m_Parms.bFileInfo = 1;
  m_Parms.nBuffers = 2;
  m_Parms.nBufferSize = 64;
  m_Parms.dbElemListP = &elements;
  m_Parms.dbElemGroupListP = &groups;
  m_Parms.dbElemFileListP = &files;
  ASSERT_EQ(run(), 0u) << m_Text;
  EXPECT_EQ(groups.getCount(), 3u);
  EXPECT_EQ(files.getCount(), 4u);
  MoxtarMetaInfo* firstP = m_Parms.qryBuListP->getFirst();
  EXPECT_EQ(eriAnswerObjId(*firstP).backupTime.day, 5);  // oldest first, as without the reading

  groups.freeAll();
  files.freeAll();
  CLinkedList<SqlMetaGroupInfo> ownGroups;
  CLinkedList<SqlMetaFileInfo> ownFiles;
  MoxtarMetaInfo* laterP = m_Parms.qryBuListP->getNext(firstP);
  laterP->hublorDbElemP->pGroupList = &ownGroups;
  laterP->hublorDbElemP->pFileList = &ownFiles;
  m_Parms.qryBuListP->remove(firstP);
  m_Parms.bFillDbElems = 0;
  ASSERT_EQ(run(), 0u) << m_Text;
  EXPECT_EQ(m_Parms.qryBuListP->getCount(), 1u);
  EXPECT_EQ(ownGroups.getCount(), 2u);
  EXPECT_EQ(ownFiles.getCount(), 3u);
  EXPECT_EQ(ownGroups.getLast()->peGroupFirstFile, ownFiles.getNext(ownFiles.getFirst()));
}

TEST_F(BackupQuery, MissingParametersGive419) {
  m_Parms.dbNameListP = nullptr;
  EXPECT_EQ(run(), 419u);
  m_Parms.dbNameListP = &m_DbNames;
  m_Parms.qryBuListP = nullptr;
  EXPECT_EQ(run(), 419u);
}

// An entry of a list as the query sorts it: its database, identity (process id and second) and
// kind, and a label in its low-level name that tells which entry's content a place holds.
struct Listed {
  const char* db;
  uint32_t processId;
  uint8_t second;
  bool meta;
  const char* label;
};

void addListed(MoxtarMetaList& list, const Listed& listed) {
  MoxtarMetaInfo entry{};
  std::snprintf(entry.objName.hl, sizeof entry.objName.hl, "\\%s\\x", listed.db);
  std::snprintf(entry.objName.ll, sizeof entry.objName.ll, "%s", listed.label);
  zarnakObjId id{};
  id.processId = listed.processId;
  id.backupTime = {{0x07, 0xD1}, 4, 5, 11, 41, listed.second};
  entry.objInfolen = listed.meta ? OBJINFO_META_SIZE : OBJINFO_DATA_SIZE;
  zarnakObjIdToBytes(id, reinterpret_cast<uint8_t*>(entry.objInfo) + OBJINFO_ID_OFFSET);
  list.addTail(&entry);
}

// Each place of the list: the database and label of the entry whose content it holds.
std::vector<std::string> places(MoxtarMetaList& list) {
  std::vector<std::string> all;
  for (MoxtarMetaInfo* e = list.getFirst(); e != nullptr; e = list.getNext(e)) {
    char db[OBJ_NAME_MAX_HL_LENGTH + 1], other[OBJ_NAME_MAX_HL_LENGTH + 1];
    extractHlNames(e->objName.hl, db, other);
    all.push_back(std::string(db) + ":" + e->objName.ll);
  }
  return all;
}

// One entry per backup: a backup's data objects give way to its meta-data object, which takes
// the first one's place; two meta-data objects are two backups; identities differ in process id
// or second; databases differing in case are one, others not; entries before the query's own are
// left alone. The order of what stays is the list's.
TEST(RemoveDuplicateBackups, KeepsOneEntryPerBackupInTheListsOrder) {
  constexpr bool M = true, D = false;
  const struct {
    const char* what;
    size_t before;  // entries of the list before the query's own
    std::vector<Listed> listed;
    std::vector<std::string> kept;
  } cases[] = {
      {"data objects, then the meta-data object",
       0,
       {{"S", 1, 0, D, "d1"}, {"S", 1, 0, D, "d2"}, {"S", 1, 0, M, "m"}},
       {"S:m"}},
      {"the meta-data object first", 0, {{"S", 1, 0, M, "m"}, {"S", 1, 0, D, "d"}}, {"S:m"}},
      {"data objects alone", 0, {{"S", 1, 0, D, "d1"}, {"S", 1, 0, D, "d2"}}, {"S:d1"}},
      {"two meta-data objects of one identity",
       0,
       {{"S", 1, 0, D, "d1"}, {"S", 1, 0, M, "m1"}, {"S", 1, 0, D, "d2"}, {"S", 1, 0, M, "m2"}},
       {"S:m1", "S:m2"}},
      {"identities interleaved",
       0,
       {{"S", 1, 0, D, "a"},
        {"S", 2, 0, D, "b"},
        {"S", 1, 0, M, "am"},
        {"S", 1, 1, D, "c"},
        {"S", 2, 0, M, "bm"},
        {"S", 1, 1, M, "cm"}},
       {"S:am", "S:bm", "S:cm"}},
      {"databases differing in case",
       0,
       {{"SALES", 1, 0, D, "d"}, {"Sales", 1, 0, M, "m"}},
       {"Sales:m"}},
      {"two databases",
       0,
       {{"A", 1, 0, D, "a"}, {"B", 1, 0, D, "b"}, {"B", 1, 0, M, "m"}},
       {"A:a", "B:m"}},
      {"entries before the query's",
       1,
       {{"S", 1, 0, D, "old"}, {"S", 1, 0, D, "d"}, {"S", 1, 0, M, "m"}},
       {"S:old", "S:m"}},
  };
  for (const auto& c : cases) {
    MoxtarMetaList list;
    for (const Listed& listed : c.listed) addListed(list, listed);
    MoxtarMetaInfo* firstP = list.getFirst();
    for (size_t i = 0; i < c.before; i++) firstP = list.getNext(firstP);
    removeDuplicateBackups(list, firstP);
    EXPECT_EQ(places(list), c.kept) << c.what;
  }
}

int gNameCompares = 0;
int (*gStrICmp)(const char*, const char*) = nullptr;
int countedStrICmp(const char* aP, const char* bP) {
  ++gNameCompares;
  return gStrICmp(aP, bP);
}

// A year of kept backups costs in proportion to them: one compare of database names an entry,
// where comparing each entry with every later one of its database cost some 60,000 here.
TEST(RemoveDuplicateBackups, ComparesEachEntrysDatabaseOnce) {
  MoxtarMetaList list;
  for (uint32_t backup = 0; backup < 200; backup++) {
    for (bool meta : {false, false, true}) addListed(list, {"S", backup, 0, meta, "e"});
  }
  nlsFuncTable* tableP = nlsActiveFuncTable();
  gStrICmp = tableP->m_StrICmp;
  gNameCompares = 0;
  tableP->m_StrICmp = countedStrICmp;
  removeDuplicateBackups(list, list.getFirst());
  tableP->m_StrICmp = gStrICmp;
  EXPECT_EQ(list.getCount(), 200u);
  EXPECT_LE(gNameCompares, 600);
}

}  // namespace
