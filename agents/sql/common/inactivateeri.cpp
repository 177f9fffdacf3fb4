// The inactivation request.
#include "inactivateeri.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "errormsg.h"
#include "logchain.h"
#include "msgids.h"
#include "msgout.h"
#include "objinfo.h"
#include "pstime.h"
#include "qrydataobj.h"
#include "statusinfo.h"

namespace {

// The inactivation command of each backup type, indexed by the type.
constexpr uint32_t kTypeCommands[] = {
    ERI_CMD_INACTIVATE_FULL,  ERI_CMD_INACTIVATE_DIFF, ERI_CMD_INACTIVATE_LOG,
    ERI_CMD_INACTIVATE_GROUP, ERI_CMD_INACTIVATE_FILE, ERI_CMD_INACTIVATE_SET,
};

// An inactivation of one type inactivates backups of that type only, whatever the record's
// query type says; the others (every type, the backup request's) ask for the record's.
uint32_t queryTypeOf(const CInactivateBackupsParms* parmsP) {
  if (parmsP == nullptr) return 0;
  uint32_t qryCommand = eriInactivationQueryType(parmsP->command);
  return qryCommand != 0 ? qryCommand : parmsP->qryCommand;
}

void sendStatus(StatusFunction statusP, const StatusInfo& status) {
  if (statusP != nullptr) statusP(status);
}

// The display name of a backup type without the blanks that align it in a column.
std::string typeName(uint32_t backupType) {
  std::string type = backupTypeDisplayNames[std::min<uint32_t>(backupType, BACKUP_TYPE_INVALID)];
  type.erase(type.find_last_not_of(' ') + 1);
  return type;
}

// The reads of what is listed that the inactivation concludes on, at most, until two agree.
constexpr int kWholeReads = 4;

}  // namespace

// What one run counts and keeps.
struct CInactivateBackupsEri::Run {
  StatusFunction statusP;
  pelkUint32_t handle;
  MoxtarConfirmSession* confirmP;  // the one session every inactivation of the run confirms on
  uint32_t listed;
  uint32_t item;
  uint32_t skipped;  // too recent, or left alone as another run changed them
  uint32_t tooRecent;
  bool unlisted;  // the backup in hand: a cancel cut its inactivation short once its meta-data
                  // object's transaction had committed
  agentDateTime now;
  char dbNamesText[ERI_NAME_TEXT_SIZE];
  char serverText[MOXTAR_ERROR_TEXT_SIZE];
  std::set<std::string> removed;  // the identities of the backups the run took out of the listing
  bool handedIn = false;          // the caller chose the backups (the window's checked rows)
};

CInactivateBackupsEri::CInactivateBackupsEri(CInactivateBackupsParms* parmsP)
    : DSqlQueryBackupEri(parmsP, queryTypeOf(parmsP)), m_NowRtn(dateGetNow), m_ParmsP(parmsP) {
  TRACE_ENTRY(TRC_ERI, "CInactivateBackupsEri::CInactivateBackupsEri()");
}

CInactivateBackupsEri::~CInactivateBackupsEri() {
  TRACE_ENTRY(TRC_ERI, "CInactivateBackupsEri::~CInactivateBackupsEri()");
}

bool CInactivateBackupsEri::isQuiet() const {
  return m_ParmsP->command == ERI_CMD_BACKUP_FULL;
}

// The caller's list as it stands, or, when it is empty, what the query finds.
int CInactivateBackupsEri::queryIfEmpty() {
  if (m_ParmsP->qryBuListP->getCount() != 0) return RC_OK;
  if (!isQuiet() && m_ParmsP->statusFunctionP != nullptr) {
    StatusInfo status{};
    status.kind = msgoutStatus;
    char text[NLS_MSG_MAX];
    nlsprintf(text, sizeof text, zmsg::QUERY_STORED_BACKUPS);
    status.msgout.textP = text;
    m_ParmsP->statusFunctionP(status);
  }
  return queryStoredBackups();
}

