// The restore controller's Restore button: the checked backups of a restore tree, in the order
// of the tree's backup list, sent as one restore (command 71) through the command worker, and
// the selections cleared afterwards.
//
// The engine gets copies of what it reads: each checked backup's entry and database record,
// the record with its own group and file lists carrying the tree's checks (a group/file or
// partial restore), and the settings the controller keeps for its database (drestkept.h): its
// relocation pairs, its into name, its undo file and the point in time a restore of it did not
// reach. The tree's records stay as the queries filled them, so the next restore starts from
// the pictures alone.
//
// The engine leaves each entry's outcome in its copy (nActionRc, restorelist.h). A database
// whose backups did not all end restored (a failure, the user's Stop, a backup never reached),
// or that the run left restoring or on standby, keeps its record and the point in time it was
// restored to, so that restoring it again, on either window, goes where the user chose and stops
// where its restore was to stop. What a run left waiting holds only while SQL Server waits in
// that database, on the SQL Server it was left on: the next run checks it there first. The point
// in time is a database's own: the database page's goes with the databases checked when Restore
// sends it, a kept one with its database alone (on the copy, pStopPoint). Before anything is
// sent, each database's point is placed against its chain (drestreach.h): one its chain cannot
// reach is named and left out, the user asked first.
#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "dlistcols.h"
#include "dlisted.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestquery.h"
#include "drestreach.h"
#include "drestree.h"
#include "dsqlaccess.h"
#include "dwaitcursor.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"
#include "nlstable.h"
#include "objinfo.h"
#include "objname.h"
#include "restorelist.h"
#include "sqlqueryeri.h"
#include "sqlrestoreplan.h"

