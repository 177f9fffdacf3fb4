/*
 * Runs one backup for each pair of a selected database and a backup type, using the storage-server
 * sessions the job supplies. backupDbList first caps the stripe count. It then registers one
 * filespace per index, from 0 (meta-data) up to that count, and writes each one's backup start
 * date. Next, CBackupListRun::runList walks the databases in the outer loop and the types in the
 * inner loop, handing each pair to CBackupDb::run with its own copy of the shared BackupDbRun.
 * Every pair that is reached gets an end report, but only pairs that started write events to the
 * server's event log. Finally, each stamped filespace gets its completion date, and the job's
 * counters decide the return code.
 */
#include "bklist.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "baseeri.h"
#include "bkdb.h"
#include "errormsg.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "msgout.h"
#include "objname.h"
#include "pelkapi.h"
#include "stripecap.h"

namespace {

// The registration is repeated while a pass registers a filespace anew, at most this often.
constexpr int kRegistrationPasses = 2;

// Command numbers of the backup types in begin and end reports, indexed by the type.
constexpr uint32_t kTypeCommands[] = {3, 1, 5, 4, 2, 6};

// Holds the state of one backupDbList call: the capped stripe count, the flag for each index and
// the text buffers. It writes the job's totals and backupsDone through a reference, so the job
// must outlive it.
class CBackupListRun {
 public:
  // Reads the job's fields and writes its totals.
  explicit CBackupListRun(BackupListJob& job) : m_Job(job) {}

  // Reads the flag that the job's cancelP points at; the loops below check it between steps, so a
  // cancel takes effect at those points.
  bool cancelled() const { return eriIsCancelled(m_Job.cancelP) != 0; }
  // Returns the stripe count after three successive caps and stores it in m_NumStripes, which the
  // stamp flags and the registration passes then use.
  uint32_t capStripes(uint32_t numStripes);
  void warnNoDelete();
  // The filespaces of the stripes capStripes left.
  int registerFilespaces();
  void stampCompletion();
  // Every backup of the list; each runs with `each` and its own database and type.
  void runList(CBackupDb& backup, const BackupDbRun& each);

 private:
  // One database-and-type pair. number is its 1-based place among all pairs, textP points at
  // m_ItemText, and started is set only once runItem has written the begin event.
  struct Item {
    uint32_t number;
    uint32_t type;
    const char* dbNameP;
    uint64_t bytes;
    double seconds;
    const char* textP;
    bool started;
  };
  void tell(int msgNum, ...);
  HublorSessionInfo* sessionOfIndex(uint32_t index);
  int registerPass(const pelkFSAttr& attr, bool* anewP);
  void runItem(CBackupDb& backup, SqlDbInfo* infoP, Item* itemP, const BackupDbRun& each);
  void endItem(SqlDbInfo* infoP, const Item& item);

