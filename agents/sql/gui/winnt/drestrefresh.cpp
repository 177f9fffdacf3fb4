// The restore controller's refresh: a restore tree emptied, built again and walked down to the
// item that was selected; the other restore window back at its first level.
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestree.h"
#include "msgout.h"

namespace {}  // namespace

int DRestoreController::treeDelete(int which) {
  DRestoreTreeBase* viewP = restoreTree(which);
  if (viewP == nullptr) {
    TRACE_LINE(TRC_GUI, "Restore tree view pointer is NULL\n");
    return 0;
  }
  TRACE_LINE(TRC_GUI, which == 0 ? "Deleting tree view\n" : "Deleting GF tree view\n");
  // The page's list and its node go with the items (a new item may take a deleted one's
  // handle). The settings are the controller's, kept for their databases (kept()), and with
  // them the standby database.
  if (DRestorePageView* pageP = restorePage(which)) {
    cgLVDelete(pageP->listCtrl());
    pageP->setListNode(nullptr);
  }
  viewP->ciDeleteTree();
  return 0;
}

int DRestoreController::cgTVDelete() {
  return treeDelete(0);
}

int DRestoreController::cgGFTVDelete() {
  return treeDelete(1);
}

// Empties the window's list and tree and builds its first level again.
void DRestoreController::resetWindow(int which) {
  DRestoreTreeBase* viewP = restoreTree(which);
  if (viewP == nullptr) return;
  treeDelete(which);
  cgTVInit(viewP);
  if (HTREEITEM root = viewP->ciGetChild(nullptr)) viewP->expandItem(root);
}

int DRestoreController::cgRefreshView(DTreeView* treeP, int kind) {
  TRACE_ENTRY(TRC_GUI, "DRestoreController::cgRefreshView");
  if (m_treeHolds != 0) {
    TRACE_LINE(TRC_GUI, "The tree is in use: the refresh waits for its end\n");
    m_deferredRefreshP = treeP;
    m_deferredRefreshKind = kind;
    TRACE_RETURN(RC_OK);
  }
  TRACE_LINE(TRC_GUI, "Refreshing view\n");
  int which = whichTree(treeP);
  DRestoreTreeBase* viewP = which >= 0 ? restoreTree(which) : nullptr;
  if (viewP == nullptr) {
    TRACE_LINE(TRC_GUI, "Restore tree view pointer is NULL\n");
    TRACE_RETURN(RC_OK);
  }
  std::string top = messageText(zmsg::GUI_RESTORE_TREE_TOP);
  std::string path = viewP->ciGetQualifiedSelectedItemText('\0', top);
  if (kind == FRAME_RESTORE || kind == FRAME_RESTORE_GF) treeDelete(kind == FRAME_RESTORE ? 0 : 1);
  cgTVInit(viewP);
  // Down to the item that was selected, ending at a backup, the top item opened again.
  std::vector<std::string> parts = DTreeView::ciSplitQualifiedText(path);
  DTreeView::WalkEnd end = viewP->ciWalkTo(parts, [viewP](HTREEITEM item) {
    DTreeNodeData* recordP = viewP->ciGetItemData(item);
    bool backup = recordP != nullptr && isBackupNode(recordP->m_kind);
    return backup ? DTreeView::WalkStep::Select : DTreeView::WalkStep::Go;
  });
  if (end.whole && parts.back() == top) viewP->expandItem(end.item);
  HTREEITEM last = end.item;
  lvUpdate(which, last);
  resetWindow(1 - which);
  TRACE_RETURN(RC_OK);
}
