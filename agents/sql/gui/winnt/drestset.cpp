// The restore controller's per-database settings, chosen from the restore page's pop-up menu
// for the backup of the row last right-clicked: the database name to restore into, the undo
// file of a standby restore, and new physical names for the database's files. Each is an entry
// of one of the tree's settings lists, kept beside the record that owns the settings of the
// backup's database (its marks), so that it holds for every backup of that database;
// the restore (drestrun.cpp) hands them to the engine and forgets those of the databases it
// restored. An empty or blank name or undo file takes its setting away.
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
int settingFailed(DRestoreMarks& marks, uint32_t setting, int rc, int msgNum = 0, size_t bytes = 0,
                  size_t maxBytes = 0) {
  marks.failedSettings |= setting;
  if (msgNum == 0) return outOfMemory();
  showMessageBox(messageText(msgNum, bytes, static_cast<unsigned>(maxBytes)).c_str(), DMSG_ERROR);
  return rc;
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

// Takes a setting of the database away: its entry goes, and with it a failure to keep it.
template <class Entry>
void dropSetting(CLinkedList<Entry>& list, Entry*& entryP, DRestoreMarks& marks, uint32_t setting) {
  if (entryP != nullptr) list.remove(entryP);
  entryP = nullptr;
  marks.failedSettings &= ~setting;
}

// The entry of the record in the list, appended zeroed when there is none; null (traced by
// the list) when it cannot be allocated.
template <class Entry>
Entry* entryFor(CLinkedList<Entry>& list, Entry*& entryP, const SqlHublorDbElement* recordP) {
  if (entryP != nullptr) return entryP;
  Entry fresh{};
  fresh.dbInfoP = recordP;
  if (list.addTail(&fresh) != RC_OK) return nullptr;
  entryP = list.getLast();
  return entryP;
}

}  // namespace

void DRestoreController::setSettingsDialogs(DRestoreSettingsDialogs* dialogsP) {
  gDialogsP = dialogsP;
}

int DRestoreController::cgProcessRestoreInto(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessRestoreInto");
  DTreeHold hold(this);  // the marks are used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  const SqlHublorDbElement* recordP = viewP->settingsOwner(backupP->hublorDbElemP);
  DRestoreMarks& marks = viewP->marks(recordP);
  std::string name = marks.intoEntryP != nullptr ? marks.intoEntryP->szIntoName : "";
  if (!gDialogsP->askIntoName(&name)) TRACE_RETURN(RC_OK);
  // No name takes the setting away: the backups go into their own database again.
  if (isBlank(name)) {
    dropSetting(viewP->m_intoList, marks.intoEntryP, marks, DRESTORE_SETTING_INTO);
    TRACE_RETURN(RC_OK);
  }
  if (name.size() >= RESTORE_INTO_NAME_SIZE) {
    TRACE_RETURN(settingFailed(marks, DRESTORE_SETTING_INTO, RC_INTERNAL_ERROR,
                               zmsg::GUI_INTO_NAME_TOO_LONG, name.size(),
                               RESTORE_INTO_NAME_SIZE - 1));
  }
  DIntoEntry* entryP = entryFor(viewP->m_intoList, marks.intoEntryP, recordP);
  if (entryP == nullptr) TRACE_RETURN(settingFailed(marks, DRESTORE_SETTING_INTO, RC_NO_MEMORY));
  std::snprintf(entryP->szIntoName, sizeof entryP->szIntoName, "%s", name.c_str());
  entryP->bSet = 1;
  marks.failedSettings &= ~DRESTORE_SETTING_INTO;
  TRACE_RETURN(RC_OK);
}

