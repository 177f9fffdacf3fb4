// CSqlApi::GetSqlDatabaseInfo: one database's options, status, data-file groups, files and
// sizes, appended to the caller's lists with the links between the records.
//
// Each database contributes, in list order, its data-file groups by ordinal (groups without
// files left out), then the pseudo-group "TRANSACTION LOG"; and its data files group by group,
// then its log files. Group numbers count only groups with files; file numbers run over the
// data files and go on with the log files.
#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "msgout.h"
#include "sqlapiint.h"
#include "sqldbvalues.h"

namespace {

constexpr const char* kOp = "CSqlApi::GetSqlDatabaseInfo";
constexpr const char* kStatusOp = "CSqlApi::GetSqlDatabaseStatus";

// Each COM failure in this file reports RC_SQL_API_FAILURE with its rc name, the HRESULT and a
// printf-style description of the failed call. The macro's value is what CallFailed returns, and
// callers return it unchanged as their rc.
#define DBINFO_FAILED(hr, ...) \
  CallFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE), hr, kOp, __VA_ARGS__)

// Only spaces are removed, only from the end, and in place: "padded.mdf   " becomes "padded.mdf".
// An all-blank string becomes empty, and an empty string stays empty.
void trimTrailingBlanks(char* textP) {
  size_t length = strlen(textP);
  while (length > 0 && textP[length - 1] == ' ') textP[--length] = 0;
}

// Each row pairs a BOOL getter of the option object with the int32_t field it fills, plus the call
// text used if the getter fails. ReadDatabaseOptions walks the table in order, so adding an option
// needs only a new row.
struct OptionRead {
  HRESULT (ISQLDMODBOption::*getP)(BOOL*);
  int32_t SqlDatabaseElement::*fieldP;
  const char* callP;
};
// The order counts: a failure or cancel stops the walk, so earlier rows' fields are set and later
// ones keep their previous values.
const OptionRead kOptionReads[] = {
    {&ISQLDMODBOption::GetReadOnly, &SqlDatabaseElement::bDbIsReadOnly, "DBOptions.GetReadeOnly()"},
    {&ISQLDMODBOption::GetDBOUseOnly, &SqlDatabaseElement::bDbIsDboUseOnly,
     "DBOptions.GetDBOUseOnly()"},
    {&ISQLDMODBOption::GetSelectIntoBulkCopy, &SqlDatabaseElement::bDbIsSelectIntoBulkCopy,
     "DBOptions.GetSelectIntoBulkCopy()"},
    {&ISQLDMODBOption::GetSingleUser, &SqlDatabaseElement::bDbIsSingleUser,
     "DBOptions.GetSingleUser()"},
    {&ISQLDMODBOption::GetTruncateLogOnCheckpoint,
     &SqlDatabaseElement::bDbIsTruncateLogOnCheckpoint, "DBOptions.GetTruncateLogOnCheckpoint()"},
    {&ISQLDMODBOption::GetAutoClose, &SqlDatabaseElement::bDbIsAutoClose,
     "DBOptions.GetAutoClose()"},
    {&ISQLDMODBOption::GetAutoShrink, &SqlDatabaseElement::bDbIsAutoShrink,
     "DBOptions.GetAutoShrink()"},
    {&ISQLDMODBOption::GetTornPageDetection, &SqlDatabaseElement::bDbIsTornPageDetection,
     "DBOptions.GetTornPageDetection()"},
};

}  // namespace

