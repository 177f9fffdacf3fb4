// CSqlApi::BackupSqlDatabase: the BACKUP statement of one database, filegroup, file or set,
// built in the object's statement buffer and run through Server.ExecuteImmediate, which returns
// when SQL Server has written the whole backup to the virtual devices.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "psutil.h"
#include "sqlapiint.h"
#include "sqlwalk.h"

namespace {

// Operation name carried by the backup path's entry trace, its failure reports and its closing
// EndWithMessage.
const char* const kOp = "CSqlApi::BackupSqlDatabase";
const char* const kHistoryOp = "CSqlApi::ReadDifferentialBase";
const char* const kPathOp = "CSqlApi::ReadLogBegin";
const char* const kSetsOp = "CSqlApi::ReadHistorySets";
const char* const kRcApiFailure = "( 1900 + 14 )";
// Written into mszRcName when the statement builder returns RC_SQL_STRING_TOO_LONG; the return
// code itself passes through unchanged.
const char* const kRcTooLong = "( 1900 + 8 )";

// Builds the item on the stack and hands its address to addTail; the list's result code becomes
// the caller's result.
int addItem(CLinkedList<SqlStmtItem>& items, uint32_t kind, const char* nameP) {
  SqlStmtItem item = {kind, nameP};
  return items.addTail(&item);
}

// Walks the files of one group through sqlForEachGroupFile and adds a FILE item for each selected
// file; an unselected file yields RC_OK and adds nothing.
int addSelectedFiles(CLinkedList<SqlStmtItem>& items, SqlDatabaseElement* dbP,
                     SqlGroupElement* groupP) {
  return sqlForEachGroupFile(dbP, groupP, [&](SqlFileElement* fileP) {
    return fileP->bFileIsSelected ? addItem(items, SQL_ITEM_FILE, fileP->szFileLogicalName) : RC_OK;
  });
}

// The FILEGROUP and FILE items of a set backup: whole groups first, then the selected files of
// the groups not selected whole (their files are never listed twice).
int addSetItems(CLinkedList<SqlStmtItem>& items, SqlDatabaseElement* dbP) {
  int rc = RC_OK;
  // The first pass runs only when the database flags at least one group selected whole, and emits
  // one FILEGROUP item per such group.
  if (dbP->bDbGroupIsSelected) {
    rc = sqlForEachGroup(dbP, [&](SqlGroupElement* groupP) {
      return groupP->bGroupIsSelected ? addItem(items, SQL_ITEM_FILEGROUP, groupP->szGroupName)
                                      : RC_OK;
    });
  }
  // A failure in the first pass ends here with its code; when no single file is selected the list
  // keeps only whole groups.
  if (rc != RC_OK || !dbP->bDbFileIsSelected) return rc;
  return sqlForEachGroup(dbP, [&](SqlGroupElement* groupP) {
    // A group selected whole is already covered by its FILEGROUP item. Example: group A whole with
    // a1 selected, group B with only b2 selected, gives FILEGROUP A, then FILE b2.
    bool partly = groupP->bGroupFileIsSelected && !groupP->bGroupIsSelected;
    return partly ? addSelectedFiles(items, dbP, groupP) : RC_OK;
  });
}

// GROUP and FILE backups name exactly the one element in dbInfoP; a null element returns
// RC_INTERNAL_ERROR before anything is added. Every other type leaves the list empty, so only the
// database is named.
int collectItems(CLinkedList<SqlStmtItem>& items, SqlDbInfo* dbInfoP, uint32_t backupType) {
  switch (backupType) {
    case BACKUP_TYPE_GROUP:
      if (dbInfoP->sqlGroupElementP == nullptr) return RC_INTERNAL_ERROR;
      return addItem(items, SQL_ITEM_FILEGROUP, dbInfoP->sqlGroupElementP->szGroupName);
    case BACKUP_TYPE_FILE:
      if (dbInfoP->sqlFileElementP == nullptr) return RC_INTERNAL_ERROR;
      return addItem(items, SQL_ITEM_FILE, dbInfoP->sqlFileElementP->szFileLogicalName);
    case BACKUP_TYPE_SET:
      return addSetItems(items, dbInfoP->sqlDatabaseElementP);
    default:
      return RC_OK;
  }
}

}  // namespace

// Resets the error text to a lone newline and the rc name to OK before growing mCommand, so any
// failure text afterwards describes this call alone.
int CSqlApi::AdjustCommandSize(uint32_t required) {
  mszErrorText[0] = '\n';
  mszErrorText[1] = '\0';
  snprintf(mszRcName, sizeof mszRcName, "%s", SQLAPI_RC_OK);
  return mCommand.AdjustCommandSize(required);
}

