// The query of stored backups.
#include "sqlqrybackup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "agtrc.h"
#include "agttrc.h"
#include "errormsg.h"
#include "metaxfer.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "msgout.h"
#include "nlstable.h"

namespace {

constexpr uint8_t kStateActive = PELK_ACTIVE;
constexpr uint8_t kStateAny = PELK_ANYMATCH;

// Each backup type with the query type that asks for it and the inactivation command of that
// one type.
struct QueryType {
  uint32_t qryCommand;
  uint32_t backupType;
  uint32_t inactivateCommand;
};
constexpr QueryType kQueryTypes[] = {
    {ERI_QRY_DIFFFULL, BACKUP_TYPE_DIFFFULL, ERI_CMD_INACTIVATE_DIFF},
    {ERI_QRY_FILE, BACKUP_TYPE_FILE, ERI_CMD_INACTIVATE_FILE},
    {ERI_QRY_FULL, BACKUP_TYPE_FULL, ERI_CMD_INACTIVATE_FULL},
    {ERI_QRY_GROUP, BACKUP_TYPE_GROUP, ERI_CMD_INACTIVATE_GROUP},
    {ERI_QRY_LOG, BACKUP_TYPE_LOG, ERI_CMD_INACTIVATE_LOG},
    {ERI_QRY_SET, BACKUP_TYPE_SET, ERI_CMD_INACTIVATE_SET},
};

uint32_t backupTypeOf(uint32_t qryCommand) {
  for (const QueryType& type : kQueryTypes) {
    if (type.qryCommand == qryCommand) return type.backupType;
  }
  return BACKUP_TYPE_QUERY_ANY;
}

// The database name of an entry's high-level name, into a buffer as long as the name.
struct HlDbName {
  char dbName[OBJ_NAME_MAX_HL_LENGTH + 1];
  char otherName[OBJ_NAME_MAX_HL_LENGTH + 1];
  explicit HlDbName(const MoxtarMetaInfo& entry) {
    extractHlNames(entry.objName.hl, dbName, otherName);
  }
};

// A backup's identity as a key: its process id and the seven bytes of its time.
struct IdKey {
  uint32_t processId;
  uint64_t time;
  static IdKey of(const zarnakObjId& id) {
    const agentDateTime& t = id.backupTime;
    uint64_t time = 0;
    for (uint8_t byte : {t.year[0], t.year[1], t.month, t.day, t.hour, t.minute, t.second}) {
      time = time << 8 | byte;
    }
    return {id.processId, time};
  }
  bool operator==(const IdKey&) const = default;
};
struct IdKeyHash {
  size_t operator()(const IdKey& key) const {
    return std::hash<uint64_t>()(key.time * 0x9E3779B97F4A7C15u ^ key.processId);
  }
};

bool isMetaObject(const MoxtarMetaInfo& entry) {
  return objInfoMetaLength(entry.objInfolen);
}

}  // namespace

uint32_t eriInactivationQueryType(uint32_t command) {
  for (const QueryType& type : kQueryTypes) {
    if (type.inactivateCommand == command) return type.qryCommand;
  }
  return 0;
}

zarnakObjId eriAnswerObjId(const qryRespBackupData& resp) {
  return objInfoIdOfResp(resp);
}