// The backup's meta-data object and then its data objects, in transactions of at most the
// session's objects per transaction. The meta-data object goes first: it is what lists the backup
// as restorable, so a run interrupted between transactions leaves either the whole backup active
// or no longer listed, never listed with data objects the server may expire. A backup with data
// objects missing is inactivated with what there is. A backup whose meta-data object no longer
// carries the version chosen is left as it is and gives 1318.
int CInactivateBackupsEri::inactivateObjects(Run& run, MoxtarMetaInfo* entryP, char* textP) {
  run.unlisted = false;
  MoxtarBackupList objects;
  int rc = objects.addTail(entryP);
  if (rc != RC_OK) return rc;
  rc = qryDataObjects(m_pelkApiStatusObjP, entryP, GetCancelPtr(), run.handle, &objects, textP);
  if (rc == RC_CORRUPT_BACKUP) {
    TRACE_LINE(TRC_ERI,
               "The inactivate processing of a corrupt backup is being allowed to continue.\n");
    textP[0] = '\0';
    rc = RC_OK;
  }
  if (rc != RC_OK) return rc;
  char dbName[OBJ_NAME_MAX_HL_LENGTH + 1];
  char otherName[OBJ_NAME_MAX_HL_LENGTH + 1];
  extractHlNames(entryP->objName.hl, dbName, otherName);
  uint32_t backupType = BACKUP_TYPE_INVALID;
  extractBackupType(entryP->objName.ll, &backupType);
  if (!isQuiet()) {
    writeMoxtarServerLog(m_pelkApiStatusObjP, run.serverText, run.handle, nullptr,
                         zmsg::EVENT_INACTIVATE_BACKUP, typeName(backupType).c_str(), dbName);
  }
  StatusInfo begin{};
  begin.kind = beginStatus;
  if ((m_ParmsP->command == ERI_CMD_BACKUP_FULL || m_ParmsP->command == ERI_CMD_INACTIVATE_ALL) &&
      backupType < BACKUP_TYPE_INVALID) {
    begin.command = kTypeCommands[backupType];
  }
  // Several backups of one database can be inactivated in a run: the time each was made tells
  // them apart.
  zarnakObjId id = eriAnswerObjId(*entryP);
  char made[DATE_TIME_TEXT_SIZE];
  dateFormat(&id.backupTime, made);
  begin.begin.nameP = dbName;
  begin.begin.secondNameP = made;
  begin.begin.item = run.item;
  begin.begin.items = run.listed;
  sendStatus(run.statusP, begin);
  uint32_t count = 0;
  rc = inactivateBackup(m_pelkApiStatusObjP, run.handle, GetCancelPtr(), run.confirmP, &objects,
                        &count, textP);
  // The meta-data object goes first: once its transaction committed, the backup is no longer
  // listed, whatever the cancel left of its data objects.
  run.unlisted = rc == RC_CANCELED_BY_USER && count > 0;
  return rc;
}

