// The base of a differential backup (CBackupDb, a step before SQL Server's statement). SQL
// Server bases a differential on the last full backup it finished. A run that ended after the
// storage server committed its full backup and before SQL Server ended the statement leaves
// that full backup listed while SQL Server keeps the previous one, now inactive, as its base: a
// differential would end well and never restore onto what is listed. Such a differential is
// refused with a message that says to take a full backup. SQL Server's backup history names
// each full backup the agent took by the backup's identity (the end of the statement's
// DESCRIPTION); a last full backup that names none (taken otherwise, or before the history
// carried it), no listed full backup, or a history that cannot be read leave the differential
// to go on as before.
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "msgout.h"
#include "objinfo.h"
#include "objname.h"
#include "sqlapi.h"

namespace {

constexpr size_t kDescriptionSize = 256;  // SQL Server's description column holds 255

// The identity that ends the agent's DESCRIPTION of a full backup, or null.
const char* describedId(const char* descriptionP) {
  const char* markP = strstr(descriptionP, SQL_DESCRIPTION_MARK);
  if (markP == nullptr) return nullptr;
  const char* idP = markP + strlen(SQL_DESCRIPTION_MARK);
  if (*idP != ' ' || strlen(idP + 1) != ZARNAK_OBJ_ID_TEXT_SIZE - 1) return nullptr;
  return idP + 1;
}

}  // namespace

int CBackupDb::checkDifferentialBase() {
  if (m_BackupType != BACKUP_TYPE_DIFFFULL || gSqlApiP == nullptr) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  char description[kDescriptionSize];
  bool found = false;
  int rc = gSqlApiP->ReadLastFullDescription(dbNameP, description, sizeof description, &found,
                                             m_ProcessCancelledP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ENGINE,
               "SQL Server's history cannot be read, rc = %d: the base of the "
               "differential backup is not checked.\n",
               rc);
    return RC_OK;
  }
  const char* baseP = found ? describedId(description) : nullptr;
  if (baseP == nullptr) return RC_OK;
  char listed[ZARNAK_OBJ_ID_TEXT_SIZE];
  bool listedFound = false;
  rc = listedFullId(listed, &listedFound);
  if (rc != RC_OK || !listedFound || strcmp(listed, baseP) == 0) return rc;
  TRACE_LINE(TRC_ENGINE,
             "SQL Server bases the differential backup on the full backup %s; the storage server "
             "lists %s.\n",
             baseP, listed);
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_DIFF_BASE_NOT_LISTED,
            dbNameP);
  m_ResultMsgP = m_ConsumerErrorMsg;
  return RC_DIFF_BASE_NOT_LISTED;
}

// The identity of the database's active full backup on the storage server, as its meta-data
// object carries it. *foundP stays false when there is none, or its attributes are unreadable.
int CBackupDb::listedFullId(char* idP, bool* foundP) {
  *foundP = false;
  const HublorSessionInfo& session = *m_StripeDataList.getFirst()->hublorSessionInfoP;
  char delimiter = session.apiSessInfo.hldelim;
  pelkObjName name;
  memset(&name, 0, sizeof name);
  name.objType = PELK_OBJ_FILE;
  int rc = buildFsName(name.fs, m_SqlServerElementP->szSqlServerName, 0);
  if (rc != RC_OK) return rc;
  rc = buildHl(name.hl, m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName, nullptr, nullptr,
               delimiter, BACKUP_TYPE_FULL, &m_ZarnakObjId);
  if (rc != RC_OK) return rc;
  snprintf(name.ll, sizeof name.ll, "%c%s", delimiter, backupTypeLlNames[BACKUP_TYPE_FULL]);
  MoxtarBackupList list;
  char text[MOXTAR_ERROR_TEXT_SIZE] = "";
  agentDateTime none{};
  m_ConsumerApiStatus.apiNameP = "HUBLOR";
  rc = qryBackupObjects(&m_ConsumerApiStatus, session.pelkHandle, PELK_ACTIVE, none, name, "",
                        m_ProcessCancelledP, &list, text);
  m_ConsumerApiStatus.apiNameP = "Sql";
  if (rc == RC_NO_BACKUP_MATCH) return RC_OK;
  if (rc != RC_OK) {
    snprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, "%s", text);
    m_ResultMsgP = m_ConsumerErrorMsg;
    return rc;
  }
  objInfo info;
  if (objInfoFromResp(*list.getFirst(), OBJINFO_META_SIZE, &info) != RC_OK) return RC_OK;
  zarnakObjIdText(info.id, idP);
  *foundP = true;
  return RC_OK;
}
