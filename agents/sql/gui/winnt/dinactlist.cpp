// The inactivate controller's list view: the rows of the page's list for the selected tree item,
// and their check pictures kept in step with the tree.
#include <optional>
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dinactctl.h"
#include "dinacttree.h"
#include "dlistcols.h"
#include "objinfo.h"
#include "objname.h"

namespace {

// Goes through a signed int, so a value above INT_MAX prints as a negative number.
std::string decimal(uint32_t value) {
  return listFormat("%d", static_cast<int>(value));
}

// A row's state picture: its tree item's picture plus one.
int stateOf(DInactivateTreeView* treeP, HTREEITEM item) {
  // List state pictures are one-based against the tree's images: tree image 2 becomes state 3.
  // inactivateToggleRow subtracts the one back.
  return treeP->GetTreeCtrl()->getImage(item) + 1;
}

// The texts of a backup's row, by the table of the columns; a damaged backup's type, then its
// damage.
std::vector<std::string> backupTexts(MoxtarMetaInfo& entry, bool extended) {
  // When no backup info can be read, the row holds only two texts, the type and the damage text,
  // so only column 1 gets filled after the first.
  std::optional<objInfo> read = listBackupInfo(entry);
  const char* typeP = entry.objName.ll[0] != '\0' ? entry.objName.ll + 1 : "";
  if (!read) return {typeP, listDamagedText(entry)};
  const objInfo& info = *read;
  const SqlHublorDbElement* dbP = entry.hublorDbElemP;
  ListBackupWhen when = listBackupWhen(info);
  std::vector<std::string> texts = {
      typeP,
      when.date,
      when.time,
      listNumber(info.backupSize64),
      decimal(info.numStripes),
      dbP != nullptr && dbP->bFlags[SQL_META_FLAG_CLUSTERED] != 0 ? "Yes" : "No",
      when.objectId,
  };
  // The short form gives seven texts, matching the non-extended backup header. The same happens
  // when an extended row has no database record.
  if (!extended || dbP == nullptr) return texts;
  std::vector<std::string> spaces = listDbSpaceTexts(*dbP);
  texts.insert(texts.end(), spaces.begin(), spaces.end());
  // The SQL version is shown as major.minor, so major 8 and minor 0 give "8.0"; the compatibility
  // level follows.
  texts.insert(texts.end(), {listAgentVersion(info.agentVersion),
                             listFormat("%d%c%d", static_cast<int>(dbP->lSqlVersionMajor), '.',
                                        static_cast<int>(dbP->lSqlVersionMinor)),
                             decimal(dbP->lDbCompatibilityLevel)});
  // Only major version 7 adds the extra columns, matching the sql7 header that cgUpdateSqlBackup
  // chooses by the same test.
  if (dbP->lSqlVersionMajor != 7) return texts;
  std::vector<std::string> sql7 = listSql7Texts(*dbP);
  texts.insert(texts.end(), sql7.begin(), sql7.end());
  return texts;
}

}  // namespace

int DInactivateController::cgLVUpdate(HTREEITEM item) {
  DInactivatePageView* pageP = getPage();
  if (pageP == nullptr) return 0;
  DListCtrl* listP = pageP->listCtrl();
  // The same node with rows already present only needs its check pictures refreshed; rebuilding
  // would lose nothing but costs a new fill.
  if (item == pageP->listNode() && listP != nullptr && listP->itemCount() > 0) {
    pageP->ciUpdateListState();
    return 0;
  }
  cgLVDelete(listP);
  // Recorded before the null checks, so a null item leaves the list empty with no node shown.
  pageP->setListNode(item);
  DInactivateTreeView* treeP = getTreeView();
  if (item == nullptr || treeP == nullptr) return 0;
  if (DTreeNodeData* nodeP = treeP->ciGetItemData(item)) pageP->ciUpdateList(nodeP);
  return 0;
}

void DInactivateController::cgLVDelete(DListCtrl* listP) {
  listDeleteAll(listP);
}

void DInactivateController::cgSetServerHeader(DListCtrl* listP) {
  listAddColumn(listP, 0, "Servers", DListAlign::Left, 130);
}

void DInactivateController::cgSetDbHeader(DListCtrl* listP) {
  listAddColumn(listP, 0, "Databases", DListAlign::Left, 100);
}

void DInactivateController::cgSetBuHeader(DListCtrl* listP, bool extended, bool sql7) {
  listSetBackupHeader(listP, false, extended, sql7);
}

void DInactivateController::cgUpdateServerList(DTreeNodeData* nodeP, DInactivateTreeView* treeP,
                                               DListCtrl* listP) {
  cgSetServerHeader(listP);
  auto* fsP = static_cast<qryRespFSData*>(nodeP->first);
  // Walks the view's server list from the node's first record. It stops after count rows or at the
  // list's end, whichever comes first.
  for (int i = 0; i < nodeP->count && fsP != nullptr; ++i, fsP = treeP->m_serverList.getNext(fsP)) {
    HTREEITEM item = treeP->itemOf(fsP);
    // The tree item is stored as the row's parameter so cgUpdateListState and inactivateToggleRow
    // can find the tree item again.
    listP->insertItem(i, listServerOf(fsP->fsName), stateOf(treeP, item), item);
  }
}

