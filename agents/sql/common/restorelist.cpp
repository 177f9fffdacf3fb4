#include "restorelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "baseeri.h"
#include "chainhistory.h"
#include "errormsg.h"
#include "logchain.h"
#include "metaxfer.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "msgout.h"
#include "nlstable.h"
#include "objname.h"
#include "pelkapi.h"
#include "qrydataobj.h"
#include "restorechain.h"
#include "restoredb.h"
#include "rollforward.h"
#include "sqlapi.h"
#include "sqlqbentry.h"
#include "stoptime.h"

namespace {

constexpr char kStatusRestoring[] = "Loading";

// The text behind a name's leading delimiter.
const char* afterDelimiter(const char* nameP) {
  return nameP[0] != '\0' ? nameP + 1 : nameP;
}

// Where an entry is restored: its restore-into name, else its database.
struct CDestination {
  int split(const MoxtarMetaInfo* entryP) {
    char other[OBJ_NAME_MAX_HL_LENGTH + 1];
    int rc = extractHlNames(entryP->objName.hl, name, other);
    const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    if (rc == RC_OK && dbP != nullptr && dbP->szIntoDbName[0] != '\0') {
      snprintf(name, sizeof name, "%s", dbP->szIntoDbName);
    }
    return rc;
  }
  bool same(const CDestination& other) const {
    return nlsActiveFuncTable()->m_StrICmp(name, other.name) == 0;
  }
  char name[OBJ_NAME_MAX_HL_LENGTH + 1] = "";
};

bool isLogBackup(const MoxtarMetaInfo* entryP) {
  uint32_t type = 0;
  return extractBackupType(entryP->objName.ll, &type) == RC_OK && type == BACKUP_TYPE_LOG;
}

bool isFilesBackup(const MoxtarMetaInfo* entryP) {
  uint32_t type = 0;
  return extractBackupType(entryP->objName.ll, &type) == RC_OK &&
         (type == BACKUP_TYPE_GROUP || type == BACKUP_TYPE_FILE);
}

// The backup's name as the messages give it: its high-level and low-level names.
std::string backupName(const MoxtarMetaInfo* entryP) {
  return std::string(entryP->objName.hl) + entryP->objName.ll;
}

// True when the user named the log backup by its own name, not by a pattern.
bool isNamedLog(const MoxtarMetaInfo* entryP, const std::vector<std::string>& namedLogs) {
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char second[OBJ_NAME_MAX_HL_LENGTH + 1];
  if (extractHlNames(entryP->objName.hl, db, second) != RC_OK) return false;
  for (const std::string& name : namedLogs) {
    if (nlsActiveFuncTable()->m_StrICmp(name.c_str(), second) == 0) return true;
  }
  return false;
}

// A stop time the chain cannot place: the destination's logs fail, saying why.
bool stopUnplaced(int rc) {
  return rc == RC_STOP_PATH_UNKNOWN || rc == RC_STOP_FORM_UNPLACED || rc == RC_STOP_TIME_REPEATED;
}

// The destination's backups refused before anything is sent: the first fails, saying why, and
// the others are skipped after it.
bool refusedWhole(int rc) {
  return stopUnplaced(rc) || rc == RC_CHAIN_REFUSED;
}

// A backup the chain passes over: skipped, its outcome that of a log not needed. One the
// ordinary restore cannot apply (cut) is left out the same way, but not counted as skipped: the
// run ends non-zero, saying which.
bool chainSkip(int rc) {
  return rc == RC_LOG_OTHER_PATH || rc == RC_LOG_PAST_STOP_LINE || rc == RC_DIFF_OTHER_BASE ||
         rc == RC_LOG_HELD || rc == RC_CHAIN_CUT || rc == RC_LOG_BEFORE_START;
}

// The restore of one list: the counters and the state that passes from entry to entry.
class CRestoreListRun {
 public:
  // Reads the job's fields and writes its totals.
  explicit CRestoreListRun(RestoreListJob& job)
      : m_Job(job),
        m_Parms(job.parameters),
        m_Db(&m_Parms, job.serverP, job.numBuffers, job.bufferSize) {}

  void restore(MoxtarMetaInfo* entryP);
  // Whether the user's cancel ended a restore or came before the next one began.
  bool cancelStopped() const { return m_CancelEnded || m_Item < m_Job.backupsP->getCount(); }

  // The logs the restore leaves out, as they are not on the chain that leads to the newest
  // listed backup or to the stop point (logchain.h).
  void findLogsOffPath();

  char m_StopWarning[RESTORE_ITEM_TEXT_SIZE] = "";  // the last database a stop point missed
  char m_CancelText[RESTORE_ITEM_TEXT_SIZE] = "";   // the restore the user's cancel ended

 private:
  void takeStopPoint(const MoxtarMetaInfo* entryP);
  int checkPrevious(MoxtarMetaInfo* entryP, const CDestination& destination);
  int checkOnPath(MoxtarMetaInfo* entryP, const CDestination& destination);
  int recoverAfterSkip(MoxtarMetaInfo* entryP, const CDestination& destination, int skipRc);
  void decideRecovery(MoxtarMetaInfo* entryP, const CDestination& destination);
  int logonFirstSession();
  int findDataObjects(MoxtarMetaInfo* entryP, MoxtarBackupList* objectsP);
  void reportBegin(MoxtarMetaInfo* entryP, const CDestination& destination);
  int runRestore(MoxtarMetaInfo* entryP, MoxtarBackupList* objectsP,
                 const CDestination& destination);
  int endSequence(MoxtarMetaInfo* entryP, const CDestination& destination);
  bool lastInto(MoxtarMetaInfo* entryP, const CDestination& destination);
  bool checkStopReached(MoxtarMetaInfo* entryP, const CDestination& destination);
  bool leftRestoring(const CDestination& destination);
  bool readState(const CDestination& destination, char* stateP, size_t size);
  void noteRecoveredAtStop(const CDestination& destination);
  void reportCancel(MoxtarMetaInfo* entryP, const CDestination& destination);
  void reportEnd(MoxtarMetaInfo* entryP, const CDestination& destination);
  void logOutcome(MoxtarMetaInfo* entryP, int skipRc);
  void writeServerLog(MoxtarMetaInfo* entryP, const CDestination& destination);
  void sendText(const char* textP);

  void chooseChain(const std::vector<MoxtarMetaInfo*>& entries);
  void attachHistory(const MoxtarMetaInfo* entryP, const std::vector<ChainEntry>& made,
                     std::vector<ChainSet>* setsP);
  bool stopOf(const MoxtarMetaInfo* entryP, std::optional<ChainStop>* stopP);
  bool listedStarts(const MoxtarMetaInfo* entryP, std::vector<ChainEntry>* setsP);
  std::optional<std::string> heldFull(const CDestination& destination);
  std::optional<std::string> heldBackup(const CDestination& destination);
  std::string refusal(const std::vector<ChainEntry>& made, const std::vector<ChainSet>& sets,
                      const ChainChoice& choice, const std::optional<ChainStop>& stop,
                      const MoxtarMetaInfo* entryP, const char* databaseP,
                      const std::function<std::optional<std::string>(std::size_t)>& restoreFirst);
  void refuse(const std::vector<MoxtarMetaInfo*>& entries, const std::string& text);
  void findDiffsOffBase(const std::vector<MoxtarMetaInfo*>& entries);
  void checkRollForward(const std::vector<MoxtarMetaInfo*>& entries);
  bool listedOfTypes(const MoxtarMetaInfo* entryP, std::initializer_list<uint32_t> types,
                     std::vector<ChainEntry>* setsP);
  bool staysWaiting(MoxtarMetaInfo* entryP, const CDestination& destination, int skipRc);
  void noteRecoveredAtLast(MoxtarMetaInfo* entryP, const CDestination& destination);
  const std::string* filesText(const MoxtarMetaInfo* entryP) const {
    auto it = std::find_if(m_FilesShort.begin(), m_FilesShort.end(),
                           [&](const auto& f) { return f.first == entryP; });
    return it == m_FilesShort.end() ? nullptr : &it->second;
  }
  bool offPath(const MoxtarMetaInfo* entryP) const {
    return std::any_of(m_OffPath.begin(), m_OffPath.end(),
                       [&](const auto& o) { return o.first == entryP; });
  }