int CSqlApi::ReadMaxCommandSize(DPelkApiStatus& apiStatus) {
  LONG packetSize = 0;
  // The call is stamped as running before the DMO call and the flag is cleared after it, whether
  // it fails or not.
  DBaseApi::StartApiCall(&apiStatus);
  HRESULT hr = SQLAPI_CALL(mpDmoServer->GetNetPacketSize(&packetSize));
  apiStatus.inApiCall = 0;
  if (FAILED(hr))
    return CallFailed(RC_SQL_API_FAILURE, kRcApiFailure, hr, kOp, "Server.GetNetPacketSize()");
  // The command limit is 128 packets: a server packet size of 4096 gives 524288. When the server
  // reports 0, the stored mlNetPacketSize is used instead.
  muiMaxCommandSize = 128 * uint32_t(packetSize != 0 ? packetSize : mlNetPacketSize);
  SQLAPI_TRACE("SQLAPI-%s muiMaxCommandSize:%u\n", kOp, muiMaxCommandSize);
  return RC_OK;
}

int CSqlApi::ExecuteBackup(DPelkApiStatus& apiStatus) {
  // The transfer's monitor measures a running call from its start stamp: start it first, so
  // that a long backup is not reported against a stale stamp. The record's total stays as it is.
  DBaseApi::StartApiCall(&apiStatus);
  HRESULT hr = SQLAPI_CALL(
      mpDmoServer->ExecuteImmediate(mCommand.text(), SQLDMOExec_Default, LONG(mCommand.length())));
  apiStatus.inApiCall = 0;
  if (SUCCEEDED(hr)) return RC_OK;
  // Room for 51 characters of up to four bytes each; the failure message prints at most the first
  // 50 bytes of the statement.
  char head[51 * 4];
  sqlWideToText(mCommand.text(), head, sizeof head);
  return CallFailed(RC_SQL_API_FAILURE, kRcApiFailure, hr, kOp, "Server.ExecuteImmediate(%.50s...)",
                    head);
}

// The steps run in a fixed order and each failure returns at once: log on, read the size limit,
// collect items, build, execute. The size limit must be known before the statement is built.
int CSqlApi::BuildAndRunBackup(const SqlBackupParameters& parms, SqlDbInfo* dbInfoP,
                               CLinkedList<SqlStmtItem>& devices, const SqlBackupRun& run,
                               DPelkApiStatus& apiStatus, uint32_t*& cancelP) {
  uint32_t backupType = run.backupType;
  int rc = LogonServer(cancelP);
  if (rc != RC_OK) return rc;
  rc = ReadMaxCommandSize(apiStatus);
  if (rc != RC_OK) return rc;
  CLinkedList<SqlStmtItem> items;
  rc = collectItems(items, dbInfoP, backupType);
  if (rc != RC_OK) return rc;
  // The statement borrows the names, item list and device list for the length of this call;
  // nothing here outlives BuildAndRunBackup.
  SqlBackupStatement statement = {backupType,
                                  dbInfoP->sqlDatabaseElementP->szSqlDatabaseName,
                                  &items,
                                  &devices,
                                  parms.ulNumSqlBuffers,
                                  parms.ulSqlBufferSize,
                                  parms.bTruncate,
                                  parms.szDebugBackupPath,
                                  run.backupIdP};
  // On failure the builder leaves its detail text in mszErrorText, for the report made when the
  // operation ends.
  rc = sqlBuildBackupStatement(mCommand, statement, cancelP, mszErrorText, sizeof mszErrorText);
  if (rc == RC_SQL_STRING_TOO_LONG) snprintf(mszRcName, sizeof mszRcName, "%s", kRcTooLong);
  // A name that is not text of the process's code page cannot reach SQL Server.
  if (rc == RC_CONVERSION_FAILED) {
    // Reported as an API failure with this source line, after the builder has already failed; the
    // database name is cut to 24 characters in the text.
    return CheckFailed(RC_SQL_API_FAILURE, kRcApiFailure, kOp, __LINE__,
                       "MultiByteToWideChar() of a name of database %.24s",
                       statement.databaseNameP);
  }
  // A statement is sent only when it is whole and nobody cancelled meanwhile.
  if (rc != RC_OK || sqlIsCanceled(cancelP)) return rc;
  // Reached only with a whole statement and no cancel; a cancel seen just before returns RC_OK
  // without executing.
  return ExecuteBackup(apiStatus);
}