// Both pointers are read through one level of indirection, and either outer or inner pointer may
// be null. Return code, loaded flag and data totals are reset first because ReadDataGroups adds
// onto the totals; without the reset, a second call would double them.
int CSqlApi::GetSqlDatabaseInfo(SqlDatabaseElement** databasePP, uint32_t** cancelPP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kOp, gSqlApiTraceFrame, mszRcName);
  mhrLast = S_OK;
  SqlDatabaseElement* dbP = databasePP != nullptr ? *databasePP : nullptr;
  // A missing element returns at once and leaves no message record, since there is no element to
  // hold one.
  if (dbP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  uint32_t* cancelP = cancelPP != nullptr ? *cancelPP : nullptr;
  dbP->lSqlReturnCode = 0;
  dbP->bDbInfoIsLoaded = 0;
  dbP->u64DbDataFileSize = pkInt64FromNative(0);
  dbP->u64DbDataSpaceUsed = pkInt64FromNative(0);
  int rc = ReadDatabaseInfo(dbP, cancelP);
  // The database object is released here on every path, because ReadDatabaseInfo returns early
  // from most failures while still holding it.
  ReleaseTimed(mpDmoDatabase);
  // ReadDatabaseInfo returns RC_OK on cancel; the tests show the code coming out of EndOperation
  // for a canceled read is 415, so a cancel also goes through the failure branch below.
  rc = EndOperation(kOp, rc, cancelP);
  if (rc != RC_OK) {
    KeepDatabaseFailure(dbP, rc);
    TRACE_RETURN(rc);
  }
  // The flag is set only after a complete, uncanceled read; every failure leaves it at 0.
  dbP->bDbInfoIsLoaded = 1;
  TRACE_RETURN(RC_OK);
}

int CSqlApi::GetSqlDatabaseStatus(const char* nameP, char* textP, size_t textSize,
                                  uint32_t* cancelP) {
  BeginOperation();
  TRACE_ENTRY_FRAME(TRC_SQLAPI, kStatusOp, gSqlApiTraceFrame, mszRcName);
  mhrLast = S_OK;
  // The text is emptied first so a failed read leaves an empty string; textP must therefore hold
  // at least one byte.
  textP[0] = 0;
  int rc = ReadDatabaseStatus(nameP, textP, textSize, cancelP);
  ReleaseTimed(mpDmoDatabase);
  TRACE_RETURN(EndOperation(kStatusOp, rc, cancelP));
}

// This uses the same lookup as ReadDatabaseInfo but reads only the status, with no cancel checks
// between the steps.
int CSqlApi::ReadDatabaseStatus(const char* nameP, char* textP, size_t textSize,
                                uint32_t* cancelP) {
  int rc = LogonServer(cancelP);
  if (rc != RC_OK) return rc;
  WCHAR name[SQL_DATABASE_NAME_SIZE];
  rc = CopyNToU(nameP, name, sizeof name);
  if (rc != RC_OK) return rc;
  HRESULT hr = SQLAPI_CALL(mpDmoServer->GetDatabaseByName(name, &mpDmoDatabase));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Server.GetDatabaseByName(%s)", nameP);
  LONG status = 0;
  hr = SQLAPI_CALL(mpDmoDatabase->GetStatus(&status));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetStatus()");
  sqlDatabaseStatusText(status, textP, textSize);
  return RC_OK;
}

// An entry the database list could not read has no name to read its information by: the
// failure is the list's call, which its state text records with the COM result.
int CSqlApi::UnreadableEntryFailed(const SqlDatabaseElement* dbP) {
  // The status text the list wrote picks the call to blame. A 13-character prefix "DatabaseError"
  // means the lookup by ordinal failed, and "NameMoveError" means the name conversion failed.
  // Anything else, such as "NameError80004005" from the names test, falls back to GetName.
  const char* callP = "Database.GetName()";
  if (strncmp(dbP->szSqlDatabaseStatus, "DatabaseError", 13) == 0) {
    callP = "Server.GetDatabaseByOrd()";
  } else if (strncmp(dbP->szSqlDatabaseStatus, "NameMoveError", 13) == 0) {
    callP = "Database.GetName() (conversion)";
  }
  // The failure is reported under the list's operation, through CheckFailed with no HRESULT
  // argument, because the COM result already sits in the status text.
  return CheckFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE),
                     "CSqlApi::GetSqlDatabaseNames", __LINE__, "%s of database %s: %s", callP,
                     dbP->szSqlDatabaseName, dbP->szSqlDatabaseStatus);
}

