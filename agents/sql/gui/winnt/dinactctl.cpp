// The inactivate controller: its window's parts, the queries that fill the tree, the
// inactivation of the checked backups and the refresh.
#include "dinactctl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "dinacttree.h"
#include "dlisted.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestquery.h"
#include "dwaitcursor.h"
#include "erifunc.h"
#include "objname.h"
#include "parse.h"
#include "sqlqrybackup.h"

namespace {

// The inactivation command of each backup type (BACKUP_TYPE_FULL to BACKUP_TYPE_SET), as the
// parser numbers them.
constexpr uint32_t kTypeCommands[] = {
    ERI_CMD_INACTIVATE_FULL,  ERI_CMD_INACTIVATE_DIFF, ERI_CMD_INACTIVATE_LOG,
    ERI_CMD_INACTIVATE_GROUP, ERI_CMD_INACTIVATE_FILE, ERI_CMD_INACTIVATE_SET,
};

// The command of the checked backups as the activity log names them: their one type's, or
// every type's when they are of several.
uint32_t inactivateCommandOf(MoxtarMetaList& selected) {
  uint32_t command = 0;
  for (MoxtarMetaInfo* entryP = selected.getFirst(); entryP != nullptr;
       entryP = selected.getNext(entryP)) {
    uint32_t type = BACKUP_TYPE_INVALID;
    extractBackupType(entryP->objName.ll, &type);
    uint32_t own = type < BACKUP_TYPE_INVALID ? kTypeCommands[type] : ERI_CMD_INACTIVATE_ALL;
    if (command != 0 && command != own) return ERI_CMD_INACTIVATE_ALL;
    command = own;
  }
  return command != 0 ? command : ERI_CMD_INACTIVATE_ALL;
}

// The database names (second: the group or file names) of the checked backups, once each, for
// the log.
void addHlNames(MoxtarMetaList& selected, bool second, EriNameList* namesP) {
  for (MoxtarMetaInfo* entryP = selected.getFirst(); entryP != nullptr;
       entryP = selected.getNext(entryP)) {
    std::string hl = entryP->objName.hl;
    std::vector<char> db(hl.size() + 1), other(hl.size() + 1);
    extractHlNames(hl.c_str(), db.data(), other.data());
    const char* nameP = second ? other.data() : db.data();
    if (nameP[0] == '\0') continue;
    bool known = false;
    for (EriNameEntry* nP = namesP->getFirst(); nP != nullptr && !known; nP = namesP->getNext(nP)) {
      known = std::strcmp(nP->szName, nameP) == 0;
    }
    if (known) continue;
    EriNameEntry entry{};
    std::snprintf(entry.szName, sizeof entry.szName, "%s", nameP);
    namesP->addTail(&entry);
  }
}

// The backup types the tree shows, in the order of their kinds (6 to 11): the type word of the
// backup's low-level name, compared whole.
constexpr const char* kTypeWords[] = {"full", "difffull", "log", "group", "file", "set"};

// The kind of a backup's item, or -1 for a type word the tree does not show.
int32_t backupKindOf(const MoxtarMetaInfo& entry) {
  const char* wordP = entry.objName.ll[0] != '\0' ? entry.objName.ll + 1 : entry.objName.ll;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTypeWords)); ++i) {
    if (std::strcmp(wordP, kTypeWords[i]) == 0) return INODE_FULL + i;
  }
  return -1;
}

// The item with its record pointing at the element it shows.
HTREEITEM addItem(DInactivateTreeView* treeP, HTREEITEM parent, const std::string& label,
                  int32_t kind, int hasChildren, int image, void* elementP) {
  HTREEITEM item =
      DApplicationController::cgAddSqlTreeItem(parent, treeP, label, kind, hasChildren, image);
  if (DTreeNodeData* recordP = treeP->ciGetItemData(item)) recordP->pRelatedInfo = elementP;
  treeP->marks(elementP).item = item;
  return item;
}

// Adds a database item under the server's item for each summary from firstP on, each with its
// backups' items; a backup of a kind the tree does not show gets none. Returns the count.
int32_t addDatabaseItems(DInactivateTreeView* treeP, HTREEITEM serverItem, DbSummaryElement* firstP,
                         int image) {
  int32_t added = 0;
  MoxtarMetaList& backups = treeP->m_backupList;
  for (DbSummaryElement* dbP = firstP; dbP != nullptr; dbP = treeP->m_dbList.getNext(dbP)) {
    ++added;
    HTREEITEM dbItem = addItem(treeP, serverItem, dbP->szDbName, INODE_DATABASE, 0, image, dbP);
    if (DTreeNodeData* dbNodeP = treeP->ciGetItemData(dbItem)) {
      dbNodeP->pLL = &backups;
      dbNodeP->first = dbP->firstP;
      dbNodeP->count = static_cast<int32_t>(dbP->count);
    }
    MoxtarMetaInfo* entryP = dbP->firstP;
    for (uint32_t i = 0; i < dbP->count && entryP != nullptr;
         ++i, entryP = backups.getNext(entryP)) {
      int32_t kind = backupKindOf(*entryP);
      if (kind < 0) {
        treeP->marks(entryP).item = nullptr;
        continue;
      }
      addItem(treeP, dbItem, kTypeWords[kind - INODE_FULL], kind, 0, image, entryP);
    }
  }
  return added;
}

