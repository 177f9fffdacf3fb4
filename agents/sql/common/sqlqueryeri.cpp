// The SQL-side queries and their entry functions.
#include "sqlqueryeri.h"

#include <cstring>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "msgids.h"
#include "sqlapi.h"

namespace {

// The database names are matched exactly in case.
constexpr uint32_t kDatabaseIgnoreCase = 0;

// Writes the activity-log message only when a process-wide log object exists, so every caller may
// call it with or without a log; a null insert selects the overload that takes no insert text.
void logActivity(int msgNum, const char* insertP = nullptr) {
  if (gLogP == nullptr) return;
  if (insertP == nullptr) {
    gLogP->LogActivityLog(msgNum);
  } else {
    gLogP->LogActivityLog(msgNum, insertP);
  }
}

// Empties a caller's message buffer, so that text left from an earlier request is not read as this
// request's. A null buffer is accepted and left alone.
void clearText(char* textP) {
  if (textP != nullptr) textP[0] = '\0';
}

}  // namespace

DSqlQuerySqlEri::DSqlQuerySqlEri(SqlServerElement* serverP,
                                 CLinkedList<SqlInstanceElement>* instanceListP, char* msgBufferP)
    : m_ServerP(serverP), m_InstanceListP(instanceListP), m_MsgBufferP(msgBufferP) {
  // The caller's buffer is cleared at construction, before the request runs, so after the run it
  // holds only what the server call wrote.
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlEri::DSqlQuerySqlEri()");
  clearText(m_MsgBufferP);
}

// Needs both the process-wide SQL Server access object and a server element; without either it
// returns RC_INTERNAL_ERROR (419 in the tests) and calls nothing.
int DSqlQuerySqlEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlEri::ProcessRequestDetails()");
  if (gSqlApiP == nullptr || m_ServerP == nullptr) {
    TRACE_LINE(TRC_ERI, "No SQL Server access object or no server element was given.\n");
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  uint32_t* cancelP = GetCancelPtr();
  char* msgBufferP = m_MsgBufferP;
  CLinkedList<SqlInstanceElement>* instanceListP = m_InstanceListP;
  // The call receives the addresses of local copies, so whatever it does to those pointers leaves
  // the members unchanged.
  int rc = gSqlApiP->GetSqlServerInfo(m_ServerP, &cancelP, &msgBufferP, &instanceListP);
  // A cancel seen after the call wins over the call's own return code, whether that code was a
  // success or a failure.
  if (eriIsCancelled(cancelP)) TRACE_RETURN(RC_CANCELED_BY_USER);
  TRACE_RETURN(rc);
}

DSqlQuerySqlDbEri::DSqlQuerySqlDbEri(CLinkedList<SqlDatabaseElement>* dbListP, char* msgBufferP,
                                     EriNameList* namePatternListP, uint32_t* cancelP)
    : DBaseQueryEri(cancelP),
      m_DbListP(dbListP),
      m_MsgBufferP(msgBufferP),
      m_NamePatternListP(namePatternListP) {
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlDbEri::DSqlQuerySqlDbEri()");
  clearText(m_MsgBufferP);
}

int DSqlQuerySqlDbEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlDbEri::ProcessRequestDetails()");
  if (gSqlApiP == nullptr || m_DbListP == nullptr) {
    TRACE_LINE(TRC_ERI, "No SQL Server access object or no database list was given.\n");
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  // A cancel set before the run returns before SQL Server is asked, so the database list stays as
  // it was; in the tests an empty list stays empty.
  if (GetCancelStatus() != 0) TRACE_RETURN(RC_CANCELED_BY_USER);
  uint32_t status = 0;
  uint32_t* cancelP = GetCancelPtr();
  char* msgBufferP = m_MsgBufferP;
  int rc = gSqlApiP->GetSqlDatabaseNames(m_DbListP, &status, cancelP, msgBufferP);
  // On a failed read, or with no pattern list at all, the list is returned as the call left it and
  // no selection is made here.
  if (rc != RC_OK || m_NamePatternListP == nullptr) TRACE_RETURN(rc);
  // Every selection is cleared first, so only the databases matched by this run's patterns end up
  // selected, and never one left from an earlier run.
  for (SqlDatabaseElement* dbP = m_DbListP->getFirst(); dbP != nullptr;
       dbP = m_DbListP->getNext(dbP)) {
    dbP->bSqlDbIsSelected = 0;
  }
  // An entry whose name could not be read (SQL Server gave none, or one longer than the agent
  // holds) may be any database the list does not show: it is taken when a pattern has a wildcard
  // or names no database read, and reading its information then fails with the call that could
  // not read it. A run of databases that were all read never fails for it.
  bool mayNameUnreadable = false;
  // Each pattern is matched in exact case, whatever the process-wide mode. For example, "Sales*"
  // selects Sales2 but not sales3, and "MSDB" selects no database that was read as msdb.
  for (EriNameEntry* patternP = m_NamePatternListP->getFirst(); patternP != nullptr;
       patternP = m_NamePatternListP->getNext(patternP)) {
    bool named = false;
    for (SqlDatabaseElement* dbP = m_DbListP->getFirst(); dbP != nullptr;
         dbP = m_DbListP->getNext(dbP)) {
      // The cancel is checked for each pair of pattern and database; returning here leaves the
      // selection only partly made.
      if (GetCancelStatus() != 0) TRACE_RETURN(RC_CANCELED_BY_USER);
      // An unreadable entry carries no real name to match against, so it is left out here and
      // decided for once after all patterns have been tried.
      if (dbP->bDbIsUnreadable != 0) continue;
      if (isMatch(dbP->szSqlDatabaseName, patternP->szName, kDatabaseIgnoreCase) == 0) continue;
      dbP->bSqlDbIsSelected = 1;
      named = true;
    }
    // With {"master", "other"}, "master" names a database that was read and has no wildcard, but
    // "other" names none, so the unreadable entry is taken. With {"msdb", "master"} it is not. An
    // empty pattern list never enters this loop, so nothing is selected.
    if (!named || std::strchr(patternP->szName, '*') != nullptr) mayNameUnreadable = true;
  }
  for (SqlDatabaseElement* dbP = m_DbListP->getFirst(); dbP != nullptr;
       dbP = m_DbListP->getNext(dbP)) {
    // The same decision is applied to every unreadable entry in the list.
    if (dbP->bDbIsUnreadable != 0) dbP->bSqlDbIsSelected = mayNameUnreadable ? 1 : 0;
  }
  TRACE_RETURN(RC_OK);
}

