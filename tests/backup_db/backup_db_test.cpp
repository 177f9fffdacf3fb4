// The backup of one database, end to end: the emulated SQL Server writes the database through
// real virtual devices, the stripes store it on the storage stand-in, the completion makes it
// the active backup; failures, cancels, merge repairs and left-overs of failed backups.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "backup_db_env.h"
#include "endsintime_testutil.h"
#include "psfault.h"
#include "vdi_fault.h"
#include "vdiabort_testutil.h"

namespace {

objInfo infoOf(const qryRespBackupData& object, size_t length) {
  objInfo info;
  EXPECT_EQ(objInfoFromResp(object, length, &info), 0);
  return info;
}

class BackupDbTest : public BackupDbFixture {
 public:
  using BackupDbFixture::armFault;
  using BackupDbFixture::m_Instance;

 protected:
  // The server's transactions and the sessions' view of them hold at most `objects` objects.
  void limitTransactions(int objects) {
    sim({"node", "set", "NODE1", "--max-txn", std::to_string(objects)});
    for (HublorSessionInfo* p = m_Sessions.getFirst(); p != nullptr; p = m_Sessions.getNext(p)) {
      p->apiSessInfo.maxObjPerTxn = static_cast<pelkUint16_t>(objects);
    }
  }
  // One full backup through `stripes` sessions on another thread, its nth call of `call` (an
  // interface entry point, as "pelkBeginTxn") held at the storage server while whileHeld runs on
  // this thread, then let go. whileHeld runs only once the call is reached (within a minute on a
  // loaded machine), *reachedP says whether it was. The backup's code.
  int backupHeldAt(const std::string& call, int nth, uint32_t stripes, uint32_t* cancelP,
                   const std::function<void()>& whileHeld, bool* reachedP) {
    std::filesystem::path release = m_Root.path() / "release";
    std::filesystem::remove(release);
    armFault(call + " nth=" + std::to_string(nth) + " delay=120000 until=" + release.string());
    uint32_t reached = 0;
    int rc = -1;
    {
      CancelAtTrace seen(&reached, TRC_API, "Enter d" + call, nth);
      std::thread backupThread([&] { rc = backup(BACKUP_TYPE_FULL, stripes, cancelP); });
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::atomic_ref<uint32_t>(reached).load() == 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      *reachedP = std::atomic_ref<uint32_t>(reached).load() != 0;
      if (*reachedP) whileHeld();
      std::ofstream(release.string()).put('\n');
      backupThread.join();
    }
    clearFaults();
    return rc;
  }
  // A data object that a failed full backup of the database left in the filespace under its
  // temporary name, made days from now (negative: before) by the process pid; its low-level name.
  std::string storeLeftover(const std::string& fs, int32_t days, uint32_t pid) {
    agentDateTime now;
    dateGetNow(&now);
    objInfo info = objInfoEmpty();
    info.id.processId = pid;
    dateAddDays(&now, days, &info.id.backupTime);
    uint8_t bytes[OBJINFO_DATA_SIZE];
    objInfoToBytes(info, bytes, OBJINFO_DATA_SIZE);
    const agentDateTime& t = info.id.backupTime;
    char ll[64];
    snprintf(ll, sizeof ll, "\\full.%04u%02u%02u%02u%02u%02u%08X", unsigned(dateYear(&t)), t.month,
             t.day, t.hour, t.minute, t.second, pid);
    storeObject(fs, "\\sales", ll, "left over",
                std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    return ll;
  }
  // The set backups of the database hold its group G2.
  void selectSetGroup() {
    m_DbInfo.sqlDatabaseElementP->bDbGroupIsSelected = 1;
    for (SqlGroupElement* g = m_Groups.getFirst(); g != nullptr; g = m_Groups.getNext(g)) {
      g->bGroupIsSelected = strcmp(g->szGroupName, "G2") == 0;
    }
  }
  // The backup is the active one: one active object of its identity in the meta filespace and
  // in each of the first `stripes` data filespaces.
  void expectActiveBackup(const zarnakObjId& id, uint32_t stripes) {
    for (uint32_t i = 0; i <= stripes; i++) {
      std::vector<qryRespBackupData> active = stored(i, PELK_ACTIVE);
      ASSERT_EQ(active.size(), 1u) << i;
      size_t length = i == 0 ? OBJINFO_META_SIZE : OBJINFO_DATA_SIZE;
      EXPECT_EQ(compareZarnakObjIds(infoOf(active[0], length).id, id), 0) << i;
    }
  }
};

TEST_F(BackupDbTest, FullBackupThroughFourStripesIsOneActiveBackupThatRestores) {
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
  std::vector<qryRespBackupData> meta = stored(0);
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_STREQ(meta[0].objName.ll, "\\full");
  EXPECT_EQ(meta[0].objState, PELK_ACTIVE);
  objInfo metaInfo = infoOf(meta[0], OBJINFO_META_SIZE);
  EXPECT_EQ(metaInfo.numStripes, 4u);
  for (uint32_t i = 1; i <= 4; i++) {
    std::vector<qryRespBackupData> data = stored(i);
    ASSERT_EQ(data.size(), 1u) << i;
    EXPECT_STREQ(data[0].objName.ll, "\\full");
    EXPECT_STREQ(data[0].objName.hl, "\\sales");
    EXPECT_EQ(data[0].objState, PELK_ACTIVE);
    EXPECT_EQ(compareZarnakObjIds(infoOf(data[0], OBJINFO_DATA_SIZE).id, metaInfo.id), 0);
  }
  expectRestoresIdentical("copy");
}

}  // namespace

namespace {

// The states of the objects under one name in the filespace of index, oldest version first.
std::vector<int> statesOf(const std::vector<qryRespBackupData>& objects, const char* llP) {
  std::vector<int> states;
  for (const qryRespBackupData& o : objects) {
    if (strcmp(o.objName.ll, llP) == 0) states.push_back(o.objState);
  }
  return states;
}

TEST_F(BackupDbTest, FullBackupWithFewerStripesLeavesExactlyOneActiveBackup) {
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
  zarnakObjId first = m_Backup->backupId();
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  zarnakObjId second = m_Backup->backupId();
  EXPECT_NE(compareZarnakObjIds(first, second), 0);

  std::vector<qryRespBackupData> meta = stored(0, PELK_ACTIVE);
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_EQ(compareZarnakObjIds(infoOf(meta[0], OBJINFO_META_SIZE).id, second), 0);
  EXPECT_EQ(stored(0, PELK_INACTIVE).size(), 1u);
  for (uint32_t i = 1; i <= 2; i++) {
    std::vector<qryRespBackupData> active = stored(i, PELK_ACTIVE);
    ASSERT_EQ(active.size(), 1u) << i;
    EXPECT_EQ(compareZarnakObjIds(infoOf(active[0], OBJINFO_DATA_SIZE).id, second), 0);
    EXPECT_EQ(stored(i, PELK_INACTIVE).size(), 1u) << i;
  }
  for (uint32_t i = 3; i <= 4; i++) {
    EXPECT_EQ(statesOf(stored(i), "\\full"), std::vector<int>{PELK_INACTIVE}) << i;
  }
  EXPECT_EQ(temporaryObjects(), 0);
  expectRestoresIdentical("copy");
}

// Log and set backups keep every backup: their names carry the backup's time and process id,
// and nothing older is inactivated.
TEST_F(BackupDbTest, LogAndSetBackupsCarryTheirIdentityInTheirNames) {
  selectSetGroup();
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 1), 0);  // SQL Server backs up a log only after a full one
  for (uint32_t type : {BACKUP_TYPE_LOG, BACKUP_TYPE_SET}) {
    SCOPED_TRACE(backupTypeLlNames[type]);
    std::vector<std::string> names;
    for (int n = 0; n < 2; n++) {
      ASSERT_EQ(backup(type, 2), 0) << m_Backup->consumerText() << m_Backup->producerText();
      const zarnakObjId& id = m_Backup->backupId();
      char hl[64];
      snprintf(hl, sizeof hl, "\\sales\\%04u%02u%02u%02u%02u%02u\\%08X",
               unsigned(dateYear(&id.backupTime)), id.backupTime.month, id.backupTime.day,
               id.backupTime.hour, id.backupTime.minute, id.backupTime.second, id.processId);
      EXPECT_STREQ(m_Backup->metaDataObjName().hl, hl);
      names.push_back(hl);
    }
    EXPECT_NE(names[0], names[1]);
    std::string ll = std::string("\\") + backupTypeLlNames[type];
    for (uint32_t i = 0; i <= 2; i++) {
      std::vector<int> states;
      for (const qryRespBackupData& o : stored(i)) {
        if (ll == o.objName.ll) states.push_back(o.objState);
      }
      EXPECT_EQ(states, (std::vector<int>{PELK_ACTIVE, PELK_ACTIVE})) << i;
    }
  }
}

