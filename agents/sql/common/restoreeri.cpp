/*
 * Restores a list of stored SQL Server backups for one request. ProcessRequestDetails drives it:
 * prepareRestore reads the server, caps the stripes, queries the backups, gives each database
 * element its own copies of the shared group and file lists, drops backups that the named groups
 * or files do not touch, adds relocations, standby file and destination, and lets the pick choose.
 * openSessions then adds one logged-on session per stripe to the request's own, and restoreBackups
 * hands the list to restoreDbList. Afterwards every session is logged off, the shared lists go
 * back to the elements, and settle fixes the request's code before the finish report.
 */
#include "restoreeri.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "errormsg.h"
#include "metaxfer.h"
#include "msgids.h"
#include "msgout.h"
#include "restorelist.h"
#include "sqlapi.h"
#include "stripecap.h"

namespace {

// Logon's code that logonSession turns into RC_CANCELED_BY_USER instead of an API failure.
constexpr int16_t kLogonCancelled = 101;

void sendStatus(StatusFunction statusFunctionP, StatusInfo status) {
  if (statusFunctionP != nullptr) statusFunctionP(status);
}

// The texts of the summary: throughput in KB per second, bytes, seconds.
struct CSummaryTexts {
  // Rate in KB per second, for example 2097152 bytes in 4 seconds gives 2097152 / 1024 / 4 =
  // "512.00"; zero seconds gives "0.00" rather than a division by zero.
  CSummaryTexts(double seconds, uint64_t bytes) {
    double rate = seconds > 0.0 ? static_cast<double>(bytes) / 1024.0 / seconds : 0.0;
    snprintf(throughput, sizeof throughput, "%.2f", rate);
    snprintf(totalBytes, sizeof totalBytes, "%" PRIu64, bytes);
    snprintf(totalSeconds, sizeof totalSeconds, "%.2f", seconds);
  }
  char throughput[32];
  char totalBytes[32];
  char totalSeconds[32];
};

// A meta-data object that cannot be read counts as 0 stripes, so it does not raise the maximum
// that openSessions takes.
uint32_t stripesOf(const MoxtarMetaInfo& entry) {
  objInfo info;
  return objInfoFromResp(entry, OBJINFO_META_SIZE, &info) == RC_OK ? info.numStripes : 0;
}

}  // namespace

CRestoreBackupsEri::CRestoreBackupsEri(CRestoreBackupsParms* parmsP)
    : DSqlQueryBackupEri(parmsP), m_ParmsP(parmsP) {
  TRACE_ENTRY(TRC_ERI, "CRestoreBackupsEri::CRestoreBackupsEri()");
}

CRestoreBackupsEri::~CRestoreBackupsEri() {
  TRACE_ENTRY(TRC_ERI, "CRestoreBackupsEri::~CRestoreBackupsEri()");
}

// prepareRestore and prepareAndRestore test this after each step, so a cancel stops the request at
// the next step boundary while a failure code passes through unchanged.
bool CRestoreBackupsEri::running(int rc) {
  return rc == RC_OK && !eriIsCancelled(m_CancelP);
}

// Overwrites nStripes in the caller's parameters with the capped count; nothing here fails.
uint32_t CRestoreBackupsEri::capStripes() {
  CRestoreBackupsParms* p = m_ParmsP;
  p->nStripes = capRequestStripes(p->nStripes, m_Server, p->sqlRestoreParms.ulNumSqlBuffers);
  return RC_OK;
}

// A list the caller has already filled is used as it stands: no status message and no query.
int CRestoreBackupsEri::queryBackups() {
  if (m_ParmsP->qryBuListP->getCount() != 0) return RC_OK;
  if (m_ParmsP->statusFunctionP != nullptr) {
    char text[ERI_MESSAGE_SIZE];
    nlsprintf(text, sizeof text, zmsg::QUERY_STORED_BACKUPS);
    StatusInfo status{};
    status.kind = msgoutStatus;
    status.msgout.textP = text;
    m_ParmsP->statusFunctionP(status);
  }
  return queryStoredBackups();
}

void CRestoreBackupsEri::removeEntry(MoxtarMetaInfo* entryP) {
  m_ParmsP->qryBuListP->remove(entryP);
}