namespace {

// The database part of an object's high-level name, the identity in its attributes and the
// low-level name: a backup's objects under their final names all carry the same.
std::string backupKey(const qryRespBackupData& object) {
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char other[OBJ_NAME_MAX_HL_LENGTH + 1];
  extractHlNames(object.objName.hl, db, other);
  char id[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(eriAnswerObjId(object), id);
  return db + std::string("\\") + id + "\\" + object.objName.ll;
}

}  // namespace

// The active objects of the request's databases in the server's filespaces that match fsP,
// under their final names: a run still in progress has only temporary names ("\TYPE." and its
// identity), and its completion gives the final names together with the meta-data object.
int CInactivateBackupsEri::queryFinalObjects(Run& run, const char* fsP, MoxtarBackupList* listP,
                                             uint32_t* cancelP) {
  MoxtarBackupList found;
  for (EriNameEntry* dbP = m_ParmsP->dbNameListP->getFirst(); dbP != nullptr;
       dbP = m_ParmsP->dbNameListP->getNext(dbP)) {
    for (const char* secondP : {static_cast<const char*>(nullptr), "*"}) {
      pelkObjName name;
      memset(&name, 0, sizeof name);
      name.objType = PELK_OBJ_FILE;
      snprintf(name.fs, sizeof name.fs, "%s", fsP);
      if (buildHl(name.hl, dbP->szName, secondP) != RC_OK) continue;
      snprintf(name.ll, sizeof name.ll, "\\*");
      agentDateTime none{};
      int rc =
          qryBackupObjects(m_pelkApiStatusObjP, run.handle, PELK_ACTIVE, none, name, "",
                           cancelP != nullptr ? cancelP : GetCancelPtr(), &found, run.serverText);
      if (rc != RC_OK && rc != RC_NO_BACKUP_MATCH) return rc;
    }
  }
  for (qryRespBackupData* p = found.getFirst(); p != nullptr; p = found.remove(p)) {
    if (strchr(p->objName.ll, '.') != nullptr) continue;
    int rc = listP->addTail(p);
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

// An inactivation interrupted after its first transaction leaves the backup no longer listed
// (its meta-data object inactive) with data objects active: data objects under final names
// whose backup has no active meta-data object. Each inactivation of the databases makes those
// inactive, of every type. Full, differential, group and file backups store under the same
// names again, and one completing between the reads below is seen whole: the data objects are
// read before the meta-data objects, so that a backup completing meanwhile is seen with its
// meta-data object; one completing after both reads stores new versions, which the inactivation
// leaves alone, since it takes only the version each name carried when read (see
// inactivateBackupObjects). The meta-data objects are read whole (readListingWhole): a read that
// lacks the backup of a data object read is read again, and a data object goes only where two
// reads in a row agree, and no read of the run lists its backup. An inactivation that selected
// no backup inactivates nothing: the next one of the databases that selects one takes the
// orphans. Failures are traced only: they leave the orphans to the next run.
void CInactivateBackupsEri::inactivateOrphans(Run& run) {
  if (run.handle == 0 || run.listed == 0 || m_ParmsP->dbNameListP == nullptr) return;
  char fsPattern[OBJ_NAME_MAX_FS_LENGTH + 1];
  if (buildDataFsPattern(fsPattern, m_ServerName) != RC_OK) return;
  MoxtarFilespaceList spaces;
  int rc = qryFilespaces(m_pelkApiStatusObjP, run.handle, PELK_ANYMATCH, fsPattern, getFsType(),
                         GetCancelPtr(), &spaces, run.serverText, 0);
  MoxtarBackupList data;
  for (qryRespFSData* spaceP = spaces.getFirst(); rc == RC_OK && spaceP != nullptr;
       spaceP = spaces.getNext(spaceP)) {
    // The pattern also brings back other instances' filespaces (see buildDataFsPattern).
    if (ownDataFsIndex(spaceP->fsName, m_ServerName) == 0) continue;
    rc = queryFinalObjects(run, spaceP->fsName, &data);
  }
  if (rc != RC_OK) return;
  if (m_BetweenSweepReadsRtn != nullptr) m_BetweenSweepReadsRtn();
  if (data.getCount() == 0) return;
  char metaFs[OBJ_NAME_MAX_FS_LENGTH + 1];
  if (buildFsName(metaFs, m_ServerName, 0) != RC_OK) return;
  std::set<std::string> everListed;  // by any read of the run
  std::set<std::string> last, before;
  auto readOnce = [&] {
    MoxtarBackupList metas;
    int queryRc = queryFinalObjects(run, metaFs, &metas);
    if (queryRc != RC_OK) return queryRc;
    before = std::move(last);
    last.clear();
    for (qryRespBackupData* p = metas.getFirst(); p != nullptr; p = metas.getNext(p))
      last.insert(backupKey(*p));
    everListed.insert(last.begin(), last.end());
    return RC_OK;
  };
  auto settled = [&] {
    for (qryRespBackupData* p = data.getFirst(); p != nullptr; p = data.getNext(p))
      if (last.count(backupKey(*p)) == 0) return false;
    return true;
  };
  rc = readListingWhole(kWholeReads, readOnce, settled, [&] { return last == before; });
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ERI, "The backups are not read whole, rc = %d: no data object inactivated.\n",
               rc);
    return;
  }
  for (qryRespBackupData* p = data.getFirst(); p != nullptr;) {
    if (everListed.count(backupKey(*p)) != 0) {
      p = data.remove(p);
      continue;
    }
    TRACE_LINE(TRC_ERI, "No active backup lists the data object %s%s%s: inactivating it.\n",
               p->objName.fs, p->objName.hl, p->objName.ll);
    p = data.getNext(p);
  }
  if (data.getCount() == 0) return;
  uint32_t count = 0;
  rc = inactivateBackupObjects(m_pelkApiStatusObjP, run.handle, GetCancelPtr(), &data, &count,
                               run.serverText, 0, run.confirmP);
  TRACE_LINE(TRC_ERI, "%u data objects without a backup inactivated, rc = %d\n", count, rc);
}

// A backup the storage server lists, as the look after the last commit hands it to the one rule
// of what the ordinary restore applies (chooseRestoreChain): its database, identity, type, the
// number that orders it as made and its facts.
struct CInactivateBackupsEri::Listed {
  std::string db;
  std::string id;
  uint32_t type = BACKUP_TYPE_INVALID;
  uint64_t made = 0;
  ChainSet set;
  qryRespBackupData* answerP = nullptr;  // in the answers read with it
};

// The backups the storage server lists now of the request's databases (their meta-data objects
// under final names), with their answers in *answersP. False when they cannot be read.
bool CInactivateBackupsEri::readListed(Run& run, std::vector<Listed>* listedP,
                                       MoxtarBackupList* answersP) {
  listedP->clear();
  // A cancel that came once the run's backups were handled stops nothing: the look is read whole.
  uint32_t uncancelled = 0;
  char metaFs[OBJ_NAME_MAX_FS_LENGTH + 1];
  if (run.handle == 0 || m_ParmsP->dbNameListP == nullptr ||
      buildFsName(metaFs, m_ServerName, 0) != RC_OK ||
      queryFinalObjects(run, metaFs, answersP, &uncancelled) != RC_OK)
    return false;
  for (qryRespBackupData* p = answersP->getFirst(); p != nullptr; p = answersP->getNext(p)) {
    Listed listed;
    objInfo info;
    char db[OBJ_NAME_MAX_HL_LENGTH + 1];
    char second[OBJ_NAME_MAX_HL_LENGTH + 1];
    if (extractBackupType(p->objName.ll, &listed.type) != RC_OK ||
        objInfoFromResp(*p, OBJINFO_META_SIZE, &info) != RC_OK ||
        extractHlNames(p->objName.hl, db, second) != RC_OK)
      continue;
    if (listed.type != BACKUP_TYPE_FULL && listed.type != BACKUP_TYPE_DIFFFULL &&
        listed.type != BACKUP_TYPE_LOG)
      continue;
    char text[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(info.id, text);
    listed.db = db;
    listed.id = text;
    listed.made = objIdNumber(*p);
    listed.set = chainSetOf(listed.type, info);
    listed.answerP = p;
    // The queries of a database's names and of its second names may both answer one object.
    bool again = std::any_of(listedP->begin(), listedP->end(), [&](const Listed& l) {
      return l.made == listed.made && l.id == listed.id;
    });
    if (!again) listedP->push_back(listed);
  }
  return true;
}

// The listed backups the ordinary restore of what is listed cannot apply, by the one rule over
// each database's backups in the order made.
std::vector<const CInactivateBackupsEri::Listed*> CInactivateBackupsEri::cutListed(
    std::vector<Listed>& listed) {
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.db != b.db ? a.db < b.db : a.made < b.made;
  });
  std::vector<const Listed*> cut;
  for (std::size_t from = 0; from < listed.size();) {
    std::size_t to = from;
    std::vector<ChainSet> sets;
    for (; to < listed.size() && listed[to].db == listed[from].db; to++)
      sets.push_back(listed[to].set);
    chainNumbersOfStored(&sets);
    ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
    for (std::size_t k = 0; k < sets.size(); k++)
      if (choice.cut[k]) cut.push_back(&listed[from + k]);
    from = to;
  }
  return cut;
}

