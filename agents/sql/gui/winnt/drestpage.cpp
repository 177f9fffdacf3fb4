/*
 * Implements both restore pages on one base class, told apart only by their control-id table and
 * the which value (0 for the database page, 1 for the groups/files page), which also picks the
 * help table, the controller's tree and the frame kind that is refreshed. Option boxes and the
 * stripes edit live in members and move through doDataExchange; Restore copies them into
 * guiOptions(), while the mount-wait boxes write through at once. List notifications arrive in
 * onNotify: a picture click flips a row's check and pushes it into the tree, and a right click
 * builds a pop-up menu whose commands come back through the bound menu handler to OnMenuCommand.
 * Handlers fetch the controller and tree anew on each call and skip the work that needs them when
 * they are null.
 */
#include "drestpage.h"

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

#include "agttrc.h"
#include "dapp.h"
#include "ddx.h"
#include "dguiopts.h"
#include "dmsgbox.h"
#include "drestree.h"
#include "dsqlinforows.h"
#include "dsqlpit.h"
#include "menus.h"
#include "msgout.h"
#include "nlstable.h"
#include "objinfo.h"
#include "spin.h"
#include "stripecap.h"

namespace {

// Gap in pixels kept between the page's edges and the list, Restore button and group box, and
// between the group box's right edge and the summary.
constexpr int kMargin = 7;

// Fields follow DRestorePageIds order, starting with the dialog template; every control of the
// database page is present.
const DRestorePageIds kDatabaseIds{
    108,
    IDC_RESTORE_LIST,
    IDC_RESTORE_GROUP,
    IDC_RESTORE_RESTORE,
    IDC_RESTORE_SHOW_INACTIVE,
    IDC_RESTORE_PARTIAL,
    IDC_RESTORE_MOUNT_WAIT,
    IDC_RESTORE_QUERY_MOUNT_WAIT,
    IDC_RESTORE_PIT_SUMMARY,
    IDC_RESTORE_STRIPES_SPIN,
    IDC_RESTORE_STRIPES,
    IDC_RESTORE_REPLACE,
    IDC_RESTORE_DBO_ONLY,
    IDC_RESTORE_RECOVERY,
    IDC_RESTORE_POINT_IN_TIME,
};
// Zero marks the partial box, the point-in-time summary and the point-in-time button as absent,
// and code that touches them tests the id against 0 first.
const DRestorePageIds kGroupsFilesIds{
    130,
    IDC_RESTOREGF_LIST,
    IDC_RESTOREGF_GROUP,
    IDC_RESTOREGF_RESTORE,
    IDC_RESTOREGF_SHOW_INACTIVE,
    0,
    IDC_RESTOREGF_MOUNT_WAIT,
    IDC_RESTOREGF_QUERY_MOUNT_WAIT,
    0,
    IDC_RESTOREGF_STRIPES_SPIN,
    IDC_RESTOREGF_STRIPES,
    IDC_RESTOREGF_REPLACE,
    IDC_RESTOREGF_DBO_ONLY,
    IDC_RESTOREGF_RECOVERY,
    0,
};
constexpr int kMostStripes = kMaxStripes;  // the range data exchange checks
// Two characters are enough for any count up to 64.
constexpr int kStripesDigits = 2;

const zkui::HelpTable kDatabaseHelp = {{108, 35},  {1038, 37}, {1040, 38}, {1216, 39}, {1217, 39},
                                       {1219, 39}, {1245, 40}, {1035, 36}, {1037, 42}, {1112, 43},
                                       {1085, 41}, {1205, 44}, {1203, 45}, {1044, 46}, {1113, 47},
                                       {1025, 48}, {1027, 46}};
const zkui::HelpTable kGroupsFilesHelp = {
    {130, 49},  {1115, 51}, {1117, 52}, {1118, 50}, {1214, 53}, {1212, 53}, {1213, 53},
    {1246, 54}, {1119, 55}, {1120, 56}, {1206, 57}, {1204, 58}, {1121, 59}, {1114, 60}};

}  // namespace