  BackupListJob& m_Job;
  DPelkApiStatus m_Status;
  uint32_t m_NumStripes = 0;  // the stripes after capStripes
  // The number of databases times the number of types, sent as the total in each begin report.
  uint32_t m_Items = 0;
  std::vector<uint32_t> m_Stamped;  // 1: the filespace of the index has a start date only
  // Shared by every pair and cleared when each pair begins, so an Item's textP is meaningful only
  // until the next pair starts.
  char m_ItemText[NLS_MSG_MAX] = "";
  char m_ErrorText[MOXTAR_ERROR_TEXT_SIZE] = "";
};

// A message to the activity log and, with a callback, to the front end as a text.
void CBackupListRun::tell(int msgNum, ...) {
  char text[NLS_MSG_MAX] = "";
  va_list args;
  va_start(args, msgNum);
  nlsvprintf(text, sizeof text, msgNum, args);
  va_end(args);
  if (gLogP != nullptr) gLogP->LogActivityLog(text);
  if (m_Job.statusFunctionP == nullptr) return;
  StatusInfo status{};
  status.kind = msgoutStatus;
  status.msgout.textP = text;
  m_Job.statusFunctionP(status);
}

// Example: 8 stripes are asked for, the server maximum is 6 and there are 4 sessions, giving 6 and
// then 4. If the smallest maxObjPerTxn among those sessions is 4, then 4 + 1 > 4, which leaves 3
// stripes.
uint32_t CBackupListRun::capStripes(uint32_t numStripes) {
  uint32_t maximum = maxServerStripes(*m_Job.serverP);
  if (numStripes > maximum) {
    tell(zmsg::STRIPES_SQL_LIMIT, numStripes, maximum);
    numStripes = maximum;
  }
  uint32_t sessions = m_Job.sessionsP->getCount();
  // Stripe n uses the n-th session (see sessionOfIndex), so the count cannot exceed the number of
  // listed sessions.
  if (numStripes > 0 && numStripes > sessions) {
    tell(zmsg::STRIPES_SESSION_LIMIT, sessions, numStripes, sessions);
    numStripes = sessions;
  }
  // Returning here leaves m_NumStripes at 0, and backupDbList then registers and backs up nothing.
  if (numStripes == 0) return 0;
  uint32_t minObj = UINT32_MAX;
  uint32_t k = 0;
  // Visits at most numStripes + 1 sessions, since k runs from 0 to numStripes, and keeps the
  // smallest per-transaction object limit among them.
  for (HublorSessionInfo* p = m_Job.sessionsP->getFirst(); p != nullptr && k <= numStripes;
       p = m_Job.sessionsP->getNext(p), k++) {
    minObj = std::min<uint32_t>(minObj, p->apiSessInfo.maxObjPerTxn);
  }
  // The limit must cover one object per stripe plus one more; a limit of 0 or 1 leaves no stripes
  // at all.
  if (numStripes + 1 > minObj) {
    uint32_t allowed = minObj > 0 ? minObj - 1 : 0;
    tell(zmsg::STRIPES_TRANSACTION_LIMIT, minObj, numStripes, allowed);
    numStripes = allowed;
  }
  m_NumStripes = numStripes;
  return numStripes;
}

// Reads only the first session's setting. The trace records the setting either way, but the
// message is sent only when that node may not delete backups.
void CBackupListRun::warnNoDelete() {
  HublorSessionInfo* firstP = m_Job.sessionsP->getFirst();
  if (firstP == nullptr) return;
  bool noDelete = firstP->apiSessInfo.backDel == PELK_DELETE_NOT_ALLOWED;
  TRACE_LINE(TRC_ENGINE, "Warning! BACKDEL setting for node (%s) is <%s>.\n",
             firstP->apiSessInfo.id, noDelete ? "No" : "Yes");
  if (noDelete) tell(zmsg::NODE_MAY_NOT_DELETE, firstP->apiSessInfo.id);
}

// Index 0 (meta-data) and 1 go through the first session, index n through the n-th.
HublorSessionInfo* CBackupListRun::sessionOfIndex(uint32_t index) {
  HublorSessionInfo* p = m_Job.sessionsP->getFirst();
  // Starting at k = 1 keeps index 0 and index 1 on the first session; index 3, for example,
  // advances twice to reach the third session.
  for (uint32_t k = 1; k < index && p != nullptr; k++) p = m_Job.sessionsP->getNext(p);
  return p;
}

// A missing session for an index ends the pass with RC_OK. Any registration failure other than
// "already registered" puts the interface's text in the job's message buffer and ends the pass
// with RC_API_CALL_FAILED.
int CBackupListRun::registerPass(const pelkFSAttr& attr, bool* anewP) {
  for (uint32_t i = 0; i <= m_NumStripes && !cancelled(); i++) {
    HublorSessionInfo* sessionP = sessionOfIndex(i);
    if (sessionP == nullptr) return RC_OK;
    char fsName[OBJ_NAME_MAX_FS_LENGTH + 1];
    int rc = buildFsName(fsName, m_Job.serverP->szSqlServerName, i);
    if (rc != RC_OK) return rc;
    char fsType[PELK_MAX_FSTYPE_LENGTH + 1];
    snprintf(fsType, sizeof fsType, "%s", getFsTypeForRegistration());
    regFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.stVersion = PELK_REGFSDATA_VERSION;
    reg.fsName = fsName;
    reg.fsType = fsType;
    reg.fsAttr = attr;
    int16_t code = DPelkApi::dpelkRegisterFS(gPelkApiObjP, &m_Status, sessionP->pelkHandle, &reg);
    if (code != PELK_RC_OK && code != PELK_RC_FS_ALREADY_REGISTERED) {
      size_t length = 0;
      gPelkApiObjP->AgtPelkRCMsg(&m_Status, sessionP->pelkHandle, code, m_Job.msgBufferP,
                                 NLS_MSG_MAX, &length);
      return RC_API_CALL_FAILED;
    }
    // Only a fresh registration asks registerFilespaces for another pass.
    if (code == PELK_RC_OK) *anewP = true;
    // The start date is written once per index across both passes. The flag is set whatever
    // updateFsBackupDate returns, so stampCompletion later writes that index's completion date.
    if (m_Stamped[i] == 1) continue;
    updateFsBackupDate(&m_Status, m_ErrorText, sessionP->pelkHandle, fsName, attr,
                       FS_UPDATE_BACKUP_START);
    m_Stamped[i] = 1;
  }
  return RC_OK;
}

int CBackupListRun::registerFilespaces() {
  // Creates one cleared flag for each index from 0 to m_NumStripes before any pass reads them.
  m_Stamped.assign(m_NumStripes + 1, 0);
  pelkFSAttr attr;
  memset(&attr, 0, sizeof attr);
  int rc = buildFsAttr(attr.fsInfo);
  // The first pass always runs. A second runs only if the first registered some filespace fresh,
  // and a failed buildFsAttr skips both passes.
  bool anew = true;
  for (int pass = 0; pass < kRegistrationPasses && anew && rc == RC_OK && !cancelled(); pass++) {
    anew = false;
    rc = registerPass(attr, &anew);
  }
  return rc;
}

// Writes the completion date, in index order, for each index whose start was stamped, and clears
// its flag. A failed name build clears the flag without writing; a missing session stops the walk.
void CBackupListRun::stampCompletion() {
  pelkFSAttr attr;
  memset(&attr, 0, sizeof attr);
  buildFsAttr(attr.fsInfo);
  for (uint32_t i = 0; i < m_Stamped.size(); i++) {
    HublorSessionInfo* sessionP = sessionOfIndex(i);
    if (sessionP == nullptr) break;
    if (m_Stamped[i] != 1) continue;
    char fsName[OBJ_NAME_MAX_FS_LENGTH + 1];
    if (buildFsName(fsName, m_Job.serverP->szSqlServerName, i) == RC_OK) {
      updateFsBackupDate(&m_Status, m_ErrorText, sessionP->pelkHandle, fsName, attr,
                         FS_UPDATE_BACKUP_COMPLETE);
    }
    m_Stamped[i] = 0;
  }
}

// Sends the begin event through the first session only. The job's totals take this pair's bytes
// and seconds whether or not the backup succeeds. Only a success counts in backupsDone, and only a
// failure copies the backup's result text into m_ItemText for the end report.
void CBackupListRun::runItem(CBackupDb& backup, SqlDbInfo* infoP, Item* itemP,
                             const BackupDbRun& each) {
  const char* typeNameP = backupTypeLlNames[itemP->type];
  HublorSessionInfo* firstP = m_Job.sessionsP->getFirst();
  writeMoxtarServerLog(&m_Status, m_ErrorText, firstP->pelkHandle, nullptr,
                       zmsg::EVENT_DB_BACKUP_BEGIN, typeNameP, itemP->dbNameP,
                       m_Job.serverP->szSqlServerName);
  itemP->started = true;
  if (m_Job.statusFunctionP != nullptr) {
    StatusInfo status{};
    status.kind = beginStatus;
    status.command = backupTypeCommand(itemP->type);
    status.begin.nameP = itemP->dbNameP;
    status.begin.item = itemP->number;
    status.begin.items = m_Items;
    m_Job.statusFunctionP(status);
  }
  // Works on a copy because `each` is shared by every pair; only the type and the database change
  // per pair.
  BackupDbRun one = each;
  one.backupType = itemP->type;
  one.sqlDbInfoP = infoP;
  int rc = backup.run(one);
  // The result stays on the database's info, where runList reads it to skip that database's later
  // types after a failure.
  infoP->nActionRc = rc;
  itemP->bytes = backup.bytesConsumed();
  itemP->seconds = backup.elapsedSeconds();
  m_Job.totalBytes += itemP->bytes;
  m_Job.totalSeconds += itemP->seconds;
  if (rc == RC_OK) {
    m_Job.backupsDone++;
    return;
  }
  const char* textP = backup.resultMessage();
  snprintf(m_ItemText, sizeof m_ItemText, "%s", textP != nullptr ? textP : "");
}

// Sends the end report for every pair, whether or not it ran. The event-log entry is written only
// for a started pair, through the first session that accepts it: a failed write moves on to the
// next session, and a success stops the loop.
void CBackupListRun::endItem(SqlDbInfo* infoP, const Item& item) {
  int rc = infoP->nActionRc;
  if (m_Job.statusFunctionP != nullptr) {
    StatusInfo status{};
    status.kind = endStatus;
    status.command = backupTypeCommand(item.type);
    status.end.bytes = item.bytes;
    status.end.elapsedSeconds = item.seconds;
    status.end.nameP = item.dbNameP;
    status.end.textP = item.textP;
    status.end.rc = rc;
    m_Job.statusFunctionP(status);
  }
  // A cancel is logged once, by the request's outcome.
  if (rc != RC_OK && rc != RC_CANCELED_BY_USER && gLogP != nullptr) {
    gLogP->LogActivityLog(zmsg::STATUS_BACKUP_FAILED, item.dbNameP);
    logTextOrRcMessage(item.textP, rc);
  }
  if (!item.started) return;
  const char* typeNameP = backupTypeLlNames[item.type];
  for (HublorSessionInfo* p = m_Job.sessionsP->getFirst(); p != nullptr;
       p = m_Job.sessionsP->getNext(p)) {
    int logRc = RC_OK;
    if (rc == RC_OK) {
      logRc = writeMoxtarServerLog(&m_Status, m_ErrorText, p->pelkHandle, nullptr,
                                   zmsg::EVENT_DB_BACKUP_DONE, typeNameP, item.dbNameP,
                                   m_Job.serverP->szSqlServerName);
    } else if (rc == RC_CANCELED_BY_USER) {
      logRc = writeMoxtarServerLog(&m_Status, m_ErrorText, p->pelkHandle, nullptr,
                                   zmsg::EVENT_DB_BACKUP_CANCELLED, typeNameP, item.dbNameP,
                                   m_Job.serverP->szSqlServerName);
    } else {
      logRc = writeMoxtarServerLog(&m_Status, m_ErrorText, p->pelkHandle, nullptr,
                                   zmsg::EVENT_DB_BACKUP_FAILED, typeNameP, item.dbNameP,
                                   m_Job.serverP->szSqlServerName, rc);
    }
    if (logRc == RC_OK) break;
  }
}

// Example with databases A and B and types full and log: the items are numbered 1 to 4. If A's
// full backup fails, item 2 (A's log) is not run but is reported as skipped with its own message,
// while B's items 3 and 4 still run. A cancel leaves the remaining pairs with no report at all.
void CBackupListRun::runList(CBackupDb& backup, const BackupDbRun& each) {
  CLinkedList<uint32_t>* typesP = m_Job.typesP;
  CLinkedList<SqlDbInfo>* infosP = m_Job.databasesP;
  m_Items = infosP->getCount() * typesP->getCount();
  uint32_t number = 0;
  for (SqlDbInfo* infoP = infosP->getFirst(); infoP != nullptr && !cancelled();
       infoP = infosP->getNext(infoP)) {
    infoP->nActionRc = RC_OK;
    for (uint32_t* typeP = typesP->getFirst(); typeP != nullptr && !cancelled();
         typeP = typesP->getNext(typeP)) {
      m_ItemText[0] = '\0';
      SqlDatabaseElement* dbP = infoP->sqlDatabaseElementP;
      Item item = {++number,   *typeP, dbP != nullptr ? dbP->szSqlDatabaseName : "", 0, 0,
                   m_ItemText, false};
      const char* typeNameP = backupTypeLlNames[item.type];
      // Any earlier non-OK result on this database, whether from a failed backup, a null element
      // or a SQL error, skips each of its later types.
      if (infoP->nActionRc != RC_OK) {
        infoP->nActionRc = RC_SKIPPED;
        nlsprintf(m_ItemText, sizeof m_ItemText, zmsg::SKIPPED_EARLIER_FAILED);
        TRACE_LINE(TRC_ENGINE,
                   "Skipping %s backup of database %s because of the preceeding backup error.\n",
                   typeNameP, item.dbNameP);
      } else if (dbP == nullptr) {
        infoP->nActionRc = RC_INTERNAL_ERROR;
        TRACE_LINE(TRC_ENGINE,
                   "A null database element pointer was detected in a sql information block.\n"
                   "Processing will continue with the next sql information block, if any.\n");
      } else if (dbP->lSqlReturnCode != 0) {
        infoP->nActionRc = dbP->lSqlReturnCode;
        if (dbP->peDbMessage != nullptr) {
          snprintf(m_ItemText, sizeof m_ItemText, "%s", dbP->peDbMessage->szMessage);
        }
        TRACE_LINE(TRC_ENGINE,
                   "Failing %s backup of database %s because of a sql api error.\n"
                   "  sqlDbInfoP->sqlDatabaseElementP->lSqlReturnCode: %d\n",
                   typeNameP, item.dbNameP, dbP->lSqlReturnCode);
      } else {
        runItem(backup, infoP, &item, each);
      }
      // Reached for every pair, so skipped pairs and pairs that failed before starting still get
      // an end report and, unless cancelled, a failure entry in the activity log.
      endItem(infoP, item);
    }
  }
}

}  // namespace

