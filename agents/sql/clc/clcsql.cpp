// The SQL Server side of a run: the login the agent uses and the access object, and the
// commands that work with SQL Server and its databases: Backup, Query SQL and Restore.
#include <cstdio>
#include <cstring>
#include <new>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "bkeri.h"
#include "clc.h"
#include "clcqryrec.h"
#include "erifunc.h"
#include "metaxfer.h"
#include "msgids.h"
#include "msgout.h"
#include "nlsnumber.h"
#include "parse.h"
#include "restoreeri.h"
#include "sqlapi.h"
#include "sqlmeta.h"
#include "sqlqueryeri.h"
#include "sqlreg.h"

namespace {

bool isSqlCommand(uint32_t command) {
  return (command >= CMD_BACKUP_DIFF && command <= CMD_BACKUP_SET) || command == CMD_QUERY_SQL ||
         command == CMD_QUERY_SQL_DATABASES ||
         (command >= CMD_RESTORE_DIFF && command <= CMD_RESTORE_SET);
}

// The login of a SQL Server login run: what the command line gave, completed from the login
// stored for the server; with none stored the agent logs on as "sa" without a password.
int completeSqlLogin(OptionsInfo& o) {
  if (o.enumSqlAuth != OPT_SQLAUTH_SQLUSERID) return RC_OK;
  if (o.bSqlUser == 1 && o.bSqlPassword == 1) return RC_OK;
  char user[SQL_USER_SIZE] = "";
  char password[SQL_PASSWORD_SIZE] = "";
  if (getSqlAccountInfo(o.szSqlServer, user, password) != RC_OK) {
    std::snprintf(o.szSqlUser, sizeof o.szSqlUser, "sa");
    o.szSqlPassword[0] = '\0';
    if (gLogP != nullptr) gLogP->LogActivityLog(zmsg::SQL_NO_STORED_LOGIN);
    return RC_OK;
  }
  if (o.bSqlUser == 1 && std::strcmp(o.szSqlUser, user) != 0) return RC_USER_NOT_STORED;
  if (o.bSqlUser != 1) std::snprintf(o.szSqlUser, sizeof o.szSqlUser, "%s", user);
  if (o.bSqlPassword != 1) std::snprintf(o.szSqlPassword, sizeof o.szSqlPassword, "%s", password);
  return RC_OK;
}

int createSqlAccess(OptionsInfo& o) {
  SqlLogonInfo logon{};
  std::snprintf(logon.szSqlPassword, sizeof logon.szSqlPassword, "%s", o.szSqlPassword);
  std::snprintf(logon.szSqlServer, sizeof logon.szSqlServer, "%s", o.szSqlServer);
  std::snprintf(logon.szSqlUser, sizeof logon.szSqlUser, "%s", o.szSqlUser);
  logon.enumSqlAuth = o.enumSqlAuth;
  int rc = RC_OK;
  char text[NLS_MSG_MAX] = "";
  gSqlApiP = new (std::nothrow) CSqlApi(&logon, &rc, text);
  if (gSqlApiP == nullptr) return RC_NO_MEMORY;
  if (rc == RC_OK) return RC_OK;
  if (text[0] != '\0') {
    nlprintf(zmsg::TEXT_PLAIN, text);
    nlprintf(zmsg::TEXT_NEWLINE);
  } else {
    clcPrintRcMessage(rc, "");
  }
  return rc;
}

bool anySelected(CLinkedList<SqlDatabaseElement>& databases) {
  for (SqlDatabaseElement* dbP = databases.getFirst(); dbP != nullptr;
       dbP = databases.getNext(dbP)) {
    if (dbP->bSqlDbIsSelected != 0) return true;
  }
  return false;
}

// The command line's backup record: the engine's fill, with this program's status display and
// message buffer.
void fillBackupParms(ClcRun* runP, DSqlBackupDatabaseParms* parmsP) {
  eriFillBackupParms(runP->options.command, runP->options, parmsP);
  parmsP->statusFunctionP = runP->statusP;
  parmsP->msgBufferLen = CLC_MSG_BUFFER_LEN;
  parmsP->msgBufferP = runP->msgBuffer;
}

// The lists a backup hands its request, with the option lists' copies.
struct BackupLists {
  EriNameList dbNames;
  EriNameList groupNames;
  EriNameList fileNames;
  CLinkedList<SqlDatabaseElement> databases;
  CLinkedList<SqlGroupElement> groups;
  CLinkedList<SqlFileElement> files;
};

int copyBackupNames(OptionsInfo& o, BackupLists* listsP) {
  int rc = eriCopyNames(o.dbNameList, &listsP->dbNames);
  if (rc == RC_OK) rc = eriCopyNames(o.groupNameList, &listsP->groupNames);
  if (rc == RC_OK) rc = eriCopyNames(o.fileNameList, &listsP->fileNames);
  return rc;
}

// The group and file patterns go to the request together, or not at all: the files are
// selected group by group, so file patterns need the group list, even an empty one.
bool namesGroupsOrFiles(BackupLists& lists) {
  return lists.groupNames.getCount() != 0 || lists.fileNames.getCount() != 0;
}

// The lists a restore hands its request besides the query's.
struct RestoreLists {
  EriRestoreNames names;
  EriNameList destinations;
  EriRelocationList relocations;
};

// A restore that picks groups or files or moves files needs each backup's file information;
// one into another database or on standby needs its compatibility information.
void forceRestoreInfo(OptionsInfo& o) {
  if (o.fileNameList.getCount() != 0 || o.groupNameList.getCount() != 0 || o.bRelocate != 0) {
    o.bCompatibilityInfo = 1;
    o.bFileInfo = 1;
    o.bQueryMountWait = o.bMountWait;
  } else if (o.bInto != 0 || o.bStandby != 0) {
    o.bCompatibilityInfo = 1;
  }
}

}  // namespace