// The pop-up menus are made only when current resources exist; otherwise they stay null and
// OnRclickListRestore shows no menu.
DRestorePageBase::DRestorePageBase(const DRestorePageIds& ids, int which, wxWindow* parentP)
    : DFciDialog(ids.templateId, parentP), m_ids(ids), m_which(which) {
  setHelpTable(which == 0 ? kDatabaseHelp : kGroupsFilesHelp);
  if (auto bundle = zkui::currentResources()) {
    m_menuP.reset(zkui::makePopupMenu(*bundle, DRESTORE_MENU_ID));
    m_dbMenuP.reset(zkui::makePopupMenu(*bundle, DRESTORE_DB_MENU_ID));
  }
}

DRestorePageBase::~DRestorePageBase() = default;

DRestorePage::DRestorePage(wxWindow* parentP) : DRestorePageBase(kDatabaseIds, 0, parentP) {}

DRestoreGFPage::DRestoreGFPage(wxWindow* parentP) : DRestorePageBase(kGroupsFilesIds, 1, parentP) {}

// The result is null when the dialog has no controller or one of another type; that case is
// traced, and callers test the result.
DRestoreController* DRestorePageBase::restoreController() const {
  auto* controllerP = dynamic_cast<DRestoreController*>(getController());
  if (controllerP == nullptr) TRACE_LINE(TRC_GUI, "NULL restore controller\n");
  return controllerP;
}

// Passing m_which gives each page the tree of its own window.
DRestoreTreeBase* DRestorePageBase::getTreeView() const {
  DRestoreController* controllerP = restoreController();
  return controllerP != nullptr ? controllerP->restoreTree(m_which) : nullptr;
}

// A missing control, or one that is not a checkbox, reads as 0, the same as an unticked box.
int DRestorePageBase::checked(int id) const {
  auto* boxP = dynamic_cast<wxCheckBox*>(control(id));
  return boxP != nullptr && boxP->GetValue() ? 1 : 0;
}

void DRestorePageBase::setChecked(int id, int value) {
  if (auto* boxP = dynamic_cast<wxCheckBox*>(control(id))) boxP->SetValue(value != 0);
}

// Clamps the stored stripes, so 0 becomes 1 and 100 becomes kMostStripes, and folds any nonzero
// mount wait to 1.
void DRestorePageBase::readOptions() {
  const OptionsInfo& o = guiOptions();
  m_nStripes = std::clamp(o.nStripes, 1, kMostStripes);
  m_bMountWait = o.bMountWait != 0 ? 1 : 0;
}

// The two controls are written directly rather than through data exchange, so the page's other
// unsaved choices keep their values.
void DRestorePageBase::preferencesApplied() {
  readOptions();
  setItemText(m_ids.stripes, std::to_string(m_nStripes));
  setChecked(m_ids.mountWait, m_bMountWait);
  showListAgain(restoreController(), this, m_which);
}

// m_listP wraps the list only when the control really is a wxListCtrl, so later methods must allow
// for it being null.
void DRestorePageBase::onInitDialog() {
  readOptions();
  if (auto* listP = dynamic_cast<wxListCtrl*>(control(m_ids.list))) {
    m_listP = std::make_unique<DWxListCtrl>(listP);
    if (wxImageList* imagesP = applicationImages())
      listP->SetImageList(imagesP, wxIMAGE_LIST_SMALL);
  }
  // The spin offers the stripes the server takes (1 to 64 when it cannot be asked); data
  // exchange checks 1 to 64 whatever the spin allows.
  if (auto* spinP = dynamic_cast<zkui::SpinButton*>(control(m_ids.stripesSpin))) {
    // The spin's upper bound comes from a server query that runs without messages.
    spinP->setRange(1, static_cast<int>(maxServerStripes(querySqlInfo(DSqlInfoLog::Quiet))));
    spinP->setPos(m_nStripes);
  }
  // The summary starts as the 'none' text, disabled, on the database page only.
  if (m_ids.summary != 0) setSummary(messageText(zmsg::GUI_PIT_NONE), false);
  DFciDialog::onInitDialog();  // shows the values
  // The pop-up menu's commands come to the page as menu events.
  window()->Bind(
      wxEVT_MENU, [this](wxCommandEvent& e) { OnMenuCommand(zkui::menuCommandId(e.GetId())); },
      zkui::menuItemId(ID_RESTORE_INTO), zkui::menuItemId(ID_RESTORE_FORGET_KEPT));
}

