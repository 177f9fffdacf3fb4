// The base of a differential backup (CBackupDb, a step before SQL Server's statement). SQL
// Server bases a differential on the full backup set the database was last backed up or
// restored from, its differential base. A differential is restored onto the full backup the
// storage server lists; one made on another base ends well and never restores onto what is
// listed: after a restore of an older full backup or of another database's, after a full
// backup by another program, with no full backup listed, or after a run that ended once the
// storage server had committed its full backup and before SQL Server had finished it. Such a
// differential is refused, before anything is stored, with a message that says to take a full
// backup. SQL Server's backup history names each full backup the agent took by the backup's
// identity (the end of the statement's DESCRIPTION), and the identity of the base, once checked,
// goes with the differential to the storage server. A base whose DESCRIPTION is the agent's
// without an identity (a full backup of an earlier version) is not checked, and neither is a
// differential where SQL Server keeps no differential base it can be asked for: those go on as
// before. A differential refused as SQL Server names no base because its history no longer
// holds the listed full backup's set (a clean-up of the history deleted it) says so, naming
// that full backup.
#include <algorithm>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "logchain.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "msgout.h"
#include "objinfo.h"
#include "objname.h"
#include "qrydataobj.h"
#include "sqlapi.h"
#include "sqlstmt.h"

namespace {

// Why a differential on this base would not restore onto the listed full backup, or null when
// it would (or cannot be told). listedP: the listed full backup's identity, or null for none.
const char* baseRefusal(const char* dbNameP, const CSqlApi::SqlBackupSetInfo* baseP,
                        const zarnakObjId* listedP, zarnakObjId* baseIdP) {
  if (listedP == nullptr) return "no full backup is listed";
  if (baseP == nullptr) return "SQL Server's history holds no differential base";
  if (strcmp(baseP->databaseName, dbNameP) != 0)  // as SQL Server spells the database's name
    return "the base is a backup of another database";
  if (!baseP->agents) return "the base is not the agent's";
  if (baseP->id[0] == '\0') return nullptr;  // an earlier version's full backup
  char listed[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(*listedP, listed);
  if (strcmp(baseP->id, listed) != 0) return "the base is another full backup than the listed one";
  *baseIdP = *listedP;
  return nullptr;
}

}  // namespace

int CBackupDb::checkDifferentialBase() {
  if (m_BackupType != BACKUP_TYPE_DIFFFULL || gSqlApiP == nullptr) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  CSqlApi::SqlBackupSetInfo base;
  bool found = false;
  int rc = gSqlApiP->ReadDifferentialBase(dbNameP, &base, &found, m_ProcessCancelledP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ENGINE,
               "SQL Server's differential base cannot be read, rc = %d: the base of the "
               "differential backup is not checked.\n",
               rc);
    return RC_OK;
  }
  zarnakObjId listed;
  bool listedFound = false;
  rc = listedFullId(&listed, &listedFound);
  if (rc != RC_OK) return rc;
  const char* refusalP =
      baseRefusal(dbNameP, found ? &base : nullptr, listedFound ? &listed : nullptr, &m_BaseId);
  if (refusalP == nullptr) return RC_OK;
  TRACE_LINE(TRC_ENGINE, "The differential backup is refused: %s (base %s: %s).\n", refusalP,
             base.databaseName, base.id);
  m_ResultMsgP = m_ConsumerErrorMsg;
  bool deleted = false;
  if (!found && listedFound) {
    rc = fullSetDeleted(listed, &deleted);
    if (rc == RC_CANCELED_BY_USER) return rc;
  }
  if (deleted) {
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(listed, id);
    nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_DIFF_SET_NOT_IN_HISTORY,
              dbNameP, id);
    return RC_SET_NOT_IN_HISTORY;
  }
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_DIFF_BASE_NOT_LISTED,
            dbNameP);
  return RC_DIFF_BASE_NOT_LISTED;
}

// Whether SQL Server's history no longer holds the set of the listed full backup (a clean-up of
// the history deleted it, and with it the differential base SQL Server names): *deletedP. A
// history that cannot be read tells nothing: *deletedP stays false.
int CBackupDb::fullSetDeleted(const zarnakObjId& full, bool* deletedP) {
  *deletedP = false;
  char id[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(full, id);
  std::vector<CSqlApi::SqlHistorySet> history;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  int rc = gSqlApiP->ReadHistorySets(dbNameP, {id}, &history, m_ProcessCancelledP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) return RC_OK;
  *deletedP = std::none_of(history.begin(), history.end(), [&](const CSqlApi::SqlHistorySet& row) {
    return strcmp(row.id, id) == 0;
  });
  return RC_OK;
}

// The identity of the database's active full backup on the storage server that the ordinary
// restore begins from, as its meta-data object carries it. *foundP stays false when there is
// none, or its attributes are unreadable.
int CBackupDb::listedFullId(zarnakObjId* idP, bool* foundP) {
  *foundP = false;
  const std::vector<ListedBackup>* listedP = nullptr;
  int rc = listedBackups(&listedP);
  if (rc != RC_OK) return rc;
  std::vector<ChainSet> sets;
  for (const ListedBackup& backup : *listedP) sets.push_back(chainSetOf(backup.type, backup.info));
  std::optional<std::size_t> start = chooseChainStart(sets).full;
  *foundP = start.has_value();
  if (*foundP) *idP = sets[*start].id;
  return RC_OK;
}

int CBackupDb::listedBackups(const std::vector<ListedBackup>** listedP) {
  if (m_Listed) {
    *listedP = &*m_Listed;
    return RC_OK;
  }
  const HublorSessionInfo& session = *m_StripeDataList.getFirst()->hublorSessionInfoP;
  char text[MOXTAR_ERROR_TEXT_SIZE] = "";
  char fs[sizeof(pelkObjName::fs)];
  int rc = buildFsName(fs, m_SqlServerElementP->szSqlServerName, 0);
  if (rc != RC_OK) return rc;
  std::vector<ListedBackup> listed;
  m_ConsumerApiStatus.apiNameP = "HUBLOR";
  rc = qryListedBackups(&m_ConsumerApiStatus, session.pelkHandle, session.apiSessInfo.hldelim, fs,
                        m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName,
                        {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG},
                        m_ProcessCancelledP, &listed, text);
  m_ConsumerApiStatus.apiNameP = "Sql";
  if (rc != RC_OK) {
    snprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, "%s", text);
    m_ResultMsgP = m_ConsumerErrorMsg;
    return rc;
  }
  m_Listed = std::move(listed);
  *listedP = &*m_Listed;
  return RC_OK;
}