int clcStartSql(ClcRun* runP) {
  OptionsInfo& o = runP->options;
  if (!isSqlCommand(o.command)) return RC_OK;
  int rc = completeSqlLogin(o);
  if (rc != RC_OK) {
    clcPrintRcMessage(rc, "");
    return rc;
  }
  return createSqlAccess(o);
}

void clcStopSql() {
  delete gSqlApiP;
  gSqlApiP = nullptr;
}

int clcBackup(ClcRun* runP) {
  OptionsInfo& o = runP->options;
  BackupLists lists;
  int rc = copyBackupNames(o, &lists);
  if (rc != RC_OK) return rc;
  rc = eriQuerySqlServerDb(&lists.databases, runP->msgBuffer, &lists.dbNames, 0);
  if (rc != RC_OK) return rc;
  if (!anySelected(lists.databases)) {
    nlprintf(zmsg::NO_DATABASE_MATCHES);
    return RC_OK;
  }
  DSqlBackupDatabaseParms parms{};
  fillBackupParms(runP, &parms);
  bool patterns = namesGroupsOrFiles(lists);
  return eriBackupSqlDatabase(&parms, &lists.databases, &lists.dbNames, &lists.groups,
                              patterns ? &lists.groupNames : nullptr, &lists.files,
                              patterns ? &lists.fileNames : nullptr);
}

int clcRestore(ClcRun* runP) {
  OptionsInfo& o = runP->options;
  forceRestoreInfo(o);
  CRestoreBackupsParms parms;
  ClcQueryLists queryLists;
  int rc = clcFillQuery(runP, &parms, &queryLists);
  if (rc != RC_OK) return rc;
  // Backups of the SQL Server restored into unless another one is named.
  if (o.bFromSqlServer == 0) parms.sqlServerNameP = o.szSqlServer;
  RestoreLists lists;
  rc = eriFillRestoreParms(o, &lists.names, &parms);
  if (rc != RC_OK) return rc;
  parms.destinationListP = &lists.destinations;
  parms.relocationListP = &lists.relocations;
  rc = eriRestoreBackups(&parms);
  parms.qryBuListP->freeAll();
  return rc;
}