namespace {

// True at the first pattern that isMatch accepts; an empty pattern list matches nothing.
bool matchesAny(DBaseQueryEri& request, EriNameList* patternsP, const char* nameP) {
  for (EriNameEntry* patternP = patternsP->getFirst(); patternP != nullptr;
       patternP = patternsP->getNext(patternP)) {
    if (request.isMatch(nameP, patternP->szName) != 0) return true;
  }
  return false;
}

// The flags go up to the file's group and the database, so the statement restores by files.
void selectFile(SqlHublorDbElement* dbP, SqlMetaFileInfo* fileP) {
  fileP->bFileIsSelected = 1;
  if (fileP->peFileGroup != nullptr) fileP->peFileGroup->bGroupFileIsSelected = 1;
  dbP->bDbFileIsSelected = 1;
}

// The groups of which a set backup holds some files only (read back from its meta-data object),
// and the selection marks cleared: a restore that names groups or files restores those, not
// what the backup selected.
std::vector<SqlMetaGroupInfo*> clearStoredMarks(SqlHublorDbElement* dbP) {
  // A group with its own mark clear but its file mark set holds only some files in this backup;
  // this has to be read before the marks below are cleared, which erase that evidence.
  std::vector<SqlMetaGroupInfo*> partlyStored;
  for (SqlMetaGroupInfo* groupP = dbP->pGroupList->getFirst(); groupP != nullptr;
       groupP = dbP->pGroupList->getNext(groupP)) {
    if (groupP->bGroupIsSelected == 0 && groupP->bGroupFileIsSelected != 0) {
      partlyStored.push_back(groupP);
    }
    groupP->bGroupIsSelected = 0;
    groupP->bGroupFileIsSelected = 0;
  }
  for (SqlMetaFileInfo* fileP = dbP->pFileList != nullptr ? dbP->pFileList->getFirst() : nullptr;
       fileP != nullptr; fileP = dbP->pFileList->getNext(fileP)) {
    fileP->bFileIsSelected = 0;
  }
  dbP->bDbGroupIsSelected = 0;
  dbP->bDbFileIsSelected = 0;
  return partlyStored;
}

}  // namespace

// Marks the groups and files of one database that the patterns name; true when the backup
// stays. Without a pattern the backup is restored as it was stored. A group that the backup
// holds only some files of is restored by those files.
bool CRestoreBackupsEri::selectInDatabase(SqlHublorDbElement* dbP) {
  EriNameList* groupsP = m_ParmsP->groupNameListP;
  EriNameList* filesP = m_ParmsP->fileNameListP;
  bool anyGroups = groupsP->getCount() != 0;
  bool anyFiles = filesP != nullptr && filesP->getCount() != 0;
  // Without patterns the marks stored with the backup are left as they are.
  if (!anyGroups && !anyFiles) return true;
  // Patterns were given but the backup has no groups, so nothing can match and the backup is
  // dropped.
  if (dbP->pGroupList == nullptr) return false;
  std::vector<SqlMetaGroupInfo*> partlyStored = clearStoredMarks(dbP);
  bool matched = false;
  // anyGroups in the condition skips the loop when only files were named.
  for (SqlMetaGroupInfo* groupP = dbP->pGroupList->getFirst(); anyGroups && groupP != nullptr;
       groupP = dbP->pGroupList->getNext(groupP)) {
    if (!matchesAny(*this, groupsP, groupP->szGroupName)) continue;
    matched = true;
    bool partly = std::find(partlyStored.begin(), partlyStored.end(), groupP) != partlyStored.end();
    // A whole group is selected only when the backup holds all of it; a partly stored group is
    // selected below through each of its files that this backup carries.
    if (!partly) {
      groupP->bGroupIsSelected = 1;
      dbP->bDbGroupIsSelected = 1;
      continue;
    }
    for (SqlMetaFileInfo* fileP = dbP->pFileList != nullptr ? dbP->pFileList->getFirst() : nullptr;
         fileP != nullptr; fileP = dbP->pFileList->getNext(fileP)) {
      if (fileP->peFileGroup == groupP) selectFile(dbP, fileP);
    }
  }
  // Files match by logical name; a file already selected through its group is only marked again
  // with the same flags.
  for (SqlMetaFileInfo* fileP = anyFiles && dbP->pFileList != nullptr ? dbP->pFileList->getFirst()
                                                                      : nullptr;
       fileP != nullptr; fileP = dbP->pFileList->getNext(fileP)) {
    if (!matchesAny(*this, filesP, fileP->szFileLogicalName)) continue;
    selectFile(dbP, fileP);
    matched = true;
  }
  return matched;
}