// Whether the request asks for the log backup: a log inactivation (or one of every type) whose
// names and patterns take it.
bool CInactivateBackupsEri::askedFor(qryRespBackupData* answerP) {
  if (m_BackupType != BACKUP_TYPE_LOG && m_BackupType != BACKUP_TYPE_QUERY_ANY) return false;
  char db[OBJ_NAME_MAX_HL_LENGTH + 1];
  char second[OBJ_NAME_MAX_HL_LENGTH + 1];
  if (extractHlNames(answerP->objName.hl, db, second) != RC_OK) return false;
  bool named = m_SecondNamesP->getCount() == 0;
  for (EriNameEntry* nameP = m_SecondNamesP->getFirst(); nameP != nullptr && !named;
       nameP = m_SecondNamesP->getNext(nameP)) {
    named = isMatch(second, nameP->szName, 1) != 0;
  }
  return named && ProcessQueryData(answerP) == ERI_KEEP_ENTRY;
}

// What is listed after the run's last commit, as the one rule of what the ordinary restore
// applies sees it, whoever made or inactivated what and whenever: a log it cannot apply that the
// request asks for (stored meanwhile on a log the run took out, say; never where the caller chose
// the backups) is inactivated too, and the listing read again; every other backup it cannot apply
// (a differential whose full backup is no longer listed, a log whose chain is not) is named with
// what to do. 0, or 402 when one is named or the listing cannot be read again (then whether the
// listed backups restore is not known).
int CInactivateBackupsEri::settleListed(Run& run) {
  // The backups the run chose are not chosen again: one it left (too recent, changed meanwhile)
  // is named like any other the rule cannot apply.
  std::set<std::string> taken;
  MoxtarMetaList* listP = m_ParmsP->qryBuListP;
  for (MoxtarMetaInfo* p = listP->getFirst(); p != nullptr; p = listP->getNext(p)) {
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(eriAnswerObjId(*p), id);
    taken.insert(id);
  }
  for (;;) {
    MoxtarBackupList answers;
    std::vector<Listed> now;
    // The look concludes either way (a backup named, or none), so no one read settles it: two
    // reads in a row must list the same backups.
    std::vector<std::string> last, before;
    auto readOnce = [&] {
      answers.freeAll();
      if (!readListed(run, &now, &answers)) return RC_API_CALL_FAILED;
      before = std::move(last);
      last.clear();
      for (const Listed& listed : now) last.push_back(listed.db + "\\" + listed.id);
      std::sort(last.begin(), last.end());
      return RC_OK;
    };
    if (readListingWhole(
            kWholeReads, readOnce, [] { return false; }, [&] { return last == before; }) != RC_OK) {
      TRACE_LINE(TRC_ERI, "What is listed cannot be read again after the last commit.\n");
      char text[NLS_MSG_MAX];
      nlsprintf(text, sizeof text, zmsg::INACTIVATE_LISTING_UNREAD, run.dbNamesText);
      tellLeft(run, text, run.dbNamesText);
      return RC_NOT_ALL_DONE;
    }
    std::vector<const Listed*> cut = cutListed(now);
    bool took = false;
    for (const Listed* listedP : cut) {
      char id[ZARNAK_OBJ_ID_TEXT_SIZE];
      zarnakObjIdText(eriAnswerObjId(*listedP->answerP), id);
      if (run.handedIn || listedP->type != BACKUP_TYPE_LOG || taken.count(id) != 0 ||
          GetCancelStatus() != 0 || !askedFor(listedP->answerP))
        continue;
      TRACE_LINE(TRC_ERI, "The log %s no longer restores and is asked for: inactivated too.\n",
                 listedP->id.c_str());
      MoxtarMetaInfo entry;
      static_cast<qryRespBackupData&>(entry) = *listedP->answerP;
      if (listP->addTail(&entry) != RC_OK) return RC_NO_MEMORY;
      taken.insert(id);
      run.listed++;
      inactivateOne(run, listP->getLast());
      took = true;
    }
    if (took) continue;
    for (const Listed* listedP : cut) {
      char text[NLS_MSG_MAX];
      nlsprintf(text, sizeof text, zmsg::INACTIVATE_LEFT_WITHOUT_CHAIN,
                typeName(listedP->type).c_str(), listedP->db.c_str(), listedP->id.c_str());
      tellLeft(run, text, listedP->db.c_str());
    }
    return cut.empty() ? RC_OK : RC_NOT_ALL_DONE;
  }
}