// The stripes text goes through a two-character limit, a number conversion and the 1 to
// kMostStripes range, in that order; a refusal makes updateData fail, and OnButtonRestore then
// stops.
void DRestorePageBase::doDataExchange(zkui::DataExchange& dx) {
  dx.check(m_ids.showInactive, m_bShowInactive);
  dx.check(m_ids.replace, m_bReplace);
  dx.check(m_ids.dboOnly, m_bDboOnly);
  // Skipped on the groups/files page, which leaves m_bPartial untouched.
  if (m_ids.partial != 0) dx.check(m_ids.partial, m_bPartial);
  dx.check(m_ids.mountWait, m_bMountWait);
  dx.check(m_ids.queryMountWait, m_bQueryMountWait);
  dx.check(m_ids.recovery, m_bRecovery);
  std::string stripes = std::to_string(m_nStripes);
  dx.text(m_ids.stripes, stripes);
  dx.maxChars(m_ids.stripes, stripes, kStripesDigits);
  dx.number(m_ids.stripes, m_nStripes);
  dx.range(m_ids.stripes, m_nStripes, 1, kMostStripes);
}

// Enter and Escape never close a page.
bool DRestorePageBase::onCommand(int id) {
  // Reporting these three ids as handled keeps them from reaching DFciDialog::onCommand.
  if (id == 0 || id == zkui::kIdOk || id == zkui::kIdCancel) return true;
  if (id == m_ids.restoreButton) {
    OnButtonRestore();
  } else if (m_ids.pointInTime != 0 && id == m_ids.pointInTime) {
    OnButtonPointInTime();
  } else if (id == m_ids.showInactive) {
    OnCheckActiveInactive();
  } else if (m_ids.partial != 0 && id == m_ids.partial) {
    OnCheckPartial();
  } else if (id == m_ids.mountWait || id == m_ids.queryMountWait) {
    OnCheckMW();
  } else {
    return DFciDialog::onCommand(id);
  }
  return true;
}

bool DRestorePageBase::onNotify(const zkui::Notification& n) {
  // Only the list's notifications are acted on, and the result is false in every case.
  if (n.id != m_ids.list) return false;
  // Only a left click on a row's check picture toggles it; other clicks are not handled here.
  if (n.kind == zkui::NotifyKind::Click && n.hit == zkui::HitPart::Picture && n.row >= 0) {
    ciToggleItemState(static_cast<int>(n.row));
  } else if (n.kind == zkui::NotifyKind::RightClick) {
    // A right click that misses every row passes -1, which OnRclickListRestore rejects.
    OnRclickListRestore(n.hit != zkui::HitPart::Nowhere ? n.row : -1, wxGetMousePosition());
  }
  return false;
}

// The list's right click shows the pop-up menu instead of help.
void DRestorePageBase::onContextMenu(int controlId, const wxPoint& screenPt) {
  if (controlId == m_ids.list) return;
  DFciDialog::onContextMenu(controlId, screenPt);
}

void DRestorePageBase::onSize(int, int) {
  layoutControls();
}

