/*
 * Hosts the inactivate list and its Inactivate button, and hands the work to the inactivate
 * controller. onInitDialog wraps the dialog's list control in a DWxListCtrl and gives it the
 * application's small images. After that, the controller fills the list through ciUpdateList and
 * inactivateUpdateList. m_listNode records which tree item's rows are shown. cgLVUpdate compares
 * against it to decide between a rebuild and a picture refresh, and preferencesApplied clears it
 * to force a rebuild. A click on a row's picture toggles that row, and the button hands the tree
 * to cgProcessInactivateList.
 */
#include "dinactpage.h"

#include "agttrc.h"
#include "dapp.h"
#include "dinacttree.h"
#include "dpagechild.h"

namespace {

constexpr int kMargin = 7;

const zkui::HelpTable kHelp = {
    {DINACTIVATE_PAGE_TEMPLATE_ID, 61}, {IDC_INACTIVATE_LIST, 62}, {IDC_INACTIVATE_BUTTON, 63}};

}  // namespace

DInactivatePage::DInactivatePage(wxWindow* parentP)
    : DFciDialog(DINACTIVATE_PAGE_TEMPLATE_ID, parentP) {
  setHelpTable(kHelp);
}

DInactivatePage::~DInactivatePage() = default;

DInactivateController* DInactivatePage::inactivateController() const {
  // Null when the page's controller is not an inactivate controller; every caller in this page
  // checks for null before using it.
  auto* controllerP = dynamic_cast<DInactivateController*>(getController());
  if (controllerP == nullptr) TRACE_LINE(TRC_GUI, "NULL inactivate controller\n");
  return controllerP;
}

DInactivateTreeView* DInactivatePage::getTreeView() const {
  DInactivateController* controllerP = inactivateController();
  return controllerP != nullptr ? controllerP->getTreeView() : nullptr;
}

void DInactivatePage::onInitDialog() {
  DFciDialog::onInitDialog();
  // If the control is not a list control, m_listP stays null, and inactivateUpdateList and
  // inactivateToggleRow then return early on the null list.
  auto* listP = dynamic_cast<wxListCtrl*>(control(IDC_INACTIVATE_LIST));
  if (listP == nullptr) return;
  m_listP = std::make_unique<DWxListCtrl>(listP);
  if (wxImageList* imagesP = applicationImages()) listP->SetImageList(imagesP, wxIMAGE_LIST_SMALL);
}

// Enter and Escape never close the page.
bool DInactivatePage::onCommand(int id) {
  // Id 0, OK and Cancel are consumed by returning true, so they never reach DFciDialog.
  if (id == 0 || id == zkui::kIdOk || id == zkui::kIdCancel) return true;
  if (id != IDC_INACTIVATE_BUTTON) return DFciDialog::onCommand(id);
  OnButtonInactivate();
  return true;
}

bool DInactivatePage::onNotify(const zkui::Notification& n) {
  if (n.id == IDC_INACTIVATE_LIST && n.kind == zkui::NotifyKind::Click &&
      n.hit == zkui::HitPart::Picture && n.row >= 0) {
    ciToggleItemState(static_cast<int>(n.row));
  }
  // Returns false even after toggling a row, so the notification stays unhandled as far as the
  // caller is concerned.
  return false;
}

void DInactivatePage::onSize(int, int) {
  layoutControls();
}

void DInactivatePage::layoutControls() {
  wxWindow* pageP = window();
  wxWindow* buttonP = control(IDC_INACTIVATE_BUTTON);
  wxWindow* listP = control(IDC_INACTIVATE_LIST);
  if (pageP == nullptr || buttonP == nullptr || listP == nullptr) return;
  DPageChildWnd layout;
  // The button goes first because the list's bottom is placed against the button's new top in the
  // next call.
  layout.alignWindowToRect(buttonP, pageP, PAGE_ALIGN_BOTTOM_TO_BOTTOM, kMargin, kMargin, nullptr);
  layout.alignWindowToRect(listP, buttonP, PAGE_ALIGN_BOTTOM_TO_TOP | PAGE_ALIGN_KEEP_ORIGIN,
                           kMargin, kMargin, nullptr);
  layout.alignWindowToRect(listP, pageP, PAGE_ALIGN_RIGHT_TO_RIGHT | PAGE_ALIGN_KEEP_ORIGIN,
                           kMargin, kMargin, nullptr);
}

void DInactivatePage::ciUpdateList(DTreeNodeData* nodeP) {
  inactivateUpdateList(inactivateController(), getTreeView(), m_listP.get(), nodeP);
}

void DInactivatePage::preferencesApplied() {
  DInactivateController* controllerP = inactivateController();
  HTREEITEM item = m_listNode;
  if (controllerP == nullptr || item == nullptr) return;
  // Clearing the node first forces a full rebuild; otherwise cgLVUpdate would see the same node
  // with rows present and only refresh pictures.
  m_listNode = nullptr;
  controllerP->cgLVUpdate(item);
}

void DInactivatePage::ciUpdateListState() {
  DInactivateController* controllerP = inactivateController();
  // With no node shown there are no rows whose pictures could follow the tree.
  if (m_listNode == nullptr || controllerP == nullptr) return;
  controllerP->cgUpdateListState(m_listP.get(), getTreeView());
}

void DInactivatePage::ciToggleItemState(int row) {
  inactivateToggleRow(getTreeView(), m_listP.get(), row);
}

void DInactivatePage::OnButtonInactivate() {
  DInactivateController* controllerP = inactivateController();
  if (controllerP != nullptr) controllerP->cgProcessInactivateList(getTreeView());
}