char* eriTimeProcessName(const qryRespBackupData& resp, char* textP) {
  char id[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(eriAnswerObjId(resp), id);
  constexpr int kTimeWidth = sizeof HL_BACKUPTIME - 1;
  std::snprintf(textP, ERI_OBJECT_NAME_SIZE, "%.*s\\%s", kTimeWidth, id, id + kTimeWidth);
  return textP;
}

int comparePelkRespDbname(MoxtarMetaInfo* aP, MoxtarMetaInfo* bP) {
  return nlsActiveFuncTable()->m_StrICmp(HlDbName(*aP).dbName, HlDbName(*bP).dbName);
}

// The storage server numbers its objects as it takes them, and no two share a number; a
// backup's meta-data object is stored when the backup completes. The time in a backup's name is
// the local time, which repeats an hour when daylight saving time ends: it orders nothing.
int compareQryRespMadeAscend(MoxtarMetaInfo* aP, MoxtarMetaInfo* bP) {
  return compareObjId(aP, bP);
}

// Names that differ only in case name databases of their own: each one's backups stay together.
int comparePelkRespDbnameMade(MoxtarMetaInfo* aP, MoxtarMetaInfo* bP) {
  int byName = comparePelkRespDbname(aP, bP);
  if (byName == 0) byName = strcmp(HlDbName(*aP).dbName, HlDbName(*bP).dbName);
  return byName != 0 ? byName : compareQryRespMadeAscend(aP, bP);
}

DSqlQueryBackupEri::DSqlQueryBackupEri(DSqlQueryBackupParms* parmsP)
    : DSqlQueryBackupEri(parmsP, parmsP != nullptr ? parmsP->qryCommand : 0) {}

DSqlQueryBackupEri::DSqlQueryBackupEri(DSqlQueryBackupParms* parmsP, uint32_t qryCommand)
    : DPelkQueryBackupEri(BackupQuerySpec{
          .fsnameSpecP = m_FsSpec,
          .fsTypeP = getFsType(),
          .objnameListP = &m_ObjNames,
          .objState = parmsP != nullptr && parmsP->bAll == 1 ? kStateAny : kStateActive,
          .backupListP = &m_Answers,
          .pointInTimeP = nullptr}),
      m_QueryParmsP(parmsP),
      m_ServerName(),
      m_FsSpec(),
      m_BackupType(BACKUP_TYPE_QUERY_ANY),
      m_SecondNamesP(&m_OwnSecondNames),
      m_PatternsP(&m_NoPatterns),
      m_LastBeforeP(nullptr),
      m_CountBefore(0) {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::DSqlQueryBackupEri()");
  if (parmsP == nullptr) {
    m_Query.fsnameSpecP = nullptr;
    return;
  }
  if (parmsP->qryBuListP != nullptr) {
    m_LastBeforeP = parmsP->qryBuListP->getLast();
    m_CountBefore = parmsP->qryBuListP->getCount();
  }
  m_BackupType = backupTypeOf(qryCommand);
  if (parmsP->objectPatternListP != nullptr) m_PatternsP = parmsP->objectPatternListP;
  if (m_BackupType == BACKUP_TYPE_GROUP || m_BackupType == BACKUP_TYPE_FILE) {
    if (parmsP->groupFileListP != nullptr) m_SecondNamesP = parmsP->groupFileListP;
  } else if ((m_BackupType == BACKUP_TYPE_LOG || m_BackupType == BACKUP_TYPE_SET) &&
             parmsP->objectNameListP != nullptr) {
    for (EriObjectNameEntry* nameP = parmsP->objectNameListP->getFirst(); nameP != nullptr;
         nameP = parmsP->objectNameListP->getNext(nameP)) {
      EriNameEntry copy{};
      std::snprintf(copy.szName, sizeof copy.szName, "%.*s", static_cast<int>(sizeof nameP->szName),
                    nameP->szName);
      m_OwnSecondNames.addTail(&copy);
    }
  }
  std::snprintf(m_ServerName, sizeof m_ServerName, "%s",
                parmsP->sqlServerNameP != nullptr ? parmsP->sqlServerNameP : "");
  int rc = RC_OK;
  if (parmsP->bAllFilespaces == 1) {
    int length = std::snprintf(m_FsSpec, sizeof m_FsSpec, "%s%s*", m_ServerName, FS_NAME_DELIMITER);
    if (length < 0 || static_cast<size_t>(length) >= sizeof m_FsSpec) rc = RC_FS_NAME_TOO_LONG;
  } else {
    rc = buildFsName(m_FsSpec, m_ServerName, 0);
  }
  if (rc != RC_OK) {
    putRcMessage(rc);
    m_Query.fsnameSpecP = nullptr;
  }
}

DSqlQueryBackupEri::~DSqlQueryBackupEri() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::~DSqlQueryBackupEri()");
}