// Example: a 500x400 client area with a 23-pixel-high Restore button puts the button at y 370; a
// list at (7, 40) becomes 486 wide and 323 high. The std::max calls keep every size at least 1 on
// a tiny page.
void DRestorePageBase::layoutControls() {
  wxWindow* pageP = window();
  if (pageP == nullptr) return;
  wxSize page = pageP->GetClientSize();
  wxWindow* restoreP = control(m_ids.restoreButton);
  wxWindow* listP = control(m_ids.list);
  wxWindow* groupP = control(m_ids.groupBox);
  if (restoreP != nullptr) {
    wxRect r = restoreP->GetRect();
    // Only the vertical position changes; x keeps the value the template gave.
    restoreP->Move(r.x, page.y - kMargin - r.height);
  }
  if (listP != nullptr && restoreP != nullptr) {
    wxRect r = listP->GetRect();
    int bottom = restoreP->GetPosition().y - kMargin;
    listP->SetSize(r.x, r.y, std::max(1, page.x - kMargin - r.x), std::max(1, bottom - r.y));
  }
  if (groupP != nullptr) {
    wxRect r = groupP->GetRect();
    groupP->SetSize(r.x, r.y, std::max(1, page.x - kMargin - r.x), r.height);
    wxWindow* summaryP = m_ids.summary != 0 ? control(m_ids.summary) : nullptr;
    if (summaryP != nullptr) {
      wxRect s = summaryP->GetRect();
      // GetRight is x + width - 1, so adding 1 gives the box's outer edge, and the summary ends
      // kMargin inside it.
      int right = groupP->GetRect().GetRight() + 1 - kMargin;
      summaryP->SetSize(s.x, s.y, std::max(1, right - s.x), s.height);
    }
  }
  pageP->Refresh();
}

// Disabling also unticks the box, so a greyed-out partial choice cannot be copied by the next
// Restore.
void DRestorePageBase::enablePartial(bool enable) {
  if (m_ids.partial == 0) return;
  enableItem(m_ids.partial, enable);
  if (!enable) setChecked(m_ids.partial, 0);
}

void DRestorePageBase::ciUpdateList(DTreeNodeData* nodeP) {
  restoreUpdateList(restoreController(), getTreeView(), m_listP.get(), nodeP, partial());
}

void DRestorePageBase::ciUpdateListState() {
  DRestoreController* controllerP = restoreController();
  // Does nothing until setListNode has recorded a listed node and a controller exists.
  if (m_listNode == nullptr || controllerP == nullptr) return;
  controllerP->cgUpdateListState(m_listP.get(), getTreeView());
}

void DRestorePageBase::ciToggleItemState(int row) {
  DRestoreTreeBase* treeP = getTreeView();
  if (m_listP == nullptr || treeP == nullptr) return;
  int state = m_listP->stateImage(row);
  // List state images sit one above the tree's pictures: S_CHECK+1 becomes S_CLEAR+1 and back, and
  // any other state, such as S_PARTIAL+1, stays as it is.
  int next = state == S_CHECK + 1 ? S_CLEAR + 1 : state == S_CLEAR + 1 ? S_CHECK + 1 : state;
  m_listP->setStateImage(row, next);
  auto item = static_cast<HTREEITEM>(m_listP->itemParam(row));
  if (item == nullptr) return;
  // next - 1 turns the list index back into the tree picture. When ciSetImage returns a child,
  // that subtree takes the same picture, and the ancestors are updated afterwards in any case.
  if (HTREEITEM child = treeP->ciSetImage(item, next - 1, next - 1)) {
    TRACE_LINE(TRC_GUI, "Propogating selection\n");
    treeP->ciPropogateImageDown(child, next - 1);
  }
  treeP->ciPropogateImageUp(item);
}

// The tree is built again: the controller reads the box whenever it lists backups.
void DRestorePageBase::OnCheckActiveInactive() {
  if (DRestoreController* controllerP = restoreController()) {
    controllerP->cgRefreshView(getTreeView(), m_which == 0 ? FRAME_RESTORE : FRAME_RESTORE_GF);
  }
}

