// The restore controller's Restore button: the checked backups of a restore tree, in the order
// of the tree's backup list, sent as one restore (command 71) through the command worker, and
// the selections cleared afterwards, with the settings of the databases it restored.
//
// The engine gets copies of what it reads: each checked backup's entry and database record,
// the record with its own group and file lists carrying the tree's checks (a group/file or
// partial restore), its relocation pairs, its into name and its undo file. The tree's records
// stay as the queries filled them, so the next restore starts from the pictures alone.
//
// The engine leaves each entry's outcome in its copy (nActionRc, restorelist.h). A database
// whose backups did not all end restored (a failure, the user's Stop, a backup never reached)
// keeps its settings and the point in time it was restored to, so that restoring it again goes
// where the user chose, not into the database the backups were made of, and stops where its
// restore was to stop. The point in time is a database's own: the database page's goes with
// the databases checked when Restore sends it, a kept one with its database alone (on the
// copy, pStopPoint), and the groups/files page, which shows none, sends none.
#include <algorithm>
#include <cstdio>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "dlistcols.h"
#include "drestctl.h"
#include "drestquery.h"
#include "drestree.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"
#include "objinfo.h"
#include "objname.h"
#include "restorelist.h"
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
  // Each database copy with the tree's record that owns its database's settings.
  std::vector<std::pair<const SqlHublorDbElement*, const SqlHublorDbElement*>> owners;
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