// The options' query record as the restore windows fill it (drestquery.h), with what the
// inactivate controller adds from the options: database elements for the compatibility
// information, backups in any state, the backups' file information.
template <class Parms>
struct DInactivateRequest : DRestoreQueryOf<Parms> {
  DInactivateRequest(OptionsInfo& o, const char* dbNameP) : DRestoreQueryOf<Parms>(o, dbNameP) {
    this->parms.bFillDbElems = o.bCompatibilityInfo;
    this->parms.bAll = o.bAll;
    this->parms.bFileInfo = o.bFileInfo;
  }
};

}  // namespace

DInformReply DInactivateController::cgListenToInforms(DInformMsg msg) {
  return forwardToParent(msg);
}

DInactivateTreeView* DInactivateController::getTreeView() const {
  return asInactivateTree(m_parts.treeViewP);
}

DInactivatePageView* DInactivateController::getPage() const {
  return dynamic_cast<DInactivatePageView*>(m_parts.pageP);
}

int DInactivateController::cgGetAndInstallSqlServerList(HTREEITEM item,
                                                        DInactivateTreeView* treeP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::cgGetAndInstallSqlServerList");
  DTreeNodeData* nodeP = treeP != nullptr ? treeP->ciGetItemData(item) : nullptr;
  if (nodeP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  if (nodeP->pLL != nullptr && nodeP->first != nullptr) {
    TRACE_LINE(TRC_GUI, "Server list previously installed\n");
    return RC_OK;
  }
  MoxtarFilespaceList& servers = treeP->m_serverList;
  int rc = queryStoredServers(servers);
  for (HTREEITEM child = treeP->ciGetChild(item); child != nullptr;) {
    HTREEITEM next = treeP->ciGetSibling(child);
    treeP->ciDeleteItem(child);
    child = next;
  }
  if (rc != RC_OK) TRACE_RETURN(rc);
  for (qryRespFSData* fsP = servers.getFirst(); fsP != nullptr; fsP = servers.getNext(fsP)) {
    char name[ERI_SQL_SERVER_NAME_SIZE] = "";
    rc = extractServerName(fsP->fsName, name);
    if (rc != RC_OK) TRACE_RETURN(rc);
    addItem(treeP, item, name, INODE_SERVER, 1, S_CLEAR, fsP);
  }
  nodeP->pLL = &servers;
  nodeP->first = servers.getFirst();
  nodeP->count = static_cast<int32_t>(servers.getCount());
  TRACE_RETURN(RC_OK);
}

int DInactivateController::cgGetAndInstallSqlBackupList(HTREEITEM item,
                                                        DInactivateTreeView* treeP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::cgGetAndInstallSqlBackupList");
  DTreeNodeData* serverP = treeP != nullptr ? treeP->ciGetItemData(item) : nullptr;
  if (serverP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  if (serverP->pLL != nullptr && serverP->first != nullptr) {
    TRACE_LINE(TRC_GUI, "Db list previously installed\n");
    return RC_OK;
  }
  for (HTREEITEM child = treeP->ciGetChild(item); child != nullptr;) {
    HTREEITEM next = treeP->ciGetSibling(child);
    treeP->ciDeleteItem(child);
    child = next;
  }
  int image = treeP->GetTreeCtrl()->getImage(item);
  CLinkedList<DbSummaryElement>& dbs = treeP->m_dbList;
  DbSummaryElement* lastBeforeP = dbs.getLast();
  // The server's own backups: its name as the item shows it, not the options' server.
  std::string server = serverP->m_label;
  if (server.size() >= ERI_SQL_SERVER_NAME_SIZE) TRACE_RETURN(RC_FS_NAME_TOO_LONG);

  OptionsInfo& o = guiOptions();
  o.bCompatibilityInfo = 1;
  DInactivateRequest<DSqlQueryBackupParms> request(o, "*");
  DSqlQueryBackupParms& parms = request.parms;
  parms.sqlServerNameP = server.c_str();
  parms.bAll = 0;
  parms.qryCommand = CMD_QUERY_HUBLOR_ALL;
  parms.dbElemListP = &treeP->m_dbInfoList;
  parms.dbElemGroupListP = &treeP->m_groupList;
  parms.dbElemFileListP = &treeP->m_fileList;
  parms.dbSummaryListP = &dbs;
  parms.qryBuListP = &treeP->m_backupList;
  int rc;
  {
    DWaitCursor wait;
    rc = eriHublorQuerySqlBackups(&parms);
  }
  if (rc == RC_NOTHING_FOUND) {
    treeP->ciSetChildren(item, 0);
    showMessageNumber(zmsg::GUI_INACTIVATE_NO_ACTIVE_BACKUPS, DMSG_INFORMATION);
  }
  if (rc != RC_OK) {
    TRACE_LINE(TRC_GUI, "Query of stored backups, rc = %d: %s\n", rc, request.msg);
    TRACE_RETURN(rc);
  }
  DbSummaryElement* firstNewP = lastBeforeP != nullptr ? dbs.getNext(lastBeforeP) : dbs.getFirst();
  int32_t added = addDatabaseItems(treeP, item, firstNewP, image);
  // Only this server's databases: the list holds every server's expanded so far.
  serverP->pLL = &dbs;
  serverP->first = firstNewP;
  serverP->count = added;
  TRACE_RETURN(RC_OK);
}

int DInactivateController::markHublorDbListSelected(MoxtarMetaList& backups,
                                                    MoxtarMetaList* selectedP,
                                                    DInactivateTreeView* treeP, uint32_t* countP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::markHublorDbListSelected");
  for (MoxtarMetaInfo* entryP = backups.getFirst(); entryP != nullptr;
       entryP = backups.getNext(entryP)) {
    HTREEITEM item = treeP->itemOf(entryP);
    if (item == nullptr) continue;
    bool checked = treeP->GetTreeCtrl()->getSelectedImage(item) == S_CHECK;
    if (entryP->hublorDbElemP != nullptr) treeP->marks(entryP->hublorDbElemP).selected = checked;
    if (!checked) continue;
    if (selectedP->addTail(entryP) != RC_OK) TRACE_RETURN(RC_NO_MEMORY);
    ++*countP;
  }
  if (*countP == 0) {
    showMessageNumber(zmsg::GUI_INACTIVATE_NOTHING_CHECKED, DMSG_PLAIN);
    TRACE_RETURN(RC_NOTHING_CHECKED);
  }
  TRACE_RETURN(RC_OK);
}

int DInactivateController::cgProcessInactivateList(DInactivateTreeView* treeP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::cgProcessInactivateList");
  if (treeP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  // A checked server that was never expanded gives every active backup it has: they take its
  // check picture.
  std::vector<HTREEITEM> unlisted;
  for (qryRespFSData* fsP = treeP->m_serverList.getFirst(); fsP != nullptr;
       fsP = treeP->m_serverList.getNext(fsP)) {
    HTREEITEM item = treeP->itemOf(fsP);
    DTreeNodeData* nodeP = treeP->ciGetItemData(item);
    if (nodeP != nullptr && nodeP->pLL == nullptr &&
        treeP->GetTreeCtrl()->getSelectedImage(item) == S_CHECK) {
      unlisted.push_back(item);
    }
  }
  for (HTREEITEM item : unlisted) cgGetAndInstallSqlBackupList(item, treeP);
  MoxtarMetaList selected;
  uint32_t count = 0;
  int rc = markHublorDbListSelected(treeP->m_backupList, &selected, treeP, &count);
  if (rc == RC_OK) rc = confirmListedAsShown(treeP);
  if (rc != RC_OK) {
    clearSelectedMarks(selected, treeP);
    selected.freeAll();
    TRACE_RETURN(rc);
  }
  OptionsInfo& o = guiOptions();
  DInactivateRequest<CInactivateBackupsParms> request(o, nullptr);
  CInactivateBackupsParms& parms = request.parms;
  parms.nOlderthan = o.nOlderthan;
  parms.command = o.command;
  parms.nInactivated = 0;
  rc = setupForEri(treeP, &selected, &parms);
  selected.freeAll();
  TRACE_RETURN(rc);
}

int DInactivateController::confirmListedAsShown(DInactivateTreeView* treeP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::confirmListedAsShown");
  std::vector<HTREEITEM> checked;
  MoxtarMetaList& backups = treeP->m_backupList;
  for (MoxtarMetaInfo* entryP = backups.getFirst(); entryP != nullptr;
       entryP = backups.getNext(entryP)) {
    HTREEITEM item = treeP->itemOf(entryP);
    if (item != nullptr && treeP->GetTreeCtrl()->getSelectedImage(item) == S_CHECK)
      checked.push_back(item);
  }
  std::vector<DListedDatabase> databases = listedDatabasesOf(treeP, checked);
  std::vector<std::string> lines;
  std::string failure;
  auto shown = [](const MoxtarMetaInfo& entry) { return backupKindOf(entry) >= 0; };
  int rc = readListedChanges(databases, false, shown, &lines, &failure);
  if (rc != RC_OK) {
    showMessageBox(failure.c_str(), DMSG_ERROR);
    TRACE_RETURN(rc);
  }
  if (lines.empty()) TRACE_RETURN(RC_OK);
  showMessageNumber(zmsg::GUI_INACTIVATE_LISTED_CHANGED, DMSG_INFORMATION,
                    listedChangesText(lines).c_str());
  cgRefreshView(treeP, FRAME_INACTIVATE);
  showDatabasesAgain(treeP, databases);
  TRACE_RETURN(RC_LISTED_CHANGED);
}

int DInactivateController::setupForEri(DInactivateTreeView* treeP, MoxtarMetaList* selectedP,
                                       CInactivateBackupsParms* parmsP) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::setupForEri");
  CLinkedList<SqlHublorDbElement> dbElems;
  parmsP->dbElemListP = &dbElems;
  parmsP->command = inactivateCommandOf(*selectedP);
  parmsP->qryBuListP = selectedP;
  // The log names the databases inactivated, as the command line's names them; group and file
  // backups also their groups' or files' names.
  EriNameList dbNames;
  addHlNames(*selectedP, false, &dbNames);
  EriNameList* dbNamesBeforeP = parmsP->dbNameListP;
  parmsP->dbNameListP = &dbNames;
  EriNameList secondNames;
  EriNameList* queryNamesP = parmsP->groupFileListP;
  if (parmsP->command == ERI_CMD_INACTIVATE_GROUP || parmsP->command == ERI_CMD_INACTIVATE_FILE) {
    addHlNames(*selectedP, true, &secondNames);
    parmsP->groupFileListP = &secondNames;
  }
  commandInfo info{parmsP->command, parmsP};
  int rc = informController(this, INFORM_DO_COMMAND, &info);
  clearSelectedMarks(*selectedP, treeP);
  cgRefreshView(treeP, FRAME_INACTIVATE);
  parmsP->dbElemListP = nullptr;
  parmsP->dbNameListP = dbNamesBeforeP;
  parmsP->groupFileListP = queryNamesP;
  TRACE_RETURN(rc);
}

void DInactivateController::clearSelectedMarks(MoxtarMetaList& selected,
                                               DInactivateTreeView* treeP) {
  for (MoxtarMetaInfo* entryP = selected.getFirst(); entryP != nullptr;
       entryP = selected.getNext(entryP)) {
    if (entryP->hublorDbElemP != nullptr) treeP->marks(entryP->hublorDbElemP).selected = false;
  }
}

int DInactivateController::cgTVDelete() {
  DInactivateTreeView* treeP = getTreeView();
  if (treeP == nullptr) {
    TRACE_LINE(TRC_GUI, "Inactivate tree view pointer is NULL\n");
    return 0;
  }
  treeP->ciDeleteTree();
  return 0;
}

int DInactivateController::cgRefreshView(DTreeView* viewP, int) {
  TRACE_ENTRY(TRC_GUI, "DInactivateController::cgRefreshView");
  DInactivateTreeView* treeP = getTreeView();
  if (treeP == nullptr || viewP != treeP) {
    TRACE_LINE(TRC_GUI, "Inactivate tree view pointer is NULL\n");
    TRACE_RETURN(RC_OK);
  }
  std::string top = messageText(zmsg::GUI_INACTIVATE_TREE_TOP);
  std::string path = treeP->ciGetQualifiedSelectedItemText('\0', top);
  if (DInactivatePageView* pageP = getPage()) cgLVDelete(pageP->listCtrl());
  cgTVDelete();
  cgTVInit(treeP);
  // Down to the item that was selected, ending unselected at a server (its backups are listed
  // on demand), the top item opened again.
  std::vector<std::string> parts = DTreeView::ciSplitQualifiedText(path);
  DTreeView::WalkEnd end = treeP->ciWalkTo(parts, [treeP](HTREEITEM item) {
    DTreeNodeData* nodeP = treeP->ciGetItemData(item);
    bool server = nodeP != nullptr && nodeP->m_kind == INODE_SERVER;
    return server ? DTreeView::WalkStep::Stop : DTreeView::WalkStep::Go;
  });
  if (end.whole && parts.back() == top) treeP->expandItem(end.item);
  HTREEITEM last = end.item;
  TRACE_RETURN(cgLVUpdate(last));
}