// Backups of other processes with the same process id (agents started in fresh containers are
// all process 1) made in the same second: a log or set backup whose name an active stored
// backup has takes the next free second, so that no backup's objects replace another's and
// every one stays active under a name of its own. Each backup object here is such a process.
TEST_F(BackupDbTest, ALogOrSetBackupNeverTakesTheNameOfAnActiveBackup) {
  selectSetGroup();
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 1), 0);
  for (uint32_t type : {BACKUP_TYPE_LOG, BACKUP_TYPE_SET}) {
    SCOPED_TRACE(backupTypeLlNames[type]);
    ASSERT_EQ(backup(type, 2), 0) << m_Backup->consumerText() << m_Backup->producerText();
    zarnakObjId first = m_Backup->backupId();
    std::vector<std::string> names = {m_Backup->metaDataObjName().hl};
    for (int32_t later = 1; later <= 2; later++) {
      repeatSecond(first.backupTime, 20);
      ASSERT_EQ(backup(type, 2), 0) << m_Backup->consumerText() << m_Backup->producerText();
      agentDateTime expected;
      dateAddSeconds(&first.backupTime, later, &expected);
      EXPECT_EQ(dateCompare(&m_Backup->backupId().backupTime, &expected), 0) << later;
      names.push_back(m_Backup->metaDataObjName().hl);
    }
    std::string ll = std::string("\\") + backupTypeLlNames[type];
    for (uint32_t i = 0; i <= 2; i++) {
      std::vector<std::string> active;
      for (const qryRespBackupData& o : stored(i, PELK_ACTIVE)) {
        if (ll == o.objName.ll) active.push_back(o.objName.hl);
      }
      EXPECT_EQ(active, names) << i;
      EXPECT_TRUE(stored(i, PELK_INACTIVE).empty()) << i;
    }
  }
}