// The settings of the record's database as the RESTORE statement reads them: the into name,
// the undo file, a MOVE for each file the user gave a new physical name, and the point in time
// a restore of it did not reach, unless the page names one for this restore (stopsOwn). Every
// backup of the database gets them, so that a chain goes whole into one database (the engine
// recovers only the last backup restored into it).
int addSettings(DRestoreTreeBase* viewP, const SqlHublorDbElement& record, bool stopsOwn,
                SqlHublorDbElement* copyP, DRestoreRun* runP) {
  const SqlHublorDbElement* ownerP = viewP->settingsOwner(&record);
  const DRestoreMarks& marks = viewP->marks(ownerP);
  if (!stopsOwn && marks.keptStop) copyP->pStopPoint = &runP->stops.emplace_back(*marks.keptStop);
  if (marks.intoEntryP != nullptr && marks.intoEntryP->bSet) {
    std::snprintf(copyP->szIntoDbName, sizeof copyP->szIntoDbName, "%s",
                  marks.intoEntryP->szIntoName);
  }
  if (marks.standbyEntryP != nullptr && marks.standbyEntryP->bSet) {
    std::snprintf(copyP->szStandbyFile, sizeof copyP->szStandbyFile, "%s",
                  marks.standbyEntryP->szUndoFile);
  }
  CLinkedList<SqlRelocatePair>* movesP = nullptr;
  for (DRelocateEntry* entryP = marks.firstRelocateEntryP;
       entryP != nullptr && entryP->dbInfoP == ownerP;
       entryP = viewP->m_relocateList.getNext(entryP)) {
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

// The name of a backup in a message: its server, database, type, date and time as the lists
// show them.
std::string backupName(MoxtarMetaInfo& entry) {
  objInfo info{};
  objInfoFromResp(entry, OBJINFO_META_SIZE, &info);
  ListBackupWhen when = listBackupWhen(info);
  uint32_t type = BACKUP_TYPE_INVALID;
  extractBackupType(entry.objName.ll, &type);
  std::string server = listServerOf(entry.objName.fs);
  std::string database =
      entry.hublorDbElemP != nullptr ? entry.hublorDbElemP->szSqlDatabaseName : "";
  return server + "\\" + database + " " +
         backupTypeLlNames[std::min<uint32_t>(type, BACKUP_TYPE_INVALID)] + " " + when.date + " " +
         when.time;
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
  std::string names;
  for (MoxtarMetaInfo* entryP : checked) {
    HTREEITEM item = viewP->itemOf(entryP);
    DTreeNodeData* nodeP = viewP->ciGetItemData(item);
    if (nodeP == nullptr || !carriesSelection(nodeP->m_kind, groupsFiles, partial)) continue;
    if (viewP->marks(entryP->hublorDbElemP).firstGroupP != nullptr) continue;
    int rc = controllerP->installFileinfoQuietly(item, viewP);
    if (rc == RC_OK) continue;
    if (firstRc == RC_OK) firstRc = rc;
    names += (names.empty() ? "" : ", ") + backupName(*entryP);
  }
  if (firstRc == RC_OK) return RC_OK;
  DRestoreController::restoreMessage(zmsg::GUI_RESTORE_FILEINFO_UNREADABLE, names.c_str());
  return firstRc;
}

// The databases of the checked backups with a setting that could not be kept, for a message;
// empty for none.
std::string databasesWithFailedSettings(DRestoreTreeBase* viewP,
                                        const std::vector<MoxtarMetaInfo*>& checked) {
  std::string names;
  std::vector<const SqlHublorDbElement*> seen;
  for (MoxtarMetaInfo* entryP : checked) {
    const SqlHublorDbElement* ownerP = viewP->settingsOwner(entryP->hublorDbElemP);
    if (viewP->marks(ownerP).failedSettings == 0) continue;
    if (std::find(seen.begin(), seen.end(), ownerP) != seen.end()) continue;
    seen.push_back(ownerP);
    names += (names.empty() ? "" : ", ") + listServerOf(entryP->objName.fs) + "\\" +
             ownerP->szSqlDatabaseName;
  }
  return names;
}

// The record of the restore of the checked backups. Group and file checks travel on the
// backups that carry them (carriesSelection).
int fillRestore(DRestoreTreeBase* viewP, bool groupsFiles,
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
  for (MoxtarMetaInfo* entryP : checked) {
    HTREEITEM item = viewP->itemOf(entryP);
    SqlHublorDbElement* recordP = entryP->hublorDbElemP;
    DTreeNodeData* nodeP = viewP->ciGetItemData(item);
    bool carries = nodeP != nullptr &&
                   carriesSelection(nodeP->m_kind, groupsFiles, p.sqlRestoreParms.bPartial != 0);
    SqlHublorDbElement* copyP = addElement(runP, *recordP);
    int rc = carries ? addGroupsAndFiles(viewP, *recordP, copyP, runP) : RC_OK;
    if (rc == RC_OK) rc = addSettings(viewP, *recordP, pageStops || groupsFiles, copyP, runP);
    runP->owners.emplace_back(copyP, viewP->settingsOwner(recordP));
    MoxtarMetaInfo entry = *entryP;
    entry.hublorDbElemP = copyP;
    entry.nActionRc = kNotRestored;
    if (rc == RC_OK) rc = runP->backups.addTail(&entry);
    if (rc != RC_OK) return rc;
  }
  if (int rc = nameTheRestore(runP); rc != RC_OK) return rc;
  p.sqlRestoreParms.bRelocate = viewP->m_relocateList.getCount() != 0 ? 1 : 0;
  p.sqlRestoreParms.bInto = viewP->m_intoList.getCount() != 0 ? 1 : 0;
  p.sqlRestoreParms.bStandby = viewP->m_standbyList.getCount() != 0 ? 1 : 0;
  return RC_OK;
}

// Where a backup goes: its into name, else its own database.
std::string destinationOf(const MoxtarMetaInfo* entryP) {
  const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  return dbP->szIntoDbName[0] != '\0' ? dbP->szIntoDbName : dbP->szSqlDatabaseName;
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
        destinationOf(nextP) == destinationOf(entryP)) {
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

// The owners of the databases of the run that it did not finish: a backup of theirs was not
// restored (it failed, was cancelled, skipped after a failure, never reached, or left out of
// the list), or the run left the database restoring or on standby on purpose (recovery off, a
// standby file, a group restored alone, a stop point its last log did not reach), to restore
// more logs later into the same place.
std::vector<const SqlHublorDbElement*> databasesNotFinished(DRestoreRun& run) {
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
  std::vector<const SqlHublorDbElement*> owners;
  for (const auto& [copyP, ownerP] : run.owners) {
    bool finished = has(finishedCopies, copyP) && !has(unfinishedCopies, copyP);
    if (!finished && !has(owners, ownerP)) owners.push_back(ownerP);
  }
  return owners;
}

}  // namespace

// The databases of a restore whose last backup SQL Server restores without recovery although
// recovery is asked, as the statement plan decides it: {the source database, the database
// restored into}. Recovery goes to the last of consecutive backups into one database.
std::vector<std::pair<std::string, std::string>> restoreWaitingDatabases(
    const CRestoreBackupsParms& parms) {
  std::vector<std::pair<std::string, std::string>> waiting;
  if (parms.sqlRestoreParms.bRecovery == 0) return waiting;
  forEachLastInto(parms, [&waiting](const MoxtarMetaInfo* entryP, uint32_t recovery) {
    if (recovery != SQL_NORECOVERY) return;
    waiting.emplace_back(entryP->hublorDbElemP->szSqlDatabaseName, destinationOf(entryP));
  });
  return waiting;
}

// After a restore has been sent: every check of the tree cleared and the page's list shown
// again. The remembered standby database goes unless the run left it unfinished with its
// standby file; the database page's point in time goes after a restore from that page (a
// database the restore did not finish keeps it as its own).
void DRestoreController::afterRestore(DRestoreTreeBase* viewP, bool groupsFiles,
                                      const std::vector<const SqlHublorDbElement*>& notRestored) {
  DTreeCtrl* ctrlP = viewP->GetTreeCtrl();
  HTREEITEM servers = serversItem(viewP);
  HTREEITEM first = servers != nullptr ? ctrlP->getChild(servers) : nullptr;
  if (first != nullptr) viewP->ciPropogateImageDown(first, S_CLEAR);
  HTREEITEM selected = ctrlP->getSelection();
  if (groupsFiles) {
    cgGFLVUpdate(selected);
  } else {
    cgLVUpdate(selected);
  }
  bool standbyKept = std::any_of(notRestored.begin(), notRestored.end(), [viewP](auto* ownerP) {
    return viewP->marks(ownerP).standbyEntryP != nullptr;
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
  std::string failed = databasesWithFailedSettings(viewP, checked);
  if (!failed.empty()) {
    restoreMessage(zmsg::GUI_RESTORE_SETTING_FAILED, failed.c_str());
    TRACE_RETURN(RC_SETTING_NOT_KEPT);  // nothing was sent: the checks stay
  }
  int rc = loadGroupsAndFiles(this, viewP, groupsFiles, !groupsFiles && guiOptions().bPartial != 0,
                              checked);
  if (rc != RC_OK) TRACE_RETURN(rc);  // nothing was sent: the checks stay for another try
  DRestoreRun run(guiOptions());
  rc = fillRestore(viewP, groupsFiles, checked, &run);
  if (rc != RC_OK) {
    restoreMessage(agentRcMessage(rc));
    TRACE_RETURN(rc);  // nothing was sent: the checks stay for another try
  }
  commandInfo info{ERI_CMD_RESTORE_ANY, &run.request.parms};
  uint32_t sent = informController(this, INFORM_DO_COMMAND, &info);
  TRACE_LINE(TRC_GUI, "The restore command ended, rc = %u\n", sent);
  // The hold kept the owners alive across the progress dialog. The settings of the databases
  // the run finished go; the others' stay for the next restore of them, with the point in time
  // the run was to stop each of them at.
  std::vector<const SqlHublorDbElement*> notRestored = databasesNotFinished(run);
  for (const auto& [copyP, ownerP] : run.owners) {
    if (std::find(notRestored.begin(), notRestored.end(), ownerP) == notRestored.end()) {
      viewP->forgetSettings(ownerP);
      continue;
    }
    SqlStopPoint stop = copyP->pStopPoint != nullptr
                            ? *copyP->pStopPoint
                            : sqlStopPointOf(run.request.parms.sqlRestoreParms);
    std::optional<SqlStopPoint>& kept = viewP->marks(ownerP).keptStop;
    kept.reset();
    if (sqlStops(stop.bStopAt, stop.bStopAtMark, stop.bStopBeforeMark)) kept = stop;
  }
  afterRestore(viewP, groupsFiles, notRestored);
  TRACE_RETURN(RC_OK);
}
