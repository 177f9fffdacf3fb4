// The backup trees: their first items, the expansion that fills them, the click on a check
// picture and the pictures that follow the backup type.
#include "dbktree.h"

#include "agtrc.h"
#include "agttrc.h"
#include "dmsgbox.h"
#include "msgout.h"
#include "pelkqueryeri.h"

namespace {

// Image indices for the two fixed first items, the top and the servers root.
constexpr int kTopImage = 6;
constexpr int kServersImage = 8;

// The picture a click on the check picture gives; the same picture when it does not change.
int clickedPicture(int picture) {
  // A partial or clear picture becomes checked, and a checked one becomes clear. S_NOSELECT and
  // S_DISABLED come back unchanged, so a click on them does nothing.
  switch (picture) {
    case S_CLEAR:
    case S_PARTIAL:
      return S_CHECK;
    case S_CHECK:
      return S_CLEAR;
    default:
      return picture;
  }
}

bool isCheckPicture(int picture) {
  // Assumes the check pictures form one range from S_CLEAR to S_DISABLED.
  return picture >= S_CLEAR && picture <= S_DISABLED;
}

}  // namespace

DBackupTreeBase::DBackupTreeBase(int frameKind) : m_frameKind(frameKind) {
  DTreeStartEntry top =
      dtvMakeStartEntry(messageText(zmsg::GUI_BACKUP_TREE_TOP).c_str(), kTopImage, BNODE_TOP);
  // When the top entry cannot be added, the servers entry is not added either.
  if (m_treeStart.addTail(&top) != RC_OK) return;
  DTreeStartEntry servers = dtvMakeStartEntry(messageText(zmsg::GUI_SQL_SERVER_LABEL).c_str(),
                                              kServersImage, BNODE_SERVERS);
  // The servers entry is added last; clearMarks reaches the servers root through getLast.
  m_treeStart.addTail(&servers);
}

DBackupTreeBase::~DBackupTreeBase() {
  freeResults();
}

DController* DBackupTreeBase::setController(DController* controllerP) {
  // Both bases get the controller; the result is the one DControlledView returns.
  DTreeView::setController(controllerP);
  return DControlledView::setController(controllerP);
}

DBackupTreeFiller* DBackupTreeBase::treeFiller() const {
  // Null when the controller cannot fill trees; every caller here then does nothing.
  return dynamic_cast<DBackupTreeFiller*>(getController());
}

HTREEITEM DBackupTreeBase::itemOf(const void* recordP) const {
  auto it = m_items.find(recordP);
  return it == m_items.end() ? nullptr : it->second;
}

int DBackupTreeBase::imageOf(const void* recordP) {
  HTREEITEM item = itemOf(recordP);
  // 0 when the record has no item or there is no control; callers compare the selected image with
  // S_CHECK.
  return item != nullptr && GetTreeCtrl() != nullptr ? GetTreeCtrl()->getSelectedImage(item) : 0;
}

void DBackupTreeBase::freeResults() {
  // The map goes first, since its keys point into the lists about to be freed.
  m_items.clear();
  m_fileList.freeAll();
  m_groupList.freeAll();
  m_dbList.freeAll();
  m_serverList.freeAll();
}

void DBackupTreeBase::OnInitialUpdate() {
  TRACE_ENTRY(TRC_GUI, "DBackupTreeBase::OnInitialUpdate");
  DApplicationController::cgTVInit(this);
}

// The control does not report the program's own expansions: the fill runs here first.
void DBackupTreeBase::refreshList(HTREEITEM item) {
  DBackupTreeFiller* controllerP = treeFiller();
  if (controllerP == nullptr) return;
  if (groupsFiles()) {
    controllerP->cgGFLVUpdate(item);
  } else {
    controllerP->cgLVUpdate(item);
  }
}