// The query reads every backup's groups and files into the two lists that all its database
// elements share, one backup after another in restore order. The selection, the relocations and
// the RESTORE statement each work on one backup's records: every element gets its own copies
// for the request's run (restoreLists gives the elements their shared lists back).
void CRestoreBackupsEri::separateLists() {
  std::vector<MoxtarMetaInfo*> order;
  MoxtarMetaList* listP = m_ParmsP->qryBuListP;
  for (MoxtarMetaInfo* entryP = listP->getFirst(); entryP != nullptr;
       entryP = listP->getNext(entryP)) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    // If any element lacks its lists, every element keeps the shared lists.
    if (dbP == nullptr || dbP->pGroupList == nullptr || dbP->pFileList == nullptr) return;
    // Separation only happens when all elements share the first one's group list.
    if (!order.empty() && dbP->pGroupList != order[0]->hublorDbElemP->pGroupList) return;
    order.push_back(entryP);
  }
  if (order.size() < 2) return;
  // The stable sort puts the entries back in the order the query wrote their records, so the two
  // cursors below hand each backup its own run of records; ties keep list order.
  std::stable_sort(order.begin(), order.end(), [](MoxtarMetaInfo* aP, MoxtarMetaInfo* bP) {
    return compareRestoreOrder(aP, bP) < 0;
  });
  CLinkedList<SqlMetaGroupInfo>* groupsP = order[0]->hublorDbElemP->pGroupList;
  CLinkedList<SqlMetaFileInfo>* filesP = order[0]->hublorDbElemP->pFileList;
  SqlMetaGroupInfo* groupP = groupsP->getFirst();
  SqlMetaFileInfo* fileP = filesP->getFirst();
  for (MoxtarMetaInfo* entryP : order) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    m_OwnLists.emplace_back();
    COwnLists& own = m_OwnLists.back();
    own.dbP = dbP;
    own.sharedGroupsP = groupsP;
    own.sharedFilesP = filesP;
    // One group per data group plus one for the log when there are log files: 2 data groups and 3
    // log files give 3.
    uint32_t groups = dbP->lDbNumDataGroups + (dbP->lDbNumLogFiles > 0 ? 1 : 0);
    std::vector<std::pair<SqlMetaGroupInfo*, SqlMetaGroupInfo*>> copies;
    for (uint32_t k = 0; k < groups && groupP != nullptr; k++, groupP = groupsP->getNext(groupP)) {
      // The copy's first-file link points into the shared list, so it is cleared and set again
      // from the own copies.
      SqlMetaGroupInfo copy = *groupP;
      copy.peGroupFirstFile = nullptr;
      own.groups.addTail(&copy);
      copies.push_back({groupP, own.groups.getLast()});
    }
    uint32_t files = dbP->lDbNumDataFiles + dbP->lDbNumLogFiles;
    for (uint32_t k = 0; k < files && fileP != nullptr; k++, fileP = filesP->getNext(fileP)) {
      SqlMetaFileInfo copy = *fileP;
      copy.peFileGroup = nullptr;
      // Each file is linked to this backup's copy of its group; a group outside this backup's run
      // leaves the link null.
      for (const auto& [sharedP, ownP] : copies) {
        if (sharedP == fileP->peFileGroup) copy.peFileGroup = ownP;
      }
      own.files.addTail(&copy);
      SqlMetaGroupInfo* ownGroupP = copy.peFileGroup;
      // The first file copied into an own group becomes its first file, as the shared list had it.
      if (ownGroupP != nullptr && ownGroupP->peGroupFirstFile == nullptr) {
        ownGroupP->peGroupFirstFile = own.files.getLast();
      }
    }
    // From here the element points into m_OwnLists, which restoreLists must undo before those
    // lists are cleared.
    dbP->pGroupList = &own.groups;
    dbP->pFileList = &own.files;
  }
}

// Called by ProcessRequestDetails after the restore; clearing m_OwnLists frees the copies, so the
// pointers go back first.
void CRestoreBackupsEri::restoreLists() {
  for (COwnLists& own : m_OwnLists) {
    own.dbP->pGroupList = own.sharedGroupsP;
    own.dbP->pFileList = own.sharedFilesP;
  }
  m_OwnLists.clear();
}