// Partial on gives the full backups their expand buttons; off clears every check below the
// servers and takes the full backups' groups away. The list is filled again either way.
void DRestorePageBase::OnCheckPartial() {
  DRestoreController* controllerP = restoreController();
  DRestoreTreeBase* treeP = getTreeView();
  if (controllerP == nullptr || treeP == nullptr) return;
  // With no backups, the tree is left alone, but the list is still refilled below.
  if (treeP->m_backupList.getCount() != 0) {
    if (partial() == 1) {
      controllerP->cgUpdatePlusButtonForFulls(1);
    } else {
      DTreeStartEntry* serversP = treeP->m_treeStart.getLast();
      HTREEITEM first = serversP != nullptr ? treeP->ciGetChild(serversP->hItem) : nullptr;
      if (first != nullptr) treeP->ciPropogateImageDown(first, S_CLEAR);
      controllerP->cgUpdatePlusButtonForFulls(0);
    }
  }
  if (m_listNode == nullptr) return;
  // m_listNode is cleared before the remembered item is handed to cgLVUpdate, so the update starts
  // with no node recorded as listed.
  HTREEITEM item = m_listNode;
  m_listNode = nullptr;
  controllerP->cgLVUpdate(item);
}

void DRestorePageBase::OnCheckMW() {
  // The options record changes on every click, and the next Restore copies the same values again.
  m_bMountWait = checked(m_ids.mountWait);
  m_bQueryMountWait = checked(m_ids.queryMountWait);
  OptionsInfo& o = guiOptions();
  o.bMountWait = static_cast<uint32_t>(m_bMountWait);
  o.bQueryMountWait = static_cast<uint32_t>(m_bQueryMountWait);
}

// Copies the options into the options record and has the controller restore what the tree
// has checked. A refused value (stripes) stops it; its message has been shown.
void DRestorePageBase::OnButtonRestore() {
  DRestoreController* controllerP = restoreController();
  if (!updateData(true)) return;
  OptionsInfo& o = guiOptions();
  o.bAll = static_cast<uint32_t>(m_bShowInactive);
  o.bReplace = static_cast<uint32_t>(m_bReplace);
  o.nStripes = m_nStripes;
  // bStripes is set on every Restore, so the stripes count is always marked as given.
  o.bStripes = 1;
  o.bDboOnly = static_cast<uint32_t>(m_bDboOnly);
  // The groups/files page restores no partial database, whatever the other page chose.
  o.bPartial = static_cast<uint32_t>(m_ids.partial != 0 ? m_bPartial : 0);
  o.bMountWait = static_cast<uint32_t>(m_bMountWait);
  o.bQueryMountWait = static_cast<uint32_t>(m_bQueryMountWait);
  o.bRecovery = static_cast<uint32_t>(m_bRecovery);
  // The options are copied even without a controller; only the restore call needs one.
  if (controllerP != nullptr) controllerP->cgProcessRestore(getTreeView());
}

void DRestorePageBase::setSummary(const std::string& text, bool enable) {
  // The text is stored before the control check, so pointInTimeSummary returns it even when there
  // is no summary control.
  m_szSummary = text;
  if (m_ids.summary == 0) return;
  setItemText(m_ids.summary, text);
  enableItem(m_ids.summary, enable);
}

void DRestorePageBase::resetPointInTime() {
  // Clears the whole-log flag first, so wholeLog() answers false on either page.
  m_bWholeLog = false;
  if (m_ids.summary != 0) setSummary(messageText(zmsg::GUI_PIT_NONE), false);
}

