// The recovery path of a log backup (CBackupDb, a step before SQL Server's statement). A
// restore that recovers a database starts it on a new recovery path at the point restored: the
// sequence numbers written from then on repeat those of the path it left, and the log backups
// after it hold the log from that point on along the new path until a log backup has been
// taken. Such a log restores from what the storage server lists only when the restore of what
// is listed stands on its path before it goes on with logs: at the end of the listed full
// backup, or of the listed differential made after it, when the path forked there (the logs of
// the path left made after that point are left out, restorelist.cpp), or of a listed log made
// after those, or at the listed full backup made on the new path. SQL Server's history names
// those sets; the one the agent made of this database and lists goes with the log to the
// storage server (objInfo::forkId). Any other log of a new path, whose point the listed backups
// do not reach (inside a log, at an older full backup, at another database's backup of the
// same identity, or a differential of the new path over a full backup whose logs would cross
// the fork point), is refused,
// before anything is stored, with a message that says to take a full backup. A database that
// has not forked since its last log backup, a server that names no recovery path, or a history
// that cannot be read leave the log to go on as before.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "logpath.h"
#include "msgids.h"
#include "msgout.h"
#include "objname.h"
#include "sqlapi.h"
#include "sqlstmt.h"

namespace {

std::string idText(const zarnakObjId& id) {
  char text[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(id, text);
  return text;
}

// The listed backup whose identity's text is idP, or null.
const zarnakObjId* listedAs(const char* idP, const std::vector<zarnakObjId>& ids) {
  for (const zarnakObjId& id : ids)
    if (idText(id) == idP) return &id;
  return nullptr;
}

// Whether the restore of what is listed stands at the end of the set described as idP, a set
// of the database, before it goes on with the logs of the path the database took. A set that
// ends at the fork point counts when it is the listed full backup, or the differential made
// after it, or a log made after those (SQL Server names a log only where the path forked at
// its end); a differential taken on the new path (named in newPath) comes after that point and
// restores past it along the new path. A set taken on the new path counts only when it is the
// listed full backup: a differential there restores onto a full backup of the path left,
// whose logs would go past the fork point where that lies inside a log.
bool reachedByListed(const char* idP, const CSqlApi::SqlPathSet& set,
                     const std::vector<zarnakObjId>& fulls, const std::vector<zarnakObjId>& diffs,
                     const std::vector<zarnakObjId>& logs,
                     const std::vector<std::string>& newPath) {
  if (fulls.empty()) return false;
  const zarnakObjId* reachedP = &fulls.front();
  if (set.onPath) return set.full && idText(*reachedP) == idP;
  for (const zarnakObjId& diff : diffs)
    if (madeBefore(*reachedP, diff) &&
        std::find(newPath.begin(), newPath.end(), idText(diff)) == newPath.end())
      reachedP = &diff;
  if (idText(*reachedP) == idP) return true;
  const zarnakObjId* logP = listedAs(idP, logs);
  return logP != nullptr && madeBefore(*reachedP, *logP);
}

}  // namespace

int CBackupDb::checkLogPath() {
  if (m_BackupType != BACKUP_TYPE_LOG || gSqlApiP == nullptr) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  CSqlApi::SqlRecoveryPath path;
  bool found = false;
  int rc = gSqlApiP->ReadRecoveryPath(dbNameP, &path, &found, m_ProcessCancelledP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ENGINE,
               "SQL Server's recovery path cannot be read, rc = %d: the log backup's path is not "
               "checked.\n",
               rc);
    return RC_OK;
  }
  if (!found || path.firstFork[0] == '\0' || strcmp(path.firstFork, path.fork) == 0) return RC_OK;
  std::vector<zarnakObjId> fulls, diffs, logs;
  rc = listedIds(BACKUP_TYPE_FULL, &fulls);
  if (rc == RC_OK) rc = listedIds(BACKUP_TYPE_DIFFFULL, &diffs);
  if (rc == RC_OK) rc = listedIds(BACKUP_TYPE_LOG, &logs);
  if (rc != RC_OK) return rc;
  // The sets come the latest first: those of the new path, then those the path forked at.
  // The oldest the storage server lists goes with the log, so that a restore leaves out the
  // logs of the path left made after it.
  std::vector<std::string> newPath;
  for (uint32_t i = 0; i < path.sets; i++) {
    bool agents = false;
    const char* idP = sqlDescribedBackupId(path.setsOf[i].description, &agents);
    if (idP != nullptr && path.setsOf[i].onPath &&
        strcmp(path.setsOf[i].databaseName, dbNameP) == 0)
      newPath.push_back(idP);
  }
  bool reached = false;
  for (uint32_t i = 0; i < path.sets; i++) {
    bool agents = false;
    const CSqlApi::SqlPathSet& set = path.setsOf[i];
    const char* idP = sqlDescribedBackupId(set.description, &agents);
    // Another database's backup may carry the same identity (one run, one second).
    if (idP == nullptr || strcmp(set.databaseName, dbNameP) != 0) continue;
    reached = reached || reachedByListed(idP, set, fulls, diffs, logs, newPath);
    for (const std::vector<zarnakObjId>* listP : {&fulls, &diffs, &logs})
      if (const zarnakObjId* listedP = listedAs(idP, *listP)) m_ForkId = *listedP;
  }
  if (reached) {
    TRACE_LINE(TRC_ENGINE, "The log goes on along a new path from the listed backup %s.\n",
               idText(m_ForkId).c_str());
    return RC_OK;
  }
  m_ForkId = zarnakObjId{};
  TRACE_LINE(TRC_ENGINE,
             "The log backup is refused: the database's path forked from %s at a point the listed "
             "backups do not reach (%u sets of the history named).\n",
             path.firstFork, path.sets);
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_PATH_NOT_LISTED,
            dbNameP);
  m_ResultMsgP = m_ConsumerErrorMsg;
  return RC_LOG_PATH_NOT_LISTED;
}