void CRestoreBackupsEri::selectGroupsAndFiles() {
  MoxtarMetaList* listP = m_ParmsP->qryBuListP;
  // The check on groupNameListP is what lets selectInDatabase read its count unguarded.
  if (m_ParmsP->bFileInfo == 0 || m_ParmsP->groupNameListP == nullptr) return;
  MoxtarMetaInfo* entryP = listP->getFirst();
  // The walk moves on with getNext for a kept entry or with what remove returns for a dropped one.
  while (entryP != nullptr) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    if (dbP != nullptr && selectInDatabase(dbP)) {
      entryP = listP->getNext(entryP);
      continue;
    }
    TRACE_LINE(TRC_ERI, "Dropping backup %s%s: no group or file selected.\n", entryP->objName.hl,
               entryP->objName.ll);
    entryP = listP->remove(entryP);
  }
}

// Each file of a backup takes the first relocation pair whose pattern matches its logical name;
// the pairs go into the database element's own list of the caller's relocation lists.
int CRestoreBackupsEri::addRelocations() {
  // Relocation needs the option and all three lists; otherwise no file moves.
  CRestoreBackupsParms* p = m_ParmsP;
  if (p->sqlRestoreParms.bRelocate == 0 || p->relocateFromListP == nullptr ||
      p->relocateToListP == nullptr || p->relocationListP == nullptr) {
    return RC_OK;
  }
  for (MoxtarMetaInfo* entryP = p->qryBuListP->getFirst(); entryP != nullptr;
       entryP = p->qryBuListP->getNext(entryP)) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    if (dbP == nullptr || dbP->pFileList == nullptr) continue;
    CLinkedList<SqlRelocatePair>* pairsP = nullptr;
    for (SqlMetaFileInfo* fileP = dbP->pFileList->getFirst(); fileP != nullptr;
         fileP = dbP->pFileList->getNext(fileP)) {
      EriNameEntry* fromP = p->relocateFromListP->getFirst();
      EriPhysicalNameEntry* toP = p->relocateToListP->getFirst();
      // The two lists are walked in step, so the n-th pattern pairs with the n-th physical name;
      // the shorter list bounds the search.
      for (; fromP != nullptr && toP != nullptr;
           fromP = p->relocateFromListP->getNext(fromP), toP = p->relocateToListP->getNext(toP)) {
        if (isMatch(fileP->szFileLogicalName, fromP->szName) != 0) break;
      }
      // A file without a matching pattern stays where the backup put it.
      if (fromP == nullptr || toP == nullptr) continue;
      // The element's entry in the relocation list is created at its first relocated file, so
      // elements with none get no entry.
      if (pairsP == nullptr) {
        p->relocationListP->emplace_back();
        p->relocationListP->back().dbElemP = dbP;
        pairsP = &p->relocationListP->back().pairs;
      }
      SqlRelocatePair pair{};
      snprintf(pair.szLogicalName, sizeof pair.szLogicalName, "%s", fileP->szFileLogicalName);
      snprintf(pair.szPhysicalName, sizeof pair.szPhysicalName, "%s", toP->szName);
      if (pairsP->addTail(&pair) != RC_OK) return putRcMessage(RC_NO_MEMORY);
    }
    // An element that already has a relocation list keeps it; the pairs still go into the caller's
    // list.
    if (pairsP != nullptr && dbP->pRelocateList == nullptr) dbP->pRelocateList = pairsP;
  }
  return RC_OK;
}

// Every backup of the list goes into the one destination named.
// The standby undo file that the command line carries in the last bytes of the SQL Server
// settings goes to every backup's database element, where the RESTORE statement reads it.
void CRestoreBackupsEri::addStandbyFile() {
  const SqlRestoreParameters& sql = m_ParmsP->sqlRestoreParms;
  const char* fileP = reinterpret_cast<const char*>(sql.reserved);
  // strnlen stops at the field's size, so a name filling all the reserved bytes is not read past
  // them.
  if (sql.bStandby == 0 || strnlen(fileP, sizeof sql.reserved) == 0) return;
  for (MoxtarMetaInfo* entryP = m_ParmsP->qryBuListP->getFirst(); entryP != nullptr;
       entryP = m_ParmsP->qryBuListP->getNext(entryP)) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    // An element that already names a standby file keeps it.
    if (dbP == nullptr || dbP->szStandbyFile[0] != '\0') continue;
    snprintf(dbP->szStandbyFile, sizeof dbP->szStandbyFile, "%.*s",
             static_cast<int>(sizeof dbP->szStandbyFile - 1), fileP);
  }
}