// Backups of other processes with the same process id made in the second of a stored backup of
// the database (agents in fresh containers, a clock set back), whatever the types: the later
// backup takes the first second on that no stored backup of the database has, active or
// inactive, and SQL Server's history describes its set by that identity, the one it is stored
// under.
TEST_F(BackupDbTest, ABackupTakesAnIdentityNoStoredBackupOfTheDatabaseHas) {
  selectSetGroup();
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 1), 0);
  const struct {
    const char* what;
    std::vector<uint32_t> before;  // the first one's second is the later backup's
    bool firstInactive;            // the first one inactivated before the later backup
    uint32_t later;
  } cases[] = {
      {"a log after a full", {BACKUP_TYPE_FULL}, false, BACKUP_TYPE_LOG},
      {"a full after a log", {BACKUP_TYPE_LOG}, false, BACKUP_TYPE_FULL},
      {"a differential after a full", {BACKUP_TYPE_FULL}, false, BACKUP_TYPE_DIFFFULL},
      {"a log after a set", {BACKUP_TYPE_SET}, false, BACKUP_TYPE_LOG},
      {"a log after an inactive log", {BACKUP_TYPE_LOG, BACKUP_TYPE_FULL}, true, BACKUP_TYPE_LOG},
      {"a full after a group", {BACKUP_TYPE_GROUP}, false, BACKUP_TYPE_FULL},
  };
  // A group backup stores the group G2.
  SqlGroupElement* g2 = m_Groups.getFirst();
  while (g2 != nullptr && strcmp(g2->szGroupName, "G2") != 0) g2 = m_Groups.getNext(g2);
  ASSERT_NE(g2, nullptr);
  auto backUp = [&](uint32_t type) {
    m_DbInfo.sqlGroupElementP = type == BACKUP_TYPE_GROUP ? g2 : nullptr;
    int rc = backup(type, 2);
    m_DbInfo.sqlGroupElementP = nullptr;
    return rc;
  };
  auto text = [](const zarnakObjId& id) {
    char t[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(id, t);
    return std::string(t);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zarnakObjId first{};
    for (std::size_t n = 0; n < c.before.size(); n++) {
      ASSERT_EQ(backUp(c.before[n]), 0) << m_Backup->consumerText() << m_Backup->producerText();
      if (n == 0) first = m_Backup->backupId();
    }
    MoxtarBackupList firstObjects;
    std::set<std::string> taken;
    for (uint32_t i = 0; i <= 2; i++) {
      for (qryRespBackupData o : stored(i)) {
        taken.insert(text(objInfoIdOfResp(o)));
        if (text(objInfoIdOfResp(o)) == text(first)) firstObjects.addTail(&o);
      }
    }
    if (c.firstInactive) {
      uint32_t count = 0;
      ASSERT_EQ(inactivateBackupObjects(&m_Status, m_Handle, nullptr, &firstObjects, &count,
                                        m_ErrorText, 0),
                0)
          << m_ErrorText;
      ASSERT_EQ(count, 3u);
    }
    zarnakObjId expected = first;
    while (taken.count(text(expected)) != 0)
      dateAddSeconds(&expected.backupTime, 1, &expected.backupTime);
    ASSERT_NE(text(expected), text(first));
    repeatSecond(first.backupTime, 20);
    ASSERT_EQ(backUp(c.later), 0) << m_Backup->consumerText() << m_Backup->producerText();
    repeatSecond(first.backupTime, 0);
    std::string id = text(m_Backup->backupId());
    EXPECT_EQ(id, text(expected));
    std::vector<CSqlApi::SqlHistorySet> sets;
    ASSERT_EQ(m_Sql->ReadHistorySets("sales", {id}, &sets, nullptr), 0) << m_Sql->ErrorText();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].id, id);
  }
}

TEST(BackupDeviceName, HoldsProcessIdAndStripeInUpperCaseHex) {
  char name[VDEV_NAME_SIZE];
  char16_t wide[VDEV_NAME_SIZE];
  ASSERT_EQ(backupDeviceName(0x1A2B, 10, name, wide), 0);
  EXPECT_STREQ(name, "ZARNAKSQL-00001A2B-000A");
  EXPECT_EQ(std::u16string(wide), u"ZARNAKSQL-00001A2B-000A");
}

}  // namespace