// The failure's message goes into the database's message list, where the front ends show it.
void CSqlApi::KeepDatabaseFailure(SqlDatabaseElement* dbP, int rc) {
  SqlDbMessage message;
  // The record is zeroed so every field not set below is zero or null.
  memset(&message, 0, sizeof message);
  message.peDatabase = dbP;
  nlsprintf(message.szMessage, sizeof message.szMessage, agentRcMessage(rc), mszErrorText);
  SQLAPI_TRACE("SQLAPI-%s %s\n", kOp, message.szMessage);
  dbP->lSqlReturnCode = rc;
  // With no message list, or when addTail fails, the record is dropped, but lSqlReturnCode above
  // still holds the failure.
  if (dbP->pDbMessageList == nullptr || dbP->pDbMessageList->addTail(&message) != 0) return;
  // The link points at the list's last element, not at the local record, so the test finds
  // peDbMessage equal to the list's first entry.
  dbP->peDbMessage = dbP->pDbMessageList->getLast();
}

int CSqlApi::ReadDatabaseInfo(SqlDatabaseElement* dbP, uint32_t* cancelP) {
  // Entries the name list could not read are failed before any server call.
  if (dbP->bDbIsUnreadable != 0) return UnreadableEntryFailed(dbP);
  if (dbP->szSqlDatabaseName[0] == 0) {
    return CheckFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE), kOp, __LINE__,
                       "StringLenN(peDatabase->szSqlDatabaseName:%i", 0);
  }
  // From here on, each cancel check returns RC_OK and keeps whatever was already filled in;
  // GetSqlDatabaseInfo's EndOperation turns the cancel into its final code.
  if (sqlIsCanceled(cancelP)) return RC_OK;
  int rc = LogonServer(cancelP);
  if (rc != RC_OK) return rc;
  WCHAR name[SQL_DATABASE_NAME_SIZE];
  rc = CopyNToU(dbP->szSqlDatabaseName, name, sizeof name);
  if (rc != RC_OK) return rc;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  HRESULT hr = SQLAPI_CALL(mpDmoServer->GetDatabaseByName(name, &mpDmoDatabase));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Server.GetDatabaseByName(%s)", dbP->szSqlDatabaseName);
  if (sqlIsCanceled(cancelP)) return RC_OK;
  LONG status = 0;
  hr = SQLAPI_CALL(mpDmoDatabase->GetStatus(&status));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetStatus()");
  // The status is stored before the later calls. For an offline database, the test sees "Offline"
  // kept even though GetCompatibilityLevel then fails.
  sqlDatabaseStatusText(status, dbP->szSqlDatabaseStatus, sizeof dbP->szSqlDatabaseStatus);
  if (sqlIsCanceled(cancelP)) return RC_OK;
  hr = SQLAPI_CALL(mpDmoDatabase->GetCompatibilityLevel(&dbP->lDbCompatibilityLevel));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetCompatibilityLevel()");
  if (sqlIsCanceled(cancelP)) return RC_OK;
  hr = SQLAPI_CALL(mpDmoDatabase->GetVersion(&dbP->lDbVersion));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetVersion()");
  if (sqlIsCanceled(cancelP)) return RC_OK;
  BOOL system = FALSE;
  hr = SQLAPI_CALL(mpDmoDatabase->GetSystemObject(&system));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetSystemObject()");
  // The BOOL is normalized to 0 or 1, as are the option fields.
  dbP->bDbIsSystemDatabase = system != FALSE;
  rc = ReadDatabaseOptions(dbP, cancelP);
  if (rc != RC_OK) return rc;
  rc = ReadDataGroups(dbP, cancelP);
  if (rc != RC_OK) return rc;
  // The log pseudo-group stays local until LinkDatabase appends it after every data group, which
  // is why it ends each database's run in the group list.
  SqlGroupElement logGroup;
  rc = ReadLogGroup(dbP, &logGroup, cancelP);
  // If canceled here, the data groups already appended keep no database link and the log group is
  // never appended.
  if (rc != RC_OK || sqlIsCanceled(cancelP)) return rc;
  ReleaseTimed(mpDmoDatabase);
  return LinkDatabase(dbP, &logGroup);
}