// A branch not filled yet asks the controller first; every expansion then goes ahead.
bool DBackupTreeBase::OnItemexpanding(HTREEITEM item, bool) {
  if (!haveWindow("OnItemexpanding")) return true;
  DTreeNodeData* nodeP = ciGetItemData(item);
  // No data, or a branch already filled (pLL set), skips the fill; returning false lets the
  // expansion go ahead.
  if (nodeP == nullptr || nodeP->pLL != nullptr) return false;
  DBackupTreeFiller* controllerP = treeFiller();
  if (controllerP == nullptr) return false;
  switch (nodeP->m_kind) {
    case BNODE_SERVERS:
      controllerP->cgGetAndInstallSqlServerList(item, this);
      break;
    case BNODE_SERVER:
      controllerP->cgGetAndInstallSqlDbList(item, this, groupsFiles() ? 1 : 0);
      break;
    case BNODE_DATABASE:
      if (groupsFiles()) controllerP->cgGetAndInstallSqlFileinfo(item, this);
      break;
    default:
      break;
  }
  // The list follows the expanded item only when that item is the selection.
  if (GetTreeCtrl()->getSelection() == item) refreshList(item);
  return false;
}

void DBackupTreeBase::OnSelchanged(HTREEITEM item) {
  if (item != nullptr && ciGetItemData(item) != nullptr) refreshList(item);
}

void DBackupTreeBase::OnLButtonDown(HTREEITEM item, DTreeHit hit) {
  if (!haveWindow("OnLButtonDown") || item == nullptr) return;
  int picture = GetTreeCtrl()->getImage(item);
  if (hit == DTreeHit::Picture && isCheckPicture(picture)) {
    int next = clickedPicture(picture);
    if (next != picture) {
      HTREEITEM child = ciSetImage(item, next, next);
      DTreeNodeData* nodeP = ciGetItemData(item);
      // An item without its record is left as it is: nothing else can be known of it.
      if (nodeP == nullptr) return;
      // The subclass spreads the click first. Then the children take the new picture, and the
      // parents are worked out again from below.
      spreadClick(item, nodeP, next);
      if (child != nullptr) ciPropogateImageDown(child, next);
      ciPropogateImageUp(item);
    }
  }
  // A click on the picture or the label refreshes the list, even when the picture did not change.
  if (hit == DTreeHit::Picture || hit == DTreeHit::Label) refreshList(item);
}

void DBackupGFTreeView::spreadClick(HTREEITEM item, DTreeNodeData* nodeP, int picture) {
  DBackupTreeFiller* controllerP = treeFiller();
  // Only a file clicked under a group backup spreads to its siblings and its group, since that
  // backup takes whole groups.
  if (nodeP->m_kind != BNODE_FILE || controllerP == nullptr) return;
  if (controllerP->cgPageBackupType(1) != GF_GROUP) return;
  ciPropogateImageToSiblings(item, picture);
  ciPropogateImageToParent(item, picture);
}

void DBackupTreeView::ciUpdateImages(int backupType) {
  TRACE_ENTRY(TRC_GUI, "DBackupTreeView::ciUpdateImages");
  if (!haveWindow("ciUpdateImages")) return;
  HTREEITEM lastChecked = nullptr;
  HTREEITEM last = nullptr;
  for (SqlDatabaseElement* dbP = m_dbList.getFirst(); dbP != nullptr; dbP = m_dbList.getNext(dbP)) {
    HTREEITEM item = itemOf(dbP);
    if (item == nullptr) continue;
    int image = S_CLEAR;
    // An unreadable database or one with a status text is disabled. Under a log backup, one that
    // truncates its log on checkpoint cannot be chosen. Otherwise a checked one stays checked and
    // any other picture, partial included, becomes clear.
    if (dbP->bDbIsUnreadable != 0 || dbP->szSqlDatabaseStatus[0] != '\0') {
      image = S_DISABLED;
    } else if (backupType == BACKUP_LOG && dbP->bDbIsTruncateLogOnCheckpoint != 0) {
      image = S_NOSELECT;
    } else if (GetTreeCtrl()->getImage(item) == S_CHECK) {
      image = S_CHECK;
      lastChecked = item;
    }
    ciSetImage(item, image, image);
    last = item;
  }
  // One upward pass starts from the last checked database, or else from the last database with an
  // item.
  HTREEITEM up = lastChecked != nullptr ? lastChecked : last;
  if (up != nullptr) ciPropogateImageUp(up);
  // The databases page's list takes the new pictures.
  if (DBackupTreeFiller* controllerP = treeFiller()) controllerP->cgUpdatePageListState(0, this);
}

DBackupTreeBase* asBackupTree(DControlledView* viewP) {
  return dynamic_cast<DBackupTreeBase*>(viewP);
}
