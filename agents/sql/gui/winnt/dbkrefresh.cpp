// The backup controller's refresh: a backup tree emptied, a new SQL access object, the tree
// built again and walked down to the item that was selected; the other backup window back at
// its first level.
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "dbkctl.h"
#include "dbktree.h"
#include "dguiopts.h"
#include "dmsgbox.h"
#include "dsqlaccess.h"

namespace {}  // namespace

void DBackupController::treeDelete(int which) {
  DBackupTreeBase* viewP = backupTree(which);
  if (viewP == nullptr) {
    TRACE_LINE(TRC_GUI, "backup tree view pointer is NULL\n");
    return;
  }
  viewP->ciDeleteTree();
}

void DBackupController::cgTVDelete() {
  treeDelete(0);
}

void DBackupController::cgGFTVDelete() {
  treeDelete(1);
}

// Empties the window's list and tree and builds its first level again.
void DBackupController::resetWindow(int which) {
  DBackupTreeBase* viewP = backupTree(which);
  if (viewP == nullptr) return;
  if (DBackupPageView* pageP = backupPage(which)) {
    cgLVDelete(pageP->listCtrl());
    pageP->setListNode(nullptr);
  }
  treeDelete(which);
  DApplicationController::cgTVInit(viewP);
  if (HTREEITEM root = viewP->ciGetChild(nullptr)) viewP->expandItem(root);
}

void DBackupController::cgRefreshView(DTreeView* treeP, int kind) {
  TRACE_ENTRY(TRC_GUI, "DBackupController::cgRefreshView");
  int which = whichTree(treeP);
  DBackupTreeBase* viewP = which >= 0 ? backupTree(which) : nullptr;
  if (viewP == nullptr || (kind != FRAME_BACKUP && kind != FRAME_BACKUP_GF)) {
    TRACE_LINE(TRC_GUI, "backup tree view pointer is NULL\n");
    return;
  }
  TRACE_LINE(TRC_GUI, "Refreshing view\n");
  std::string path =
      viewP->ciGetQualifiedSelectedItemText('\0', messageText(zmsg::GUI_BACKUP_TREE_TOP));
  DBackupPageView* pageP = backupPage(which);
  if (pageP != nullptr) {
    cgLVDelete(pageP->listCtrl());
    pageP->setListNode(nullptr);
  }
  treeDelete(which);
  // A command that holds the SQL access object keeps it; a new object that cannot log on
  // reports that at the next query.
  int rc = 0;
  renewSqlAccess(guiOptions(), &rc);
  if (rc != RC_OK) TRACE_LINE(TRC_GUI, "The new SQL access object reports rc = %d\n", rc);
  DApplicationController::cgTVInit(viewP);
  // Down to the item that was selected (none when a part is gone); the servers root opens, and
  // so does a database of the groups/files window, whose list is its groups.
  DTreeView::WalkEnd end = viewP->ciWalkTo(DTreeView::ciSplitQualifiedText(path),
                                           [](HTREEITEM) { return DTreeView::WalkStep::Go; });
  HTREEITEM found = end.whole ? end.item : nullptr;
  DTreeNodeData* nodeP = found != nullptr ? viewP->ciGetItemData(found) : nullptr;
  int32_t foundKind = nodeP != nullptr ? nodeP->m_kind : -1;
  if (foundKind == BNODE_SERVERS || (foundKind == BNODE_DATABASE && viewP->groupsFiles())) {
    viewP->expandItem(found);
  }
  lvUpdate(which, found);
  resetWindow(1 - which);
}