int CSqlApi::ReadDatabaseOptions(SqlDatabaseElement* dbP, uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return RC_OK;
  ISQLDMODBOption* optionsP = nullptr;
  // The option object is released after the loop on all paths, which is why the loop breaks rather
  // than returns.
  HRESULT hr = SQLAPI_CALL(mpDmoDatabase->GetDBOption(&optionsP));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetDBOption()");
  int rc = 0;
  for (const OptionRead& read : kOptionReads) {
    if (sqlIsCanceled(cancelP)) break;
    BOOL on = FALSE;
    hr = SQLAPI_CALL((optionsP->*read.getP)(&on));
    if (FAILED(hr)) {
      rc = DBINFO_FAILED(hr, "%s", read.callP);
      break;
    }
    dbP->*read.fieldP = on != FALSE;
  }
  ReleaseTimed(optionsP);
  return rc;
}

int CSqlApi::ReadDataGroups(SqlDatabaseElement* dbP, uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return RC_OK;
  LONG count = 0;
  HRESULT hr = SQLAPI_CALL(mpDmoDatabase->GetFileGroupCount(&count));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetFileGroupCount()");
  // A zero or negative group count is treated as a failure.
  if (count <= 0) {
    return CheckFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE), kOp, __LINE__,
                       "Database.GetFileGroupCount:%i", count);
  }
  dbP->lDbNumDataGroups = count;
  // Data file numbers restart at 0 for each database, because ReadDataGroup takes them from this
  // counter.
  dbP->lDbNumDataFiles = 0;
  int32_t groupCounter = 0;
  for (LONG ordinal = 0; ordinal < count; ++ordinal) {
    if (sqlIsCanceled(cancelP)) return RC_OK;
    SqlGroupElement group;
    // Zeroing the group makes its size sums start at 0 and its first-file link null.
    memset(&group, 0, sizeof group);
    group.lGroupNum = groupCounter++;
    ISQLDMOFileGroup* groupP = nullptr;
    hr = SQLAPI_CALL(mpDmoDatabase->GetFileGroupByOrd(ordinal, &groupP));
    if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetFileGroupByOrd(%i)(%i)", ordinal, count);
    int rc = ReadDataGroup(dbP, groupP, &group, cancelP);
    // The group object is released before rc is checked, so failures do not keep it held.
    ReleaseTimed(groupP);
    if (rc != RC_OK || sqlIsCanceled(cancelP)) return rc;
    // A group without files is skipped entirely: no number kept, no totals, no list entry.
    if (group.lGroupNumFiles == 0) {
      --groupCounter;
      continue;
    }
    dbP->u64DbDataFileSize = pkInt64Add(dbP->u64DbDataFileSize, group.u64GroupFileSize);
    dbP->u64DbDataSpaceUsed = pkInt64Add(dbP->u64DbDataSpaceUsed, group.u64GroupSpaceUsed);
    rc = AppendGroup(dbP, &group);
    if (rc != RC_OK) return rc;
  }
  dbP->lDbNumDataGroups = groupCounter;
  return RC_OK;
}

// Appends the group and points its files (from its first file to the end of the file list)
// at the appended copy.
int CSqlApi::AppendGroup(SqlDatabaseElement* dbP, SqlGroupElement* groupElP) {
  // Without a group list nothing is appended and peDbFirstGroup stays null, as the no-lists test
  // expects.
  if (dbP->pDbGroupList == nullptr) return RC_OK;
  int rc = dbP->pDbGroupList->addTail(groupElP);
  if (rc != RC_OK) return rc;
  // Links point at the list's element, not at the caller's local group, which goes out of scope.
  SqlGroupElement* appendedP = dbP->pDbGroupList->getLast();
  if (dbP->peDbFirstGroup == nullptr) dbP->peDbFirstGroup = appendedP;
  // No first file means this group appended none, either because it has none or because files are
  // not kept.
  if (appendedP->peGroupFirstFile == nullptr || dbP->pDbFileList == nullptr) return RC_OK;
  // Walking to the end of the file list is correct only because this group is appended right after
  // its own files. Earlier databases' files sit before its first file, so they keep their group
  // links; appending anything between a group's files and its append call would break this.
  for (SqlFileElement* fileP = appendedP->peGroupFirstFile; fileP != nullptr;
       fileP = dbP->pDbFileList->getNext(fileP)) {
    fileP->peFileGroup = appendedP;
  }
  return RC_OK;
}

