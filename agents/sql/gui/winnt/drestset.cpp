// The restore controller's per-database settings, chosen from the restore page's pop-up menu
// for the backup of the row last right-clicked: the database name to restore into, the undo
// file of a standby restore, and new physical names for the database's files. Each goes into
// the record the controller keeps for the backup's database (drestkept.h), so that it holds
// for every backup of that database on both restore windows; the restore (drestrun.cpp) hands
// them to the engine and drops the records of the databases it finished. An empty or blank name
// or undo file takes its setting away. A setting given here is the user's for the next run,
// whatever a restore left waiting.
#include <cstdio>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestquery.h"
#include "drestree.h"
#include "errormsg.h"
#include "msgout.h"

namespace {

DRestoreSettingsDialogs* gDialogsP = nullptr;

// The user is told, and the operation stops.
int outOfMemory() {
  DRestoreController::restoreMessage(agentRcMessage(RC_NO_MEMORY));
  return RC_NO_MEMORY;
}

// A setting the user gave that its entry cannot take: the user is told, and the database's
// settings are marked failed, so that no restore runs without it (drestrun.cpp).
int settingFailed(DRestoreKeptRecord& record, uint32_t setting, int rc, int msgNum = 0,
                  size_t bytes = 0, size_t maxBytes = 0) {
  record.failedSettings |= setting;
  record.fromWait &= ~setting;
  if (msgNum == 0) return outOfMemory();
  showMessageBox(messageText(msgNum, bytes, static_cast<unsigned>(maxBytes)).c_str(), DMSG_ERROR);
  return rc;
}

// A setting the user gave: it holds for the next run, and its failure is over.
void settingGiven(DRestoreKeptRecord& record, uint32_t setting) {
  record.failedSettings &= ~setting;
  record.fromWait &= ~setting;
}

// The backup entry of the page's remembered row, null when the row shows no backup.
MoxtarMetaInfo* rememberedBackup(DRestoreController* controllerP, DRestoreTreeBase* viewP,
                                 HTREEITEM* itemP) {
  int which = controllerP->whichTree(viewP);
  DRestorePageView* pageP = which >= 0 ? controllerP->restorePage(which) : nullptr;
  HTREEITEM item = pageP != nullptr ? pageP->selectedItemData() : nullptr;
  DTreeNodeData* nodeP = item != nullptr ? viewP->ciGetItemData(item) : nullptr;
  if (nodeP == nullptr || !isBackupNode(nodeP->m_kind)) return nullptr;
  auto* entryP = static_cast<MoxtarMetaInfo*>(nodeP->pRelatedInfo);
  if (entryP == nullptr || entryP->hublorDbElemP == nullptr) return nullptr;
  *itemP = item;
  return entryP;
}

// Whether a name the user gave is empty or blanks alone: no name at all.
bool isBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

void DRestoreController::setSettingsDialogs(DRestoreSettingsDialogs* dialogsP) {
  gDialogsP = dialogsP;
}

int DRestoreController::cgProcessRestoreInto(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessRestoreInto");
  DTreeHold hold(this);  // the backup's entry is used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  DRestoreKept::Key key = DRestoreKept::keyOf(*backupP);
  DRestoreKeptRecord* recordP = m_kept.find(key);
  std::string name = recordP != nullptr ? recordP->into : "";
  if (!gDialogsP->askIntoName(&name)) TRACE_RETURN(RC_OK);
  // No name takes the setting away: the backups go into their own database again.
  if (isBlank(name)) {
    m_kept.dropParts(key, DRESTORE_SETTING_INTO);
    TRACE_RETURN(RC_OK);
  }
  DRestoreKeptRecord& record = m_kept.at(key);
  if (name.size() >= RESTORE_INTO_NAME_SIZE) {
    TRACE_RETURN(settingFailed(record, DRESTORE_SETTING_INTO, RC_INTERNAL_ERROR,
                               zmsg::GUI_INTO_NAME_TOO_LONG, name.size(),
                               RESTORE_INTO_NAME_SIZE - 1));
  }
  record.into = name;
  settingGiven(record, DRESTORE_SETTING_INTO);
  TRACE_RETURN(RC_OK);
}

int DRestoreController::cgProcessStandby(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessStandby");
  DTreeHold hold(this);  // the backup's entry is used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  DRestoreKept::Key key = DRestoreKept::keyOf(*backupP);
  DRestoreKeptRecord* recordP = m_kept.find(key);
  std::string file = recordP != nullptr ? recordP->undoFile : "";
  if (!gDialogsP->askUndoFile(&file)) TRACE_RETURN(RC_OK);
  // No file takes the standby away: any database may have it again.
  if (isBlank(file)) {
    m_szName.clear();
    m_kept.dropParts(key, DRESTORE_SETTING_STANDBY);
    TRACE_RETURN(RC_OK);
  }
  DRestoreKeptRecord& record = m_kept.at(key);
  if (file.size() >= RESTORE_PATH_SIZE) {
    TRACE_RETURN(settingFailed(record, DRESTORE_SETTING_STANDBY, RC_INTERNAL_ERROR,
                               zmsg::GUI_UNDO_FILE_TOO_LONG, file.size(), RESTORE_PATH_SIZE - 1));
  }
  record.undoFile = file;
  settingGiven(record, DRESTORE_SETTING_STANDBY);
  m_szName = key.second;
  TRACE_RETURN(RC_OK);
}

namespace {

// The backup's files as the storage server keeps them in its meta-data, read by a query of
// their own into a copy of the record, so that the tree's record keeps its groups.
struct DFileQuery {
  DFileQuery(OptionsInfo& o, const MoxtarMetaInfo& backup)
      : query(o, backup.hublorDbElemP->szSqlDatabaseName) {
    record = *backup.hublorDbElemP;
    record.pGroupList = &groups;
    record.pFileList = &files;
    MoxtarMetaInfo entry = backup;
    entry.hublorDbElemP = &record;
    entries.addTail(&entry);
    query.parms.bFileInfo = 1;
    query.parms.qryBuListP = &entries;
  }
  DRestoreQuery query;
  SqlHublorDbElement record;
  CLinkedList<SqlMetaGroupInfo> groups;
  CLinkedList<SqlMetaFileInfo> files;
  MoxtarMetaList entries;
};

}  // namespace

// The database's relocate entries, one per file of the backup in group order, fetched once per
// database; a query that fails is told with the storage server's reason and leaves them to be
// fetched at the next choice.
int DRestoreController::fetchRelocations(DRestoreTreeBase* viewP, HTREEITEM item,
                                         const MoxtarMetaInfo& backup) {
  DRestoreKeptRecord& record = m_kept.at(DRestoreKept::keyOf(backup));
  OptionsInfo& o = guiOptions();
  std::string server = viewP->serverAbove(item);
  std::snprintf(o.szFromSqlServer, sizeof o.szFromSqlServer, "%s", server.c_str());
  int which = whichTree(viewP);
  DRestorePageView* pageP = restorePage(which);
  DFileQuery files(o, backup);
  files.query.parms.bAll = pageP != nullptr ? pageP->showInactive() : 0;
  int rc = files.query.run();
  if (rc != RC_OK) {
    // The storage server's reason is told; the files are read again at the next choice.
    char reason[ERI_MESSAGE_SIZE] = "";
    const char* databaseP = backup.hublorDbElemP->szSqlDatabaseName;
    showMessageBox(messageText(zmsg::GUI_RELOCATE_FILES_UNREADABLE, databaseP,
                               textOrRcMessage(files.query.msg, rc, reason, sizeof reason))
                       .c_str(),
                   DMSG_WARNING);
    return rc;
  }
  record.relocated = true;
  for (SqlMetaFileInfo* fileP = files.files.getFirst(); fileP != nullptr;
       fileP = files.files.getNext(fileP)) {
    DRelocateEntry entry{};
    std::snprintf(entry.szLogicalName, sizeof entry.szLogicalName, "%s", fileP->szFileLogicalName);
    std::snprintf(entry.szPhysicalName, sizeof entry.szPhysicalName, "%s",
                  fileP->szFilePhysicalName);
    std::snprintf(entry.szBackupPhysicalName, sizeof entry.szBackupPhysicalName, "%s",
                  fileP->szFilePhysicalName);
    if (record.relocations.addTail(&entry) != RC_OK) {
      record.relocations.freeAll();  // none, or all of them
      record.relocated = false;
      return settingFailed(record, DRESTORE_SETTING_RELOCATE, RC_NO_MEMORY);
    }
  }
  return rc;
}

int DRestoreController::cgProcessRelocate(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessRelocate");
  DTreeHold hold(this);  // the backup's entry is used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  DRestoreKeptRecord& record = m_kept.at(DRestoreKept::keyOf(*backupP));
  int rc = RC_OK;
  if (!record.relocated) rc = fetchRelocations(viewP, item, *backupP);
  if (rc != RC_OK) {
    // Nothing was fetched: a record made for the choice alone goes again.
    if (record.empty()) m_kept.drop(DRestoreKept::keyOf(*backupP));
    TRACE_RETURN(rc);
  }
  if (record.relocations.getCount() != 0) settingGiven(record, DRESTORE_SETTING_RELOCATE);
  gDialogsP->editRelocations(&record.relocations, record.relocations.getFirst());
  TRACE_RETURN(rc);
}

namespace {

// The database of the page's remembered row when it is a database of a server's list.
bool rememberedDatabase(DRestoreController* controllerP, DRestoreTreeBase* viewP,
                        DRestoreKept::Key* keyP) {
  int which = controllerP->whichTree(viewP);
  DRestorePageView* pageP = which >= 0 ? controllerP->restorePage(which) : nullptr;
  HTREEITEM item = pageP != nullptr ? pageP->selectedItemData() : nullptr;
  DTreeNodeData* nodeP = item != nullptr ? viewP->ciGetItemData(item) : nullptr;
  if (nodeP == nullptr || nodeP->m_kind != RNODE_DATABASE) return false;
  *keyP = {viewP->serverAbove(item), nodeP->m_label};
  return true;
}

}  // namespace

DRestoreKeptRecord* DRestoreController::keptFor(DRestoreTreeBase* viewP) {
  DRestoreKept::Key key;
  return rememberedDatabase(this, viewP, &key) ? m_kept.find(key) : nullptr;
}

int DRestoreController::cgForgetKept(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgForgetKept");
  DRestoreKept::Key key;
  if (!rememberedDatabase(this, viewP, &key)) TRACE_RETURN(RC_OK);
  DRestoreKeptRecord* recordP = m_kept.find(key);
  if (recordP != nullptr && !recordP->undoFile.empty() && m_szName == key.second) m_szName.clear();
  m_kept.drop(key);
  listBothAgain();
  TRACE_RETURN(RC_OK);
}