int DSqlQueryBackupEri::PreConditionCheck() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::PreConditionCheck()");
  DSqlQueryBackupParms* p = m_QueryParmsP;
  const char* faultP = nullptr;
  if (p == nullptr || m_pelkLogonSessInfoP == nullptr) {
    faultP = "NULL sessInfo pointer on a query backup";
  } else if (p->dbNameListP == nullptr) {
    faultP = "Empty database list on a query backup";
  } else if (p->qryBuListP == nullptr) {
    faultP = "NULL return BU list on a query backup";
  } else if (p->bFillDbElems == 0 && p->bFileInfo != 0) {
    if (p->qryBuListP->getCount() == 0) {
      faultP = "qryRespBackupData list is empty on query with fileinfo only";
    }
    for (MoxtarMetaInfo* entryP = p->qryBuListP->getFirst(); faultP == nullptr && entryP != nullptr;
         entryP = p->qryBuListP->getNext(entryP)) {
      if (entryP->hublorDbElemP == nullptr)
        faultP = "hublorDbElemP is null on query with fileinfo only";
    }
  }
  if (faultP == nullptr) TRACE_RETURN(RC_OK);
  TRACE_LINE(TRC_ERI, "%s\n", faultP);
  TRACE_RETURN(putRcMessage(RC_INTERNAL_ERROR));
}

uint32_t DSqlQueryBackupEri::ProcessQueryData(qryRespBackupData* respP) {
  if (!ownFilespace(respP->objName.fs)) {
    TRACE_LINE(TRC_ERI, "Dropping %s%s%s: the filespace is another server's.\n", respP->objName.fs,
               respP->objName.hl, respP->objName.ll);
    return 0;
  }
  if (m_PatternsP->getCount() == 0) return ERI_KEEP_ENTRY;
  char name[ERI_OBJECT_NAME_SIZE];
  eriTimeProcessName(*respP, name);
  for (EriObjectNameEntry* patternP = m_PatternsP->getFirst(); patternP != nullptr;
       patternP = m_PatternsP->getNext(patternP)) {
    char pattern[ERI_OBJECT_NAME_SIZE + 1];
    std::snprintf(pattern, sizeof pattern, "%.*s", static_cast<int>(sizeof patternP->szName),
                  patternP->szName);
    if (isMatch(name, pattern, 0) != 0) return ERI_KEEP_ENTRY;
  }
  TRACE_LINE(TRC_ERI, "Dropping backup %s%s (%s): no pattern matches.\n", respP->objName.hl,
             respP->objName.ll, name);
  return 0;
}

// Every filespace of the server is asked for with the pattern <server>\*, which reaches the
// filespaces of the machine's named instances (<server>\DATA\meta\0000) too; a server name with
// a wildcard asks for several servers on purpose.
bool DSqlQueryBackupEri::ownFilespace(const char* fsNameP) const {
  if (m_QueryParmsP->bAllFilespaces != 1 || std::strchr(m_ServerName, '*') != nullptr) return true;
  char server[OBJ_NAME_MAX_SERVER_LENGTH + 1];
  return extractServerName(fsNameP, server) == RC_OK && std::strcmp(server, m_ServerName) == 0;
}

int DSqlQueryBackupEri::addObjectName(const char* dbNameP, const char* secondNameP) {
  pelkObjName name;
  std::memset(&name, 0, sizeof name);
  int rc = buildHl(name.hl, dbNameP, secondNameP);
  if (rc != RC_OK) return rc;
  buildQueryLl(name.ll, m_BackupType);
  TRACE_LINE(TRC_ERI, "Query name %s%s\n", name.hl, name.ll);
  return m_ObjNames.addTail(&name);
}

// One name per database and second name. Without second names a backup of any type but full
// and differential has a second part in its high-level name, so the database's names with one
// ("\db\*") are asked for as well, unless the database pattern ends in "*" and covers them.
int DSqlQueryBackupEri::buildObjectNames() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::buildObjectNames()");
  EriNameList* dbNamesP = m_QueryParmsP->dbNameListP;
  bool withSecondParts = m_BackupType != BACKUP_TYPE_FULL && m_BackupType != BACKUP_TYPE_DIFFFULL;
  for (EriNameEntry* dbP = dbNamesP->getFirst(); dbP != nullptr; dbP = dbNamesP->getNext(dbP)) {
    for (EriNameEntry* secondP = m_SecondNamesP->getFirst(); secondP != nullptr;
         secondP = m_SecondNamesP->getNext(secondP)) {
      int rc = addObjectName(dbP->szName, secondP->szName);
      if (rc != RC_OK) TRACE_RETURN(rc);
    }
    if (m_SecondNamesP->getCount() != 0) continue;
    int rc = addObjectName(dbP->szName, nullptr);
    if (rc != RC_OK) TRACE_RETURN(rc);
    size_t length = std::strlen(dbP->szName);
    bool endsInStar = length > 0 && dbP->szName[length - 1] == '*';
    if (!withSecondParts || endsInStar) continue;
    rc = addObjectName(dbP->szName, "*");
    if (rc != RC_OK) TRACE_RETURN(rc);
  }
  TRACE_RETURN(RC_OK);
}