int CRestoreBackupsEri::addDestinations() {
  // The standby file is set before the into checks, so it applies with or without a destination.
  addStandbyFile();
  CRestoreBackupsParms* p = m_ParmsP;
  if (p->sqlRestoreParms.bInto == 0 || p->destinationListP == nullptr) return RC_OK;
  if (p->intoNameListP == nullptr || p->intoNameListP->getFirst() == nullptr) {
    TRACE_LINE(TRC_ERI, "The into option was specified but intoNameListP is NULL.\n");
    return putRcMessage(RC_INTERNAL_ERROR);
  }
  const char* intoP = p->intoNameListP->getFirst()->szName;
  // A name of SQL_DATABASE_NAME_SIZE characters or more leaves no room for the terminator and
  // fails the request with RC_SQL_STRING_TOO_LONG.
  if (strnlen(intoP, SQL_DATABASE_NAME_SIZE) >= SQL_DATABASE_NAME_SIZE) {
    nlsprintf(m_ErrorTextP, ERI_MESSAGE_SIZE, agentRcMessage(RC_SQL_STRING_TOO_LONG), intoP);
    return RC_SQL_STRING_TOO_LONG;
  }
  for (MoxtarMetaInfo* entryP = p->qryBuListP->getFirst(); entryP != nullptr;
       entryP = p->qryBuListP->getNext(entryP)) {
    if (entryP->hublorDbElemP == nullptr) continue;
    snprintf(entryP->hublorDbElemP->szIntoDbName, sizeof entryP->hublorDbElemP->szIntoDbName,
             "%.*s", static_cast<int>(SQL_DATABASE_NAME_SIZE - 1), intoP);
    // One destination entry per backup with an element, all carrying the same name.
    EriNameEntry destination{};
    snprintf(destination.szName, sizeof destination.szName, "%s", intoP);
    if (p->destinationListP->addTail(&destination) != RC_OK) return putRcMessage(RC_NO_MEMORY);
  }
  return RC_OK;
}

void CRestoreBackupsEri::pick() {
  CRestoreBackupsParms* p = m_ParmsP;
  if (p->bPick != 1 || p->pickCallbackP == nullptr) return;
  TRACE_LINE(TRC_ERI, "Calling the PICK processor...\n");
  int pickRc = p->pickCallbackP(p->qryBuListP, 0, 0);
  // A failed pick is only traced; the list is still cut to the entries marked picked.
  if (pickRc != RC_OK) TRACE_LINE(TRC_ERI, "PICK processing failed, rc = %u\n", pickRc);
  MoxtarMetaInfo* entryP = p->qryBuListP->getFirst();
  while (entryP != nullptr) {
    entryP =
        entryP->bIsPicked == 1 ? p->qryBuListP->getNext(entryP) : p->qryBuListP->remove(entryP);
  }
  traceList("Restore-AFTER Pick");
}

void CRestoreBackupsEri::traceList(const char* descriptionP) {
  // Returns at once when the trace is off, so the walk over the list costs nothing.
  if (!gTrace.isOn(TRC_ERI)) return;
  MoxtarMetaList* listP = m_ParmsP->qryBuListP;
  TRACE_LINE(TRC_ERI, "CRestoreBackupsEri: %s, %u entries\n", descriptionP, listP->getCount());
  for (MoxtarMetaInfo* entryP = listP->getFirst(); entryP != nullptr;
       entryP = listP->getNext(entryP)) {
    char name[ERI_OBJECT_NAME_SIZE];
    TRACE_LINE(TRC_ERI, "  %s%s %s\n", entryP->objName.hl, entryP->objName.ll,
               eriTimeProcessName(*entryP, name));
  }
}

int CRestoreBackupsEri::logonSession() {
  HublorSessionInfo session{};
  int16_t code =
      gPelkApiObjP->Logon(m_pelkApiStatusObjP, &session.apiSessInfo, &session.pelkHandle);
  if (code == kLogonCancelled) return RC_CANCELED_BY_USER;
  if (code == PELK_PW_NOT_READ) return putRcMessage(RC_PASSWORD_NOT_READ);
  if (code != PELK_RC_OK) return putApiFailure(code, "Logon");
  session.connected = 1;
  // If the session cannot be added, it is logged off again so no handle is left open.
  if (m_Sessions.addTail(&session) == RC_OK) return RC_OK;
  gPelkApiObjP->Logoff(m_pelkApiStatusObjP, session.pelkHandle);
  return putRcMessage(RC_NO_MEMORY);
}