namespace {

// A failure in one stripe: the backup fails with that failure's code, no meta-data object is
// stored, no temporary object stays and the stripe's failure is in the activity log.
TEST_F(BackupDbTest, AFailingStripeFailsTheBackupAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(BackupDbTest&)> arm;
    int rc;
  };
  const Case cases[] = {
      {"storage failure", [](BackupDbTest& t) { t.armFault("pelkSendData nth=6 code=2015"); }, 418},
      {"157 on the data", [](BackupDbTest& t) { t.armFault("pelkSendData nth=6 code=157"); }, 1304},
      {"157 on the send", [](BackupDbTest& t) { t.armFault("pelkSendObj nth=2 code=157"); }, 1304},
      {"server abort", [](BackupDbTest& t) { t.armFault("pelkSendData nth=6 abort"); }, 1304},
      {"device failure",
       [](BackupDbTest&) { vdi::vdiArmFault(vdi::VdiCall::GetCommand, E_FAIL, 1, 3); }, 1915},
      {"SQL error",
       [](BackupDbTest& t) {
         sqlengine::Fault fault;
         fault.kind = "statement";
         fault.target = "backup";
         fault.message = 3201;
         fault.times = 1;
         ASSERT_TRUE(t.m_Instance->addFault(fault).ok());
       },
       1914},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arm(*this);
    EXPECT_EQ(backup(BACKUP_TYPE_FULL, 4), c.rc) << m_Backup->consumerText();
    clearFaults();
    vdi::vdiClearFaults();
    EXPECT_TRUE(stored(0).empty());
    EXPECT_EQ(temporaryObjects(), 0);
    if (c.rc != 1914) {
      EXPECT_NE(logText().find("failed with return code"), std::string::npos);
    }
  }
  // Nothing stays open: the next backup goes through.
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
}

// A completion that fails on one session is done on the next; a step answered 157 never
// counts as done, and the backup succeeds only with every object committed. Its meta-data
// object carries the size of the stripes' data, as a completion done at once does.
TEST_F(BackupDbTest, ACompletionThatFailsIsDoneOnTheNextSession) {
  const char* const rules[] = {"pelkBeginTxn nth=3 code=2015", "pelkRenameObj nth=2 code=157",
                               "pelkEndTxn nth=3 abort", "pelkDeleteObj nth=1 code=157"};
  auto storedSize = [this] {
    std::vector<qryRespBackupData> meta = stored(0, PELK_ACTIVE);
    EXPECT_EQ(meta.size(), 1u);
    return meta.empty() ? 0 : pkInt64ToNative(infoOf(meta[0], OBJINFO_META_SIZE).backupSize64);
  };
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  uint64_t size = storedSize();
  ASSERT_GT(size, 0u);
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0);
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    size_t logged = logText().size();
    armFault(rule);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
    clearFaults();
    expectActiveBackup(m_Backup->backupId(), 2);
    for (uint32_t i = 3; i <= 4; i++) EXPECT_TRUE(stored(i, PELK_ACTIVE).empty()) << i;
    EXPECT_EQ(temporaryObjects(), 0);
    EXPECT_EQ(storedSize(), size);
    EXPECT_NE(logText().find("Stripe 1 failed with return code", logged), std::string::npos);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0);  // the next case finds 4 stripes again
  }
}

// The backup's own producer (SQL Server's statement), consumer (the devices) or monitor cannot
// start, as when the process may not have more threads: the device set is aborted, so that
// the statement ends, and the backup fails with the start's code, stores nothing and leaves
// nothing behind; the next backup goes through. A backup that hangs instead fails the test
// within a deadline, naming the side that could not start.
TEST_F(BackupDbTest, AThreadOfTheBackupThatCannotStartFailsItWithoutHanging) {
  const psThreadStartRtn starts[] = {&CPcm::runProducer, &CPcm::runConsumer, &CPcm::runMonitor};
  for (psThreadStartRtn start : starts) {
    const char* side = start == &CPcm::runProducer   ? "producer"
                       : start == &CPcm::runConsumer ? "consumer"
                                                     : "monitor";
    SCOPED_TRACE(side);
    psFaultArmFor(PS_FAULT_THREAD_CREATE, reinterpret_cast<const void*>(start), 0, 1, EAGAIN);
    int rc = RC_OK;
    bool ended = endsInTime(
        std::string("the backup whose ") + side + " cannot start",
        [&](uint32_t* cancelP) { return backup(BACKUP_TYPE_FULL, 2, cancelP); }, &rc,
        std::chrono::seconds(30));
    psFaultDisarmAll();
    ASSERT_TRUE(ended);
    EXPECT_EQ(rc, RC_INTERNAL_ERROR) << m_Backup->consumerText();
    EXPECT_TRUE(stored(0).empty());
    EXPECT_EQ(temporaryObjects(), 0);
  }
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
}