int DSqlQueryBackupEri::takeAnswers() {
  MoxtarMetaList* listP = m_QueryParmsP->qryBuListP;
  int rc = RC_OK;
  for (qryRespBackupData* answerP = m_Answers.getFirst(); answerP != nullptr;
       answerP = m_Answers.remove(answerP)) {
    if (rc != RC_OK) continue;
    MoxtarMetaInfo entry;
    static_cast<qryRespBackupData&>(entry) = *answerP;
    rc = listP->addTail(&entry);
  }
  return rc;
}

MoxtarMetaInfo* DSqlQueryBackupEri::firstAdded() {
  MoxtarMetaList* listP = m_QueryParmsP->qryBuListP;
  return m_LastBeforeP == nullptr ? listP->getFirst() : listP->getNext(m_LastBeforeP);
}

uint32_t DSqlQueryBackupEri::addedCount() {
  return m_QueryParmsP->qryBuListP->getCount() - m_CountBefore;
}

void DSqlQueryBackupEri::sortAdded() {
  MoxtarMetaList* listP = m_QueryParmsP->qryBuListP;
  uint32_t count = addedCount();
  if (count < 2) return;
  listP->sublistSortbmrg(firstAdded(), listP->getLast(), static_cast<int>(count),
                         comparePelkRespDbnameMade, nullptr);
}

// Stores of earlier versions gave a log and a full backup made in one second by processes of one
// id a single identity: both are listed.
void DSqlQueryBackupEri::removeDuplicates() {
  removeDuplicateBackups(*m_QueryParmsP->qryBuListP, firstAdded());
}

void removeDuplicateBackups(MoxtarMetaList& list, MoxtarMetaInfo* firstP) {
  // The entry kept for each identity of the database at hand. The list is sorted by database
  // name, so a database's entries are neighbours and each entry's name is read once.
  std::unordered_map<IdKey, MoxtarMetaInfo*, IdKeyHash> kept;
  std::string database;
  MoxtarMetaInfo* entryP = firstP;
  while (entryP != nullptr) {
    HlDbName name(*entryP);
    if (kept.empty() || nlsActiveFuncTable()->m_StrICmp(name.dbName, database.c_str()) != 0) {
      kept.clear();
      database = name.dbName;
    }
    auto [at, first] = kept.try_emplace(IdKey::of(eriAnswerObjId(*entryP)), entryP);
    MoxtarMetaInfo* keptP = at->second;
    if (first || (isMetaObject(*keptP) && isMetaObject(*entryP))) {
      entryP = list.getNext(entryP);
      continue;
    }
    if (!isMetaObject(*keptP) && isMetaObject(*entryP)) *keptP = *entryP;
    entryP = list.remove(entryP);
  }
}

int DSqlQueryBackupEri::addDatabaseElements() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::addDatabaseElements()");
  DSqlQueryBackupParms* p = m_QueryParmsP;
  if (p->dbElemListP == nullptr) {
    TRACE_LINE(TRC_ERI, "A required %s parameter was not passed.\n", "dbElemListP");
    TRACE_RETURN(putRcMessage(RC_INTERNAL_ERROR));
  }
  for (MoxtarMetaInfo* entryP = firstAdded(); entryP != nullptr;
       entryP = p->qryBuListP->getNext(entryP)) {
    SqlHublorDbElement element;
    std::memset(&element, 0, sizeof element);
    int rc = p->dbElemListP->addTail(&element);
    if (rc != RC_OK) TRACE_RETURN(putRcMessage(rc));
    SqlHublorDbElement* elementP = p->dbElemListP->getLast();
    fillQueryBackupEntry(entryP, elementP);
    elementP->pGroupList = p->dbElemGroupListP;
    elementP->pFileList = p->dbElemFileListP;
  }
  TRACE_RETURN(RC_OK);
}

