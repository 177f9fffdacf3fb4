// The listed backups of the database (CBackupDb::listedBackups) and the rule of a differential's
// base, which the chain's decision applies (logchain.h decideChain; bkdbpath.cpp reads the facts).
// SQL Server bases a differential on the full backup set the database was last backed up or
// restored from, its differential base, and a differential restores only onto that full backup.
// The base is read while SQL Server's statement holds the database, when no other backup or
// restore of it runs, beside the listed backups read then: a full backup another agent made
// just before (the differential then names it), a full backup by another program or a restore
// of an older full backup in the meantime (the differential is refused) are all seen. A read
// before the statement only refuses early. SQL Server's backup history names each full backup
// the agent took by the backup's identity (the end of the statement's DESCRIPTION), and the
// identity of the base goes with the differential to the storage server. A base whose
// DESCRIPTION is the agent's without an identity (a full backup of an earlier version) is not
// checked, and neither is a differential where SQL Server keeps no differential base it can be
// asked for; a base SQL Server gave before the statement and not at it refuses the differential.
// A differential refused as SQL Server names no base because its history no longer holds the
// listed full backup's set (a clean-up of the history deleted it) says so, naming that full
// backup.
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

int CBackupDb::listedBackups(const std::vector<ListedBackup>** listedP, uint32_t* cancelP) {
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
                        cancelP != nullptr ? cancelP : m_ProcessCancelledP, &listed, text);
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