// The meta-data object's send fails (the second send's end of a one-stripe backup; the third of
// a two-stripe one), with any code or the server's abort, which leaves the session inside the
// send: that session is replaced. One stripe: the backup fails and removes its own data object.
// Two: the completion is done on the second session. Either way no temporary object stays and
// the next backup goes through the same sessions.
TEST_F(BackupDbTest, AMetaDataObjectThatCannotBeStoredLeavesNoDataObjectBehind) {
  for (uint32_t stripes : {1u, 2u}) {
    for (const char* how : {"code=2015", "code=157", "abort"}) {
      std::string rule = "pelkEndSendObj nth=" + std::to_string(stripes + 1) + " " + how;
      SCOPED_TRACE(rule);
      std::vector<uint64_t> before = activeObjectIds();
      armFault(rule);
      int rc = backup(BACKUP_TYPE_FULL, stripes);
      clearFaults();
      if (stripes == 1) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(activeObjectIds(), before);
      } else {
        EXPECT_EQ(rc, 0) << m_Backup->consumerText();
        expectActiveBackup(m_Backup->backupId(), stripes);
      }
      EXPECT_EQ(temporaryObjects(), 0) << logText();
      ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
    }
  }
}

// A data object's send cannot end: the stripe fails the backup, and its session, which then
// cannot end its transaction, is replaced, so that the next backup goes through.
TEST_F(BackupDbTest, ADataObjectWhoseSendCannotEndLeavesTheSessionUsable) {
  for (const char* how : {"code=2015", "abort"}) {
    std::string rule = std::string("pelkEndSendObj nth=1 ") + how;
    SCOPED_TRACE(rule);
    armFault(rule);
    EXPECT_NE(backup(BACKUP_TYPE_FULL, 1), 0);
    clearFaults();
    EXPECT_EQ(temporaryObjects(), 0) << logText();
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 1), 0) << m_Backup->consumerText();
  }
}

// When every session fails the completion, the backup fails and its data objects go again.
TEST_F(BackupDbTest, ACompletionThatFailsOnEverySessionRemovesTheBackupsObjects) {
  armFault("pelkRenameObj code=157");
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, 3), 1304);
  clearFaults();
  EXPECT_TRUE(stored(0).empty());
  EXPECT_EQ(temporaryObjects(), 0);
  for (uint32_t k = 1; k <= 3; k++) {
    EXPECT_NE(logText().find("Stripe " + std::to_string(k) + " failed with return code 1304"),
              std::string::npos);
  }
}

// A server whose transactions hold few objects: the new backup's meta-data object and renames
// commit with as much of the previous backup's surplus as fits, the rest is inactivated in
// transactions of its own after the commit. A failure there leaves that rest active and is
// logged, but the backup stands.
TEST_F(BackupDbTest, ASurplusBeyondTheTransactionLimitIsInactivatedAfterTheCommit) {
  // The meta-data object and 2 renames, then room for 1 or none of the 5 inactivations (the
  // previous meta-data object first).
  const struct {
    int limit;
    const char* fault;  // on the inactivations; null: none
    bool surplusActive;
  } cases[] = {
      {4, nullptr, false}, {3, nullptr, false}, {4, "pelkDeleteObj nth=3 code=2015", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.fault != nullptr ? c.fault : ""));
    limitTransactions(256);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 6), 0) << m_Backup->consumerText();
    limitTransactions(c.limit);
    size_t logged = logText().size();
    if (c.fault != nullptr) armFault(c.fault);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
    clearFaults();
    expectActiveBackup(m_Backup->backupId(), 2);
    for (uint32_t i = 3; i <= 6; i++) {
      EXPECT_EQ(stored(i, PELK_ACTIVE).size(), c.surplusActive ? 1u : 0u) << i;
    }
    EXPECT_EQ(temporaryObjects(), 0);
    std::string log = logText().substr(logged);
    EXPECT_EQ(log.find("Stripe 1 failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("4 objects of the backup it replaces stay active") != std::string::npos,
              c.surplusActive)
        << log;
  }
}

// An inactivation of the full backups (the same routine as the user's) takes the previous
// backup out, wholly or in part, after the completion queried it and before the completion's
// transaction begins: the completion leaves out what is gone, inactivates what the previous
// backup still holds, in its transaction or after the commit, and the backup ends done as the
// one active backup, which restores.
TEST_F(BackupDbTest, ABackupCompletesWhenAnInactivationTookThePreviousOneMeanwhile) {
  const struct {
    int limit;                       // objects per transaction
    std::vector<uint32_t> takenOut;  // filespaces (0 the meta-data) the inactivation empties
  } cases[] = {{256, {0, 1, 2, 3, 4, 5, 6}},
               {256, {0, 4}},
               {4, {0, 1, 2, 3, 4, 5, 6}},
               {4, {3, 6}},
               {3, {0, 1, 2, 3, 4, 5, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " taken out " + std::to_string(c.takenOut.size()));
    limitTransactions(256);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 6), 0) << m_Backup->consumerText();
    limitTransactions(c.limit);
    size_t logged = logText().size();
    // The two stripes' transactions, then the completion's, held while the inactivation runs.
    auto inactivate = [&] {
      MoxtarBackupList taken;
      for (uint32_t i : c.takenOut) {
        for (qryRespBackupData o : stored(i, PELK_ACTIVE)) {
          if (strcmp(o.objName.ll, "\\full") == 0) taken.addTail(&o);  // not the new ones
        }
      }
      uint32_t count = 0;
      EXPECT_EQ(
          inactivateBackupObjects(&m_Status, m_Handle, nullptr, &taken, &count, m_ErrorText, 0), 0)
          << m_ErrorText;
      EXPECT_EQ(count, c.takenOut.size());
    };
    bool held = false;
    int rc = backupHeldAt("pelkBeginTxn", 3, 2, nullptr, inactivate, &held);
    ASSERT_TRUE(held);
    ASSERT_EQ(rc, 0) << m_Backup->consumerText();
    expectActiveBackup(m_Backup->backupId(), 2);
    for (uint32_t i = 3; i <= 6; i++) EXPECT_TRUE(stored(i, PELK_ACTIVE).empty()) << i;
    EXPECT_EQ(temporaryObjects(), 0);
    std::string log = logText().substr(logged);
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("stay active"), std::string::npos) << log;
    expectRestoresIdentical("copy" + std::to_string(&c - cases));
  }
}

}  // namespace