// Clears mCommand before and after the run, so no statement text lingers between operations; the
// buffer itself is kept for reuse. EndWithMessage turns rc and the cancel state into the final
// code and message.
int CSqlApi::BackupToDevices(const SqlBackupParameters& parms, SqlDbInfo* dbInfoP,
                             CLinkedList<SqlStmtItem>& devices, const SqlBackupRun& run,
                             DPelkApiStatus& apiStatus, uint32_t*& cancelP, char*& msgBufP) {
  uint32_t backupType = run.backupType;
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kOp, gSqlApiTraceFrame, mszRcName);
  SQLAPI_TRACE("SQLAPI-%s backup type:%s database:%s stripes:%u\n", kOp,
               sqlBackupTypeName(backupType), dbInfoP->sqlDatabaseElementP->szSqlDatabaseName,
               devices.getCount());
  apiStatus.apiNameP = "SQL-DMO";
  mCommand.clear();
  int rc = BuildAndRunBackup(parms, dbInfoP, devices, run, apiStatus, cancelP);
  mCommand.clear();
  TRACE_RETURN(EndWithMessage(kOp, rc, cancelP, msgBufP));
}

// ---- the backup history ----

namespace {

// The agent's identity at the end of a DESCRIPTION cell, read from the text as it stands.
void describedId(BSTR textP, bool* agentsP, char* idP) {
  // A null cell gives an empty view; SysStringLen bounds the view, so it does not depend on a
  // terminator inside the text.
  std::u16string_view text;
  if (textP != nullptr) text = std::u16string_view(textP, SysStringLen(textP));
  sqlDescribedBackupId(text, agentsP, idP);
}

}  // namespace

// Outputs are reset before the query and again on failure, so a caller never sees a half-filled
// record. foundP is true only on success with at least one row.
int CSqlApi::ReadDifferentialBase(const char* databaseNameP, SqlBackupSetInfo* baseP, bool* foundP,
                                  uint32_t* cancelP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kHistoryOp, gSqlApiTraceFrame, mszRcName);
  *foundP = false;
  *baseP = SqlBackupSetInfo{};
  int rc = QueryDifferentialBase(databaseNameP, baseP, foundP, cancelP);
  if (rc != RC_OK) *baseP = SqlBackupSetInfo{};
  TRACE_RETURN(EndOperation(kHistoryOp, rc, cancelP));
}

int CSqlApi::QueryDifferentialBase(const char* databaseNameP, SqlBackupSetInfo* baseP, bool* foundP,
                                   uint32_t* cancelP) {
  // The backup set that the database's differential base names, in SQL Server's history.
  uint32_t rows = 0;
  // The subquery reads the differential base of file 1 of the named database; QueryHistory quotes
  // the name with doubled quotes.
  int rc = QueryHistory(
      kHistoryOp,
      "SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
      "(SELECT differential_base_guid FROM sys.master_files WHERE database_id = DB_ID(N'",
      databaseNameP, "') AND file_id = 1)", 2,
      [&](uint32_t row, uint32_t column, BSTR textP) {
        // Only the first row is used; later rows are read and ignored.
        if (row > 0) return RC_OK;
        if (column == 1) {
          describedId(textP, &baseP->agents, baseP->id);
          return RC_OK;
        }
        // Column 0 is database_name; a copy failure from CopyBToN becomes the reader's code and
        // stops the reading loop.
        return CopyBToN(textP, baseP->databaseName, sizeof baseP->databaseName);
      },
      &rows, cancelP);
  *foundP = rc == RC_OK && rows > 0;
  return rc;
}

// Finds the most recent restore into the database by the highest restore_history_id and joins it
// to the backup set that was restored.
int CSqlApi::ReadRestoredSet(const char* databaseNameP, SqlRestoredSet* setP, bool* foundP,
                             uint32_t* cancelP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kHistoryOp, gSqlApiTraceFrame, mszRcName);
  *setP = SqlRestoredSet{};
  uint32_t rows = 0;
  int rc = QueryHistory(
      kHistoryOp,
      "SELECT TOP 1 b.description, b.type FROM msdb.dbo.restorehistory h JOIN msdb.dbo.backupset "
      "b ON b.backup_set_id = h.backup_set_id WHERE h.destination_database_name = N'",
      databaseNameP, "' ORDER BY h.restore_history_id DESC", 2,
      [&](uint32_t row, uint32_t column, BSTR textP) {
        if (row > 0) return RC_OK;
        if (column == 0) {
          describedId(textP, &setP->agents, setP->id);
        } else {
          // The set type is kept only when it is exactly one character; a null or longer cell
          // gives '?'.
          setP->type =
              textP != nullptr && SysStringLen(textP) == 1 ? static_cast<char>(textP[0]) : '?';
        }
        return RC_OK;
      },
      &rows, cancelP);
  *foundP = rc == RC_OK && rows > 0;
  if (rc != RC_OK) *setP = SqlRestoredSet{};
  TRACE_RETURN(EndOperation(kHistoryOp, rc, cancelP));
}