// The point-in-time dialog, for a restore that takes a checked log backup; the summary
// shows the choice after OK. The page's unsaved choices stay in their controls.
void DRestorePageBase::OnButtonPointInTime() {
  DRestoreTreeBase* treeP = getTreeView();
  DTreeCtrl* ctrlP = treeP != nullptr ? treeP->GetTreeCtrl() : nullptr;
  // The loop stops at the first log whose tree picture is S_CHECK. Tree pictures carry no +1
  // offset, and a partly checked log does not count.
  bool logChecked = false;
  for (MoxtarMetaInfo* entryP = treeP != nullptr ? treeP->m_backupList.getFirst() : nullptr;
       entryP != nullptr && ctrlP != nullptr && !logChecked;
       entryP = treeP->m_backupList.getNext(entryP)) {
    HTREEITEM item = treeP->itemOf(entryP);
    DTreeNodeData* recordP = item != nullptr ? treeP->ciGetItemData(item) : nullptr;
    logChecked =
        recordP != nullptr && recordP->m_kind == RNODE_LOG && ctrlP->getImage(item) == S_CHECK;
  }
  if (!logChecked) {
    showMessageNumber(zmsg::GUI_PIT_NO_LOG, DMSG_INFORMATION);
    return;
  }
  DSqlPitDlg dialog(window(), &guiOptions());
  // Reset before the dialog, so Cancel, or any choice but the whole log, leaves wholeLog() false.
  m_bWholeLog = false;
  if (dialog.doModal() != zkui::kIdOk) {
    setSummary(messageText(zmsg::GUI_PIT_NONE), false);
    return;
  }
  const OptionsInfo& o = guiOptions();
  std::string date = dialog.afterDateText(), time = dialog.afterTimeText();
  const char* markP = o.szMarkName;
  std::string text;
  bool enable = true;
  // Stop-at wins over both marks, and a mark shows its date and time only with bAfter. For
  // example, bStopAtMark 1 with bAfter 1 gives the at-mark-after text with the mark name and the
  // after date and time.
  if (o.bStopAt == 1) {
    text = messageText(zmsg::GUI_PIT_STOP_AT, dialog.stopAtDateText().c_str(),
                       dialog.stopAtTimeText().c_str());
  } else if (o.bStopAtMark == 1 && o.bAfter == 1) {
    text = messageText(zmsg::GUI_PIT_AT_MARK_AFTER, markP, date.c_str(), time.c_str());
  } else if (o.bStopAtMark == 1) {
    text = messageText(zmsg::GUI_PIT_AT_MARK, markP);
  } else if (o.bStopBeforeMark == 1 && o.bAfter == 1) {
    text = messageText(zmsg::GUI_PIT_BEFORE_MARK_AFTER, markP, date.c_str(), time.c_str());
  } else if (o.bStopBeforeMark == 1) {
    text = messageText(zmsg::GUI_PIT_BEFORE_MARK, markP);
  } else {
    // Chosen for this restore: the points in time its databases kept go too.
    text = messageText(zmsg::GUI_PIT_WHOLE_LOG);
    m_bWholeLog = true;
  }
  setSummary(text, enable);
}