int DRestoreController::cgProcessStandby(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessStandby");
  DTreeHold hold(this);  // the marks are used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  const SqlHublorDbElement* recordP = viewP->settingsOwner(backupP->hublorDbElemP);
  DRestoreMarks& marks = viewP->marks(recordP);
  std::string file = marks.standbyEntryP != nullptr ? marks.standbyEntryP->szUndoFile : "";
  if (!gDialogsP->askUndoFile(&file)) TRACE_RETURN(RC_OK);
  // No file takes the standby away: any database may have it again.
  if (isBlank(file)) {
    m_szName.clear();
    dropSetting(viewP->m_standbyList, marks.standbyEntryP, marks, DRESTORE_SETTING_STANDBY);
    TRACE_RETURN(RC_OK);
  }
  if (file.size() >= RESTORE_PATH_SIZE) {
    TRACE_RETURN(settingFailed(marks, DRESTORE_SETTING_STANDBY, RC_INTERNAL_ERROR,
                               zmsg::GUI_UNDO_FILE_TOO_LONG, file.size(), RESTORE_PATH_SIZE - 1));
  }
  DStandbyEntry* entryP = entryFor(viewP->m_standbyList, marks.standbyEntryP, recordP);
  if (entryP == nullptr) TRACE_RETURN(settingFailed(marks, DRESTORE_SETTING_STANDBY, RC_NO_MEMORY));
  std::snprintf(entryP->szUndoFile, sizeof entryP->szUndoFile, "%s", file.c_str());
  entryP->bSet = 1;
  marks.failedSettings &= ~DRESTORE_SETTING_STANDBY;
  m_szName = recordP->szSqlDatabaseName;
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
  const SqlHublorDbElement* recordP = viewP->settingsOwner(backup.hublorDbElemP);
  OptionsInfo& o = guiOptions();
  std::string server = viewP->serverAbove(item);
  std::snprintf(o.szFromSqlServer, sizeof o.szFromSqlServer, "%s", server.c_str());
  int which = whichTree(viewP);
  DRestorePageView* pageP = restorePage(which);
  DFileQuery files(o, backup);
  files.query.parms.bAll = pageP != nullptr ? pageP->showInactive() : 0;
  int rc = files.query.run();
  DRestoreMarks& marks = viewP->marks(recordP);
  if (rc != RC_OK) {
    // The storage server's reason is told; the files are read again at the next choice.
    char reason[ERI_MESSAGE_SIZE] = "";
    showMessageBox(messageText(zmsg::GUI_RELOCATE_FILES_UNREADABLE, recordP->szSqlDatabaseName,
                               textOrRcMessage(files.query.msg, rc, reason, sizeof reason))
                       .c_str(),
                   DMSG_WARNING);
    return rc;
  }
  marks.relocated = true;
  for (SqlMetaFileInfo* fileP = files.files.getFirst(); fileP != nullptr;
       fileP = files.files.getNext(fileP)) {
    DRelocateEntry entry{};
    entry.dbInfoP = recordP;
    std::snprintf(entry.szLogicalName, sizeof entry.szLogicalName, "%s", fileP->szFileLogicalName);
    std::snprintf(entry.szPhysicalName, sizeof entry.szPhysicalName, "%s",
                  fileP->szFilePhysicalName);
    std::snprintf(entry.szBackupPhysicalName, sizeof entry.szBackupPhysicalName, "%s",
                  fileP->szFilePhysicalName);
    if (viewP->m_relocateList.addTail(&entry) != RC_OK) {
      removeEntriesOf(viewP->m_relocateList, recordP);  // none, or all of them
      marks.firstRelocateEntryP = nullptr;
      marks.relocated = false;
      return settingFailed(marks, DRESTORE_SETTING_RELOCATE, RC_NO_MEMORY);
    }
    if (marks.firstRelocateEntryP == nullptr)
      marks.firstRelocateEntryP = viewP->m_relocateList.getLast();
  }
  return rc;
}

int DRestoreController::cgProcessRelocate(DRestoreTreeBase* viewP) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgProcessRelocate");
  DTreeHold hold(this);  // the marks are used across the dialog
  HTREEITEM item = nullptr;
  MoxtarMetaInfo* backupP = rememberedBackup(this, viewP, &item);
  if (backupP == nullptr || gDialogsP == nullptr) TRACE_RETURN(RC_OK);
  DRestoreMarks& marks = viewP->marks(viewP->settingsOwner(backupP->hublorDbElemP));
  int rc = RC_OK;
  if (!marks.relocated) rc = fetchRelocations(viewP, item, *backupP);
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (marks.firstRelocateEntryP != nullptr) marks.failedSettings &= ~DRESTORE_SETTING_RELOCATE;
  gDialogsP->editRelocations(&viewP->m_relocateList, marks.firstRelocateEntryP);
  TRACE_RETURN(rc);
}