void DInactivateController::cgUpdateDbList(DTreeNodeData* nodeP, DInactivateTreeView* treeP,
                                           DListCtrl* listP) {
  cgSetDbHeader(listP);
  auto* dbP = static_cast<DbSummaryElement*>(nodeP->first);
  for (int i = 0; i < nodeP->count && dbP != nullptr; ++i, dbP = treeP->m_dbList.getNext(dbP)) {
    HTREEITEM item = treeP->itemOf(dbP);
    listP->insertItem(i, dbP->szDbName, stateOf(treeP, item), item);
  }
}

void DInactivateController::cgUpdateSqlBackupList(DTreeNodeData* nodeP, DInactivateTreeView* treeP,
                                                  DListCtrl* listP) {
  // Uses the short header with no SQL 7 columns, so each row is built non-extended to match.
  cgSetBuHeader(listP, false, false);
  auto* entryP = static_cast<MoxtarMetaInfo*>(nodeP->first);
  for (int i = 0; i < nodeP->count && entryP != nullptr;
       ++i, entryP = treeP->m_backupList.getNext(entryP)) {
    addBackupRow(entryP, treeP, listP, false);
  }
}

void DInactivateController::cgUpdateSqlBackup(DTreeNodeData* nodeP, DInactivateTreeView* treeP,
                                              DListCtrl* listP) {
  // A backup node's own record comes from pRelatedInfo, not from the first-of-list pointer that
  // the list nodes use.
  auto* entryP = static_cast<MoxtarMetaInfo*>(nodeP->pRelatedInfo);
  if (entryP == nullptr) return;
  bool sql7 = entryP->hublorDbElemP != nullptr && entryP->hublorDbElemP->lSqlVersionMajor == 7;
  cgSetBuHeader(listP, true, sql7);
  addBackupRow(entryP, treeP, listP, true);
}

void DInactivateController::addBackupRow(MoxtarMetaInfo* entryP, DInactivateTreeView* treeP,
                                         DListCtrl* listP, bool extended) {
  HTREEITEM item = treeP->itemOf(entryP);
  // Records with no tree item get no row, since their picture could not be derived.
  if (item == nullptr) return;
  std::vector<std::string> texts = backupTexts(*entryP, extended);
  // Appends at the end, so rows keep the order of the walk.
  int row = listP->insertItem(listP->itemCount(), texts[0], stateOf(treeP, item), item);
  if (row < 0) return;
  for (size_t column = 1; column < texts.size(); ++column) {
    listP->setItemText(row, static_cast<int>(column), texts[column]);
  }
}

int DInactivateController::cgUpdateListState(DListCtrl* listP, DInactivateTreeView* treeP) {
  if (listP == nullptr || treeP == nullptr) return 0;
  for (int row = 0; row < listP->itemCount(); ++row) {
    listP->setStateImage(row, stateOf(treeP, static_cast<HTREEITEM>(listP->itemParam(row))));
  }
  return 0;
}

void inactivateUpdateList(DInactivateController* controllerP, DInactivateTreeView* treeP,
                          DListCtrl* listP, DTreeNodeData* nodeP) {
  if (controllerP == nullptr || treeP == nullptr || listP == nullptr || nodeP == nullptr) return;
  int32_t kind = nodeP->m_kind;
  // Backup kinds are handled before the pLL test because their single row comes from pRelatedInfo.
  if (isInactivateBackupNode(kind)) return controllerP->cgUpdateSqlBackup(nodeP, treeP, listP);
  // A list node with null pLL has nothing installed under it yet, so no rows are built.
  if (nodeP->pLL == nullptr) return;
  if (kind == INODE_SERVERS) return controllerP->cgUpdateServerList(nodeP, treeP, listP);
  if (kind == INODE_SERVER) return controllerP->cgUpdateDbList(nodeP, treeP, listP);
  if (kind == INODE_DATABASE) controllerP->cgUpdateSqlBackupList(nodeP, treeP, listP);
}

void inactivateToggleRow(DInactivateTreeView* treeP, DListCtrl* listP, int row) {
  if (treeP == nullptr || listP == nullptr || row < 0 || row >= listP->itemCount()) return;
  int state = listP->stateImage(row);
  // Only checked and clear swap: a row at S_CHECK+1 becomes S_CLEAR+1 and the reverse. Any other
  // picture, such as partly checked, stays as it is.
  int next = state == S_CHECK + 1 ? S_CLEAR + 1 : state == S_CLEAR + 1 ? S_CHECK + 1 : state;
  listP->setStateImage(row, next);
  auto item = static_cast<HTREEITEM>(listP->itemParam(row));
  if (item == nullptr) return;
  // next - 1 turns the list state back into the tree's image. The returned child, when present,
  // starts the downward propagation, and the ancestors are then recomputed from the item.
  HTREEITEM child = treeP->ciSetImage(item, next - 1, next - 1);
  TRACE_LINE(TRC_GUI, "Propogating selection\n");
  if (child != nullptr) treeP->ciPropogateImageDown(child, next - 1);
  treeP->ciPropogateImageUp(item);
}