// A new summary element at the first entry and wherever the database name changes, compared
// in exact case.
int DSqlQueryBackupEri::summarise() {
  CLinkedList<DbSummaryElement>* summaryP = m_QueryParmsP->dbSummaryListP;
  if (summaryP == nullptr) return RC_OK;
  DbSummaryElement* lastP = nullptr;
  for (MoxtarMetaInfo* entryP = firstAdded(); entryP != nullptr;
       entryP = m_QueryParmsP->qryBuListP->getNext(entryP)) {
    HlDbName name(*entryP);
    if (lastP != nullptr && std::strcmp(lastP->szDbName, name.dbName) == 0) {
      lastP->count++;
      continue;
    }
    DbSummaryElement element{};
    std::snprintf(element.szDbName, sizeof element.szDbName, "%.*s",
                  static_cast<int>(sizeof element.szDbName - 1), name.dbName);
    element.firstP = entryP;
    element.count = 1;
    int rc = summaryP->addTail(&element);
    if (rc != RC_OK) return putRcMessage(rc);
    lastP = summaryP->getLast();
  }
  return RC_OK;
}

int DSqlQueryBackupEri::nothingFound() {
  nlsprintf(m_ErrorTextP, ERI_MESSAGE_SIZE, agentRcMessage(RC_NOTHING_FOUND), m_ServerName);
  return RC_NOTHING_FOUND;
}

// The file information of every backup of the list: its meta-data object read into the group
// and file lists of its database element (restoreMetaList, which first puts the list into
// restore order).
int DSqlQueryBackupEri::readFileInfo() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::readFileInfo()");
  DSqlQueryBackupParms* p = m_QueryParmsP;
  if (p->bMetaMountWait != 0) {
    nlsprintf(m_ErrorTextP, ERI_MESSAGE_SIZE, zmsg::WAITING_FOR_MOUNT);
    StatusInfo status{};
    status.kind = msgoutStatus;
    status.msgout.textP = m_ErrorTextP;
    if (p->statusFunctionP != nullptr) p->statusFunctionP(status);
  }
  MetaListRead read;
  read.statusMilliSeconds = p->nStatusMilliSeconds;
  read.statusFunctionP = p->statusFunctionP;
  read.moxtarMetaInfoList = p->qryBuListP;
  read.bMountWait = p->bMetaMountWait;
  read.bufferSize = p->nBufferSize;
  read.numBuffers = p->nBuffers;
  read.cancelledP = GetCancelPtr();
  read.pelkHandle = sessionHandle();
  read.msgBufferP = m_ErrorTextP;
  MetaListTally tally;
  TRACE_RETURN(restoreMetaList(read, &tally));
}

int DSqlQueryBackupEri::ProcessRequestDetails() {
  return queryStoredBackups();
}

int DSqlQueryBackupEri::queryStoredBackups() {
  TRACE_ENTRY(TRC_ERI, "DSqlQueryBackupEri::queryStoredBackups()");
  int rc = PreConditionCheck();
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (m_QueryParmsP->bFillDbElems == 0 && m_QueryParmsP->bFileInfo != 0) {
    TRACE_RETURN(readFileInfo());
  }
  rc = buildObjectNames();
  if (rc != RC_OK) TRACE_RETURN(putRcMessage(rc));
  rc = DPelkQueryBackupEri::ProcessRequestDetails();
  int takeRc = takeAnswers();
  if (rc == RC_OK) rc = takeRc;
  if (rc == RC_NO_FILESPACE_MATCH) TRACE_RETURN(nothingFound());
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (addedCount() == 0) TRACE_RETURN(nothingFound());
  sortAdded();
  removeDuplicates();
  if (m_QueryParmsP->bFillDbElems != 0) rc = addDatabaseElements();
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (m_QueryParmsP->bFileInfo == 0) TRACE_RETURN(summarise());
  // The reading puts the list into restore order: sorted again after it.
  rc = readFileInfo();
  if (rc != RC_OK) TRACE_RETURN(rc);
  sortAdded();
  TRACE_RETURN(summarise());
}