namespace {

// The previous backup's versions are bound to another management class than the one that
// binds now: the rename answers the merge error, the repair rebinds them, and the completion
// then makes the new backup the active one.
TEST_F(BackupDbTest, ARenameMergeErrorIsRepairedAndTheBackupCompletes) {
  sim({"class", "add", "OLDCLASS"});
  sim({"rule", "add", "*", "*", "*", "OLDCLASS"});
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
  sim({"rule", "clear"});
  size_t logged = logText().size();
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  EXPECT_NE(logText().find("failed with return code 1301", logged), std::string::npos);
  zarnakObjId id = m_Backup->backupId();
  for (uint32_t i = 0; i <= 2; i++) {
    std::vector<qryRespBackupData> active = stored(i, PELK_ACTIVE);
    ASSERT_EQ(active.size(), 1u) << i;
    size_t length = i == 0 ? OBJINFO_META_SIZE : OBJINFO_DATA_SIZE;
    EXPECT_EQ(compareZarnakObjIds(infoOf(active[0], length).id, id), 0) << i;
    uint32_t size = active[0].objSize.lo;  // the backup's object, not a placeholder
    EXPECT_GT(size, 0u) << i;
  }
  for (uint32_t i = 3; i <= 4; i++) EXPECT_TRUE(stored(i, PELK_ACTIVE).empty()) << i;
  EXPECT_EQ(temporaryObjects(), 0);
  expectRestoresIdentical("copy");
}

// A node that may not delete backup objects gets no repair: the merge error fails every
// session and the backup's objects are removed again.
TEST_F(BackupDbTest, NoRepairWhenTheNodeMayNotDelete) {
  sim({"class", "add", "OLDCLASS"});
  sim({"rule", "add", "*", "*", "*", "OLDCLASS"});
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  sim({"rule", "clear"});
  for (HublorSessionInfo* p = m_Sessions.getFirst(); p != nullptr; p = m_Sessions.getNext(p)) {
    p->apiSessInfo.backDel = PELK_DELETE_NOT_ALLOWED;
  }
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, 2), 1301);
  EXPECT_EQ(stored(0, PELK_ACTIVE).size(), 1u);
  EXPECT_EQ(temporaryObjects(), 0);
}

}  // namespace

namespace {

// Cancels at moments all through the transfer of backups (a reproducible sequence): a stripe's
// call to the storage server (its transaction's start, its object's start, a data send drawn
// among all of a backup's, its object's end, its transaction's end) is held there while the
// cancel is made, as the console's thread makes it, and then let go. Every backup ends with 415
// and leaves the previous backup the active one; nothing stays open and no temporary object stays
// behind. A cancel during the completion, which may come once the backup is committed, is the
// next test's.
TEST_F(BackupDbTest, ACancelAtAnyMomentEndsWith415AndLeavesNoTemporaryObject) {
  int sends = 0;
  {
    uint32_t never = 0;
    CancelAtTrace counted(&never, TRC_API, "Enter dpelkSendData", INT_MAX);
    ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
    sends = counted.seen();
  }
  ASSERT_GT(sends, 4);
  std::mt19937 random(20261210);
  std::uniform_int_distribution<int> stripe(1, 4);
  std::uniform_int_distribution<int> send(1, sends);
  std::vector<std::pair<std::string, int>> moments;
  for (const char* call : {"pelkBeginTxn", "pelkSendObj", "pelkEndSendObj", "pelkEndTxn"}) {
    moments.emplace_back(call, stripe(random));
  }
  for (int n = 0; n < 12; n++) moments.emplace_back("pelkSendData", send(random));
  for (const auto& [call, nth] : moments) {
    SCOPED_TRACE("cancel at " + call + " " + std::to_string(nth) + " of " + std::to_string(sends));
    std::vector<uint64_t> before = activeObjectIds();
    uint32_t cancel = 0;
    bool held = false;
    int rc = backupHeldAt(
        call, nth, 4, &cancel, [&] { std::atomic_ref<uint32_t>(cancel).store(1); }, &held);
    EXPECT_TRUE(held);
    EXPECT_EQ(rc, 415) << m_Backup->consumerText();
    EXPECT_EQ(activeObjectIds(), before);
    EXPECT_EQ(temporaryObjects(), 0);
  }
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 4), 0) << m_Backup->consumerText();
}