int CSqlApi::ReadLogBegin(const char* databaseNameP, SqlLogBegin* beginP, bool* foundP,
                          uint32_t* cancelP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kPathOp, gSqlApiTraceFrame, mszRcName);
  *foundP = false;
  *beginP = SqlLogBegin{};
  // Same reset, query, clear-on-failure pattern as ReadDifferentialBase.
  int rc = QueryLogBegin(databaseNameP, beginP, foundP, cancelP);
  if (rc != RC_OK) *beginP = SqlLogBegin{};
  TRACE_RETURN(EndOperation(kPathOp, rc, cancelP));
}

int CSqlApi::QueryLogBegin(const char* databaseNameP, SqlLogBegin* beginP, bool* foundP,
                           uint32_t* cancelP) {
  uint32_t rows = 0;
  int rc = QueryHistory(
      kPathOp,
      "SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, last_log_backup_lsn "
      "FROM sys.database_recovery_status WHERE database_id = DB_ID(N'",
      databaseNameP, "')", 4,
      [&](uint32_t row, uint32_t column, BSTR textP) {
        if (row > 0) return RC_OK;
        // Column order follows the SELECT list: recovery_fork_guid to path,
        // first_recovery_fork_guid to firstPath, fork_point_lsn to forkLsn, last_log_backup_lsn to
        // beginLsn.
        char* fields[] = {beginP->path, beginP->firstPath, beginP->forkLsn, beginP->beginLsn};
        size_t sizes[] = {sizeof beginP->path, sizeof beginP->firstPath, sizeof beginP->forkLsn,
                          sizeof beginP->beginLsn};
        return CopyBToN(textP, fields[column], sizes[column]);
      },
      &rows, cancelP);
  *foundP = rc == RC_OK && rows > 0;
  return rc;
}

int CSqlApi::ReadHistorySets(const char* databaseNameP, const std::vector<std::string>& idsAsMade,
                             std::vector<SqlHistorySet>* setsP, uint32_t* cancelP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kSetsOp, gSqlApiTraceFrame, mszRcName);
  setsP->clear();
  // The oldest listed backup alone first; the terms of a statement stay few, as a server
  // without an index on descriptions checks every set against every term (and some refuse a
  // statement of hundreds).
  constexpr std::size_t kMoreAtOnce = 32;
  int rc = RC_OK;
  std::span<const std::string> rest(idsAsMade);
  // Queries stop at the first batch that returns any set. Example: 70 ids where none but the last
  // matches gives batches of 1, 32, 32 and 5.
  for (std::size_t take = 1; rc == RC_OK && setsP->empty() && !rest.empty(); take = kMoreAtOnce) {
    take = std::min(take, rest.size());
    rc = QueryHistorySets(databaseNameP, rest.first(take), setsP, cancelP);
    rest = rest.subspan(take);
  }
  // On failure, sets already read are dropped, so the caller gets all or nothing.
  if (rc != RC_OK) setsP->clear();
  TRACE_RETURN(EndOperation(kSetsOp, rc, cancelP));
}

int CSqlApi::QueryHistorySets(const char* databaseNameP, std::span<const std::string> fromIds,
                              std::vector<SqlHistorySet>* setsP, uint32_t* cancelP) {
  // From the first set whose DESCRIPTION ends with one of the identities on, in the order SQL
  // Server numbered them: a history of years costs what the sets since then cost, and no clock
  // orders it.
  std::string described;
  // Example: ids x and y give (description LIKE N'%MARK x' OR description LIKE N'%MARK y'), where
  // MARK stands for SQL_DESCRIPTION_MARK.
  for (const std::string& id : fromIds) {
    described += described.empty() ? "(" : " OR ";
    described += std::string("description LIKE N'%") + SQL_DESCRIPTION_MARK + " " + id + "'";
  }
  described += ")";
  // Only the two database-name parts are quoted. The subquery finds the lowest backup_set_id whose
  // description matches, and the outer query returns every set of the database from that id on.
  const QueryPart parts[] = {
      {"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       "last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = N'",
       false},
      {databaseNameP, true},
      {"' AND backup_set_id >= (SELECT MIN(backup_set_id) FROM msdb.dbo.backupset WHERE "
       "database_name = N'",
       false},
      {databaseNameP, true},
      {"' AND ", false},
      {described.c_str(), false},
      {") ORDER BY backup_set_id", false}};
  uint32_t rows = 0;
  return QueryHistory(
      kSetsOp, parts, 7,
      [&](uint32_t row, uint32_t column, BSTR textP) {
        // rows already holds the server's row count when the first cell arrives, so a single
        // reserve covers the whole result.
        if (row == 0 && column == 0) setsP->reserve(setsP->size() + rows);
        while (row >= setsP->size()) setsP->emplace_back();
        SqlHistorySet& set = (*setsP)[row];
        if (column == 0) {
          bool agents = false;
          describedId(textP, &agents, set.id);
          return RC_OK;
        }
        if (column == 1) {
          set.type =
              textP != nullptr && SysStringLen(textP) == 1 ? static_cast<char>(textP[0]) : '?';
          return RC_OK;
        }
        char* fields[] = {set.firstLsn, set.lastLsn, set.firstPath, set.lastPath, set.forkLsn};
        size_t sizes[] = {sizeof set.firstLsn, sizeof set.lastLsn, sizeof set.firstPath,
                          sizeof set.lastPath, sizeof set.forkLsn};
        // Columns 2 to 6 map in SELECT order onto the five text fields, offset by the two columns
        // handled above.
        return CopyBToN(textP, fields[column - 2], sizes[column - 2]);
      },
      &rows, cancelP);
}

