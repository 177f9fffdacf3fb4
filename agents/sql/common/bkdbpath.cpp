// The recovery path of a log backup (CBackupDb, a step before SQL Server's statement). A
// restore that recovers a database starts it on a new recovery path at the point restored: the
// sequence numbers written from then on repeat those of the path it left, and the log backups
// after it hold the log from that point on along the new path until a log backup has been
// taken. Such a log restores from what the storage server lists only when the restore of what
// is listed stands on its path before it goes on with logs: at the end of the listed full
// backup, or of the listed differential made after it, when the path forked there (the logs of
// the path left made after that point are left out, restorelist.cpp), or of a listed log made
// after those, or at a listed full or differential backup made on the new path. SQL Server's
// history names those sets; the one the agent made and lists goes with the log to the storage
// server (objInfo::forkId). Any other log of a new path, whose point the listed backups do not
// reach (inside a log, at an older full backup, at another database's backup), is refused,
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

// The listed backup of identity id, if the restore of what is listed stands at it before it
// goes on with the logs of the path the database took: the full backup, or the differential
// made after it, or a log made after those; else null. (SQL Server names a log only where the
// path forked at its end.) The texts of identities order as the
// backups were made.
const zarnakObjId* reachedByListed(const char* idP, const std::vector<zarnakObjId>& fulls,
                                   const std::vector<zarnakObjId>& diffs,
                                   const std::vector<zarnakObjId>& logs) {
  if (fulls.empty()) return nullptr;
  const zarnakObjId* reachedP = &fulls.front();
  for (const zarnakObjId& diff : diffs)
    if (idText(diff) > idText(*reachedP)) reachedP = &diff;
  std::string reached = idText(*reachedP);
  if (reached == idP) return reachedP;
  for (const zarnakObjId& log : logs)
    if (idText(log) == idP && idText(log) > reached) return &log;
  return nullptr;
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
  bool reached = false;
  for (uint32_t i = 0; i < path.sets; i++) {
    bool agents = false;
    const char* idP = sqlDescribedBackupId(path.descriptions[i], &agents);
    if (idP == nullptr) continue;
    reached = reached || reachedByListed(idP, fulls, diffs, logs) != nullptr;
    for (const std::vector<zarnakObjId>* listP : {&fulls, &diffs, &logs})
      for (const zarnakObjId& id : *listP)
        if (idText(id) == idP) m_ForkId = id;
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