// Maps a backup type to its command number for the begin and end reports; a type beyond the table
// gives 0.
uint32_t backupTypeCommand(uint32_t backupType) {
  return backupType < sizeof kTypeCommands / sizeof kTypeCommands[0] ? kTypeCommands[backupType]
                                                                     : 0;
}

// Resets the job's totals, counter and message buffer first, so they reflect only this call.
int backupDbList(BackupListJob* jobP) {
  TRACE_ENTRY(TRC_ENGINE, "backupDbList()");
  BackupListJob& job = *jobP;
  job.totalSeconds = 0;
  job.totalBytes = 0;
  job.backupsDone = 0;
  job.msgBufferP[0] = '\0';
  CBackupListRun run(job);
  CBackupDb backup(&job.parameters, job.serverP, job.olderThan, job.numBuffers, job.bufferSize);
  uint32_t numStripes = job.numStripes;
  int listRc = RC_OK;
  if (!run.cancelled()) numStripes = run.capStripes(numStripes);
  if (!run.cancelled()) run.warnNoDelete();
  // The types are checked only when some stripe is left; any type at or beyond BACKUP_TYPE_INVALID
  // fails the whole list before any registration.
  for (uint32_t* typeP = job.typesP->getFirst(); typeP != nullptr && numStripes > 0;
       typeP = job.typesP->getNext(typeP)) {
    if (*typeP < BACKUP_TYPE_INVALID) continue;
    TRACE_LINE(TRC_ENGINE, "An invalid backup type (%u) was detected.\n", *typeP);
    listRc = RC_INVALID_BACKUP_TYPE;
    break;
  }
  bool registered = false;
  // With no databases, nothing is registered and stampCompletion is skipped as well.
  if (listRc == RC_OK && numStripes > 0 && job.databasesP->getCount() > 0 && !run.cancelled()) {
    listRc = run.registerFilespaces();
    registered = true;
  }
  if (listRc == RC_OK && numStripes > 0 && !run.cancelled()) {
    BackupDbRun each;
    each.statusMilliSeconds = job.statusMilliSeconds;
    each.statusFunctionP = job.statusFunctionP;
    each.hublorSessionInfoList = job.sessionsP;
    each.dbBupSizeEstPct = job.estimatePct;
    each.cancelledP = job.cancelP;
    each.mountWait = job.mountWait;
    each.numStripes = numStripes;
    run.runList(backup, each);
  }
  // Runs even after a failed registration or a cancel, so every start date that was written gets
  // its completion date.
  if (registered) run.stampCompletion();
  int rc = listRc;
  // A cancel that came once every backup was stored and ended by SQL Server stopped nothing.
  bool allDone = job.backupsDone == job.databasesP->getCount() * job.typesP->getCount();
  // Example: 3 databases and 2 types need 6 successes. With 5 the result is RC_CANCELED_BY_USER
  // when the cancel flag is set, and RC_NOT_ALL_DONE otherwise. With no databases, 0 equals 0 and
  // the result can be RC_OK.
  if (rc == RC_OK && run.cancelled() && !allDone) rc = RC_CANCELED_BY_USER;
  if (rc == RC_OK && !allDone) rc = RC_NOT_ALL_DONE;
  TRACE_RETURN(rc);
}