// A text of the look after the last commit, about the database(s) nameP: to the status callback,
// which names them so that a window lists the text beside the backups inactivated, and to the
// activity log.
void CInactivateBackupsEri::tellLeft(Run& run, const char* textP, const char* nameP) {
  StatusInfo status{};
  status.kind = msgoutStatus;
  status.msgout.textP = textP;
  status.msgout.nameP = nameP;
  sendStatus(run.statusP, status);
  if (gLogP != nullptr) gLogP->LogActivityLog(textP);
}

void CInactivateBackupsEri::inactivateOne(Run& run, MoxtarMetaInfo* entryP) {
  psTimer timer;
  timer.start();
  run.item++;
  entryP->nActionRc = RC_OK;
  char text[NLS_MSG_MAX] = "";
  zarnakObjId id = eriAnswerObjId(*entryP);
  char made[DATE_TIME_TEXT_SIZE];
  dateFormat(&id.backupTime, made);
  bool tooYoung =
      m_ParmsP->nOlderthan > 0 && (dateCompare(&id.backupTime, &run.now) > 0 ||
                                   dateDiffDays(&run.now, &id.backupTime) < m_ParmsP->nOlderthan);
  if (tooYoung) {
    TRACE_LINE(TRC_ERI, "Skipping backup inactivation, not 'older than'...\n");
    nlsprintf(text, sizeof text, zmsg::INACTIVATE_TOO_RECENT, made, m_ParmsP->nOlderthan);
    entryP->nActionRc = RC_SKIPPED;
    run.tooRecent++;
  } else {
    entryP->nActionRc = inactivateObjects(run, entryP, text);
    if (entryP->nActionRc == RC_OK || run.unlisted) {
      m_ParmsP->nInactivated++;
      char inactivated[ZARNAK_OBJ_ID_TEXT_SIZE];
      zarnakObjIdText(id, inactivated);
      run.removed.insert(inactivated);
    }
    if (run.unlisted) nlsprintf(text, sizeof text, zmsg::INACTIVATE_CANCELLED_UNLISTED, made);
    if (entryP->nActionRc == RC_SKIPPED) {
      nlsprintf(text, sizeof text, zmsg::INACTIVATE_BACKUP_CHANGED, made);
    }
  }
  if (entryP->nActionRc == RC_SKIPPED) run.skipped++;
  timer.stop();
  char dbName[OBJ_NAME_MAX_HL_LENGTH + 1];
  char otherName[OBJ_NAME_MAX_HL_LENGTH + 1];
  extractHlNames(entryP->objName.hl, dbName, otherName);
  StatusInfo end{};
  end.kind = endStatus;
  if (isQuiet()) end.command = ERI_CMD_INACTIVATE_ALL;
  end.end.elapsedSeconds = timer.elapsedSeconds();
  end.end.nameP = dbName;
  end.end.textP = text[0] != '\0' ? text : nullptr;
  end.end.rc = entryP->nActionRc;
  sendStatus(run.statusP, end);
  if (entryP->nActionRc == RC_OK || entryP->nActionRc == RC_SKIPPED || gLogP == nullptr) return;
  gLogP->LogActivityLog(zmsg::INACTIVATE_BACKUP_FAILED, entryP->nActionRc, dbName);
  logTextOrRcMessage(text, entryP->nActionRc);
}

int CInactivateBackupsEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "CInactivateBackupsEri::ProcessRequestDetails()");
  psTimer timer;
  timer.start();
  if (m_ParmsP == nullptr || m_ParmsP->qryBuListP == nullptr) {
    TRACE_LINE(TRC_ERI, "A required %s parameter was not passed.\n",
               m_ParmsP == nullptr ? "m_ParmsP" : "qryBuListP");
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  m_ParmsP->nInactivated = 0;
  Run run{};
  run.statusP = m_ParmsP->statusFunctionP;
  MoxtarConfirmSession own(m_pelkApiStatusObjP);
  run.confirmP = m_ParmsP->confirmP != nullptr ? m_ParmsP->confirmP : &own;
  if (!isQuiet()) {
    StatusInfo start{};
    start.kind = startStatus;
    sendStatus(run.statusP, start);
  }
  run.handedIn = m_ParmsP->qryBuListP->getCount() != 0;
  int rc = queryIfEmpty();
  if (rc != RC_OK && rc != RC_NOTHING_FOUND) TRACE_RETURN(rc);
  MoxtarMetaList* listP = m_ParmsP->qryBuListP;
  run.listed = listP->getCount();
  run.handle = sessionHandle();
  if (run.listed != 0 && run.handle == 0) {
    TRACE_LINE(TRC_ERI, "An invalid hublor session handle has been detected.\n");
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  eriNameListText(m_ParmsP->dbNameListP, run.dbNamesText);
  if (!isQuiet() && run.listed != 0) {
    writeMoxtarServerLog(m_pelkApiStatusObjP, run.serverText, run.handle, nullptr,
                         zmsg::EVENT_INACTIVATE_BEGIN, run.dbNamesText);
  }
  if (m_ParmsP->nOlderthan > 0) m_NowRtn(&run.now);
  // A cancel stops the run before the next backup, and the backup in hand when that failed
  // meanwhile; one that comes once every backup listed was handled stops nothing: the run keeps
  // its own outcome, and every backup whose transactions committed counts as inactivated.
  bool stopped = false;
  for (MoxtarMetaInfo* entryP = listP->getFirst(); entryP != nullptr && !stopped;
       entryP = listP->getNext(entryP)) {
    inactivateOne(run, entryP);
    bool failed = entryP->nActionRc != RC_OK && entryP->nActionRc != RC_SKIPPED;
    stopped = GetCancelStatus() != 0 && (failed || listP->getNext(entryP) != nullptr);
  }
  int meanwhileRc = RC_OK;
  if (!isQuiet() && !stopped && !run.removed.empty()) meanwhileRc = settleListed(run);
  m_FailureStandsOverCancel = !stopped;
  if (GetCancelStatus() == 0) inactivateOrphans(run);
  rc = RC_OK;
  if (stopped) {
    rc = RC_CANCELED_BY_USER;
  } else if (m_ParmsP->nInactivated + run.skipped != run.listed) {
    rc = RC_NOT_ALL_DONE;
  } else {
    rc = meanwhileRc;
  }
  timer.stop();
  if (isQuiet()) TRACE_RETURN(rc);
  if (run.listed == 0) {
    if (m_ParmsP->msgBufferP != nullptr) {
      nlsprintf(m_ParmsP->msgBufferP, m_ParmsP->msgBufferLen, agentRcMessage(RC_NOTHING_FOUND),
                m_ServerName);
    }
    TRACE_RETURN(RC_NOTHING_FOUND);
  }
  double seconds = timer.elapsedSeconds();
  StatusInfo finish{};
  finish.kind = finishStatus;
  finish.finish.selected = run.listed;
  finish.finish.expected = run.listed - run.tooRecent;
  finish.finish.done = m_ParmsP->nInactivated;
  finish.finish.skipped = run.skipped;
  finish.finish.elapsedSeconds = seconds;
  finish.finish.rc = rc;
  sendStatus(run.statusP, finish);
  if (gLogP != nullptr) {
    gLogP->LogActivityLog(zmsg::INACTIVATE_END_OLDER_THAN, run.listed, run.listed - run.tooRecent,
                          m_ParmsP->nInactivated, run.skipped, seconds);
  }
  writeMoxtarServerLog(m_pelkApiStatusObjP, run.serverText, run.handle, nullptr,
                       zmsg::EVENT_INACTIVATE_END, run.listed, m_ParmsP->nInactivated, run.skipped,
                       seconds);
  TRACE_RETURN(rc);
}
