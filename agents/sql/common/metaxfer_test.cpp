/*
 * Exercises the meta-data transfers end to end against the storage fixture. backup() wraps
 * CBackupMetaData::run in a transaction that the test begins and then commits or aborts by run's
 * code, because run begins and ends none. list() turns the filespace's active objects into a
 * Listed whose entries each own a database element and its two lists. restore() hands that list to
 * restoreMetaList. Faults armed in the fixture make chosen interface calls fail, so the tests can
 * check codes, each entry's outcome, the message text and that every retrieval was ended.
 */
#include "metaxfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moxtar_testutil.h"
#include "sqlmetadesc_testutil.h"

namespace {

// Every object in these tests lives in the filespace built for index 0 of server "SRV".
std::string fsOf(uint32_t index) {
  char fs[OBJ_NAME_MAX_FS_LENGTH + 1];
  buildFsName(fs, "SRV", index);
  return fs;
}

// A backup identity that differs only by process id; the first test matches this pid against the
// digit in the object's name.
zarnakObjId idOf(uint32_t pid) {
  zarnakObjId id{};
  id.processId = pid;
  agentNativeDateTime t = {2026, 12, 10, 12, 30, 0};
  dateFromNative(&t, &id.backupTime);
  return id;
}

// The stored backups as the query of stored backups lists them: each entry with a database
// element of its own.
struct Listed {
  // Lives behind a unique_ptr in elements, so its address, and the list pointers set into db, stay
  // valid when the vector grows.
  struct Element {
    SqlHublorDbElement db{};
    CLinkedList<SqlMetaGroupInfo> groups;
    CLinkedList<SqlMetaFileInfo> files;
  };
  CLinkedList<MoxtarMetaInfo> list;
  std::vector<std::unique_ptr<Element>> elements;

  // Copies the server's answer into the entry's base part and gives it a fresh element;
  // restoreMetaList needs both lists linked before it reads.
  void add(const qryRespBackupData& resp) {
    MoxtarMetaInfo entry;
    static_cast<qryRespBackupData&>(entry) = resp;
    elements.push_back(std::make_unique<Element>());
    Element& e = *elements.back();
    fillQueryBackupEntry(&entry, &e.db);
    e.db.pGroupList = &e.groups;
    e.db.pFileList = &e.files;
    list.addTail(&entry);
  }
};

// SetUp adds the one filespace and the standard database, which the first test reads back as four
// groups and seven files; TearDown clears armed faults so none carries into the next test.
class MetaTransferTest : public MoxtarFixture {
 protected:
  void SetUp() override {
    MoxtarFixture::SetUp();
    addFilespace(fsOf(0));
    m_Db.standard();
  }
  void TearDown() override {
    clearFaults();
    MoxtarFixture::TearDown();
  }

  // One meta-data object sent by CBackupMetaData in a transaction of its own.
  int backup(CBackupMetaData& transfer, const std::string& hl, uint32_t pid,
             uint32_t mountWait = 0) {
    SqlDbInfo dbInfo = {&m_Db.m_Db, nullptr, nullptr, 0};
    pkInt64 estimate, metaSize;
    sqlMetaDataInfo info;
    EXPECT_EQ(sqlMetaEstimate(&estimate, &info, &metaSize, BACKUP_TYPE_FULL, m_Db.m_Server, dbInfo,
                              nullptr),
              0);
    pelkObjName name = objNameOf(fsOf(0), hl, "\\FULL");
    zarnakObjId id = idOf(pid);
    DPelkApi* apiP = m_Api.get();
    // run needs a transaction already open on the handle; the helper ends it, committing on 0 and
    // aborting otherwise, so a failed run stores nothing.
    EXPECT_EQ(DPelkApi::dpelkBeginTxn(apiP, &m_Status, m_Handle), 0);
    BackupMetaDataRun meta;
    meta.sqlMetaDataInfoP = &info;
    meta.metaDataSize64 = metaSize;
    meta.backupSize64 = pkInt64FromU32(12345);
    meta.backupType = BACKUP_TYPE_FULL;
    meta.numStripes = 2;
    meta.cancelledP = &m_Cancel;
    meta.mountWait = mountWait;
    meta.sqlDbInfoP = &dbInfo;
    meta.zarnakObjIdP = &id;
    meta.pelkHandle = m_Handle;
    meta.objNameP = &name;
    int rc = transfer.run(meta);
    pelkUint16_t reason = 0;
    DPelkApi::dpelkEndTxn(apiP, &m_Status, m_Handle,
                          rc == RC_OK ? PELK_VOTE_COMMIT : PELK_VOTE_ABORT, &reason);
    return rc;
  }