// The request's own session is the first; one more per stripe used.
int CRestoreBackupsEri::openSessions(uint32_t* stripesUsedP) {
  // The request's own handle becomes the first session, described by dpelkQuerySessInfo with the
  // version set beforehand.
  HublorSessionInfo first{};
  first.apiSessInfo.stVersion = PELK_SESSINFO_VERSION;
  int16_t code = DPelkApi::dpelkQuerySessInfo(gPelkApiObjP, m_pelkApiStatusObjP, m_pelkHandle,
                                              &first.apiSessInfo);
  if (code != PELK_RC_OK) return putApiFailure(code, "dpelkQuerySessInfo");
  TRACE_LINE(TRC_ERI, "maxObjPerTxn = %u\n", first.apiSessInfo.maxObjPerTxn);
  // needed is the largest stripe count of any backup in the list.
  uint32_t needed = 0;
  for (MoxtarMetaInfo* entryP = m_ParmsP->qryBuListP->getFirst(); entryP != nullptr;
       entryP = m_ParmsP->qryBuListP->getNext(entryP)) {
    needed = std::max(needed, stripesOf(*entryP));
  }
  uint32_t used = needed;
  // On version 7, or without a stripe request, every stripe the backups need is used; otherwise
  // the smaller count: needed 4 with nStripes 2 uses 2, with nStripes 8 uses 4.
  if (m_Server.lSqlVersionMajor != 7 && m_ParmsP->bStripes != 0 && m_ParmsP->nStripes > 0) {
    used = std::min(needed, static_cast<uint32_t>(m_ParmsP->nStripes));
  }
  // At least one stripe, even when no meta-data object could be read.
  used = std::max(used, 1u);
  TRACE_LINE(TRC_ERI, "Stripes needed = %u, stripes used = %u\n", needed, used);
  *stripesUsedP = used;
  first.connected = 1;
  first.pelkHandle = m_pelkHandle;
  if (m_Sessions.addTail(&first) != RC_OK) return putRcMessage(RC_NO_MEMORY);
  // Zeroed once the list owns the handle, so logoffSessions is the only place it is logged off.
  m_pelkHandle = 0;  // the session list ends it now
  int rc = RC_OK;
  while (running(rc) && m_Sessions.getCount() < used) rc = logonSession();
  return rc;
}

void CRestoreBackupsEri::writeSummary(uint32_t found, uint32_t toRestore, uint32_t restored,
                                      uint32_t skipped, double seconds, uint64_t bytes) {
  CSummaryTexts texts(seconds, bytes);
  const char* requestServerP = m_ParmsP->sqlServerNameP != nullptr ? m_ParmsP->sqlServerNameP : "";
  int rc = RC_INTERNAL_ERROR;
  // rc starts as a failure so the loop begins; it stops at the first connected session that writes
  // the event, and if none does the summary is simply not written.
  for (HublorSessionInfo* sessionP = m_Sessions.getFirst(); sessionP != nullptr && rc != RC_OK;
       sessionP = m_Sessions.getNext(sessionP)) {
    if (sessionP->connected != 1) continue;
    char errorText[PELK_RCMSG_SIZE] = "";
    rc = writeMoxtarServerLog(m_pelkApiStatusObjP, errorText, sessionP->pelkHandle, nullptr,
                              zmsg::EVENT_RESTORE_END, requestServerP, m_Server.szSqlServerName,
                              found, toRestore, restored, skipped, texts.throughput,
                              texts.totalBytes, texts.totalSeconds);
  }
}

// Every connected session is logged off and marked disconnected; a failure sets the code only if
// it was RC_OK, and later failures go to the activity log with the interface's text.
int CRestoreBackupsEri::logoffSessions(int rc) {
  for (HublorSessionInfo* sessionP = m_Sessions.getFirst(); sessionP != nullptr;
       sessionP = m_Sessions.getNext(sessionP)) {
    if (sessionP->connected != 1) continue;
    int16_t code = gPelkApiObjP->Logoff(m_pelkApiStatusObjP, sessionP->pelkHandle);
    sessionP->connected = 0;
    if (code == PELK_RC_OK) continue;
    if (rc == RC_OK) {
      rc = putApiFailure(code, "Logoff");
      continue;
    }
    char text[ERI_MESSAGE_SIZE] = "";
    size_t length = 0;
    gPelkApiObjP->AgtPelkRCMsg(m_pelkApiStatusObjP, sessionP->pelkHandle, code, text, sizeof text,
                               &length);
    if (gLogP == nullptr) continue;
    gLogP->LogActivityLog(agentRcMessage(RC_API_CALL_FAILED), text);
  }
  return rc;
}