  RestoreListJob& m_Job;
  // The logs left out, with the skip's code (1920, 1921), or the failure's (1323); the listed
  // differentials passed over as made on another full backup (1922).
  std::vector<std::pair<MoxtarMetaInfo*, int>> m_OffPath;
  // The text of a destination refused before anything is sent (1333), by its first entry.
  std::vector<std::pair<MoxtarMetaInfo*, std::string>> m_Refused;
  // The entries of a destination whose file groups or files the list cannot roll forward to the
  // rest of the database (left out, with the text that says why), and of one whose list ends
  // before the logs they need (restored, the database left waiting: the text names the logs).
  std::vector<std::pair<const MoxtarMetaInfo*, std::string>> m_FilesShort;
  std::vector<std::pair<const MoxtarMetaInfo*, std::string>> m_FilesWaiting;
  SqlRestoreParameters m_Parms;  // the copy each run reads; the job's stays as the caller gave it
  CRestoreDb m_Db;
  DPelkApiStatus m_ApiStatus;
  // The item in hand.
  uint32_t m_Item = 0;
  int m_ActionRc = RC_OK;
  uint64_t m_ItemBytes = 0;
  double m_ItemSeconds = 0;
  bool m_Started = false;
  bool m_CancelEnded = false;  // a restore of the list ended as cancelled
  char m_ItemText[RESTORE_ITEM_TEXT_SIZE] = "";
  char m_ItemNote[RESTORE_ITEM_TEXT_SIZE] = "";  // of an item done: recovered at its stop point
};

void CRestoreListRun::sendText(const char* textP) {
  if (m_Job.statusFunctionP == nullptr) return;
  StatusInfo status{};
  status.kind = msgoutStatus;
  status.msgout.textP = textP;
  m_Job.statusFunctionP(status);
}

// The stop point of the entry's database: its own where the caller gave it one, else the
// request's; a database of the list does not take another's.
void CRestoreListRun::takeStopPoint(const MoxtarMetaInfo* entryP) {
  const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  sqlSetStopPoint(dbP != nullptr && dbP->pStopPoint != nullptr ? *dbP->pStopPoint
                                                               : sqlStopPointOf(m_Job.parameters),
                  &m_Parms);
}

// A skip when the previous entry into the same destination did not end restored: it failed,
// or the stop point was reached before it (SQL Server refused it, or it was skipped for that).
// A log skipped as not needed passes the question on to the entry before it.
int CRestoreListRun::checkPrevious(MoxtarMetaInfo* entryP, const CDestination& destination) {
  MoxtarMetaInfo* previousP = m_Job.backupsP->getPrevious(entryP);
  CDestination previous;
  bool failed = false;
  for (; previousP != nullptr; previousP = m_Job.backupsP->getPrevious(previousP)) {
    failed = previous.split(previousP) != RC_OK;
    if (failed || !previous.same(destination)) break;
    if (restoreOutcome(previousP->nActionRc) != RestoreOutcome::NotNeeded) break;
  }
  if (previousP == nullptr) return RC_OK;
  if (!failed && !previous.same(destination)) return RC_OK;
  RestoreOutcome outcome = restoreOutcome(previousP->nActionRc);
  if (!failed && outcome == RestoreOutcome::Restored) {
    m_Parms.bPreviousRestoreWasLog = isLogBackup(previousP) ? 1 : 0;
    return RC_OK;
  }
  bool stopReached = !failed && outcome == RestoreOutcome::StopReached;
  nlsprintf(m_ItemText, sizeof m_ItemText,
            stopReached ? zmsg::SKIPPED_STOP_POINT_REACHED : zmsg::SKIPPED_EARLIER_FAILED);
  m_Job.skipped++;
  return stopReached ? RC_SQL_RESTORE_4306 : RC_SKIPPED;
}

namespace {

// The entry's backup type and attributes; false when either cannot be read.
bool readEntry(const MoxtarMetaInfo* entryP, uint32_t* typeP, objInfo* infoP) {
  return extractBackupType(entryP->objName.ll, typeP) == RC_OK &&
         objInfoFromResp(*entryP, OBJINFO_META_SIZE, infoP) == RC_OK;
}

}  // namespace

// The backups of the types that the storage server lists of the entry's database, in the order
// made, with inList false. False when they cannot be queried.
bool CRestoreListRun::listedOfTypes(const MoxtarMetaInfo* entryP,
                                    std::initializer_list<uint32_t> types,
                                    std::vector<ChainEntry>* setsP) {
  setsP->clear();
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char other[OBJ_NAME_MAX_HL_LENGTH + 1];
  if (extractHlNames(entryP->objName.hl, db, other) != RC_OK) return false;
  const HublorSessionInfo& session = *m_Job.sessionsP->getFirst();
  if (session.connected != 1) return false;
  char text[MOXTAR_ERROR_TEXT_SIZE] = "";
  std::vector<ListedBackup> listed;
  int rc = qryListedBackups(&m_ApiStatus, session.pelkHandle, session.apiSessInfo.hldelim,
                            entryP->objName.fs, db, types, m_Job.cancelP, &listed, text);
  TRACE_LINE(TRC_ENGINE, "The backups of %u types listed of %s: %u (rc = %d).\n",
             static_cast<unsigned>(types.size()), db, static_cast<unsigned>(listed.size()), rc);
  if (rc != RC_OK) return false;
  for (const ListedBackup& backup : listed) {
    ChainEntry m{backup.made, chainSetOf(backup.type, backup.info), nullptr};
    m.set.inList = false;
    setsP->push_back(m);
  }
  return true;
}

// The full and differential backups the storage server lists of the entry's database.
bool CRestoreListRun::listedStarts(const MoxtarMetaInfo* entryP, std::vector<ChainEntry>* setsP) {
  return listedOfTypes(entryP, {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL}, setsP);
}

// The identity of the full backup the destination holds, as SQL Server's record of what was
// restored into it tells (the base of its differentials, which the restore of a full backup
// sets): none when SQL Server does not know it, it is not the agent's, or it cannot be read.
std::optional<std::string> CRestoreListRun::heldFull(const CDestination& destination) {
  if (gSqlApiP == nullptr) return std::nullopt;
  CSqlApi::SqlBackupSetInfo base;
  bool found = false;
  int rc = gSqlApiP->ReadDifferentialBase(destination.name, &base, &found, m_Job.cancelP);
  TRACE_LINE(TRC_ENGINE, "The full backup %s holds: %s (rc = %d).\n", destination.name,
             rc == RC_OK && found ? base.id : "not known", rc);
  if (rc != RC_OK || !found || !base.agents || base.id[0] == '\0') return std::nullopt;
  return std::string(base.id);
}

// The identity of the backup SQL Server's restore history names as restored last into the
// destination, where the destination waits for more backups (restoring, or on standby): the
// logs go on from what it holds. None where it does not wait, or that cannot be read or told
// (a backup not the agent's, or one restored from another server's backup).
std::optional<std::string> CRestoreListRun::heldBackup(const CDestination& destination) {
  char state[64] = "";
  if (gSqlApiP == nullptr || !readState(destination, state, sizeof state) ||
      (strcmp(state, kStatusRestoring) != 0 && strcmp(state, "Standby") != 0))
    return std::nullopt;
  CSqlApi::SqlRestoredSet set;
  bool found = false;
  int rc = gSqlApiP->ReadRestoredSet(destination.name, &set, &found, m_Job.cancelP);
  TRACE_LINE(TRC_ENGINE, "%s waits (%s) with %s restored last (type %c, rc = %d).\n",
             destination.name, state, rc == RC_OK && found ? set.id : "a backup not known",
             found ? set.type : '-', rc);
  if (rc != RC_OK || !found || !set.agents || set.id[0] == '\0') return std::nullopt;
  return std::string(set.id);
}

// SQL Server restores a differential only onto the full backup it was made on, which the
// differential names. A listed (active) differential that names another full backup than the
// one it would be restored onto (the last full backup of the list into its destination before
// it, else the full backup the destination holds, heldFull) is passed over, saying why, and the
// logs go on from that full backup: such a one stays listed beside a newer full backup whose
// inactivation of the older backups did not end. Where the full backup the destination holds is
// not known, the differential is sent and SQL Server decides; the full backups listed now say
// nothing of what a destination holds. A differential named by its object (inactive) and one of
// an earlier version (no base named) restore as before.
void CRestoreListRun::findDiffsOffBase(const std::vector<MoxtarMetaInfo*>& entries) {
  std::optional<std::string> onto;
  bool asked = false;
  for (MoxtarMetaInfo* entryP : entries) {
    uint32_t type = 0;
    objInfo info;
    if (!readEntry(entryP, &type, &info)) continue;
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    if (type == BACKUP_TYPE_FULL) {
      zarnakObjIdText(info.id, id);
      onto = id;
    }
    if (type != BACKUP_TYPE_DIFFFULL || entryP->objState != PELK_ACTIVE ||
        !zarnakObjIdKnown(info.baseId))
      continue;
    CDestination destination;
    if (!onto && !asked && destination.split(entryP) == RC_OK) {
      asked = true;
      onto = heldFull(destination);
    }
    zarnakObjIdText(info.baseId, id);
    if (!onto || *onto == id) continue;
    TRACE_LINE(TRC_ENGINE,
               "The differential %s%s was made on another full backup than the one it would be "
               "restored onto: passed over.\n",
               entryP->objName.hl, entryP->objName.ll);
    m_OffPath.push_back({entryP, RC_DIFF_OTHER_BASE});
  }
}

// SQL Server brings file groups or files restored over their database online only once they
// are rolled forward to the rest of it, through every log backed up since their backup
// (rollforward.h). Where a destination's entries restore such backups over their own database
// (no full backup among them, no other into name) and the logs the list holds cannot do so (a
// log it needs is neither listed nor in the list, or the list skips one it needs before a later
// log, holds one off the chain, or names a stop point), nothing of the destination is sent: each
// entry is left out, saying which log. Where the list ends before the logs they need, the
// backups are restored and the database waits for those logs, which the end says.
void CRestoreListRun::checkRollForward(const std::vector<MoxtarMetaInfo*>& entries) {
  const MoxtarMetaInfo* filesP = nullptr;
  std::vector<ChainEntry> sets;
  for (MoxtarMetaInfo* entryP : entries) {
    ChainEntry entry;
    if (chainEntryOf(entryP, &entry)) {
      if (entry.set.kind == ChainKind::Full) return;
      sets.push_back(entry);
    } else if (isFilesBackup(entryP) &&
               (filesP == nullptr || objIdNumber(*entryP) < objIdNumber(*filesP))) {
      filesP = entryP;
    }
  }
  if (filesP == nullptr) return;
  CDestination destination;
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char other[OBJ_NAME_MAX_HL_LENGTH + 1];
  if (destination.split(filesP) != RC_OK || extractHlNames(filesP->objName.hl, db, other) != RC_OK)
    return;
  CDestination own;
  snprintf(own.name, sizeof own.name, "%s", db);
  if (!own.same(destination)) return;  // into another database: SQL Server tells
  std::vector<ChainEntry> listed;
  if (!listedOfTypes(filesP, {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG}, &listed))
    return;  // what is listed cannot be told: SQL Server tells
  for (const ChainEntry& l : listed) {
    if (std::none_of(sets.begin(), sets.end(),
                     [&](const ChainEntry& e) { return e.made == l.made; }))
      sets.push_back(l);
  }
  sortAsMade(&sets);
  uint64_t filesMade = objIdNumber(*filesP);
  std::size_t filesAt = static_cast<std::size_t>(std::count_if(
      sets.begin(), sets.end(), [&](const ChainEntry& e) { return e.made < filesMade; }));
  const SqlHublorDbElement* dbP = filesP->hublorDbElemP;
  SqlStopPoint stop = dbP != nullptr && dbP->pStopPoint != nullptr
                          ? *dbP->pStopPoint
                          : sqlStopPointOf(m_Job.parameters);
  bool stops = sqlStops(stop.bStopAt, stop.bStopAtMark, stop.bStopBeforeMark);
  RollForward answer = rollForwardFiles(chainSetsOf(sets), filesAt, stops);
  if (answer.gap == RollForwardGap::None) return;
  // A listed log the list does not hold, by the names of its meta-data object.
  auto nameOf = [&](std::size_t i) {
    if (sets[i].entryP != nullptr) return backupName(sets[i].entryP);
    char hl[OBJ_NAME_MAX_HL_LENGTH + 1] = "";
    char ll[PELK_MAX_LL_LENGTH + 1] = "";
    buildHl(hl, db, nullptr, nullptr, filesP->objName.hl[0], BACKUP_TYPE_LOG, &sets[i].set.id);
    buildLl(ll, BACKUP_TYPE_LOG);
    return std::string(hl) + ll;
  };
  char text[RESTORE_ITEM_TEXT_SIZE];
  if (answer.gap == RollForwardGap::Unchecked && !answer.runGoesOn) {
    std::string logs;
    for (std::size_t i : answer.needed) {
      if (sets[i].set.inList) continue;
      logs += (logs.empty() ? "" : ", ") + nameOf(i);
    }
    nlsprintf(text, sizeof text, zmsg::RESTORE_FILES_WAIT_FOR_LOGS, destination.name, logs.c_str());
    TRACE_LINE(TRC_ENGINE, "%s\n", text);
    m_FilesWaiting.push_back({entries.back(), text});
    return;
  }
  std::string named = answer.named ? nameOf(*answer.named) : std::string("-");
  nlsprintf(text, sizeof text, zmsg::RESTORE_FILES_LOG_MISSING, destination.name,
            backupName(filesP).c_str(), named.c_str());
  TRACE_LINE(TRC_ENGINE, "%s\n", text);
  for (MoxtarMetaInfo* entryP : entries) {
    std::erase_if(m_OffPath, [&](const auto& o) { return o.first == entryP; });
    m_OffPath.push_back({entryP, RC_CHAIN_CUT});
    m_FilesShort.push_back({entryP, text});
  }
}

// The stop time of the entry's database as the chain places it: none without one; false when
// the text names no time (the programs' parsers refuse such a one before any restore).
bool CRestoreListRun::stopOf(const MoxtarMetaInfo* entryP, std::optional<ChainStop>* stopP) {
  stopP->reset();
  const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  SqlStopPoint stop = dbP != nullptr && dbP->pStopPoint != nullptr
                          ? *dbP->pStopPoint
                          : sqlStopPointOf(m_Job.parameters);
  if (stop.bStopAt != 1 || stop.szDateTime[0] == '\0') return true;
  *stopP = readChainStop(stop.szDateTime);
  return stopP->has_value();
}

// SQL Server's numbers of the chain's sets that stored none where its history of the backups'
// database holds them (the backups were made on this server): the rule decides by the numbers
// where the sets on the path all have them, else by the kept links.
void CRestoreListRun::attachHistory(const MoxtarMetaInfo* entryP,
                                    const std::vector<ChainEntry>& made,
                                    std::vector<ChainSet>* setsP) {
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char other[OBJ_NAME_MAX_HL_LENGTH + 1];
  if (gSqlApiP == nullptr || extractHlNames(entryP->objName.hl, db, other) != RC_OK) return;
  // Sets whose backups stored their numbers are decided by them: the history is not asked.
  if (std::all_of(setsP->begin(), setsP->end(),
                  [](const ChainSet& s) { return s.numbers && !s.startFromBegin; }))
    return;
  std::vector<std::string> ids;
  for (const ChainEntry& m : made) {
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(m.set.id, id);
    ids.push_back(id);
  }
  std::vector<CSqlApi::SqlHistorySet> history;
  int rc = gSqlApiP->ReadHistorySets(db, ids, &history, m_Job.cancelP);
  TRACE_LINE(TRC_ENGINE, "SQL Server's history of %s: %u sets (rc = %d).\n", db,
             static_cast<unsigned>(history.size()), rc);
  if (rc == RC_OK) {
    attachNumbers(history, ids, setsP);
  } else if (rc != RC_CANCELED_BY_USER) {
    // Nothing is taken from a history not read; the user is told, not the trace alone.
    char text[RESTORE_ITEM_TEXT_SIZE];
    nlsprintf(text, sizeof text, zmsg::RESTORE_HISTORY_UNREAD, db, gSqlApiP->ErrorText());
    if (gLogP != nullptr) gLogP->LogActivityLog(text);
    sendText(text);
  }
}

namespace {

// A backup of the chain as a message names it: its type and identity.
std::string namedBackup(const ChainSet& set) {
  // The identity as the backup's object names it: its time, then its process id.
  char id[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(set.id, id);
  std::string object = id;
  if (object.size() > 14) object.insert(14, "\\");
  char text[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(text, sizeof text,
            set.kind == ChainKind::Full   ? zmsg::RESTORE_FULL_NAMED
            : set.kind == ChainKind::Diff ? zmsg::RESTORE_DIFF_NAMED
                                          : zmsg::RESTORE_LOG_NAMED,
            object.c_str());
  return text;
}

}  // namespace

// One destination's entries: the chain the ordinary restore applies, from what the list holds
// and the storage server lists, all in the order the backups were made.
void CRestoreListRun::chooseChain(const std::vector<MoxtarMetaInfo*>& entries) {
  // A differential passed over: the logs go on without it.
  bool startsRead = true;
  CDestination destination;
  if (destination.split(entries.front()) != RC_OK) return;
  bool starts = std::any_of(entries.begin(), entries.end(), [&](MoxtarMetaInfo* entryP) {
    uint32_t type = 0;
    return extractBackupType(entryP->objName.ll, &type) == RC_OK && !offPath(entryP) &&
           (type == BACKUP_TYPE_FULL || type == BACKUP_TYPE_DIFFFULL);
  });
  // Logs alone go on from what the destination holds, not from the newest listed start.
  std::optional<std::string> held = starts ? std::nullopt : heldBackup(destination);
  std::vector<ChainEntry> made = gatherRestoreChain(
      entries, [&](MoxtarMetaInfo* entryP) { return offPath(entryP); },
      [&](std::vector<ChainEntry>* listedP) { return listedStarts(entries.front(), listedP); },
      &startsRead, held);
  if (made.empty()) return;
  for (ChainEntry& m : made)
    m.set.named = m.entryP != nullptr && m.set.kind == ChainKind::Log &&
                  isNamedLog(m.entryP, m_Job.namedLogs);
  std::vector<ChainSet> sets = chainSetsOf(made);
  std::optional<ChainStop> stop;
  bool readable = stopOf(entries.back(), &stop);
  attachHistory(entries.front(), made, &sets);
  ChainChoice choice = chooseRestoreChain(sets, stop, startsRead);
  // The backup the ordinary restore of what is listed begins from, where it applies the log at
  // `at` of made that the one the destination holds does not: the one to restore first.
  auto restoreFirst = [&](std::size_t at) -> std::optional<std::string> {
    std::vector<ChainEntry> listed = gatherRestoreChain(
        entries, [&](MoxtarMetaInfo* entryP) { return offPath(entryP); },
        [&](std::vector<ChainEntry>* listedP) { return listedStarts(entries.front(), listedP); });
    std::vector<ChainSet> listedSets = chainSetsOf(listed);
    for (std::size_t i = 0; i < listed.size(); i++)
      for (std::size_t k = 0; k < made.size(); k++)
        if (listed[i].made == made[k].made) listedSets[i].numbers = sets[k].numbers;
    std::optional<std::size_t> start = chooseChainStart(listedSets).from();
    auto log = std::find_if(listed.begin(), listed.end(),
                            [&](const ChainEntry& m) { return m.entryP == made[at].entryP; });
    if (!start || log == listed.end()) return std::nullopt;
    ChainChoice ordinary = chooseRestoreChain(listedSets, stop);
    std::size_t i = static_cast<std::size_t>(log - listed.begin());
    // A log the ordinary restore sends only as unproved (no numbers, no link that tells) is not
    // shown to go on from that start either.
    if (ordinary.cut[i] || ordinary.leftOut[i] || ordinary.unproved == i) return std::nullopt;
    return namedBackup(listedSets[*start]);
  };
  if (readable) {
    std::string text =
        refusal(made, sets, choice, stop, entries.front(), destination.name, restoreFirst);
    if (!text.empty()) {
      refuse(entries, text);
      return;
    }
  }
  // A log the rule cannot prove goes on from the backup before it (no numbers, no link that
  // shows it) is sent as before, SQL Server deciding: the user is told before.
  if (choice.unproved && !sets[*choice.unproved].numbers && made[*choice.unproved].entryP &&
      !choice.leftOut[*choice.unproved]) {
    char text[RESTORE_ITEM_TEXT_SIZE];
    nlsprintf(text, sizeof text, zmsg::RESTORE_LOG_UNPROVED,
              afterDelimiter(made[*choice.unproved].entryP->objName.ll), destination.name);
    if (gLogP != nullptr) gLogP->LogActivityLog(text);
    sendText(text);
  }
  // A log SQL Server's numbers show ending on the start's path at or before its point: the
  // start holds it, whatever path a restore left.
  std::optional<std::size_t> from = chooseChainStart(sets).from();
  auto beforeStart = [&](std::size_t k) {
    const std::optional<ChainNumbers>& log = sets[k].numbers;
    if (!from || k > *from || !log || !sets[*from].numbers) return false;
    const ChainNumbers& at = *sets[*from].numbers;
    return log->lastPath == at.lastPath && compareLsn(log->lastLsn, at.lastLsn) <= 0;
  };
  for (std::size_t k = 0; k < made.size(); k++) {
    MoxtarMetaInfo* entryP = made[k].entryP;
    if (entryP == nullptr) continue;
    if (!readable && sets[k].kind == ChainKind::Log) {
      m_OffPath.push_back({entryP, RC_STOP_FORM_UNPLACED});
      continue;
    }
    if (!choice.leftOut[k]) continue;
    int rc = choice.cut[k]           ? RC_CHAIN_CUT
             : choice.stopRepeated   ? RC_STOP_TIME_REPEATED
             : choice.stopUnknown    ? RC_STOP_PATH_UNKNOWN
             : choice.held[k]        ? RC_LOG_HELD
             : stop && choice.linked ? RC_LOG_PAST_STOP_LINE
             : beforeStart(k)        ? RC_LOG_BEFORE_START
                                     : RC_LOG_OTHER_PATH;
    m_OffPath.push_back({entryP, rc});
  }
}

// Why the destination's backups are refused before anything is sent, or empty: where the run
// restores the backup its logs go on from or the destination holds it, a stop time that no
// listed backup reaches, as the restore window's check places it (placeStopInChain), and logs
// that do not go on from the backup the destination holds, named with what to restore first.
// restoreFirst: for a log of made the rule cuts from the backup the destination holds, the
// backup to restore first, from which the ordinary restore of what is listed applies it; none.
std::string CRestoreListRun::refusal(
    const std::vector<ChainEntry>& made, const std::vector<ChainSet>& sets,
    const ChainChoice& choice, const std::optional<ChainStop>& stop, const MoxtarMetaInfo* entryP,
    const char* databaseP,
    const std::function<std::optional<std::string>(std::size_t)>& restoreFirst) {
  std::optional<std::size_t> from = chooseChainStart(sets).from();
  if (!from || (!sets[*from].inList && !sets[*from].inDestination)) return "";
  char text[RESTORE_ITEM_TEXT_SIZE] = "";
  if (stop && !choice.stopUnknown && !choice.stopRepeated) {
    const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    SqlStopPoint point = dbP != nullptr && dbP->pStopPoint != nullptr
                             ? *dbP->pStopPoint
                             : sqlStopPointOf(m_Job.parameters);
    char shown[SQL_DATE_TIME_SIZE];
    sqlShownStopTime(point.szDateTime, shown, sizeof shown);
    StopPlace place = placeStopInChain(sets, *stop);
    std::string named = place.named ? namedBackup(sets[*place.named]) : "";
    switch (place.reach) {
      case StopReach::BeforeStart: {
        char how[RESTORE_ITEM_TEXT_SIZE];
        nlsprintf(
            how, sizeof how,
            sets[*from].inDestination ? zmsg::RESTORE_START_HELD : zmsg::RESTORE_START_RESTORED);
        nlsprintf(text, sizeof text, zmsg::RESTORE_STOP_BEFORE_START, databaseP, shown,
                  named.c_str(), how, chainEndText(sets[*place.named]).c_str());
        return text;
      }
      case StopReach::Cut:
        nlsprintf(text, sizeof text, zmsg::RESTORE_STOP_CUT, databaseP, shown, named.c_str());
        return text;
      case StopReach::OffChain:
        nlsprintf(text, sizeof text, zmsg::RESTORE_STOP_LOG_OFF_CHAIN, databaseP, shown,
                  named.c_str(), chainEndText(sets[*place.named]).c_str());
        return text;
      default:
        break;
    }
  }
  if (!sets[*from].inDestination) return "";
  auto cut = std::find_if(made.begin(), made.end(), [&](const ChainEntry& m) {
    return m.entryP != nullptr && choice.cut[&m - made.data()];
  });
  if (cut == made.end()) return "";
  std::size_t at = static_cast<std::size_t>(cut - made.begin());
  std::string heldName = namedBackup(sets[*from]);
  // Restoring first the backup the destination already holds would change nothing.
  if (std::optional<std::string> first = restoreFirst(at); first && *first != heldName) {
    nlsprintf(text, sizeof text, zmsg::RESTORE_HELD_LOG_CUT, databaseP, heldName.c_str(),
              namedBackup(sets[at]).c_str(), first->c_str());
  } else {
    nlsprintf(text, sizeof text, zmsg::RESTORE_HELD_LOG_CUT_NO_START, databaseP, heldName.c_str(),
              namedBackup(sets[at]).c_str());
  }
  return text;
}

// Every backup of the destination left out before anything is sent: the first fails with the
// text, the others are skipped after it.
void CRestoreListRun::refuse(const std::vector<MoxtarMetaInfo*>& entries, const std::string& text) {
  TRACE_LINE(TRC_ENGINE, "Nothing of %s%s is sent: %s\n", entries.front()->objName.fs,
             entries.front()->objName.hl, text.c_str());
  std::erase_if(m_OffPath, [&](const auto& o) {
    return std::find(entries.begin(), entries.end(), o.first) != entries.end();
  });
  for (MoxtarMetaInfo* entryP : entries) m_OffPath.push_back({entryP, RC_CHAIN_REFUSED});
  m_Refused.push_back({entries.front(), text});
}

void CRestoreListRun::findLogsOffPath() {
  std::vector<std::vector<MoxtarMetaInfo*>> byDestination;
  std::vector<CDestination> destinations;
  for (MoxtarMetaInfo* entryP = m_Job.backupsP->getFirst(); entryP != nullptr;
       entryP = m_Job.backupsP->getNext(entryP)) {
    CDestination destination;
    if (destination.split(entryP) != RC_OK) continue;
    std::size_t d = 0;
    while (d < destinations.size() && !destinations[d].same(destination)) d++;
    if (d == destinations.size()) {
      destinations.push_back(destination);
      byDestination.emplace_back();
    }
    byDestination[d].push_back(entryP);
  }
  for (const std::vector<MoxtarMetaInfo*>& entries : byDestination) {
    findDiffsOffBase(entries);
    bool logs = std::any_of(entries.begin(), entries.end(), isLogBackup);
    if (logs) chooseChain(entries);
    checkRollForward(entries);
  }
}

// A log off the chain is skipped, saying so; its outcome passes the question of the entry
// before it on, as a log not needed does. Where the stop point lies on a path a restore changed
// between two backups, the logs fail, saying why.
int CRestoreListRun::checkOnPath(MoxtarMetaInfo* entryP, const CDestination& destination) {
  auto off = std::find_if(m_OffPath.begin(), m_OffPath.end(),
                          [&](const auto& o) { return o.first == entryP; });
  if (off == m_OffPath.end()) return RC_OK;
  const int failRc = off->second;
  if (refusedWhole(failRc)) {
    // Said once: the destination's later logs are skipped after this failure.
    std::erase_if(m_OffPath, [&](const auto& o) {
      CDestination other;
      return o.second == failRc && o.first != entryP && other.split(o.first) == RC_OK &&
             other.same(destination);
    });
    TRACE_LINE(TRC_ENGINE, "The stop point of %s cannot be placed on its paths, rc = %d.\n",
               destination.name, failRc);
    auto refused = std::find_if(m_Refused.begin(), m_Refused.end(),
                                [&](const auto& r) { return r.first == entryP; });
    if (refused != m_Refused.end())
      snprintf(m_ItemText, sizeof m_ItemText, "%s", refused->second.c_str());
    else
      nlsprintf(m_ItemText, sizeof m_ItemText, agentRcMessage(failRc), destination.name);
    return failRc;
  }
  TRACE_LINE(TRC_ENGINE, "The backup %s%s is not on the chain the restore applies: skipped.\n",
             entryP->objName.hl, entryP->objName.ll);
  if (const std::string* textP = filesText(entryP)) {
    snprintf(m_ItemText, sizeof m_ItemText, "%s", textP->c_str());
    return failRc;
  }
  nlsprintf(m_ItemText, sizeof m_ItemText,
            failRc == RC_DIFF_OTHER_BASE      ? zmsg::SKIPPED_DIFF_OTHER_BASE
            : failRc == RC_LOG_PAST_STOP_LINE ? zmsg::SKIPPED_LOG_PAST_STOP_LINE
            : failRc == RC_LOG_HELD           ? zmsg::SKIPPED_LOG_HELD
            : failRc == RC_CHAIN_CUT          ? zmsg::SKIPPED_CHAIN_CUT
            : failRc == RC_LOG_BEFORE_START   ? zmsg::SKIPPED_LOG_BEFORE_START
                                              : zmsg::SKIPPED_LOG_OTHER_PATH);
  if (failRc != RC_CHAIN_CUT) m_Job.skipped++;
  return off->second;
}

// A log off the chain that was to recover its database (the last into it, the database left
// restoring by the backups before it): SQL Server is asked to recover it without a backup, as
// after a last log not needed; with a stop point, which no log reached then, it is left
// restoring. Returns the skip's code, or the failure's with the item's text.
int CRestoreListRun::recoverAfterSkip(MoxtarMetaInfo* entryP, const CDestination& destination,
                                      int skipRc) {
  if (m_Job.parameters.bRecovery != 1 || !lastInto(entryP, destination) ||
      !leftRestoring(destination) || staysWaiting(entryP, destination, skipRc))
    return skipRc;
  // A stop point no log reached (the backups restored before the logs went past it): the
  // database stays restoring, and the run says so.
  if (sqlStops(m_Parms.bStopAt, m_Parms.bStopAtMark, m_Parms.bStopBeforeMark)) {
    TRACE_LINE(TRC_ENGINE, "The stop point was not reached: %s is left restoring.\n",
               destination.name);
    nlsprintf(m_StopWarning, sizeof m_StopWarning, agentRcMessage(RC_STOP_NOT_REACHED),
              destination.name);
    return skipRc;
  }
  int rc = endSequence(entryP, destination);
  if (rc == RC_SQL_RESTORE_4326) {
    noteRecoveredAtLast(entryP, destination);
    return skipRc;
  }
  m_Job.skipped--;
  m_ActionRc = rc;
  return RC_OK;
}

// Whether a database a skip leaves restoring stays so, not recovered without the backup left
// out: where the destination's entries restore file groups or files over it and no full backup
// (recovered, those would stand behind the rest of the database: SQL Server refuses it), and
// where they hold no full or differential backup and a log was left out as the ordinary restore
// cannot apply it (the database is a copy an earlier run left waiting: recovered, it could no
// longer take that log after the backups it goes on from). Says so.
bool CRestoreListRun::staysWaiting(MoxtarMetaInfo* entryP, const CDestination& destination,
                                   int skipRc) {
  bool files = false;
  bool full = false;
  bool start = false;  // a full or differential backup
  for (MoxtarMetaInfo* p = entryP; p != nullptr; p = m_Job.backupsP->getPrevious(p)) {
    CDestination d;
    if (d.split(p) != RC_OK || !d.same(destination)) break;
    uint32_t type = 0;
    if (extractBackupType(p->objName.ll, &type) != RC_OK) continue;
    files = files || type == BACKUP_TYPE_GROUP || type == BACKUP_TYPE_FILE;
    full = full || type == BACKUP_TYPE_FULL;
    start = start || type == BACKUP_TYPE_FULL || type == BACKUP_TYPE_DIFFFULL;
  }
  bool filesBehind = files && !full;
  bool logForCopyLeftOut = skipRc == RC_CHAIN_CUT && !start;
  if (!filesBehind && !logForCopyLeftOut) return false;
  char text[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(text, sizeof text, zmsg::RESTORE_LEFT_WAITING, destination.name,
            backupName(entryP).c_str());
  TRACE_LINE(TRC_ENGINE, "%s\n", text);
  if (gLogP != nullptr) gLogP->LogActivityLog(text);
  sendText(text);
  return true;
}

// A database recovered without the backup left out: at which backup, and which was left out.
void CRestoreListRun::noteRecoveredAtLast(MoxtarMetaInfo* entryP, const CDestination& destination) {
  MoxtarMetaInfo* lastP = m_Job.backupsP->getPrevious(entryP);
  for (; lastP != nullptr; lastP = m_Job.backupsP->getPrevious(lastP)) {
    CDestination d;
    if (d.split(lastP) != RC_OK || !d.same(destination)) return;
    if (restoreOutcome(lastP->nActionRc) == RestoreOutcome::Restored) break;
  }
  if (lastP == nullptr) return;
  char text[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(text, sizeof text, zmsg::RESTORE_RECOVERED_AT_LAST, destination.name,
            backupName(lastP).c_str(), backupName(entryP).c_str());
  if (gLogP != nullptr) gLogP->LogActivityLog(text);
  sendText(text);
}

// RECOVERY only on the last of consecutive entries into one destination, and not where the
// list ends before the logs its file groups or files need: the database waits for them.
void CRestoreListRun::decideRecovery(MoxtarMetaInfo* entryP, const CDestination& destination) {
  bool waits = std::any_of(m_FilesWaiting.begin(), m_FilesWaiting.end(),
                           [&](const auto& w) { return w.first == entryP; });
  m_Parms.bRecovery =
      m_Job.parameters.bRecovery == 1 && lastInto(entryP, destination) && !waits ? 1 : 0;
  if (!waits) return;
  const std::string& text =
      std::find_if(m_FilesWaiting.begin(), m_FilesWaiting.end(), [&](const auto& w) {
        return w.first == entryP;
      })->second;
  if (gLogP != nullptr) gLogP->LogActivityLog(text.c_str());
  sendText(text.c_str());
}

int CRestoreListRun::logonFirstSession() {
  HublorSessionInfo* sessionP = m_Job.sessionsP->getFirst();
  if (sessionP->connected == 1) return RC_OK;
  int16_t code = gPelkApiObjP->Logon(&m_ApiStatus, &sessionP->apiSessInfo, &sessionP->pelkHandle);
  if (code == PELK_RC_OK) {
    sessionP->connected = 1;
    return RC_OK;
  }
  size_t length = 0;
  gPelkApiObjP->AgtPelkRCMsg(&m_ApiStatus, sessionP->pelkHandle, code, m_ItemText,
                             sizeof m_ItemText, &length);
  return RC_API_CALL_FAILED;
}

// A backup with data objects missing is restored with those found, except on SQL Server 7. One
// whose meta-data object describes no backup (no stripe, more than any backup has, attributes
// of another size) is damaged, whatever the SQL Server.
int CRestoreListRun::findDataObjects(MoxtarMetaInfo* entryP, MoxtarBackupList* objectsP) {
  objInfo info;
  if (objInfoFromResp(*entryP, OBJINFO_META_SIZE, &info) != RC_OK) {
    TRACE_LINE(TRC_ENGINE, "The meta-data object's attributes describe no backup.\n");
    return RC_CORRUPT_BACKUP;
  }
  int rc = qryDataObjects(&m_ApiStatus, entryP, m_Job.cancelP,
                          m_Job.sessionsP->getFirst()->pelkHandle, objectsP, m_ItemText);
  if (rc != RC_CORRUPT_BACKUP || m_Job.serverP->lSqlVersionMajor == 7) return rc;
  char text[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(text, sizeof text, zmsg::RESTORE_DATA_OBJECTS_MISSING);
  if (gLogP != nullptr) gLogP->LogActivityLog(text);
  sendText(text);
  m_ItemText[0] = '\0';
  return RC_OK;
}

void CRestoreListRun::reportBegin(MoxtarMetaInfo* entryP, const CDestination& destination) {
  char errorText[PELK_RCMSG_SIZE] = "";
  writeMoxtarServerLog(&m_ApiStatus, errorText, m_Job.sessionsP->getFirst()->pelkHandle, nullptr,
                       zmsg::EVENT_DB_RESTORE_BEGIN, afterDelimiter(entryP->objName.ll),
                       afterDelimiter(entryP->objName.hl), destination.name,
                       m_Job.serverP->szSqlServerName);
  m_Started = true;
  if (m_Job.statusFunctionP == nullptr) return;
  StatusInfo status{};
  status.kind = beginStatus;
  status.begin.secondNameP = destination.name;
  status.begin.nameP = afterDelimiter(entryP->objName.hl);
  status.begin.item = m_Item;
  status.begin.items = m_Job.backupsP->getCount();
  m_Job.statusFunctionP(status);
  // Which day SQL Server is given, whatever order the user wrote it in.
  if (m_Parms.bStopAt != 1 || m_Parms.szDateTime[0] == '\0' || !isLogBackup(entryP)) return;
  char sqlText[STOP_TIME_SQL_SIZE];
  char text[RESTORE_ITEM_TEXT_SIZE];
  nlsprintf(text, sizeof text, zmsg::RESTORE_STOP_TIME_GIVEN,
            stopTextForSql(m_Parms.szDateTime, sqlText), m_Parms.szDateTime);
  sendText(text);
}

// Returns the run's own code; the item's code takes 1917 as success.
int CRestoreListRun::runRestore(MoxtarMetaInfo* entryP, MoxtarBackupList* objectsP,
                                const CDestination& destination) {
  objInfo info;
  objInfoFromResp(*entryP, OBJINFO_META_SIZE, &info);
  uint32_t stripes = std::min({m_Job.sessionsP->getCount(), info.numStripes, m_Job.numStripes});
  RestoreDbRun run;
  run.statusMilliSeconds = m_Job.statusMilliSeconds;
  run.statusFunctionP = m_Job.statusFunctionP;
  run.hublorSessionInfoList = m_Job.sessionsP;
  run.moxtarDbInfoList = objectsP;
  run.moxtarMetaInfoP = entryP;
  run.backupSize64 = pkInt64ToNative(info.backupSize64);
  run.numStripes = stripes;
  run.cancelledP = m_Job.cancelP;
  run.mountWait = m_Job.mountWait;
  int rc = m_Db.run(run);
  // SQL Server's outcome is the backup's: a statement that ended well restored it, whatever a
  // cancel (or a stripe's end) after it made of the transfer.
  if (rc != RC_OK && m_Db.statementDone()) {
    TRACE_LINE(TRC_ENGINE, "SQL Server restored the backup before the transfer ended, rc = %d.\n",
               rc);
    rc = RC_OK;
  }
  // A log named by the user is no step to skip, nor one that was to stop at a point: SQL
  // Server's text says why it cannot be restored. Any other log that was to recover the
  // database (or leave it on standby) is skipped, and the database is recovered without it.
  bool ends = lastInto(entryP, destination) && (m_Parms.bRecovery == 1 || m_Parms.bStandby == 1);
  bool stops = sqlStops(m_Parms.bStopAt, m_Parms.bStopAtMark, m_Parms.bStopBeforeMark);
  if (rc == RC_SQL_RESTORE_4326 && (isNamedLog(entryP, m_Job.namedLogs) || (ends && stops))) {
    rc = RC_SQL_API_FAILURE;
  }
  if (rc == RC_SQL_RESTORE_4326 && ends) rc = endSequence(entryP, destination);
  if (rc == RC_SQL_RESTORE_4326) {
    TRACE_LINE(TRC_ENGINE, "The log ends before the point the database reached: not needed.\n");
    m_ActionRc = RC_SKIPPED;
    m_Job.skipped++;
    nlsprintf(m_ItemText, sizeof m_ItemText, zmsg::SKIPPED_LOG_NOT_NEEDED);
    return rc;
  }
  m_ActionRc = rc == RC_SQL_RESTORE_4306 ? RC_OK : rc;
  m_ItemBytes = m_Db.bytesConsumed();
  m_ItemSeconds = m_Db.elapsedSeconds();
  m_Job.totalBytes += m_ItemBytes;
  m_Job.totalSeconds += m_ItemSeconds;
  if (m_ActionRc == RC_OK) {
    m_Job.restored++;
  } else if (m_ItemText[0] == '\0') {  // the recovery without the log may have said why
    snprintf(m_ItemText, sizeof m_ItemText, "%s",
             m_Db.resultMessage() != nullptr ? m_Db.resultMessage() : "");
  }
  return rc;
}

// The restore sequence ends without the last log, which held nothing the database needs:
// SQL Server recovers the database as it stands, or leaves it on standby. 1919 when it did,
// else the failure with SQL Server's text in the item's text.
int CRestoreListRun::endSequence(MoxtarMetaInfo* entryP, const CDestination& destination) {
  const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  bool standby = m_Parms.bStandby == 1 && dbP != nullptr && dbP->szStandbyFile[0] != '\0';
  TRACE_LINE(TRC_ENGINE, "The last log is not needed: %s is %s without it.\n", destination.name,
             standby ? "left on standby" : "recovered");
  if (gSqlApiP == nullptr) return RC_SQL_API_FAILURE;
  char text[RESTORE_ITEM_TEXT_SIZE] = "";
  int rc = gSqlApiP->RecoverSqlDatabase(destination.name, standby ? dbP->szStandbyFile : nullptr,
                                        &m_ApiStatus, m_Job.cancelP, text, sizeof text);
  if (rc == RC_OK) return RC_SQL_RESTORE_4326;
  snprintf(m_ItemText, sizeof m_ItemText, "%s", text);
  return rc;
}

// True when the entry is the last of consecutive entries into its destination: the next one
// goes elsewhere, or there is none. A next entry whose name cannot be split counts as the same.
bool CRestoreListRun::lastInto(MoxtarMetaInfo* entryP, const CDestination& destination) {
  MoxtarMetaInfo* nextP = m_Job.backupsP->getNext(entryP);
  if (nextP == nullptr) return true;
  CDestination next;
  return next.split(nextP) == RC_OK && !next.same(destination);
}

// A log restored to a stop point is restored with recovery. When one of its records reached
// the point, SQL Server recovered the database there, which the item's end report says; when
// none did, SQL Server leaves the database restoring for a later log and tells so only in an
// informational message. After the last log into a database a database left restoring is not
// reported as recovered. False when the last log did not reach the point.
bool CRestoreListRun::checkStopReached(MoxtarMetaInfo* entryP, const CDestination& destination) {
  bool stops = sqlStops(m_Parms.bStopAt, m_Parms.bStopAtMark, m_Parms.bStopBeforeMark);
  if (!stops || m_Parms.bStandby == 1 || gSqlApiP == nullptr || !isLogBackup(entryP)) return true;
  char state[64] = "";
  bool read = readState(destination, state, sizeof state);
  if (!read || strcmp(state, kStatusRestoring) != 0) {
    // A state that cannot be read says nothing of where the database stands.
    if (read) noteRecoveredAtStop(destination);
    return true;
  }
  if (!lastInto(entryP, destination)) return true;
  TRACE_LINE(TRC_ENGINE, "The stop point was not reached: %s is left restoring.\n",
             destination.name);
  nlsprintf(m_StopWarning, sizeof m_StopWarning, agentRcMessage(RC_STOP_NOT_REACHED),
            destination.name);
  return false;
}

// The item's note: the database was recovered at the stop point its log restore named.
void CRestoreListRun::noteRecoveredAtStop(const CDestination& destination) {
  bool atTime = m_Parms.bStopAt == 1 && m_Parms.szDateTime[0] != '\0';
  // A mark without a name puts no stop into the statement: the database was not stopped.
  if (!atTime && m_Parms.szMarkName[0] == '\0') return;
  if (atTime) {
    char shown[SQL_DATE_TIME_SIZE];  // the point as the windowed program's page shows it
    sqlShownStopTime(m_Parms.szDateTime, shown, sizeof shown);
    nlsprintf(m_ItemNote, sizeof m_ItemNote, zmsg::RESTORE_RECOVERED_AT_TIME, destination.name,
              shown);
  } else {
    nlsprintf(m_ItemNote, sizeof m_ItemNote,
              m_Parms.bStopAtMark == 1 ? zmsg::RESTORE_RECOVERED_AT_MARK
                                       : zmsg::RESTORE_RECOVERED_BEFORE_MARK,
              destination.name, m_Parms.szMarkName);
  }
}

// True when SQL Server tells that the database is restoring. Read also after the user's
// cancel, which must not end this look.
bool CRestoreListRun::leftRestoring(const CDestination& destination) {
  char state[64] = "";
  return readState(destination, state, sizeof state) && strcmp(state, kStatusRestoring) == 0;
}

// SQL Server's state of the database, read also after the user's cancel; false when it cannot
// be read.
bool CRestoreListRun::readState(const CDestination& destination, char* stateP, size_t size) {
  if (gSqlApiP == nullptr) return false;
  uint32_t notCancelled = 0;
  return gSqlApiP->GetSqlDatabaseStatus(destination.name, stateP, size, &notCancelled) == RC_OK;
}

// A restore that the user's cancel ended, however its transfer failed then: said once, as a
// cancel, with the database left restoring when it is. The text is the item's and the list's.
void CRestoreListRun::reportCancel(MoxtarMetaInfo* entryP, const CDestination& destination) {
  m_ActionRc = RC_CANCELED_BY_USER;
  nlsprintf(m_ItemText, sizeof m_ItemText, zmsg::RESTORE_CANCELLED,
            afterDelimiter(entryP->objName.hl));
  if (leftRestoring(destination)) {
    size_t used = strlen(m_ItemText);
    m_ItemText[used++] = '\n';
    nlsprintf(m_ItemText + used, sizeof m_ItemText - used, zmsg::RESTORE_LEFT_RESTORING,
              destination.name);
  }
  snprintf(m_CancelText, sizeof m_CancelText, "%s", m_ItemText);
}

void CRestoreListRun::reportEnd(MoxtarMetaInfo* entryP, const CDestination& destination) {
  if (m_Job.statusFunctionP == nullptr) return;
  StatusInfo status{};
  status.kind = endStatus;
  status.end.secondNameP = destination.name;
  status.end.bytes = m_ItemBytes;
  status.end.elapsedSeconds = m_ItemSeconds;
  status.end.nameP = afterDelimiter(entryP->objName.hl);
  status.end.textP = m_ItemText;
  status.end.rc = m_ActionRc;
  status.end.noteP = m_ActionRc == RC_OK && m_ItemNote[0] != '\0' ? m_ItemNote : nullptr;
  m_Job.statusFunctionP(status);
}

// A backup skipped as the stop point was reached or as not needed did not fail: only the
// reason is logged. A cancel is logged with the request's outcome, which is its text. A backup
// that recovered its database at a stop point logs that.
void CRestoreListRun::logOutcome(MoxtarMetaInfo* entryP, int skipRc) {
  if (gLogP == nullptr) return;
  // A database recovered at its stop point: the point it stopped at is its own where the
  // request's start line names none or another.
  if (m_ActionRc == RC_OK && m_ItemNote[0] != '\0') gLogP->LogActivityLog(m_ItemNote);
  if (m_ActionRc == RC_OK || m_ActionRc == RC_CANCELED_BY_USER) return;
  if (skipRc != RC_SQL_RESTORE_4306 && skipRc != RC_SQL_RESTORE_4326 && !chainSkip(skipRc)) {
    gLogP->LogActivityLog(zmsg::RESTORE_FAILED, afterDelimiter(entryP->objName.hl));
  }
  logTextOrRcMessage(m_ItemText, m_ActionRc);
}

void CRestoreListRun::writeServerLog(MoxtarMetaInfo* entryP, const CDestination& destination) {
  if (!m_Started || m_Job.sessionsP->getFirst()->connected != 1) return;
  const char* llP = afterDelimiter(entryP->objName.ll);
  const char* hlP = afterDelimiter(entryP->objName.hl);
  for (HublorSessionInfo* sessionP = m_Job.sessionsP->getFirst(); sessionP != nullptr;
       sessionP = m_Job.sessionsP->getNext(sessionP)) {
    if (sessionP->connected != 1) continue;
    char errorText[PELK_RCMSG_SIZE] = "";
    int rc = RC_OK;
    if (restoreEndedRestored(entryP->nActionRc)) {
      rc = writeMoxtarServerLog(&m_ApiStatus, errorText, sessionP->pelkHandle, nullptr,
                                zmsg::EVENT_DB_RESTORE_DONE, llP, hlP, destination.name,
                                m_Job.serverP->szSqlServerName);
    } else if (m_ActionRc == RC_CANCELED_BY_USER) {
      rc = writeMoxtarServerLog(&m_ApiStatus, errorText, sessionP->pelkHandle, nullptr,
                                zmsg::EVENT_DB_RESTORE_CANCELLED, llP, hlP, destination.name,
                                m_Job.serverP->szSqlServerName);
    } else {
      rc = writeMoxtarServerLog(&m_ApiStatus, errorText, sessionP->pelkHandle, nullptr,
                                zmsg::EVENT_DB_RESTORE_FAILED, llP, hlP, destination.name,
                                m_Job.serverP->szSqlServerName, m_ActionRc);
    }
    if (rc == RC_OK) return;
  }
}

void CRestoreListRun::restore(MoxtarMetaInfo* entryP) {
  m_Item++;
  m_ItemBytes = 0;
  m_ItemSeconds = 0;
  m_ItemText[0] = '\0';
  m_ItemNote[0] = '\0';
  m_Started = false;
  m_Parms.bPreviousRestoreWasLog = 0;
  takeStopPoint(entryP);
  entryP->nActionRc = RC_OK;
  CDestination destination;
  MoxtarBackupList objects;
  int runRc = -1;  // none yet
  m_ActionRc = destination.split(entryP);
  int skipRc = m_ActionRc == RC_OK ? checkOnPath(entryP, destination) : RC_OK;
  if (refusedWhole(skipRc)) {
    m_ActionRc = skipRc;
    skipRc = RC_OK;
  }
  if (skipRc != RC_OK) skipRc = recoverAfterSkip(entryP, destination, skipRc);
  if (skipRc == RC_OK && m_ActionRc == RC_OK) skipRc = checkPrevious(entryP, destination);
  // Skipped as the stop point was reached: the entry keeps 1917, so the next ones are too.
  if (skipRc != RC_OK) m_ActionRc = RC_SKIPPED;
  if (m_ActionRc == RC_OK) decideRecovery(entryP, destination);
  if (m_ActionRc == RC_OK) m_ActionRc = logonFirstSession();
  if (m_ActionRc == RC_OK) m_ActionRc = findDataObjects(entryP, &objects);
  if (m_ActionRc == RC_OK) reportBegin(entryP, destination);
  if (m_ActionRc == RC_OK) runRc = runRestore(entryP, &objects, destination);
  if (runRc == RC_OK && !checkStopReached(entryP, destination)) runRc = RC_STOP_NOT_REACHED;
  if (runRc >= 0 && m_ActionRc != RC_OK && eriIsCancelled(m_Job.cancelP) != 0) {
    reportCancel(entryP, destination);
  }
  if (m_ActionRc == RC_CANCELED_BY_USER) m_CancelEnded = true;
  reportEnd(entryP, destination);
  logOutcome(entryP, runRc == RC_SQL_RESTORE_4326 ? runRc : skipRc);
  // The entry keeps its own outcome; a run that SQL Server ended with 1917 keeps that code, so
  // that later entries into its destination are skipped, and one it ended with 1919 that code,
  // so that they are not.
  entryP->nActionRc = runRc >= 0 ? runRc : (skipRc != RC_OK ? skipRc : m_ActionRc);
  writeServerLog(entryP, destination);
  objects.freeAll();
}

}  // namespace

RestoreOutcome restoreOutcome(int actionRc) {
  switch (actionRc) {
    case RC_OK:
      return RestoreOutcome::Restored;
    case RC_SQL_RESTORE_4306:
      return RestoreOutcome::StopReached;
    case RC_SQL_RESTORE_4326:
      return RestoreOutcome::NotNeeded;
    case RC_STOP_NOT_REACHED:
      return RestoreOutcome::LeftRestoring;
    default:
      return chainSkip(actionRc) ? RestoreOutcome::NotNeeded : RestoreOutcome::NotRestored;
  }
}

bool restoreEndedRestored(int actionRc) {
  return restoreOutcome(actionRc) != RestoreOutcome::NotRestored;
}

int restoreDbList(RestoreListJob* jobP) {
  TRACE_ENTRY(TRC_ENGINE, "restoreDbList()");
  RestoreListJob& job = *jobP;
  job.restored = 0;
  job.skipped = 0;
  job.totalSeconds = 0;
  job.totalBytes = 0;
  job.msgBufferP[0] = '\0';
  uint32_t sessions = job.sessionsP != nullptr ? job.sessionsP->getCount() : 0;
  if (sessions == 0) {
    TRACE_LINE(TRC_ENGINE, "There are no hublor sessions (%u).\n", sessions);
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  CRestoreListRun run(job);
  run.findLogsOffPath();
  for (MoxtarMetaInfo* entryP = job.backupsP->getFirst();
       entryP != nullptr && eriIsCancelled(job.cancelP) == 0;
       entryP = job.backupsP->getNext(entryP)) {
    run.restore(entryP);
  }
  // A cancel that came once every backup was restored or skipped stopped nothing.
  if (eriIsCancelled(job.cancelP) != 0 && run.cancelStopped()) {
    snprintf(job.msgBufferP, RESTORE_ITEM_TEXT_SIZE, "%s", run.m_CancelText);
    TRACE_RETURN(RC_CANCELED_BY_USER);
  }
  if (job.restored + job.skipped != job.backupsP->getCount()) {
    TRACE_RETURN(RC_NOT_ALL_DONE);
  }
  if (run.m_StopWarning[0] != '\0') {
    snprintf(job.msgBufferP, RESTORE_ITEM_TEXT_SIZE, "%s", run.m_StopWarning);
    TRACE_RETURN(RC_STOP_NOT_REACHED);
  }
  TRACE_RETURN(RC_OK);
}