// The pop-up menu of a checked or partly checked backup row: restore into, relocate and standby
// file, enabled by the backup's kind. The row and its item are remembered for the controller's
// dialogs.
void DRestorePageBase::OnRclickListRestore(long row, const wxPoint& screenPt) {
  // The row and its tree item are stored before any kind or state test, so they stay remembered
  // even when no menu follows.
  if (m_listP == nullptr || m_menuP == nullptr || m_listP->itemCount() == 0 || row < 0) return;
  m_nSelectedItem = static_cast<int>(row);
  m_selectedItemData = static_cast<HTREEITEM>(m_listP->itemParam(m_nSelectedItem));
  DRestoreTreeBase* treeP = getTreeView();
  DRestoreController* controllerP = restoreController();
  // A database's row: what is kept for it, when there is something, goes in one step.
  DTreeNodeData* rowP = treeP != nullptr && m_selectedItemData != nullptr
                            ? treeP->ciGetItemData(m_selectedItemData)
                            : nullptr;
  // Database rows get only the kept-items menu, shown while the controller reports something kept,
  // and they never reach the backup menu.
  if (rowP != nullptr && rowP->m_kind == RNODE_DATABASE) {
    if (controllerP != nullptr && m_dbMenuP != nullptr && controllerP->keptFor(treeP) != nullptr)
      zkui::trackPopupMenu(window(), *m_dbMenuP, screenPt);
    return;
  }
  // A backup with some of its file groups cleared is partly checked, and restored all the same.
  int state = m_listP->stateImage(m_nSelectedItem);
  // With the +1 offset, only checked or partly checked rows go on.
  if (state != S_CHECK + 1 && state != S_PARTIAL + 1) return;
  if (treeP == nullptr || controllerP == nullptr || m_selectedItemData == nullptr) return;
  DTreeNodeData* itemP = treeP->ciGetItemData(m_selectedItemData);
  // The tree's selection, not the clicked row, names the database the rows belong to.
  HTREEITEM selected =
      treeP->GetTreeCtrl() != nullptr ? treeP->GetTreeCtrl()->getSelection() : nullptr;
  DTreeNodeData* selectedP = selected != nullptr ? treeP->ciGetItemData(selected) : nullptr;
  if (itemP == nullptr) return;
  // On the groups/files page the rows must be a database's backups.
  if (m_which == 1 && (selectedP == nullptr || selectedP->m_kind != RNODE_DATABASE)) return;
  // Standby files are chosen for one database at a time, until the next restore.
  const char* standbyDbP = controllerP->getName();
  // An empty controller name leaves standby open to any database; otherwise only a selected
  // database whose label matches under the NLS compare gets it, so the name Staff with Sales
  // selected turns standby off.
  bool standby = standbyDbP[0] == '\0' ||
                 (selectedP != nullptr &&
                  nlsActiveFuncTable()->m_StrCmp(standbyDbP, selectedP->m_label.c_str()) == 0);
  bool relocate = true;
  // Full backups keep all three entries. Differentials lose standby on the groups/files page.
  // Other kinds get no menu on the database page and lose standby on the groups/files page.
  switch (itemP->m_kind) {
    case RNODE_FULL:
      break;
    case RNODE_DIFF:
      if (m_which == 1) standby = false;
      break;
    case RNODE_LOG: {
      // A backup's record holds its query entry (other kinds hold other records).
      auto* entryP = static_cast<MoxtarMetaInfo*>(itemP->pRelatedInfo);
      // A log with no query entry or no database element stays relocatable; only a reported major
      // version of 7 turns relocate off.
      relocate = entryP == nullptr || entryP->hublorDbElemP == nullptr ||
                 entryP->hublorDbElemP->lSqlVersionMajor != 7;
      break;
    }
    default:
      if (m_which == 0) return;
      standby = false;
      break;
  }
  m_menuP->Enable(zkui::menuItemId(ID_RESTORE_INTO), true);
  m_menuP->Enable(zkui::menuItemId(ID_RESTORE_RELOCATE), relocate);
  m_menuP->Enable(zkui::menuItemId(ID_RESTORE_STANDBY), standby);
  zkui::trackPopupMenu(window(), *m_menuP, screenPt);
}

void DRestorePageBase::OnMenuCommand(int id) {
  DRestoreController* controllerP = restoreController();
  // No list or no rows returns early; a negative count is only traced, and the command still runs.
  int count = m_listP != nullptr ? m_listP->itemCount() : 0;
  if (count == 0 || controllerP == nullptr) return;
  if (count < 0) TRACE_LINE(TRC_GUI, "Item count < 0\n");
  DRestoreTreeBase* treeP = getTreeView();
  switch (id) {
    case ID_RESTORE_INTO:
      TRACE_LINE(TRC_GUI, "Processing Restore Into\n");
      controllerP->cgProcessRestoreInto(treeP);
      break;
    case ID_RESTORE_RELOCATE:
      TRACE_LINE(TRC_GUI, "Processing Relocate\n");
      controllerP->cgProcessRelocate(treeP);
      break;
    case ID_RESTORE_STANDBY:
      // Both pages send the same standby command; only the trace text differs.
      TRACE_LINE(TRC_GUI, m_which == 0 ? "Processing Undo\n" : "Processing Standby\n");
      controllerP->cgProcessStandby(treeP);
      break;
    case ID_RESTORE_FORGET_KEPT:
      controllerP->cgForgetKept(treeP);
      break;
    default:
      break;
  }
}