// The steps before the sessions open: the server, the stripes, the backups to restore and
// where each goes. *foundP: how many backups the query found.
int CRestoreBackupsEri::prepareRestore(uint32_t* foundP) {
  int rc = RC_OK;
  // A request cancelled before it started returns RC_OK here; settle turns that into
  // RC_CANCELED_BY_USER.
  if (!running(rc)) return rc;
  uint32_t* cancelP = m_CancelP;
  char* msgP = m_ErrorTextP;
  rc = gSqlApiP->GetSqlServerInfo(&m_Server, &cancelP, &msgP, nullptr);
  if (!running(rc)) return rc;
  rc = capStripes();
  if (!running(rc)) return rc;
  // REQUEST_BEGIN is logged only once the server's name is known.
  if (gLogP != nullptr) gLogP->LogActivityLog(zmsg::REQUEST_BEGIN, m_Server.szSqlServerName);
  rc = queryBackups();
  // Only the reading of the backups' meta-data objects ends the query with 402; it logged the
  // backup it could not read, with the reason, which is also the request's text.
  m_TextLogged = rc == RC_NOT_ALL_DONE;
  *foundP = m_ParmsP->qryBuListP->getCount();
  traceList("Restore-AFTER Query");
  if (!running(rc)) return rc;
  // Separation comes before the selection, which marks each backup's own records.
  separateLists();
  if (!running(rc)) return rc;
  selectGroupsAndFiles();
  if (!running(rc)) return rc;
  rc = addRelocations();
  if (!running(rc)) return rc;
  rc = addDestinations();
  if (!running(rc)) return rc;
  // The pick runs last, so the user picks from backups already selected and placed.
  pick();
  return rc;
}

// What one run found and what its restore counted.
struct CRestoreBackupsEri::CRestoreRun {
  uint32_t found = 0;      // backups the query found
  uint32_t toRestore = 0;  // backups left after the selection and the pick
  bool restoring = false;  // the sessions opened and restoreDbList ran
  // Filled by restoreDbList with the counts and totals that the summary and the finish report
  // read.
  RestoreListJob job;
};

// The restore of the list through the open sessions; *jobP keeps its counts and totals.
int CRestoreBackupsEri::restoreBackups(uint32_t stripesUsed, RestoreListJob* jobP) {
  CRestoreBackupsParms* p = m_ParmsP;
  char errorText[PELK_RCMSG_SIZE] = "";
  // The begin event goes through the last session; its result is not checked.
  writeMoxtarServerLog(m_pelkApiStatusObjP, errorText, m_Sessions.getLast()->pelkHandle, nullptr,
                       zmsg::EVENT_RESTORE_BEGIN, m_Server.szSqlServerName);
  jobP->statusMilliSeconds = p->nStatusMilliSeconds;
  jobP->statusFunctionP = p->statusFunctionP;
  jobP->parameters = p->sqlRestoreParms;
  jobP->serverP = &m_Server;
  jobP->sessionsP = &m_Sessions;
  jobP->backupsP = p->qryBuListP;
  jobP->mountWait = p->bMountWait;
  jobP->bufferSize = p->nBufferSize;
  jobP->numBuffers = p->nBuffers;
  jobP->numStripes = stripesUsed;
  jobP->cancelP = m_CancelP;
  jobP->msgBufferP = m_ErrorTextP;
  jobP->namedLogs.clear();
  for (EriObjectNameEntry* nameP = p->objectNameListP != nullptr ? p->objectNameListP->getFirst()
                                                                 : nullptr;
       nameP != nullptr; nameP = p->objectNameListP->getNext(nameP)) {
    std::string name(nameP->szName, strnlen(nameP->szName, sizeof nameP->szName));
    // Names without * or ? are passed to restoreDbList as named logs; patterns are left out.
    if (name.find_first_of("*?") == std::string::npos) jobP->namedLogs.push_back(name);
  }
  return restoreDbList(jobP);
}