int CSqlApi::ReadDataGroup(SqlDatabaseElement* dbP, ISQLDMOFileGroup* groupP,
                           SqlGroupElement* groupElP, uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return RC_OK;
  BSTR name = nullptr;
  HRESULT hr = SQLAPI_CALL(groupP->GetName(&name));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Group.GetName()");
  int rc = CopyBToNAndFree(name, groupElP->szGroupName, sizeof groupElP->szGroupName);
  if (rc != RC_OK) return rc;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  hr = SQLAPI_CALL(groupP->GetDBFileCount(&groupElP->lGroupNumFiles));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Group.GetDBFileCount()");
  // A negative count fails, but zero is allowed, so an empty group reads nothing.
  if (groupElP->lGroupNumFiles < 0) {
    return CheckFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE), kOp, __LINE__,
                       "Group.GetDBFileCount:%i", groupElP->lGroupNumFiles);
  }
  for (LONG ordinal = 0; ordinal < groupElP->lGroupNumFiles; ++ordinal) {
    if (sqlIsCanceled(cancelP)) return RC_OK;
    SqlFileElement file;
    memset(&file, 0, sizeof file);
    // Numbers come from the database-wide counter, so they continue across groups: sales_data 0,
    // g2_a 1, g2_b 2. The counter is bumped before the lookup, so a failing file still uses up its
    // number.
    file.lFileNum = dbP->lDbNumDataFiles++;
    ISQLDMODBFile* fileP = nullptr;
    hr = SQLAPI_CALL(groupP->GetDBFileByOrd(ordinal, &fileP));
    if (FAILED(hr)) return DBINFO_FAILED(hr, "Group.GetDBFileByOrd(%i)", ordinal);
    rc = ReadDataFile(fileP, groupElP, &file, cancelP);
    ReleaseTimed(fileP);
    if (rc != RC_OK || sqlIsCanceled(cancelP)) return rc;
    // The group sums cover only files that were read completely.
    groupElP->u64GroupFileSize = pkInt64Add(groupElP->u64GroupFileSize, file.u64FileSize);
    groupElP->u64GroupSpaceUsed = pkInt64Add(groupElP->u64GroupSpaceUsed, file.u64FileSpaceUsed);
    rc = AppendFile(dbP, groupElP, &file);
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

// Appends the file when files are kept; the group's first file is the first one appended.
int CSqlApi::AppendFile(SqlDatabaseElement* dbP, SqlGroupElement* groupElP,
                        SqlFileElement* fileElP) {
  if (dbP->pDbFileList == nullptr) return RC_OK;
  int rc = dbP->pDbFileList->addTail(fileElP);
  if (rc != RC_OK) return rc;
  // Only the first file appended sets the link, which AppendGroup later walks from.
  if (groupElP->peGroupFirstFile == nullptr)
    groupElP->peGroupFirstFile = dbP->pDbFileList->getLast();
  return RC_OK;
}

// This is instantiated for data files and log files, whose interfaces both offer GetName and
// GetPhysicalName. kindP prefixes the call text of any failure.
template <class File>
int CSqlApi::ReadFileNames(File* fileP, const char* kindP, SqlFileElement* fileElP,
                           uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return RC_OK;
  BSTR name = nullptr;
  HRESULT hr = SQLAPI_CALL(fileP->GetName(&name));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "%s.GetName()", kindP);
  int rc = CopyBToNAndFree(name, fileElP->szFileLogicalName, sizeof fileElP->szFileLogicalName);
  if (rc != RC_OK) return rc;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  hr = SQLAPI_CALL(fileP->GetPhysicalName(&name));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "%s.GetPhysicalName()", kindP);
  rc = CopyBToNAndFree(name, fileElP->szFilePhysicalName, sizeof fileElP->szFilePhysicalName);
  if (rc != RC_OK) return rc;
  // Only the physical name is trimmed; the tests give physical names with trailing blanks and
  // expect them gone.
  trimTrailingBlanks(fileElP->szFilePhysicalName);
  return RC_OK;
}