DSqlQuerySqlDbInfoEri::DSqlQuerySqlDbInfoEri(CLinkedList<SqlDatabaseElement>* dbListP,
                                             CLinkedList<SqlDbMessage>* messageListP,
                                             CLinkedList<SqlGroupElement>* groupListP,
                                             EriNameList* groupPatternListP,
                                             CLinkedList<SqlFileElement>* fileListP,
                                             EriNameList* filePatternListP, void* requesterListP,
                                             uint32_t* cancelP)
    : DBaseQueryEri(cancelP),
      m_DbListP(dbListP),
      m_MessageListP(messageListP),
      m_GroupListP(groupListP),
      m_GroupPatternListP(groupPatternListP),
      m_FileListP(fileListP),
      m_FilePatternListP(filePatternListP),
      m_RequesterListP(requesterListP) {
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlDbInfoEri::DSqlQuerySqlDbInfoEri()");
  // The shared message list is emptied once per query. The per-database messages written during
  // this run then land in an empty list.
  if (m_MessageListP != nullptr) m_MessageListP->freeAll();
}

// Returns 1 at the first pattern that matches and 0 when none does, including for an empty list.
// The list must not be null: both callers check for that first.
uint32_t DSqlQuerySqlDbInfoEri::anyMatch(EriNameList* patternsP, const char* nameP,
                                         uint32_t ignoreCase) {
  for (EriNameEntry* patternP = patternsP->getFirst(); patternP != nullptr;
       patternP = patternsP->getNext(patternP)) {
    if (isMatch(nameP, patternP->szName, ignoreCase) != 0) return 1;
  }
  return 0;
}

// The files of one group follow each other in the database's file list.
void DSqlQuerySqlDbInfoEri::selectFiles(SqlDatabaseElement* dbP, SqlGroupElement* groupP,
                                        uint32_t ignoreCase) {
  // A file match marks the file, its group's file flag and the database's file flag, but not the
  // group itself. Excluded files are passed over.
  CLinkedList<SqlFileElement>* filesP = dbP->pDbFileList;
  if (filesP == nullptr) return;
  // The walk starts at the group's first file and stops at the first file that belongs to another
  // group, or at the end of the list.
  for (SqlFileElement* fileP = groupP->peGroupFirstFile;
       fileP != nullptr && fileP->peFileGroup == groupP; fileP = filesP->getNext(fileP)) {
    if (fileP->bFileIsExcluded != 0) continue;
    if (anyMatch(m_FilePatternListP, fileP->szFileLogicalName, ignoreCase) == 0) continue;
    fileP->bFileIsSelected = 1;
    groupP->bGroupFileIsSelected = 1;
    dbP->bDbFileIsSelected = 1;
  }
}

// The groups of one database follow each other in the group list, its first group first.
void DSqlQuerySqlDbInfoEri::selectGroups(SqlDatabaseElement* dbP, uint32_t ignoreCase) {
  // Group and file selection are independent of each other. A group that matches no group pattern
  // still has its files tried, so a file pattern can select a file in a group that is not
  // selected.
  CLinkedList<SqlGroupElement>* groupsP = dbP->pDbGroupList;
  if (groupsP == nullptr) return;
  for (SqlGroupElement* groupP = dbP->peDbFirstGroup;
       groupP != nullptr && groupP->peGroupDatabase == dbP; groupP = groupsP->getNext(groupP)) {
    // An excluded group is skipped whole, and its files are not tried either.
    if (groupP->bGroupIsExcluded != 0) continue;
    if (anyMatch(m_GroupPatternListP, groupP->szGroupName, ignoreCase) != 0) {
      groupP->bGroupIsSelected = 1;
      dbP->bDbGroupIsSelected = 1;
    }
    if (m_FilePatternListP != nullptr) selectFiles(dbP, groupP, ignoreCase);
  }
}

int DSqlQuerySqlDbInfoEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "DSqlQuerySqlDbInfoEri::ProcessRequestDetails()");
  if (m_DbListP == nullptr) {
    TRACE_LINE(TRC_ERI, "No database list was given.\n");
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  uint32_t ignoreCase = GetIgnoreCase();
  for (SqlDatabaseElement* dbP = m_DbListP->getFirst(); dbP != nullptr;
       dbP = m_DbListP->getNext(dbP)) {
    // A database that is already loaded is skipped, both its reading and its selection. A second
    // run over the same list therefore neither appends its groups again nor selects any of them.
    if (dbP->bSqlDbIsSelected == 0 || dbP->bDbInfoIsLoaded != 0) continue;
    // The cancel is checked only before each database is read.
    if (GetCancelStatus() != 0) TRACE_RETURN(RC_CANCELED_BY_USER);
    // The access object is checked only once there is a database to read. A run with no selected
    // database, or with only loaded ones, needs no access object.
    if (gSqlApiP == nullptr) {
      TRACE_LINE(TRC_ERI, "No SQL Server access object was given.\n");
      TRACE_RETURN(RC_INTERNAL_ERROR);
    }
    // Every database of a run points at the same shared output lists, and the database read fills
    // in its own entries in them.
    dbP->pDbMessageList = m_MessageListP;
    dbP->pDbGroupList = m_GroupListP;
    dbP->pDbFileList = m_FileListP;
    dbP->pDbRequesterList = m_RequesterListP;
    uint32_t* cancelP = GetCancelPtr();
    int rc = gSqlApiP->GetSqlDatabaseInfo(&dbP, &cancelP);
    if (rc != RC_OK) {
      // The code and its message stay with the database for the one who backs it up.
      TRACE_LINE(TRC_ERI, "Database %s could not be read, rc = %d\n", dbP->szSqlDatabaseName, rc);
      // A failed database does not end the run. The next database is read, and the run's result
      // does not show this failure.
      continue;
    }
    // Groups and files are selected only when group patterns were given, so file patterns on their
    // own select nothing.
    if (m_GroupPatternListP != nullptr) selectGroups(dbP, ignoreCase);
  }
  // A cancel during the last database's reading ends the query as cancelled too.
  TRACE_RETURN(GetCancelStatus() != 0 ? RC_CANCELED_BY_USER : 0);
}

// The server query logs its start only when logFlag is set. The request lives on the stack and is
// run through eriRunRequest, whose result is returned.
int eriQuerySqlServer(SqlServerElement* serverP, CLinkedList<SqlInstanceElement>* instanceListP,
                      char* msgBufferP, uint32_t logFlag) {
  TRACE_ENTRY(TRC_ERI, "eriQuerySqlServer()");
  if (logFlag != 0) logActivity(zmsg::LOG_QUERY_SQL_BEGIN);
  DSqlQuerySqlEri request(serverP, instanceListP, msgBufferP);
  TRACE_RETURN(eriRunRequest(&request, "dSqlQuerySqlEriObj.ProcessRequest()", 1));
}

int eriQuerySqlServerDb(CLinkedList<SqlDatabaseElement>* dbListP, char* msgBufferP,
                        EriNameList* namePatternListP, uint32_t logFlag) {
  TRACE_ENTRY(TRC_ERI, "eriQuerySqlServerDb()");
  // A start line is written in both branches, as long as a log exists. The flag only chooses the
  // message that carries the patterns joined into text, for example "sales,m*", over the plain
  // one.
  if (logFlag != 0) {
    char names[ERI_NAME_TEXT_SIZE];
    logActivity(zmsg::LOG_QUERY_DATABASES_NAMED_BEGIN, eriNameListText(namePatternListP, names));
  } else {
    logActivity(zmsg::LOG_QUERY_DATABASES_BEGIN);
  }
  // No cancel pointer is passed here.
  DSqlQuerySqlDbEri request(dbListP, msgBufferP, namePatternListP, nullptr);
  TRACE_RETURN(eriRunRequest(&request, "dSqlQuerySqlDbEriObj.ProcessRequest()", 1));
}

// This entry function has no log flag and writes no start line.
int eriQuerySqlServerDbInfo(CLinkedList<SqlDatabaseElement>* dbListP,
                            CLinkedList<SqlDbMessage>* messageListP,
                            CLinkedList<SqlGroupElement>* groupListP,
                            EriNameList* groupPatternListP, CLinkedList<SqlFileElement>* fileListP,
                            EriNameList* filePatternListP, void* requesterListP) {
  TRACE_ENTRY(TRC_ERI, "eriQuerySqlServerDbInfo()");
  DSqlQuerySqlDbInfoEri request(dbListP, messageListP, groupListP, groupPatternListP, fileListP,
                                filePatternListP, requesterListP, nullptr);
  TRACE_RETURN(eriRunRequest(&request, "dSqlQuerySqlDbInfoEriObj.ProcessRequest()", 1));
}