namespace {

constexpr char kMaxBackupsText[] = "64";  // the insert of zmsg::GUI_RESTORE_NOTHING_CHECKED
// The outcome of a copy until the engine restores it: one it never reaches was not restored.
constexpr int kNotRestored = RC_SKIPPED;

// What one restore hands the engine; it lives for the send.
struct DRestoreRun {
  explicit DRestoreRun(OptionsInfo& o) : request(o, nullptr) {}
  DRestoreQueryOf<CRestoreBackupsParms> request;
  EriRestoreNames names;
  MoxtarMetaList backups;
  std::list<SqlHublorDbElement> elements;
  std::list<CLinkedList<SqlMetaGroupInfo>> groups;
  std::list<CLinkedList<SqlMetaFileInfo>> files;
  std::list<CLinkedList<SqlRelocatePair>> moves;
  std::list<SqlStopPoint> stops;  // the points in time the databases kept
  // Each database copy with the database whose record it carries.
  std::vector<std::pair<const SqlHublorDbElement*, DRestoreKept::Key>> owners;
};

// The first-level item of the SQL servers; null when the tree has none.
HTREEITEM serversItem(DRestoreTreeBase* viewP) {
  DTreeCtrl* ctrlP = viewP->GetTreeCtrl();
  for (HTREEITEM top = ctrlP->getChild(nullptr); top != nullptr; top = ctrlP->getNextSibling(top)) {
    DTreeNodeData* nodeP = viewP->ciGetItemData(top);
    if (nodeP != nullptr && nodeP->m_kind == RNODE_SERVERS) return top;
  }
  return nullptr;
}

bool isChecked(DRestoreTreeBase* viewP, HTREEITEM item) {
  int picture = viewP->GetTreeCtrl()->getImage(item);
  return picture == S_CHECK || picture == S_PARTIAL;
}

// A copy of the record for the engine: its own lists (none for a whole-database restore),
// no selection of its own, no settings yet.
SqlHublorDbElement* addElement(DRestoreRun* runP, const SqlHublorDbElement& record) {
  SqlHublorDbElement& copy = runP->elements.emplace_back(record);
  copy.pGroupList = nullptr;
  copy.pFileList = nullptr;
  copy.pRelocateList = nullptr;
  copy.szIntoDbName[0] = '\0';
  copy.szStandbyFile[0] = '\0';
  copy.pStopPoint = nullptr;
  copy.bDbGroupIsSelected = 0;
  copy.bDbFileIsSelected = 0;
  return &copy;
}

// The backup's groups and files, copied with the checks of their items: a checked group is
// restored whole, of a partly checked group its checked files.
int addGroupsAndFiles(DRestoreTreeBase* viewP, const SqlHublorDbElement& record,
                      SqlHublorDbElement* copyP, DRestoreRun* runP) {
  const DRestoreMarks& marks = viewP->marks(&record);
  auto& groups = runP->groups.emplace_back();
  auto& files = runP->files.emplace_back();
  copyP->pGroupList = &groups;
  copyP->pFileList = &files;
  SqlMetaGroupInfo* groupP = marks.firstGroupP;
  for (uint32_t i = 0; i < marks.groupCount && groupP != nullptr;
       ++i, groupP = viewP->m_groupList.getNext(groupP)) {
    SqlMetaGroupInfo group = *groupP;
    HTREEITEM item = viewP->itemOf(groupP);
    int picture = item != nullptr ? viewP->GetTreeCtrl()->getImage(item) : S_CLEAR;
    group.bGroupIsSelected = picture == S_CHECK;
    group.bGroupFileIsSelected = picture == S_PARTIAL;
    group.peGroupFirstFile = nullptr;
    if (groups.addTail(&group) != RC_OK) return RC_NO_MEMORY;
    SqlMetaGroupInfo* ownGroupP = groups.getLast();
    if (ownGroupP->bGroupIsSelected) copyP->bDbGroupIsSelected = 1;
    for (SqlMetaFileInfo* fileP = groupP->peGroupFirstFile;
         fileP != nullptr && fileP->peFileGroup == groupP;
         fileP = viewP->m_fileList.getNext(fileP)) {
      SqlMetaFileInfo file = *fileP;
      HTREEITEM fileItem = viewP->itemOf(fileP);
      file.bFileIsSelected = ownGroupP->bGroupFileIsSelected && fileItem != nullptr &&
                             viewP->GetTreeCtrl()->getImage(fileItem) == S_CHECK;
      file.peFileGroup = ownGroupP;
      if (files.addTail(&file) != RC_OK) return RC_NO_MEMORY;
      if (ownGroupP->peGroupFirstFile == nullptr) ownGroupP->peGroupFirstFile = files.getLast();
      if (file.bFileIsSelected) copyP->bDbFileIsSelected = 1;
    }
  }
  return RC_OK;
}

// The copy's into name and the activity log's list of them hold what the record keeps whole.
static_assert(sizeof SqlHublorDbElement::szIntoDbName >= RESTORE_INTO_NAME_SIZE);
static_assert(sizeof EriNameEntry::szName >= RESTORE_INTO_NAME_SIZE);

// The settings the controller keeps for the backup's database, as the RESTORE statement reads
// them: the into name, the undo file, a MOVE for each file the user gave a new physical name,
// and the point in time a restore of it did not reach, unless the page names one for this
// restore (stopsOwn). Every backup of the database gets them, so that a chain goes whole into
// one database (the engine recovers only the last backup restored into it).
int addSettings(DRestoreKeptRecord* recordP, bool stopsOwn, SqlHublorDbElement* copyP,
                DRestoreRun* runP) {
  if (recordP == nullptr) return RC_OK;
  if (!stopsOwn && recordP->stop) copyP->pStopPoint = &runP->stops.emplace_back(*recordP->stop);
  std::snprintf(copyP->szIntoDbName, sizeof copyP->szIntoDbName, "%s", recordP->into.c_str());
  std::snprintf(copyP->szStandbyFile, sizeof copyP->szStandbyFile, "%s", recordP->undoFile.c_str());
  CLinkedList<DRelocateEntry>& relocations = recordP->relocations;
  CLinkedList<SqlRelocatePair>* movesP = nullptr;
  for (DRelocateEntry* entryP = relocations.getFirst(); entryP != nullptr;
       entryP = relocations.getNext(entryP)) {
    if (entryP->changed == 0) continue;
    if (movesP == nullptr) movesP = &runP->moves.emplace_back();
    SqlRelocatePair pair{};
    std::snprintf(pair.szLogicalName, sizeof pair.szLogicalName, "%s", entryP->szLogicalName);
    std::snprintf(pair.szPhysicalName, sizeof pair.szPhysicalName, "%s", entryP->szPhysicalName);
    if (movesP->addTail(&pair) != RC_OK) return RC_NO_MEMORY;
  }
  copyP->pRelocateList = movesP;
  return RC_OK;
}

// The items of the servers the user checked before any of their backups were loaded; their
// backups are loaded now (they arrive unchecked).
void loadCheckedServers(DRestoreController* controllerP, DRestoreTreeBase* viewP,
                        bool groupsFiles) {
  DTreeCtrl* ctrlP = viewP->GetTreeCtrl();
  for (HTREEITEM server = ctrlP->getChild(serversItem(viewP)); server != nullptr;
       server = ctrlP->getNextSibling(server)) {
    if (ctrlP->getImage(server) != S_CHECK) continue;
    // A server that cannot be loaded has nothing to restore; the others go on.
    if (groupsFiles) {
      controllerP->cgGetAndInstallSqlBackupGFList(server, viewP);
    } else {
      controllerP->cgGetAndInstallSqlBackupList(server, viewP);
    }
  }
}

// The checked backups that have an item and a database record, in the list's order.
std::vector<MoxtarMetaInfo*> checkedBackups(DRestoreTreeBase* viewP) {
  std::vector<MoxtarMetaInfo*> checked;
  MoxtarMetaList& backups = viewP->m_backupList;
  for (MoxtarMetaInfo* entryP = backups.getFirst(); entryP != nullptr;
       entryP = backups.getNext(entryP)) {
    HTREEITEM item = viewP->itemOf(entryP);
    if (item == nullptr || entryP->hublorDbElemP == nullptr) continue;
    if (isChecked(viewP, item)) checked.push_back(entryP);
  }
  return checked;
}

// What the activity log's start line names, as the command line's restore names it: each
// database once, in the record's order, the databases restored into and the files moved, from
// the backups' copies. The engine reads these lists for nothing else here: the record asks for
// no destination or relocation list, and the group and file names stay the options' own.
int nameTheRestore(DRestoreRun* runP) {
  std::vector<std::string> seen;
  for (const SqlHublorDbElement& copy : runP->elements) {
    if (std::find(seen.begin(), seen.end(), copy.szSqlDatabaseName) != seen.end()) continue;
    seen.emplace_back(copy.szSqlDatabaseName);
    EriNameEntry name{};
    std::snprintf(name.szName, sizeof name.szName, "%s", copy.szSqlDatabaseName);
    if (runP->request.dbNames.addTail(&name) != RC_OK) return RC_NO_MEMORY;
    std::snprintf(name.szName, sizeof name.szName, "%s", copy.szIntoDbName);
    if (copy.szIntoDbName[0] != '\0' && runP->names.intoNames.addTail(&name) != RC_OK) {
      return RC_NO_MEMORY;
    }
    CLinkedList<SqlRelocatePair>* movesP = copy.pRelocateList;
    for (SqlRelocatePair* pairP = movesP != nullptr ? movesP->getFirst() : nullptr;
         pairP != nullptr; pairP = movesP->getNext(pairP)) {
      EriNameEntry from{};
      EriPhysicalNameEntry to{};
      std::snprintf(from.szName, sizeof from.szName, "%s", pairP->szLogicalName);
      std::snprintf(to.szName, sizeof to.szName, "%s", pairP->szPhysicalName);
      if (runP->names.relocateFrom.addTail(&from) != RC_OK ||
          runP->names.relocateTo.addTail(&to) != RC_OK) {
        return RC_NO_MEMORY;
      }
    }
  }
  return RC_OK;
}

// Whether a backup of the kind carries the tree's group and file checks: every backup but a log
// on the groups/files page, the full backups alone in a partial restore, which restores part of
// the database from its full backup and brings the rest of the chain onto that part whole, so
// that the last backup of the chain is recovered as asked (SQL Server keeps a database whose
// differential restores a selection waiting for its logs).
bool carriesSelection(int32_t kind, bool groupsFiles, bool partial) {
  if (groupsFiles) return kind != RNODE_LOG;
  return partial && kind == RNODE_FULL;
}

// The checked backups whose groups and files the restore needs (carriesSelection) are loaded
// first, without a message box: a restore that
// cannot read one of them restores nothing, since without its groups a backup would be
// restored whole. The user is told once, with the names of all of them; the checks stay for
// another try. 0 or the first load's code.
int loadGroupsAndFiles(DRestoreController* controllerP, DRestoreTreeBase* viewP, bool groupsFiles,
                       bool partial, const std::vector<MoxtarMetaInfo*>& checked) {
  int firstRc = RC_OK;
  std::string unreadable, damaged;
  for (MoxtarMetaInfo* entryP : checked) {
    HTREEITEM item = viewP->itemOf(entryP);
    DTreeNodeData* nodeP = viewP->ciGetItemData(item);
    if (nodeP == nullptr || !carriesSelection(nodeP->m_kind, groupsFiles, partial)) continue;
    if (viewP->marks(entryP->hublorDbElemP).firstGroupP != nullptr) continue;
    int rc = controllerP->installFileinfoQuietly(item, viewP);
    if (rc == RC_OK) continue;
    if (firstRc == RC_OK) firstRc = rc;
    std::string& names = rc == RC_CORRUPT_BACKUP ? damaged : unreadable;
    names += (names.empty() ? "" : ", ") + listBackupName(*entryP);
  }
  // A damaged record is named as damaged: no mount mends it.
  if (!damaged.empty())
    DRestoreController::restoreMessage(zmsg::GUI_RESTORE_FILEINFO_DAMAGED, damaged.c_str());
  if (!unreadable.empty())
    DRestoreController::restoreMessage(zmsg::GUI_RESTORE_FILEINFO_UNREADABLE, unreadable.c_str());
  return firstRc;
}

// The databases of the checked backups with a setting that could not be kept, for a message;
// empty for none.
std::string databasesWithFailedSettings(DRestoreKept& kept,
                                        const std::vector<MoxtarMetaInfo*>& checked) {
  std::string names;
  std::vector<DRestoreKept::Key> seen;
  for (MoxtarMetaInfo* entryP : checked) {
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    DRestoreKeptRecord* recordP = kept.find(key);
    if (recordP == nullptr || recordP->failedSettings == 0) continue;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    names += (names.empty() ? "" : ", ") + key.first + "\\" + key.second;
  }
  return names;
}

// The record of the restore of the checked backups. Group and file checks travel on the
// backups that carry them (carriesSelection). A point in time the database page gives for this
// restore, or the whole log chosen on it, holds for every database of the run in place of the
// points they kept.
int fillRestore(DRestoreTreeBase* viewP, DRestoreKept& kept, bool groupsFiles, bool wholeLog,
                const std::vector<MoxtarMetaInfo*>& checked, DRestoreRun* runP) {
  OptionsInfo& o = guiOptions();
  CRestoreBackupsParms& p = runP->request.parms;
  // The name lists are the options' own, so that the record reads as the command line's would;
  // the per-database settings travel on the database copies. Without memory for a name the
  // restore runs with the names copied.
  eriFillRestoreParms(o, &runP->names, &p);
  // The options' point in time is the database page's, for the databases it sends.
  if (groupsFiles) sqlSetStopPoint(SqlStopPoint{}, &p.sqlRestoreParms);
  const SqlRestoreParameters& sql = p.sqlRestoreParms;
  bool pageStops = sqlStops(sql.bStopAt, sql.bStopAtMark, sql.bStopBeforeMark);
  p.bAll = o.bAll;
  p.bFileInfo = groupsFiles ? 1 : 0;
  p.sqlRestoreParms.bPartial = groupsFiles ? 0 : o.bPartial;
  p.command = ERI_CMD_RESTORE_ANY;
  p.qryBuListP = &runP->backups;
  SqlRestoreParameters& flags = p.sqlRestoreParms;
  flags.bRelocate = flags.bInto = flags.bStandby = 0;
  for (MoxtarMetaInfo* entryP : checked) {
    HTREEITEM item = viewP->itemOf(entryP);
    SqlHublorDbElement* recordP = entryP->hublorDbElemP;
    DTreeNodeData* nodeP = viewP->ciGetItemData(item);
    bool carries = nodeP != nullptr &&
                   carriesSelection(nodeP->m_kind, groupsFiles, p.sqlRestoreParms.bPartial != 0);
    SqlHublorDbElement* copyP = addElement(runP, *recordP);
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    int rc = carries ? addGroupsAndFiles(viewP, *recordP, copyP, runP) : RC_OK;
    if (rc == RC_OK) rc = addSettings(kept.find(key), pageStops || wholeLog, copyP, runP);
    runP->owners.emplace_back(copyP, key);
    if (copyP->szIntoDbName[0] != '\0') flags.bInto = 1;
    if (copyP->szStandbyFile[0] != '\0') flags.bStandby = 1;
    if (copyP->pRelocateList != nullptr) flags.bRelocate = 1;
    MoxtarMetaInfo entry = *entryP;
    entry.hublorDbElemP = copyP;
    entry.nActionRc = kNotRestored;
    if (rc == RC_OK) rc = runP->backups.addTail(&entry);
    if (rc != RC_OK) return rc;
  }
  return nameTheRestore(runP);
}

// Calls visit(entry, recovery) for the last of each run of consecutive backups into one
// database, with the recovery its statement plan gives it (SqlRecoveryState): whether SQL Server
// recovers the database after it, or leaves it restoring or on standby.
template <class Visit>
void forEachLastInto(const CRestoreBackupsParms& parms, Visit visit) {
  MoxtarMetaList* backupsP = parms.qryBuListP;
  if (backupsP == nullptr) return;
  for (MoxtarMetaInfo* entryP = backupsP->getFirst(); entryP != nullptr;
       entryP = backupsP->getNext(entryP)) {
    SqlHublorDbElement* dbP = entryP->hublorDbElemP;
    if (dbP == nullptr) continue;
    MoxtarMetaInfo* nextP = backupsP->getNext(entryP);
    if (nextP != nullptr && nextP->hublorDbElemP != nullptr &&
        restoreDestinationOf(nextP) == restoreDestinationOf(entryP)) {
      continue;
    }
    CSqlRestorePlan plan;
    if (plan.build(parms.sqlRestoreParms, dbP->lSqlVersionMajor, entryP->objName.hl,
                   entryP->objName.ll, dbP) != RC_OK) {
      continue;
    }
    visit(entryP, plan.m_Statement.recovery);
  }
}

// The databases of the run that it did not finish: a backup of theirs was not
// restored (it failed, was cancelled, skipped after a failure, never reached, or left out of
// the list), or the run left the database restoring or on standby on purpose (recovery off, a
// standby file, a group restored alone, a stop point its last log did not reach), to restore
// more logs later into the same place.
std::vector<DRestoreKept::Key> databasesNotFinished(DRestoreRun& run) {
  std::vector<const SqlHublorDbElement*> finishedCopies;
  std::vector<const SqlHublorDbElement*> unfinishedCopies;
  for (MoxtarMetaInfo* entryP = run.backups.getFirst(); entryP != nullptr;
       entryP = run.backups.getNext(entryP)) {
    RestoreOutcome outcome = restoreOutcome(entryP->nActionRc);
    bool finished =
        outcome != RestoreOutcome::NotRestored && outcome != RestoreOutcome::LeftRestoring;
    (finished ? finishedCopies : unfinishedCopies).push_back(entryP->hublorDbElemP);
  }
  forEachLastInto(run.request.parms, [&](const MoxtarMetaInfo* entryP, uint32_t recovery) {
    if (recovery != SQL_RECOVERY) unfinishedCopies.push_back(entryP->hublorDbElemP);
  });
  auto has = [](const std::vector<const SqlHublorDbElement*>& copies, const void* copyP) {
    return std::find(copies.begin(), copies.end(), copyP) != copies.end();
  };
  std::vector<DRestoreKept::Key> keys;
  for (const auto& [copyP, key] : run.owners) {
    bool finished = has(finishedCopies, copyP) && !has(unfinishedCopies, copyP);
    if (!finished && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

// The database a backup of the run went into, when the run restored it (it did not fail, was
// not cancelled and was reached): its into name or its own; empty otherwise.
std::string restoredInto(DRestoreRun& run, const SqlHublorDbElement* copyP) {
  for (MoxtarMetaInfo* entryP = run.backups.getFirst(); entryP != nullptr;
       entryP = run.backups.getNext(entryP)) {
    if (entryP->hublorDbElemP != copyP) continue;
    if (restoreOutcome(entryP->nActionRc) == RestoreOutcome::NotRestored) return "";
    return restoreDestinationOf(entryP);
  }
  return "";
}

// The parts a record holds, as bits.
uint32_t partsOf(DRestoreKeptRecord& record) {
  uint32_t parts = 0;
  if (!record.into.empty()) parts |= DRESTORE_SETTING_INTO;
  if (!record.undoFile.empty()) parts |= DRESTORE_SETTING_STANDBY;
  if (record.relocations.getCount() != 0) parts |= DRESTORE_SETTING_RELOCATE;
  if (record.stop) parts |= DRESTORE_KEPT_STOP;
  return parts;
}

// The databases whose last backup's statement leaves them as recovery says: {the source
// database, the database restored into}.
std::vector<std::pair<std::string, std::string>> databasesLeft(const CRestoreBackupsParms& parms,
                                                               uint32_t recovery) {
  std::vector<std::pair<std::string, std::string>> left;
  forEachLastInto(parms, [&](const MoxtarMetaInfo* entryP, uint32_t planned) {
    if (planned != recovery) return;
    left.emplace_back(entryP->hublorDbElemP->szSqlDatabaseName, restoreDestinationOf(entryP));
  });
  return left;
}

}  // namespace

std::string restoreDestinationOf(const MoxtarMetaInfo* entryP) {
  const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  return dbP->szIntoDbName[0] != '\0' ? dbP->szIntoDbName : dbP->szSqlDatabaseName;
}

// The databases of a restore whose last backup SQL Server restores without recovery although
// recovery is asked, as the statement plan decides it: {the source database, the database
// restored into}. Recovery goes to the last of consecutive backups into one database.
std::vector<std::pair<std::string, std::string>> restoreWaitingDatabases(
    const CRestoreBackupsParms& parms) {
  if (parms.sqlRestoreParms.bRecovery == 0) return {};
  return databasesLeft(parms, SQL_NORECOVERY);
}

std::vector<std::pair<std::string, std::string>> restoreRecoveredDatabases(
    const CRestoreBackupsParms& parms) {
  return databasesLeft(parms, SQL_RECOVERY);
}

namespace {

using DRestoreStates = std::vector<std::pair<std::string, std::string>>;

// The SQL Server the program logs on to now, as the configuration names it.
std::string configuredServer() {
  return guiOptions().szSqlServer;
}

bool sameServer(const std::string& a, const std::string& b) {
  return nlsActiveFuncTable()->m_StrICmp(a.c_str(), b.c_str()) == 0;
}

// SQL Server's databases as the SQL Server named lists them: the one the program logs on to
// through its access object, another on an object of its own.
class DSqlServerStates : public DRestoreTargetStates {
 public:
  int read(const std::string& server,
           std::vector<std::pair<std::string, std::string>>* statesP) override {
    CLinkedList<SqlDatabaseElement> databases;
    EriNameList names;
    EriNameEntry all{};
    std::snprintf(all.szName, sizeof all.szName, "*");
    if (names.addTail(&all) != RC_OK) return RC_NO_MEMORY;
    char msg[ERI_MESSAGE_SIZE] = "";
    int rc = RC_OK;
    {
      DWaitCursor wait;
      std::unique_lock<std::mutex> lock = lockSqlAccess();
      rc = sameServer(server, configuredServer())
               ? eriQuerySqlServerDb(&databases, msg, &names, 0)
               : listDatabasesOn(guiOptions(), server, &databases, msg);
    }
    if (rc != RC_OK) {
      TRACE_LINE(TRC_GUI, "SQL Server's databases could not be listed, rc = %d: %s\n", rc, msg);
      return rc;
    }
    for (SqlDatabaseElement* dbP = databases.getFirst(); dbP != nullptr;
         dbP = databases.getNext(dbP)) {
      statesP->emplace_back(dbP->szSqlDatabaseName, dbP->szSqlDatabaseStatus);
    }
    databases.freeAll();
    return RC_OK;
  }
};

DRestoreTargetStates* gTargetStatesP = nullptr;

DRestoreTargetStates* targetStates() {
  static DSqlServerStates sqlServer;
  return gTargetStatesP != nullptr ? gTargetStatesP : &sqlServer;
}

// Why SQL Server no longer waits in the database for more backups, as the question before a
// restore says it; empty while it waits (restoring, or on standby). A database it lists without
// a state is online; one it does not list is gone.
std::string whyNoLongerWaits(const DRestoreStates& states, const std::string& database) {
  for (const auto& [name, state] : states) {
    if (nlsActiveFuncTable()->m_StrICmp(name.c_str(), database.c_str()) != 0) continue;
    if (state.find("Loading") != std::string::npos || state.find("Standby") != std::string::npos)
      return "";
    return state.empty() ? messageText(zmsg::GUI_WAIT_ENDED_ONLINE)
                         : messageText(zmsg::GUI_WAIT_ENDED_STATE, state.c_str());
  }
  return messageText(zmsg::GUI_WAIT_ENDED_GONE);
}

// The records of the run's databases once it has ended: those it finished go; the others stay
// for their next restore, with the point in time the run was to stop each of them at (unless
// it lies before the end of the database's listed full backup, which no later restore of what
// is listed reaches), and what a run that restored into a database left there is marked as
// waiting in it, on the SQL Server the run went to.
void keepWhatWaits(DRestoreTreeBase* viewP, DRestoreKept& kept, DRestoreRun& run,
                   const std::vector<DRestoreKept::Key>& notRestored, const std::string& server) {
  const CRestoreBackupsParms& parms = run.request.parms;
  // The databases whose copy the run restored into: their chain goes on from there.
  std::vector<DRestoreKept::Key> continued;
  for (const auto& [copyP, key] : run.owners)
    if (!restoredInto(run, copyP).empty()) continued.push_back(key);
  for (const auto& [copyP, key] : run.owners) {
    if (std::find(notRestored.begin(), notRestored.end(), key) == notRestored.end()) {
      kept.drop(key);
      continue;
    }
    SqlStopPoint stop = restoreStopOf(parms, copyP);
    DRestoreKeptRecord& record = kept.at(key);
    record.stop.reset();
    bool goesOn = std::find(continued.begin(), continued.end(), key) != continued.end();
    if (sqlStops(stop.bStopAt, stop.bStopAtMark, stop.bStopBeforeMark) &&
        !restoreStopBeforeListed(viewP, key, parms, stop, goesOn)) {
      record.stop = stop;
    }
    std::string into = restoredInto(run, copyP);
    if (!into.empty()) {
      record.fromWait = partsOf(record);
      record.waitingIn = into;
      record.waitingOn = server;
    }
    if (record.empty()) kept.drop(key);
  }
}

// The databases a run leaves out, each named with why. The user is asked whether the others go
// on (No sends nothing); when no other is checked, the user is told and nothing is sent. 0 with
// their backups taken out of *checkedP, else the code the Restore button ends with.
int confirmLeftOut(const std::vector<DRestoreLeftOut>& leftOut,
                   std::vector<MoxtarMetaInfo*>* checkedP) {
  std::string rows;
  for (const DRestoreLeftOut& out : leftOut) rows += (rows.empty() ? "" : "\n\n") + out.why;
  auto isLeftOut = [&](const MoxtarMetaInfo* entryP) {
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    return std::any_of(leftOut.begin(), leftOut.end(), [&](auto& out) { return out.key == key; });
  };
  if (std::all_of(checkedP->begin(), checkedP->end(), isLeftOut)) {
    DRestoreController::restoreMessage(zmsg::GUI_RESTORE_ALL_LEFT_OUT, rows.c_str());
    return RC_ALL_LEFT_OUT;
  }
  if (showMessageNumber(zmsg::GUI_RESTORE_LEFT_OUT, DMSG_YESNO, rows.c_str()) != 1)
    return RC_CANCELED_BY_USER;
  std::erase_if(*checkedP, isLeftOut);
  return RC_OK;
}

// The record of the restore of the checked backups, less the databases it leaves out: those
// in leftOut and those whose chain does not reach their point in time (the user asked first,
// or told when no other is checked). 0, or the code the Restore button ends with, the user told:
// nothing is sent then.
int fillReachingRestore(DRestoreTreeBase* viewP, DRestoreKept& kept, bool groupsFiles,
                        bool wholeLog, std::vector<DRestoreLeftOut> leftOut,
                        std::vector<MoxtarMetaInfo*> checked, std::optional<DRestoreRun>* runP) {
  int rc = fillRestore(viewP, kept, groupsFiles, wholeLog, checked, &runP->emplace(guiOptions()));
  if (rc != RC_OK) {
    DRestoreController::restoreMessage(agentRcMessage(rc));
    return rc;
  }
  // SQL Server's databases, read once when a run goes into one by name. A run into a database
  // SQL Server lists online replaces it; one left restoring (a copy a restore left waiting)
  // holds nothing a run could lose; only a list read shows that SQL Server has no such database.
  std::optional<DRestoreStates> states;
  bool statesRead = false;
  auto there = [&](const std::string& name) {
    if (!states) {
      states.emplace();
      statesRead = targetStates()->read(configuredServer(), &*states) == RC_OK;
      if (!statesRead) states->clear();
    }
    if (!statesRead) return DRestoreTarget::Unread;
    bool listed = std::any_of(states->begin(), states->end(),
                              [&](const auto& state) { return sameServer(state.first, name); });
    if (!listed) return DRestoreTarget::Absent;
    return whyNoLongerWaits(*states, name).empty() ? DRestoreTarget::Waiting : DRestoreTarget::Live;
  };
  std::vector<DRestoreLeftOut> unreached =
      restoreStopsUnreached(viewP, (*runP)->request.parms, there);
  leftOut.insert(leftOut.end(), unreached.begin(), unreached.end());
  if (leftOut.empty()) return RC_OK;
  rc = confirmLeftOut(leftOut, &checked);
  if (rc != RC_OK) return rc;
  return fillReachingRestore(viewP, kept, groupsFiles, wholeLog, {}, checked, runP);
}

}  // namespace

void DRestoreController::setTargetStates(DRestoreTargetStates* statesP) {
  gTargetStatesP = statesP;
}

// The rows of the checked databases against what the storage server lists now: where they
// differ, the tree is built again after this event (the hold of the caller keeps it until then)
// and those databases' rows shown anew.
int DRestoreController::confirmListedAsShown(DRestoreTreeBase* viewP,
                                             const std::vector<MoxtarMetaInfo*>& checked) {
  std::vector<HTREEITEM> items;
  for (MoxtarMetaInfo* entryP : checked) items.push_back(viewP->itemOf(entryP));
  std::vector<DListedDatabase> databases = listedDatabasesOf(viewP, items);
  DRestorePageView* pageP = restorePage(whichTree(viewP));
  int showInactive = pageP != nullptr ? pageP->showInactive() : 0;
  bool groupsFiles = viewP->groupsFiles();
  auto shown = [&](const MoxtarMetaInfo& entry) {
    return restoreShowsBackup(entry, groupsFiles, showInactive);
  };
  std::vector<std::string> lines;
  std::string failure;
  int rc = readListedChanges(databases, showInactive != 0, shown, &lines, &failure);
  if (rc != RC_OK) {
    showMessageBox(failure.c_str(), DMSG_ERROR);
    return rc;
  }
  if (lines.empty()) return RC_OK;
  restoreMessage(zmsg::GUI_RESTORE_LISTED_CHANGED, listedChangesText(lines).c_str());
  // The rows' backups go with the tree: only the names are shown again.
  for (DListedDatabase& db : databases) db.shown.clear();
  int kind = viewP->frameKind();
  post([this, viewP, kind, databases] {
    cgRefreshView(viewP, kind);
    showDatabasesAgain(viewP, databases);
  });
  return RC_LISTED_CHANGED;
}

// What a restore left waiting for a checked database holds only while SQL Server waits in the
// database it left waiting. Once that database is online (finished on the other window, by the
// command-line program, or recovered by hand), in another state or gone, those parts go and
// both pages show it; the restore then goes where the page now shows, so the user is asked
// first, with the database each goes into named: No sends nothing (the checks stay). When SQL
// Server cannot tell, the parts stay (the run that follows tells what SQL Server answers, and
// the user is asked before a restore goes into another database). True when the run may go on.
//
// SQL Server is asked on the server the run that left the database waiting went to. When that
// is not the one the configuration names now, this run, which goes there, cannot finish what
// waits: while the database waits there (or that server cannot tell) the record stays whole and
// the database goes into *leftOutP, to be left out of the run.
bool DRestoreController::confirmWhatNoLongerWaits(const std::vector<MoxtarMetaInfo*>& checked,
                                                  std::vector<DRestoreLeftOut>* leftOutP) {
  std::vector<DRestoreKept::Key> waiting;
  for (MoxtarMetaInfo* entryP : checked) {
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    DRestoreKeptRecord* recordP = m_kept.find(key);
    if (recordP == nullptr || recordP->fromWait == 0) continue;
    if (std::find(waiting.begin(), waiting.end(), key) == waiting.end()) waiting.push_back(key);
  }
  if (waiting.empty()) return true;
  const std::string here = configuredServer();
  // Each server's answer, read once: none when it cannot tell.
  std::vector<std::pair<std::string, std::optional<DRestoreStates>>> answers;
  auto statesOn = [&](const std::string& server) -> const DRestoreStates* {
    auto it = std::find_if(answers.begin(), answers.end(),
                           [&](const auto& a) { return sameServer(a.first, server); });
    if (it == answers.end()) {
      DRestoreStates states;
      bool read = targetStates()->read(server, &states) == RC_OK;
      it = answers.insert(answers.end(), {server, std::nullopt});
      if (read) it->second = std::move(states);
    }
    return it->second ? &*it->second : nullptr;
  };
  std::string rows;
  for (const DRestoreKept::Key& key : waiting) {
    DRestoreKeptRecord* recordP = m_kept.find(key);
    const std::string target = recordP->waitingIn;
    const std::string on = recordP->waitingOn.empty() ? here : recordP->waitingOn;
    const DRestoreStates* statesP = statesOn(on);
    std::string why = statesP != nullptr ? whyNoLongerWaits(*statesP, target) : "";
    if (why.empty() && !sameServer(on, here)) {
      TRACE_LINE(TRC_GUI, "%s waits on %s, not on %s: %s is left out.\n", target.c_str(),
                 on.c_str(), here.c_str(), key.second.c_str());
      std::string database = key.first + "\\" + key.second;
      leftOutP->push_back({key, messageText(zmsg::GUI_WAITS_ON_OTHER, database.c_str(),
                                            target.c_str(), on.c_str(), here.c_str(), on.c_str())});
    }
    if (why.empty()) continue;
    TRACE_LINE(TRC_GUI, "%s no longer waits: what %s kept for it goes.\n", target.c_str(),
               key.second.c_str());
    std::string gone = m_kept.describe(key, recordP->fromWait);
    if ((recordP->fromWait & DRESTORE_SETTING_STANDBY) != 0 && m_szName == key.second)
      m_szName.clear();
    m_kept.dropParts(key, recordP->fromWait);
    if (gone.empty()) continue;  // nothing the page showed changes
    DRestoreKeptRecord* leftP = m_kept.find(key);
    const char* sourceP = key.second.c_str();
    std::string into = leftP != nullptr && !leftP->into.empty()
                           ? leftP->into
                           : messageText(zmsg::GUI_WAIT_ENDED_ITSELF, sourceP);
    rows += (rows.empty() ? "" : "\n") + messageText(zmsg::GUI_WAIT_ENDED_ROW, target.c_str(),
                                                     why.c_str(), sourceP, gone.c_str(), sourceP,
                                                     into.c_str());
  }
  if (rows.empty()) return true;
  listBothAgain();
  return showMessageNumber(zmsg::GUI_RESTORE_WAIT_ENDED, DMSG_YESNO, rows.c_str()) == 1;
}

// A run that restores a checked database into another one says so before it starts, each
// database once: "A → X". True when there is none, or the user chose to go on.
bool DRestoreController::confirmOtherDatabases(const CRestoreBackupsParms& parms) {
  std::string pairs;
  std::vector<std::string> seen;
  for (MoxtarMetaInfo* entryP = parms.qryBuListP->getFirst(); entryP != nullptr;
       entryP = parms.qryBuListP->getNext(entryP)) {
    const SqlHublorDbElement* copyP = entryP->hublorDbElemP;
    if (copyP->szIntoDbName[0] == '\0' ||
        nlsActiveFuncTable()->m_StrICmp(copyP->szIntoDbName, copyP->szSqlDatabaseName) == 0) {
      continue;
    }
    std::string pair =
        messageText(zmsg::GUI_STATUS_ROW_INTO, copyP->szSqlDatabaseName, copyP->szIntoDbName);
    if (std::find(seen.begin(), seen.end(), pair) != seen.end()) continue;
    seen.push_back(pair);
    pairs += (pairs.empty() ? "" : ", ") + pair;
  }
  if (pairs.empty()) return true;
  return showMessageNumber(zmsg::GUI_RESTORE_GOES_ELSEWHERE, DMSG_YESNO, pairs.c_str()) == 1;
}

// After a restore has been sent: every check of the tree cleared and the page's list shown
// again. The remembered standby database goes unless the run left it unfinished with its
// standby file; the database page's point in time goes after a restore from that page (a
// database the restore did not finish keeps it as its own).
void DRestoreController::afterRestore(DRestoreTreeBase* viewP, bool groupsFiles,
                                      const std::vector<DRestoreKept::Key>& notRestored) {
  DTreeCtrl* ctrlP = viewP->GetTreeCtrl();
  HTREEITEM servers = serversItem(viewP);
  HTREEITEM first = servers != nullptr ? ctrlP->getChild(servers) : nullptr;
  if (first != nullptr) viewP->ciPropogateImageDown(first, S_CLEAR);
  // Both pages' lists are filled anew: they show what is kept for each database now.
  int which = groupsFiles ? 1 : 0;
  listAgain(which, ctrlP->getSelection());
  if (DRestorePageView* otherP = restorePage(1 - which)) listAgain(1 - which, otherP->listNode());
  bool standbyKept = std::any_of(notRestored.begin(), notRestored.end(), [this](auto& key) {
    DRestoreKeptRecord* recordP = m_kept.find(key);
    return recordP != nullptr && !recordP->undoFile.empty();
  });
  if (!standbyKept) m_szName.clear();
  if (groupsFiles) return;
  OptionsInfo& o = guiOptions();
  o.bStopAt = 0;
  o.bStopAtMark = 0;
  o.bStopBeforeMark = 0;
  o.bAfter = 0;
  o.szStopAt[0] = '\0';
  o.szMarkName[0] = '\0';
  o.szAfter[0] = '\0';
  DRestorePageView* pageP = restorePage(0);
  if (pageP != nullptr) pageP->resetPointInTime();
}

int DRestoreController::cgProcessRestore(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessRestore");
  int which = whichTree(viewP);
  if (which < 0) TRACE_RETURN(RC_INTERNAL_ERROR);
  // From here to the end this code reads the tree's records and items, also across the
  // message boxes and the progress dialog's loop.
  DTreeHold hold(this);
  bool groupsFiles = which == 1;
  if (viewP->m_backupList.getCount() == 0) loadCheckedServers(this, viewP, groupsFiles);
  std::vector<MoxtarMetaInfo*> checked = checkedBackups(viewP);
  if (checked.empty()) {
    restoreMessage(zmsg::GUI_RESTORE_NOTHING_CHECKED, kMaxBackupsText);
    TRACE_RETURN(RC_NOTHING_CHECKED);
  }
  int rc = confirmListedAsShown(viewP, checked);
  if (rc != RC_OK) TRACE_RETURN(rc);  // nothing was sent
  std::vector<DRestoreLeftOut> leftOut;
  if (!confirmWhatNoLongerWaits(checked, &leftOut)) {
    TRACE_RETURN(RC_CANCELED_BY_USER);  // nothing was sent: the checks stay
  }
  std::string failed = databasesWithFailedSettings(m_kept, checked);
  if (!failed.empty()) {
    restoreMessage(zmsg::GUI_RESTORE_SETTING_FAILED, failed.c_str());
    TRACE_RETURN(RC_SETTING_NOT_KEPT);  // nothing was sent: the checks stay
  }
  rc = loadGroupsAndFiles(this, viewP, groupsFiles, !groupsFiles && guiOptions().bPartial != 0,
                          checked);
  if (rc != RC_OK) TRACE_RETURN(rc);  // nothing was sent: the checks stay for another try
  DRestorePageView* pageP = restorePage(which);
  bool wholeLog = pageP != nullptr && pageP->wholeLog();
  std::optional<DRestoreRun> filled;
  rc = fillReachingRestore(viewP, m_kept, groupsFiles, wholeLog, leftOut, checked, &filled);
  if (rc != RC_OK) TRACE_RETURN(rc);  // nothing was sent: the checks stay for another try
  DRestoreRun& run = *filled;
  if (!confirmOtherDatabases(run.request.parms)) {
    TRACE_RETURN(RC_CANCELED_BY_USER);  // nothing was sent: the checks stay
  }
  commandInfo info{ERI_CMD_RESTORE_ANY, &run.request.parms};
  uint32_t sent = informController(this, INFORM_DO_COMMAND, &info);
  TRACE_LINE(TRC_GUI, "The restore command ended, rc = %u\n", sent);
  // The hold kept the tree's records alive across the progress dialog.
  std::vector<DRestoreKept::Key> notRestored = databasesNotFinished(run);
  keepWhatWaits(viewP, m_kept, run, notRestored, configuredServer());
  afterRestore(viewP, groupsFiles, notRestored);
  TRACE_RETURN(RC_OK);
}