template <class File>
int CSqlApi::ReadFileSize(File* fileP, const char* kindP, SqlFileElement* fileElP,
                          uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return 0;
  float kilobytes = 0;
  HRESULT hr = SQLAPI_CALL(fileP->GetSizeInKB(&kilobytes));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "%s.GetSizeInKB()", kindP);
  SQLAPI_TRACE("SQLAPI-%s fDbFileSizeKB:%f\n", kOp, static_cast<double>(kilobytes));
  // Per the tests, a 2048 KB file gives 2048 × 1024 = 2097152 bytes here.
  fileElP->u64FileSize = sqlFileSizeBytes(kilobytes);
  return 0;
}

int CSqlApi::ReadDataFile(ISQLDMODBFile* fileP, SqlGroupElement* groupElP, SqlFileElement* fileElP,
                          uint32_t* cancelP) {
  int rc = ReadFileNames(fileP, "DbFile", fileElP, cancelP);
  if (rc != RC_OK) return rc;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  BOOL primary = FALSE;
  HRESULT hr = SQLAPI_CALL(fileP->GetPrimaryFile(&primary));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "DbFile.GetPrimaryFile()");
  // Only an exact TRUE counts. The group becomes primary as soon as any of its files is.
  if (primary == TRUE) {
    fileElP->bFileIsPrimary = 1;
    groupElP->bGroupIsPrimary = 1;
  }
  rc = ReadFileSize(fileP, "DbFile", fileElP, cancelP);
  if (rc != RC_OK) return rc;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  LONG availableMb = 0;
  hr = SQLAPI_CALL(fileP->GetSpaceAvailableInMB(&availableMb));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "DbFile.GetSpaceAvailableInMB()");
  SQLAPI_TRACE("SQLAPI-%s lDbFileAvailMB:%i\n", kOp, availableMb);
  // Free space arrives in whole megabytes, and zero or negative becomes no free space. In the
  // tests, the 64 KB file reports 0 MB free and counts all 64 KB as used, while the 1024 KB and
  // 2048 KB files show none in use.
  uint64_t freeBytes = availableMb > 0 ? static_cast<uint64_t>(availableMb) * 1048576u : 0;
  fileElP->u64FileSpaceUsed = sqlSpaceUsed(fileElP->u64FileSize, freeBytes);
  return RC_OK;
}

int CSqlApi::ReadLogGroup(SqlDatabaseElement* dbP, SqlGroupElement* logGroupP, uint32_t* cancelP) {
  // The pseudo-group is zeroed and named before any call, so the caller's local holds a valid
  // group even when canceled or failed; its group number stays 0.
  memset(logGroupP, 0, sizeof *logGroupP);
  snprintf(logGroupP->szGroupName, sizeof logGroupP->szGroupName, "%s", SQL_LOG_GROUP_NAME);
  logGroupP->bGroupIsLog = 1;
  if (sqlIsCanceled(cancelP)) return RC_OK;
  ISQLDMOTransactionLog* logP = nullptr;
  HRESULT hr = SQLAPI_CALL(mpDmoDatabase->GetTransactionLog(&logP));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Database.GetTransactionLog(%i)", hr);
  int rc = ReadLogFiles(dbP, logP, logGroupP, cancelP);
  ReleaseTimed(logP);
  return rc;
}