// Prepares, opens the sessions and restores what is left to restore; the caller logs the
// sessions off whatever happened here.
int CRestoreBackupsEri::prepareAndRestore(CRestoreRun* runP) {
  int rc = prepareRestore(&runP->found);
  // An empty list after the selection opens no sessions and leaves restoring false.
  if (!running(rc) || m_ParmsP->qryBuListP->getCount() == 0) return rc;
  uint32_t stripesUsed = 0;
  rc = openSessions(&stripesUsed);
  if (!running(rc)) return rc;
  // Set before the restore runs, so even a failed restore skips settle's replacement code and gets
  // a finish report.
  runP->restoring = true;
  runP->toRestore = m_ParmsP->qryBuListP->getCount();
  RestoreListJob& job = runP->job;
  rc = restoreBackups(stripesUsed, &job);
  // The list ended as it did whatever a cancel does from here: one it did not end as cancelled
  // stopped nothing.
  m_FailureStandsOverCancel = rc != RC_CANCELED_BY_USER;
  // The summary is written while the sessions are still logged on, which writeSummary needs.
  writeSummary(runP->found, runP->toRestore, job.restored, job.skipped, job.totalSeconds,
               job.totalBytes);
  return rc;
}

// The request's code when no restore began: a request cancelled before its restore began was
// cancelled, not empty-handed.
int CRestoreBackupsEri::settle(const CRestoreRun& run, int rc) {
  // Examples: restoring set keeps rc as it is; no restore and a cancel gives 415; RC_OK with no
  // message text becomes nothingFound's code.
  if (run.restoring) return rc;
  if (eriIsCancelled(m_CancelP)) return RC_CANCELED_BY_USER;
  if (rc == RC_OK && m_ErrorTextP[0] == '\0') return nothingFound();
  return rc;
}

// The front end's finish report and the activity log's summary of a restore that ran.
void CRestoreBackupsEri::reportFinish(const CRestoreRun& run, int rc) {
  uint32_t found = run.found;
  uint32_t toRestore = run.toRestore;
  const RestoreListJob& job = run.job;
  StatusInfo finish{};
  finish.kind = finishStatus;
  finish.finish = {found, toRestore,      job.restored,     job.skipped,
                   0,     job.totalBytes, job.totalSeconds, rc};
  // The finish carries the code already settled, so the front end sees the request's final result.
  sendStatus(m_ParmsP->statusFunctionP, finish);
  CSummaryTexts texts(job.totalSeconds, job.totalBytes);
  if (gLogP != nullptr) {
    gLogP->LogActivityLog(zmsg::RESTORE_END, found, toRestore, job.restored, job.skipped,
                          texts.throughput, texts.totalBytes, texts.totalSeconds);
  }
}

void CRestoreBackupsEri::traceParameters() {
  CRestoreBackupsParms* p = m_ParmsP;
  TRACE_LINE(TRC_ERI,
             "nStatusMilliSeconds: %u\nnBufferSize: %u\nbMountWait: %u\nnBuffers: %u\n"
             "bStripes: %u\nnStripes: %d\ncommand: %u\nbPick: %u\n",
             p->nStatusMilliSeconds, p->nBufferSize, p->bMountWait, p->nBuffers, p->bStripes,
             p->nStripes, p->command, p->bPick);
}

int CRestoreBackupsEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "CRestoreBackupsEri::ProcessRequestDetails()");
  traceParameters();
  StatusInfo start{};
  start.kind = startStatus;
  sendStatus(m_ParmsP->statusFunctionP, start);
  // Without a list nothing can run: an internal error right after the start report.
  if (m_ParmsP->qryBuListP == nullptr) {
    TRACE_LINE(TRC_ERI, "A required %s parameter was not passed.\n", "qryBuListP");
    TRACE_RETURN(putRcMessage(RC_INTERNAL_ERROR));
  }
  CRestoreRun run;
  int rc = prepareAndRestore(&run);
  // Logoff comes before freeAll, whose entries hold the handles, and restoreLists before settle,
  // so the elements have their shared lists back whatever the code.
  rc = logoffSessions(rc);
  m_Sessions.freeAll();
  restoreLists();
  rc = settle(run, rc);
  if (run.restoring) reportFinish(run, rc);
  // The text is logged only when the query has not already logged it.
  if (rc != RC_OK && !m_TextLogged) logTextOrRcMessage(m_ErrorTextP, rc);
  TRACE_RETURN(rc);
}