int CSqlApi::QueryHistory(const char* opP, const char* headP, const char* databaseNameP,
                          const char* tailP, uint32_t columns, const CellReader& readCell,
                          uint32_t* rowsP, uint32_t* cancelP) {
  // Wraps head, database name and tail as three parts, of which only the name is quoted.
  const QueryPart parts[] = {{headP, false}, {databaseNameP, true}, {tailP, false}};
  return QueryHistory(opP, parts, columns, readCell, rowsP, cancelP);
}

int CSqlApi::QueryHistory(const char* opP, std::span<const QueryPart> parts, uint32_t columns,
                          const CellReader& readCell, uint32_t* rowsP, uint32_t* cancelP) {
  *rowsP = 0;
  int rc = LogonServer(cancelP);
  if (rc != RC_OK) return rc;
  CSqlCommand query;
  for (const QueryPart& part : parts) {
    // Quoted parts double every single quote, so a name like it's is sent as it''s.
    rc = part.quoted ? query.appendEscaped(part.textP, '\'') : query.append(part.textP);
    if (rc != RC_OK) return rc;
  }
  // A cancel before execution returns RC_OK with zero rows, so callers report nothing found.
  if (sqlIsCanceled(cancelP)) return RC_OK;
  ISQLDMOQueryResults* resultsP = nullptr;
  HRESULT hr = SQLAPI_CALL(mpDmoServer->ExecuteWithResults(query.text(), &resultsP, 0));
  if (FAILED(hr)) {
    char head[51 * 4];
    sqlWideToText(query.text(), head, sizeof head);
    return CallFailed(RC_SQL_API_FAILURE, kRcApiFailure, hr, opP,
                      "Server.ExecuteWithResults(%.50s...)", head);
  }
  LONG rows = 0;
  hr = SQLAPI_CALL(resultsP->GetRows(&rows));
  // A failed GetRows or a non-positive count means no rows are read; the failure itself is
  // reported after the release below.
  uint32_t take = SUCCEEDED(hr) && rows > 0 ? uint32_t(rows) : 0;
  *rowsP = take;
  for (uint32_t row = 0; rc == RC_OK && row < take; row++) {
    if (sqlIsCanceled(cancelP)) break;
    for (uint32_t column = 0; rc == RC_OK && column < columns; column++) {
      BSTR textP = nullptr;
      // DMO result indexes start at 1, while the reader receives indexes starting at 0.
      hr = SQLAPI_CALL(resultsP->GetColumnString(LONG(row + 1), LONG(column + 1), &textP));
      if (FAILED(hr)) {
        ReleaseTimed(resultsP);
        return CallFailed(RC_SQL_API_FAILURE, kRcApiFailure, hr, opP,
                          "QueryResults.GetColumnString(%u, %u)", row + 1, column + 1);
      }
      rc = readCell(row, column, textP);
      // Each cell string is freed right after the reader returns, so a reader must copy what it
      // needs and keep no pointer to it.
      FreeTimed(textP);
    }
  }
  ReleaseTimed(resultsP);
  // Only a GetRows failure reaches here, because a failed GetColumnString has already returned
  // after releasing the results.
  if (FAILED(hr)) {
    return CallFailed(RC_SQL_API_FAILURE, kRcApiFailure, hr, opP, "QueryResults.GetRows");
  }
  return rc;
}