int CSqlApi::ReadLogFiles(SqlDatabaseElement* dbP, ISQLDMOTransactionLog* logP,
                          SqlGroupElement* groupElP, uint32_t* cancelP) {
  if (sqlIsCanceled(cancelP)) return RC_OK;
  HRESULT hr = SQLAPI_CALL(logP->GetLogFileCount(&groupElP->lGroupNumFiles));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Log.GetLogFileCount()");
  // Unlike a data group, the log must have at least one file.
  if (groupElP->lGroupNumFiles <= 0) {
    return CheckFailed(RC_SQL_API_FAILURE, sqlRcName(RC_SQL_API_FAILURE), kOp, __LINE__,
                       "Log.GetLogFileCount:%i", groupElP->lGroupNumFiles);
  }
  dbP->lDbNumLogFiles = 0;
  pkInt64 logSize = pkInt64FromNative(0);
  for (LONG ordinal = 0; ordinal < groupElP->lGroupNumFiles; ++ordinal) {
    if (sqlIsCanceled(cancelP)) return RC_OK;
    SqlFileElement file;
    memset(&file, 0, sizeof file);
    file.bFileIsLog = 1;
    // Log file numbers continue after the data files: "sales" has 3 data files, so sales_log is 3.
    file.lFileNum = dbP->lDbNumDataFiles + dbP->lDbNumLogFiles++;
    ISQLDMOLogFile* fileP = nullptr;
    hr = SQLAPI_CALL(logP->GetLogFileByOrd(ordinal, &fileP));
    if (FAILED(hr)) return DBINFO_FAILED(hr, "Log.GetLogFileByOrd(%i)", ordinal);
    int rc = ReadLogFile(fileP, &file, cancelP);
    ReleaseTimed(fileP);
    if (rc != RC_OK || sqlIsCanceled(cancelP)) return rc;
    // Sizes are summed locally; no log file gets a space-used figure of its own, which is why the
    // test reads 0 for it.
    logSize = pkInt64Add(logSize, file.u64FileSize);
    rc = AppendFile(dbP, groupElP, &file);
    if (rc != RC_OK) return rc;
  }
  SQLAPI_TRACE("SQLAPI-%s u64LogSize:%llu\n", kOp,
               static_cast<unsigned long long>(pkInt64ToNative(logSize)));
  if (sqlIsCanceled(cancelP)) return RC_OK;
  LONG availableKb = 0;
  hr = SQLAPI_CALL(logP->GetSpaceAvailable(&availableKb));
  if (FAILED(hr)) return DBINFO_FAILED(hr, "Log.GetSpaceAvailable()");
  SQLAPI_TRACE("SQLAPI-%s lLogAvailKB:%i\n", kOp, availableKb);
  // Log free space comes in kilobytes, not megabytes. With a 1024 KB log holding 4 records of 512
  // bytes, the test expects 2 KB used.
  uint64_t freeBytes = availableKb > 0 ? static_cast<uint64_t>(availableKb) * 1024u : 0;
  groupElP->u64GroupFileSize = logSize;
  groupElP->u64GroupSpaceUsed = sqlSpaceUsed(logSize, freeBytes);
  // The database takes its log figures from the pseudo-group.
  dbP->u64DbLogFileSize = groupElP->u64GroupFileSize;
  dbP->u64DbLogSpaceUsed = groupElP->u64GroupSpaceUsed;
  return RC_OK;
}

int CSqlApi::ReadLogFile(ISQLDMOLogFile* fileP, SqlFileElement* fileElP, uint32_t* cancelP) {
  int rc = ReadFileNames(fileP, "LogFile", fileElP, cancelP);
  if (rc != RC_OK) return rc;
  return ReadFileSize(fileP, "LogFile", fileElP, cancelP);
}

// Appends the log pseudo-group and points every group of this database back at it.
int CSqlApi::LinkDatabase(SqlDatabaseElement* dbP, SqlGroupElement* logGroupP) {
  // Without a group list the log group is not appended and no group links are set.
  if (dbP->pDbGroupList == nullptr) return RC_OK;
  int rc = AppendGroup(dbP, logGroupP);
  if (rc != RC_OK) return rc;
  // The walk starts at this database's own first group, so groups of databases read earlier keep
  // their links. It runs to the end, which includes the log group just appended.
  for (SqlGroupElement* groupP = dbP->peDbFirstGroup; groupP != nullptr;
       groupP = dbP->pDbGroupList->getNext(groupP)) {
    groupP->peGroupDatabase = dbP;
  }
  return RC_OK;
}