// A cancel during the completion leaves the backup whole or not at all. Made before the commit
// vote (at the meta-data object, at a rename), it aborts the completion transaction: the
// previous backup stays the active one and nothing of the new one stays. Made while the vote
// is out, it no longer undoes the committed backup: the backup ends well on both sides and is
// the active one.
TEST_F(BackupDbTest, ACancelDuringTheCompletionLeavesTheBackupWholeOrNotAtAll) {
  struct Case {
    const char* callP;
    int nth;  // with two stripes: the stripes' own calls come first
    int rc;
    bool made;
  };
  const Case cases[] = {
      {"dpelkSendObj", 3, 415, false},
      {"dpelkRenameObj", 1, 415, false},
      {"dpelkEndTxn", 3, 0, true},
  };
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callP);
    std::vector<uint64_t> before = activeObjectIds();
    uint32_t cancel = 0;
    int rc = 0;
    {
      CancelAfterCall cancelAt(&cancel, c.callP, c.nth);
      rc = backup(BACKUP_TYPE_FULL, 2, &cancel);
    }
    EXPECT_EQ(std::atomic_ref<uint32_t>(cancel).load(), 1u);
    EXPECT_EQ(rc, c.rc) << m_Backup->consumerText();
    EXPECT_EQ(temporaryObjects(), 0);
    if (c.made) {
      expectActiveBackup(m_Backup->backupId(), 2);
    } else {
      EXPECT_EQ(activeObjectIds(), before);
    }
    expectRestoresIdentical(std::string("copy_") + c.callP);
  }
}

// A cancel made while the backup estimates its size, before any transfer has started, ends the
// backup with 415 as a cancel at any later moment does: the estimate's walk over the records of
// a whole database and over those of a set of filegroups. Nothing of the backup is stored.
TEST_F(BackupDbTest, ACancelDuringTheSizeEstimateEndsWith415) {
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  m_DbInfo.sqlDatabaseElementP->bDbGroupIsSelected = 1;
  for (SqlGroupElement* g = m_Groups.getFirst(); g != nullptr; g = m_Groups.getNext(g)) {
    g->bGroupIsSelected = strcmp(g->szGroupName, "G2") == 0;
  }
  for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_SET}) {
    SCOPED_TRACE(backupTypeLlNames[type]);
    std::vector<uint64_t> before = activeObjectIds();
    uint32_t cancel = 0;
    int rc = 0;
    {
      CancelAtTrace cancelAt(&cancel, TRC_ENGINE, "Enter sqlMetaEstimate", 1);
      rc = backup(type, 2, &cancel);
    }
    EXPECT_EQ(std::atomic_ref<uint32_t>(cancel).load(), 1u);
    EXPECT_EQ(rc, RC_CANCELED_BY_USER) << m_Backup->consumerText();
    EXPECT_EQ(activeObjectIds(), before);
    EXPECT_EQ(temporaryObjects(), 0);
  }
}

// SQL Server aborts the device set when a cancel reaches it: a cancel that comes as the
// backup waits for the set or opens its devices (the first or a later one) ends the backup
// with 415, not with the failed call's code; without the cancel the same abort fails the
// backup with that code. Nothing of the backup is stored either way.
TEST_F(BackupDbTest, AnAbortOfTheDeviceSetAtACancelEndsWith415) {
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  for (const DeviceSetAbort& c : kDeviceSetAborts) {
    for (bool cancelled : {true, false}) {
      SCOPED_TRACE(std::string(c.traceP) + " after " + std::to_string(c.after) +
                   (cancelled ? ", cancelled" : ""));
      std::vector<uint64_t> before = activeObjectIds();
      uint32_t cancel = 0;
      int rc = runWithAbort(c.call, c.after, cancelled, &cancel, TRC_ENGINE, c.traceP,
                            [&] { return backup(BACKUP_TYPE_FULL, c.stripes, &cancel); });
      EXPECT_EQ(std::atomic_ref<uint32_t>(cancel).load(), cancelled ? 1u : 0u);
      EXPECT_EQ(rc, cancelled ? RC_CANCELED_BY_USER : c.failedRc) << m_Backup->consumerText();
      EXPECT_EQ(activeObjectIds(), before);
      EXPECT_EQ(temporaryObjects(), 0);
    }
  }
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
}

// The same abort while the stripes write: a stripe whose device SQL Server aborted after the
// user's cancel ended because of the cancel, before the backup's wait for its stripes saw the
// cancel too. The backup ends with 415 and logs no stripe failure; without the cancel the
// abort is the stripe's failure. A later device's abort too.
TEST_F(BackupDbTest, AnAbortOfAStripesDeviceAtACancelEndsWith415) {
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
  for (unsigned after : {2u, 5u}) {
    for (bool cancelled : {true, false}) {
      SCOPED_TRACE(std::to_string(after) + (cancelled ? ", cancelled" : ""));
      std::vector<uint64_t> before = activeObjectIds();
      size_t logged = logText().size();
      uint32_t cancel = 0;
      int rc = runWithAbort(vdi::VdiCall::GetCommand, after, cancelled, &cancel, TRC_PCM,
                            ") failure, hResult = 0x80770004",
                            [&] { return backup(BACKUP_TYPE_FULL, 2, &cancel); });
      EXPECT_EQ(rc, cancelled ? RC_CANCELED_BY_USER : RC_VDI_ABORTED) << m_Backup->consumerText();
      EXPECT_EQ(logText().find("failed with return code", logged) == std::string::npos, cancelled)
          << logText().substr(logged);
      EXPECT_EQ(activeObjectIds(), before);
      EXPECT_EQ(temporaryObjects(), 0);
    }
  }
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0) << m_Backup->consumerText();
}