  // The meta-data objects of the filespace, listed in the reverse of the server's order.
  void list(Listed* listedP) {
    // Listing in reverse makes the list arrive out of order, so the checks of restore order prove
    // that restoreMetaList sorted it.
    std::vector<qryRespBackupData> all = objects(fsOf(0), PELK_ACTIVE);
    for (auto it = all.rbegin(); it != all.rend(); ++it) listedP->add(*it);
  }

  // The default 4 KiB buffers are small next to the objects, so the reads cross buffer boundaries.
  uint32_t restore(Listed& listed, uint32_t* restoredP, uint32_t bufferKb = 4) {
    MetaListRead read;
    read.moxtarMetaInfoList = &listed.list;
    read.bufferSize = bufferKb;
    read.numBuffers = 2;
    read.cancelledP = &m_Cancel;
    read.pelkHandle = m_Handle;
    read.msgBufferP = m_MsgBuffer;
    MetaListTally tally;
    uint32_t rc = restoreMetaList(read, &tally);
    *restoredP = tally.numRestored;
    return rc;
  }

  DbFixture m_Db;
  uint32_t m_Cancel = 0;
  // Starts non-empty so a test can see that a fully successful read clears it to "".
  char m_MsgBuffer[PELK_RCMSG_SIZE] = "x";
};

// Three full backups are written, listed in reverse and read back; every entry must come back
// sorted, with code 0, its lists rebuilt and attributes that match what was sent.
TEST_F(MetaTransferTest, WrittenInATransactionAndReadBackInRestoreOrder) {
  CBackupMetaData transfer(&m_Db.m_Server, 2, 64);
  for (uint32_t i = 1; i <= 3; i++) {
    ASSERT_EQ(backup(transfer, "\\db" + std::to_string(i), 100 + i), 0) << transfer.resultMessage();
  }
  Listed listed;
  list(&listed);
  ASSERT_EQ(listed.list.getCount(), 3u);
  uint32_t restored = 0;
  ASSERT_EQ(restore(listed, &restored), 0u) << m_MsgBuffer;
  EXPECT_EQ(restored, 3u);
  EXPECT_STREQ(m_MsgBuffer, "");
  MoxtarMetaInfo* previousP = nullptr;
  for (MoxtarMetaInfo* p = listed.list.getFirst(); p != nullptr; p = listed.list.getNext(p)) {
    if (previousP != nullptr) {
      // Each entry must come strictly before the next in restore order.
      EXPECT_LT(compareRestoreOrder(previousP, p), 0);
    }
    previousP = p;
    EXPECT_EQ(p->nActionRc, 0u);
    ASSERT_NE(p->hublorDbElemP, nullptr);
    EXPECT_EQ(p->hublorDbElemP->pGroupList->getCount(), 4u);
    EXPECT_EQ(p->hublorDbElemP->pFileList->getCount(), 7u);
    EXPECT_STREQ(p->hublorDbElemP->pFileList->getLast()->peFileGroup->szGroupName,
                 SQL_LOG_GROUP_NAME);
    objInfo info;
    ASSERT_EQ(objInfoFromResp(*p, OBJINFO_META_SIZE, &info), 0);
    EXPECT_EQ(info.numStripes, 2u);
    EXPECT_EQ(pkInt64ToNative(info.backupSize64), 12345u);
    // Backup "\db<i>" was sent with pid 100 + i, so the last character of the name gives the
    // expected pid.
    EXPECT_EQ(info.id.processId, 100 + std::string(p->objName.hl).back() - '0');
    pelkApiVersion version;
    DPelkApi::dpelkQueryApiVersion(m_Api.get(), &m_Status, &version);
    EXPECT_EQ(info.moxtarApiVersion[0], version.version);
    EXPECT_EQ(info.moxtarApiVersion[1], version.release);
    EXPECT_EQ(info.moxtarApiVersion[2], version.level);
    EXPECT_EQ(pkInt64ToNative(pkInt64Make(p->sizeEstimate.hi, p->sizeEstimate.lo)),
              4u * 200 + 7 * 448);
  }
}

// 450 objects need three retrievals: entries 0-199, 200-399 and 400-449.
TEST_F(MetaTransferTest, FourHundredFiftyObjectsInRetrievalsOfTwoHundred) {
  Written w = writeDescription(m_Db, BACKUP_TYPE_FULL, {&m_Db.m_Db, nullptr, nullptr, 0});
  ASSERT_EQ(w.rc, 0);
  objInfo info = objInfoEmpty();
  info.sqlMeta = w.info;
  std::string infoBytes(OBJINFO_META_SIZE, '\0');
  objInfoToBytes(info, reinterpret_cast<uint8_t*>(infoBytes.data()), OBJINFO_META_SIZE);
  // Every object carries the same description bytes and 168-byte attributes, stored directly
  // rather than through the transfer.
  for (int i = 0; i < 450; i++) {
    storeObject(fsOf(0), "\\db" + std::to_string(i), "\\FULL", w.bytes, infoBytes);
  }
  // The third retrieval cannot begin: its first entry fails alone, the next one begins anew.
  armFault("pelkBeginGetData nth=3 code=PELK_RC_STORE_ERROR");
  Listed listed;
  list(&listed);
  uint32_t restored = 0;
  // One entry failed, so the whole read returns 402 although the remaining 449 were read.
  EXPECT_EQ(restore(listed, &restored), 402u);
  EXPECT_EQ(restored, 449u);
  // The backup that was not read is named, with the storage server's reason.
  std::string text = m_MsgBuffer;
  EXPECT_NE(text.find("The file information of the FULL backup of db400 made"), std::string::npos)
      << text;
  EXPECT_NE(text.find("cannot be read:\nHUB2015S"), std::string::npos) << text;
  int index = 0;
  for (MoxtarMetaInfo* p = listed.list.getFirst(); p != nullptr;
       p = listed.list.getNext(p), index++) {
    // Only entry 400, the first of the retrieval that could not begin, carries 418; entry 401
    // begins a new retrieval and succeeds.
    EXPECT_EQ(p->nActionRc, index == 400 ? 418u : 0u) << index;
  }
}

// A database of 4000 files sent with the full-size buffers and read back through 4 KiB buffers, so
// the one object spans many reads; the last file must come back whole and in place.
TEST_F(MetaTransferTest, ObjectLargerThanTheReadBuffers) {
  DbFixture big;
  std::vector<std::string> names;
  for (int i = 0; i < 4000; i++) names.push_back("g:\\f" + std::to_string(i) + ".ndf");
  std::vector<const char*> nameP;
  for (const std::string& n : names) nameP.push_back(n.c_str());
  big.addGroup("PRIMARY", nameP);
  m_Db.m_Db = big.m_Db;  // not used: the big database is sent below
  CBackupMetaData transfer(&big.m_Server, META_NUM_BUFFERS, META_BUFFER_SIZE_KB);
  SqlDbInfo dbInfo = {&big.m_Db, nullptr, nullptr, 0};
  pkInt64 estimate, metaSize;
  sqlMetaDataInfo info;
  ASSERT_EQ(
      sqlMetaEstimate(&estimate, &info, &metaSize, BACKUP_TYPE_FULL, big.m_Server, dbInfo, nullptr),
      0);
  pelkObjName name = objNameOf(fsOf(0), "\\big", "\\FULL");
  zarnakObjId id = idOf(7);
  ASSERT_EQ(DPelkApi::dpelkBeginTxn(m_Api.get(), &m_Status, m_Handle), 0);
  BackupMetaDataRun meta;
  meta.sqlMetaDataInfoP = &info;
  meta.metaDataSize64 = metaSize;
  meta.backupType = BACKUP_TYPE_FULL;
  meta.numStripes = 1;
  meta.cancelledP = &m_Cancel;
  meta.sqlDbInfoP = &dbInfo;
  meta.zarnakObjIdP = &id;
  meta.pelkHandle = m_Handle;
  meta.objNameP = &name;
  ASSERT_EQ(transfer.run(meta), 0);
  pelkUint16_t reason = 0;
  ASSERT_EQ(DPelkApi::dpelkEndTxn(m_Api.get(), &m_Status, m_Handle, PELK_VOTE_COMMIT, &reason), 0);
  Listed listed;
  list(&listed);
  uint32_t restored = 0;
  ASSERT_EQ(restore(listed, &restored, 4), 0u);
  SqlHublorDbElement* dbP = listed.list.getFirst()->hublorDbElemP;
  EXPECT_EQ(dbP->pFileList->getCount(), 4000u);
  EXPECT_STREQ(dbP->pFileList->getLast()->szFilePhysicalName, "g:\\f3999.ndf");
}

// After sorting into restore order, the last entry's element is made to expect one data file more
// than the object describes, so its consumer rejects the object with 503.
TEST_F(MetaTransferTest, FailedLastEntryStillEndsItsRetrieval) {
  CBackupMetaData transfer(&m_Db.m_Server, 2, 64);
  ASSERT_EQ(backup(transfer, "\\db1", 1), 0);
  ASSERT_EQ(backup(transfer, "\\db2", 2), 0);
  Listed listed;
  list(&listed);
  // The last in restore order claims one file more than it holds.
  listed.list.sortbmrg(
      [](MoxtarMetaInfo* a, MoxtarMetaInfo* b) { return compareRestoreOrder(a, b); }, nullptr);
  listed.list.getLast()->hublorDbElemP->lDbNumDataFiles++;
  uint32_t restored = 0;
  EXPECT_EQ(restore(listed, &restored), 402u);
  EXPECT_EQ(restored, 1u);
  // The query below succeeds only if the session is free, which shows the retrieval was ended even
  // though its last entry failed.
  EXPECT_EQ(listed.list.getLast()->nActionRc, 503u);
  // The session takes other work: no retrieval was left open.
  EXPECT_EQ(objects(fsOf(0)).size(), 2u);
}

// A cancel seen before any work returns 415, leaves the list unsorted and leaves every nActionRc
// untouched (77 stays); an empty list reads as success.
TEST_F(MetaTransferTest, CancelledOrEmptyListsTouchNothing) {
  CBackupMetaData transfer(&m_Db.m_Server, 2, 64);
  ASSERT_EQ(backup(transfer, "\\db1", 1), 0);
  ASSERT_EQ(backup(transfer, "\\db2", 2), 0);
  Listed listed;
  list(&listed);
  for (MoxtarMetaInfo* p = listed.list.getFirst(); p; p = listed.list.getNext(p)) p->nActionRc = 77;
  std::string firstHl = listed.list.getFirst()->objName.hl;
  m_Cancel = 1;
  uint32_t restored = 9;
  EXPECT_EQ(restore(listed, &restored), 415u);
  EXPECT_EQ(restored, 0u);
  EXPECT_EQ(listed.list.getFirst()->objName.hl, firstHl);
  EXPECT_EQ(listed.list.getFirst()->nActionRc, 77u);
  m_Cancel = 0;
  Listed empty;
  EXPECT_EQ(restore(empty, &restored), 0u);
}

// Each fault makes one storage call fail and maps to run's code: a failed send gives 418 with text
// kept, an excluded bind 1302, the other bind failure 1304.
TEST_F(MetaTransferTest, MountWaitAndBindFailures) {
  CBackupMetaData transfer(&m_Db.m_Server, 2, 64);
  armFault("pelkSendObj code=PELK_RC_STORE_ERROR");
  EXPECT_EQ(backup(transfer, "\\db1", 1, 1), 418);
  EXPECT_NE(transfer.resultMessage(), nullptr);
  clearFaults();
  armFault("pelkBindMC code=PELK_RC_EXCLUDED");
  EXPECT_EQ(backup(transfer, "\\db1", 1), 1302);
  clearFaults();
  armFault("pelkBindMC code=PELK_RC_WILL_ABORT");
  EXPECT_EQ(backup(transfer, "\\db1", 1), 1304);
  clearFaults();
  // A class without a backup copy group: nothing is sent.
  sim({"class", "add", "NOCG", "--no-backup-cg"});
  sim({"rule", "add", "*", "\\nocg*", "*", "NOCG"});
  // The rule sends "\nocg*" names to a class without a backup copy group, so run returns 1320; no
  // object appears because the send never happened and the transaction was aborted.
  EXPECT_EQ(backup(transfer, "\\nocg1", 1), 1320);
  EXPECT_TRUE(objects(fsOf(0)).empty());
  // With the faults cleared and a mount wait asked for, the same session sends normally.
  ASSERT_EQ(backup(transfer, "\\db1", 1, 1), 0);
  EXPECT_EQ(objects(fsOf(0)).size(), 1u);
}

}  // namespace
