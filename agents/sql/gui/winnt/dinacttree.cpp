// The inactivate tree: its first items, the expansion that fills it and the click on a check
// picture.
#include "dinacttree.h"

#include "agtrc.h"
#include "agttrc.h"
#include "dmsgbox.h"
#include "drestree.h"
#include "errormsg.h"

namespace {

constexpr int kTopImage = 7;
constexpr int kServersImage = 9;

}  // namespace

DInactivateTreeView::DInactivateTreeView() {
  DTreeStartEntry top =
      dtvMakeStartEntry(messageText(zmsg::GUI_INACTIVATE_TREE_TOP).c_str(), kTopImage, INODE_TOP);
  // If the top entry cannot be added, the servers entry is skipped too.
  if (m_treeStart.addTail(&top) != RC_OK) return;
  DTreeStartEntry servers = dtvMakeStartEntry(messageText(zmsg::GUI_TREE_SQL_SERVERS).c_str(),
                                              kServersImage, INODE_SERVERS);
  m_treeStart.addTail(&servers);
}

DInactivateTreeView::~DInactivateTreeView() {
  // The results and marks are released with the view. The tree's items are not touched here.
  freeResults();
}

DController* DInactivateTreeView::setController(DController* controllerP) {
  DTreeView::setController(controllerP);
  return DControlledView::setController(controllerP);
}

DInactivateTreeFiller* DInactivateTreeView::treeFiller() const {
  return dynamic_cast<DInactivateTreeFiller*>(getController());
}

HTREEITEM DInactivateTreeView::itemOf(const void* recordP) const {
  auto it = m_marks.find(recordP);
  // A record never given marks, or given marks without an item, yields null.
  return it == m_marks.end() ? nullptr : it->second.item;
}

bool DInactivateTreeView::isSelected(const void* recordP) const {
  auto it = m_marks.find(recordP);
  return it != m_marks.end() && it->second.selected;
}

void DInactivateTreeView::freeResults() {
  // The marks are keyed by record addresses, so they are cleared together with the lists whose
  // records they describe.
  m_marks.clear();
  m_serverList.freeAll();
  m_dbList.freeAll();
  m_backupList.freeAll();
  m_dbInfoList.freeAll();
  m_groupList.freeAll();
  m_fileList.freeAll();
}

void DInactivateTreeView::OnInitialUpdate() {
  TRACE_ENTRY(TRC_GUI, "DInactivateTreeView::OnInitialUpdate");
  // The framework init creates the start items first; only then does the first entry have an hItem
  // to expand.
  DApplicationController::cgTVInit(this);
  DTreeStartEntry* firstP = m_treeStart.getFirst();
  if (firstP != nullptr && firstP->hItem != nullptr) expandItem(firstP->hItem);
  ciSetTreeDefaults(1, 1, 0);
}

// The control does not report the program's own expansions: the fill runs here first.
void DInactivateTreeView::updateList(HTREEITEM item) {
  TRACE_LINE(TRC_GUI, "Updating list view\n");
  if (DInactivateTreeFiller* controllerP = treeFiller()) controllerP->cgLVUpdate(item);
}

bool DInactivateTreeView::OnItemexpanding(HTREEITEM item, bool) {
  if (!haveWindow("OnItemexpanding")) return true;
  DTreeNodeData* recordP = ciGetItemData(item);
  if (recordP == nullptr) {
    TRACE_LINE(TRC_GUI, "GetItemData returned NULL, return with LRESULT 0\n");
    return false;
  }
  // An installed list means the branch was filled before, so no query runs again.
  if (recordP->pLL != nullptr) {
    TRACE_LINE(TRC_GUI,
               "Item has been expanded previously. Return with result %d to allow the expansion "
               "or collapse to happen\n",
               0);
    return false;
  }
  DInactivateTreeFiller* controllerP = treeFiller();
  if (controllerP == nullptr) return false;
  if (recordP->m_kind == INODE_SERVERS) {
    TRACE_LINE(TRC_GUI, "Calling cgGetAndInstallSqlServerList)\n");
    int rc = controllerP->cgGetAndInstallSqlServerList(item, this);
    if (rc == RC_NO_FILESPACE_MATCH) {
      // Setting zero children removes the expand button, so the user is not asked to expand an
      // empty branch again.
      ciSetChildren(item, 0);
      showMessageNumber(zmsg::GUI_NO_STORED_SERVERS, DMSG_INFORMATION);
    } else if (rc == RC_API_CALL_FAILED) {
      showMessageNumber(zmsg::GUI_STORAGE_LOGON_FAILED, DMSG_PLAIN);
    } else if (rc != RC_OK) {
      showMessageNumber(agentRcMessage(rc), DMSG_WARNING);
    }
    // On any failure the expansion returns without refreshing the list.
    if (rc != RC_OK) return false;
  } else if (recordP->m_kind == INODE_SERVER) {
    int rc = controllerP->cgGetAndInstallSqlBackupList(item, this);
    if (rc == RC_API_CALL_FAILED) showMessageNumber(agentRcMessage(rc), DMSG_WARNING);
    if (rc != RC_OK) return false;
  }
  // The list is refilled only when the expanded item is the selected one; another item's expansion
  // leaves the shown rows alone.
  if (GetTreeCtrl()->getSelection() == item) updateList(item);
  return false;
}

void DInactivateTreeView::OnSelchanged(HTREEITEM item) {
  if (item != nullptr && ciGetItemData(item) != nullptr) updateList(item);
}

// A click on the check picture: checked becomes clear, clear and partly checked become
// checked; the subtree takes the picture and the ancestors follow. Other pictures stay.
void DInactivateTreeView::OnLButtonDown(HTREEITEM item, DTreeHit hit) {
  if (!haveWindow("OnLButtonDown") || item == nullptr) return;
  if (hit == DTreeHit::Picture) {
    int image = GetTreeCtrl()->getImage(item);
    // Checked becomes clear, and partly checked or clear become checked. Any other picture gives
    // 0, and the item is left unchanged.
    int next = image == S_CHECK ? S_CLEAR : image == S_PARTIAL || image == S_CLEAR ? S_CHECK : 0;
    if (next != 0) {
      TRACE_LINE(TRC_GUI, "Image %d changes to %d\n", image, next);
      HTREEITEM child = ciSetImage(item, next, next);
      TRACE_LINE(TRC_GUI, "Propogating selection to node data\n");
      if (child != nullptr) ciPropogateImageDown(child, next);
      ciPropogateImageUp(item);
    }
  }
  // Both a picture click and a label click show the item in the list, so the rows reflect the new
  // pictures.
  if (hit == DTreeHit::Picture || hit == DTreeHit::Label) updateList(item);
}

DInactivateTreeView* asInactivateTree(DControlledView* viewP) {
  return dynamic_cast<DInactivateTreeView*>(viewP);
}