// Left-overs of failed backups: a backup removes those at least a week old (the default age),
// in the data filespaces it uses and in those above them that a wider backup killed before its
// completion used; it keeps younger ones and any from the future; with an age of 0 it removes
// every one but its own.
TEST_F(BackupDbTest, LeftoversOfFailedBackupsGoOnceOldEnough) {
  auto leftover = [&](uint32_t index, int32_t days, uint32_t pid) {
    return storeLeftover(fsName(index), days, pid);
  };
  auto names = [&](uint32_t index) {
    std::set<std::string> all;
    for (const qryRespBackupData& o : stored(index)) all.insert(o.objName.ll);
    return all;
  };
  std::string old = leftover(1, -8, 0x111);
  std::string young = leftover(2, -3, 0x222);
  std::string future = leftover(1, 1, 0x333);
  // Stripes 3 and 4 of a wider backup, which the next backups of 2 stripes do not use.
  leftover(3, -30, 0x444);
  std::string wideYoung = leftover(4, -2, 0x555);
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  EXPECT_EQ(names(1), (std::set<std::string>{"\\full", future}));
  EXPECT_EQ(names(2), (std::set<std::string>{"\\full", young}));
  EXPECT_EQ(names(3), std::set<std::string>{});
  EXPECT_EQ(names(4), std::set<std::string>{wideYoung});

  m_OlderThan = 0;
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  EXPECT_EQ(names(2), std::set<std::string>{"\\full"});
  EXPECT_EQ(names(4), std::set<std::string>{});
}

}  // namespace

namespace {

// The data filespaces above a backup's stripes are asked for with a pattern that other
// instances' filespaces of the machine match too ("*" spans levels, the match ignores case): the
// completion and the clean-up of left-overs reach this server's own only.
TEST_F(BackupDbTest, FilespacesOfOtherInstancesAreLeftAlone) {
  const struct {
    const char* fs;
    bool own;
  } cases[] = {
      {"TESTHOST\\DATA\\data\\0002", false},
      {"TESTHOST\\data\\data\\0003", false},
      {"TESTHOSTX\\data\\0002", false},
      {"TESTHOST\\data\\0002", true},
  };
  for (const auto& c : cases) {
    addFilespace(c.fs, getFsTypeForRegistration());
    storeObject(c.fs, "\\sales", "\\full");  // a stripe of a wider full backup
    storeLeftover(c.fs, -30, 0x444);
  }
  m_OlderThan = 0;
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 1), 0) << m_Backup->consumerText();
  for (const auto& c : cases) {
    std::vector<qryRespBackupData> left = objects(c.fs);
    if (c.own) {
      ASSERT_EQ(left.size(), 1u) << c.fs;  // the left-over deleted
      EXPECT_EQ(left[0].objState, PELK_INACTIVE) << c.fs;
      continue;
    }
    ASSERT_EQ(left.size(), 2u) << c.fs;
    for (const qryRespBackupData& o : left) EXPECT_EQ(o.objState, PELK_ACTIVE) << c.fs;
  }
}

TEST_F(BackupDbTest, AClassWithoutABackupCopyGroupFailsTheStripes) {
  sim({"class", "add", "NOCOPY", "--no-backup-cg"});
  sim({"rule", "add", "*", "*", "*", "NOCOPY"});
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, 2), 1320);
  EXPECT_TRUE(stored(0).empty());
  EXPECT_EQ(temporaryObjects(), 0);
}

// The size estimate handed to the storage server: each stripe gets its share plus one MiB and
// one byte, and no adjustment takes the estimate below one byte.
TEST_F(BackupDbTest, TheSizeEstimateNeverFallsBelowOneBytePerBackup) {
  constexpr uint64_t kExtra = 0x100001;
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  uint64_t full = m_Backup->sizeEstimate();
  EXPECT_GT(full, 2 * kExtra);
  m_EstimatePct = 0;
  ASSERT_EQ(backup(BACKUP_TYPE_DIFFFULL, 2), 0);
  EXPECT_EQ(m_Backup->sizeEstimate(), 2 * kExtra);
  m_EstimatePct = 50;
  m_Parms.lEstimateAdjustPct = -200;
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  EXPECT_EQ(m_Backup->sizeEstimate(), 2 * kExtra);  // (1 byte / 2) + the extra per stripe
  m_Parms.lEstimateAdjustPct = 0;
  m_Parms.lEstimateAdjustKb = 1024;
  ASSERT_EQ(backup(BACKUP_TYPE_FULL, 2), 0);
  EXPECT_EQ(m_Backup->sizeEstimate(), full + 1024 * 1024);
}

}  // namespace