namespace {

constexpr int NUMBER_TEXT_SIZE = 50;

// The database options of a database element, by their flag in the backup's meta-data.
const struct {
  SqlMetaFlagBit flag;
  int32_t SqlDatabaseElement::*fieldP;
} kDbOptions[] = {
    {SQL_META_FLAG_SYSTEM_DATABASE, &SqlDatabaseElement::bDbIsSystemDatabase},
    {SQL_META_FLAG_TRUNCATE_LOG_ON_CHECKPOINT, &SqlDatabaseElement::bDbIsTruncateLogOnCheckpoint},
    {SQL_META_FLAG_SELECT_INTO_BULK_COPY, &SqlDatabaseElement::bDbIsSelectIntoBulkCopy},
    {SQL_META_FLAG_DBO_USE_ONLY, &SqlDatabaseElement::bDbIsDboUseOnly},
    {SQL_META_FLAG_READ_ONLY, &SqlDatabaseElement::bDbIsReadOnly},
    {SQL_META_FLAG_SINGLE_USER, &SqlDatabaseElement::bDbIsSingleUser},
    {SQL_META_FLAG_AUTO_CLOSE, &SqlDatabaseElement::bDbIsAutoClose},
    {SQL_META_FLAG_AUTO_SHRINK, &SqlDatabaseElement::bDbIsAutoShrink},
    {SQL_META_FLAG_TORN_PAGE_DETECTION, &SqlDatabaseElement::bDbIsTornPageDetection},
};

const char* size64(pkInt64 value, char* textP) {
  nlsFormatInt64(value, textP, NUMBER_TEXT_SIZE);
  return textP;
}

void printServer(const SqlServerElement& server, const OptionsInfo& o) {
  nlprintf(zmsg::QUERY_SQL_HEADING);
  nlprintf(zmsg::QUERY_SQL_SERVER, server.szSqlServerName);
  if (o.command == CMD_QUERY_SQL || o.bCompatibilityInfo != 0) {
    nlprintf(zmsg::QUERY_SQL_VERSION, server.lSqlVersionMajor, server.lSqlVersionMinor,
             server.szSqlServerBuild);
    nlprintf(zmsg::TEXT_NEWLINE);
  }
  if (o.bCompatibilityInfo == 0) return;
  if (server.lSqlVersionMajor == 7) {
    nlprintf(zmsg::QUERY_SQL_CODE_PAGE, server.lSqlDefaultCodePage, server.lSqlDefaultSortOrderId,
             server.lSqlDefaultUnicodeLocaleId, server.lSqlDefaultUnicodeComparisonStyle);
  }
  nlprintf(zmsg::QUERY_SQL_CLUSTERED, server.bSqlIsClustered != 0 ? "Yes" : "No");
  nlprintf(zmsg::TEXT_NEWLINE);
}

void printStatus(const SqlDatabaseElement& db) {
  if (db.szSqlDatabaseStatus[0] != '\0') nlprintf(zmsg::QUERY_STATUS, db.szSqlDatabaseStatus);
}

// One database: its sizes, compatibility level and options, or why they could not be read.
void printDatabase(const SqlDatabaseElement& db, const OptionsInfo& o) {
  if (db.bSqlDbIsSelected == 0) return;
  nlprintf(zmsg::QUERY_DATABASE, db.szSqlDatabaseName);
  // A database whose information could not be read shows its state and the reason instead.
  if (db.bDbIsUnreadable != 0 || db.bDbInfoIsLoaded == 0) {
    printStatus(db);
    if (db.peDbMessage != nullptr && db.peDbMessage->szMessage[0] != '\0') {
      nlprintf(zmsg::TEXT_LINE, db.peDbMessage->szMessage);
    }
    nlprintf(zmsg::TEXT_NEWLINE);
    return;
  }
  char sizes[4][NUMBER_TEXT_SIZE];
  nlprintf(zmsg::QUERY_DATABASE_SIZES, size64(db.u64DbDataFileSize, sizes[0]),
           size64(db.u64DbDataSpaceUsed, sizes[1]), size64(db.u64DbLogFileSize, sizes[2]),
           size64(db.u64DbLogSpaceUsed, sizes[3]));
  if (o.bCompatibilityInfo != 0) nlprintf(zmsg::QUERY_COMPAT_LEVEL, db.lDbCompatibilityLevel);
  uint32_t flags[SQL_META_FLAG_COUNT] = {};
  for (const auto& option : kDbOptions) flags[option.flag] = db.*option.fieldP != 0 ? 1 : 0;
  printStatus(db);
  clcPrintOptions(flags);
  nlprintf(zmsg::TEXT_NEWLINE);
}

}  // namespace

int clcQuerySql(ClcRun* runP) {
  OptionsInfo& o = runP->options;
  SqlServerElement server{};
  uint32_t logFlag = o.command == CMD_QUERY_SQL ? 1 : 0;
  int rc = eriQuerySqlServer(&server, nullptr, runP->msgBuffer, logFlag);
  if (rc != RC_OK) return rc;
  printServer(server, o);
  if (o.command == CMD_QUERY_SQL) return RC_OK;
  nlprintf(zmsg::TEXT_NEWLINE);
  BackupLists lists;
  rc = copyBackupNames(o, &lists);
  if (rc != RC_OK) return rc;
  rc = eriQuerySqlServerDb(&lists.databases, runP->msgBuffer, &lists.dbNames, 1);
  if (rc != RC_OK) return rc;
  nlprintf(zmsg::QUERY_DATABASES_HEADING);
  CLinkedList<SqlDbMessage> messages;
  rc = eriQuerySqlServerDbInfo(&lists.databases, &messages, &lists.groups, nullptr, &lists.files,
                               nullptr, nullptr);
  if (rc != RC_OK) return rc;
  // A database whose information SQL Server could not give is shown with the failed call, and
  // the query is not a success.
  rc = RC_OK;
  for (SqlDatabaseElement* dbP = lists.databases.getFirst(); dbP != nullptr;
       dbP = lists.databases.getNext(dbP)) {
    printDatabase(*dbP, o);
    if (dbP->bSqlDbIsSelected == 0 || dbP->lSqlReturnCode == 0) continue;
    if (gLogP != nullptr && dbP->peDbMessage != nullptr) {
      gLogP->LogActivityLog(dbP->peDbMessage->szMessage);
    }
    rc = RC_NOT_ALL_DONE;
  }
  return rc;
}
