/*
 * Puts one page window behind a row of tabs and pairs it with a tree in a split frame.
 * DPageTabView creates the page in OnInitialUpdate, hangs the same window on every tab and keeps
 * its own kind's tab selected, turning a click on another tab into a request to open that view.
 * Once initialised, it resizes the page after every onSize. DTreePageFrame::build makes the
 * splitter, the tree window and the tab view, in that order, and splits them with the tree 200
 * pixels wide. setShowInactivateTab and layoutPage pass on to the tab view when one was built.
 */
#include "dpagetab.h"

#include <wx/sizer.h>
#include <wx/splitter.h>

#include <algorithm>

#include "dapp.h"
#include "dtreeview.h"
#include "dwxtree.h"

namespace {

constexpr int kTabCount = FRAME_INACTIVATE;  // the tabs before the Inactivate tab
constexpr int kPageX = 10;
// The page's top left corner inside the tab control, set once in OnInitialUpdate; placePage keeps
// it and only changes the size.
constexpr int kPageY = 30;
constexpr int kMargin = 7;
constexpr int kTreeWidth = 200;

}  // namespace

DPageTabView::DPageTabView(int kind, wxWindow* parentP) : DTabFormView(parentP), m_kind(kind) {}

DPageTabView::~DPageTabView() {
  // The page's window is a child of the tab control: it goes first, with its object.
  m_pageP.reset();
}

void DPageTabView::OnInitialUpdate() {
  DTabFormView::OnInitialUpdate();
  if (tabControl() == nullptr) return;
  m_pageP = makePage(tabControl());
  if (m_pageP == nullptr) return;
  // A page whose create reports nonzero is dropped: the view gets no tabs, m_initialised stays
  // false and onSize never places a page.
  if (m_pageP->create() != 0) {
    m_pageP.reset();
    return;
  }
  // Each of the first firstTabCount() tabs carries the same page window; tab i is titled
  // childFrameTitle(i).
  for (int i = 0; i < firstTabCount(); ++i) {
    tabControl()->insertItem(i, childFrameTitle(i), -1, m_pageP->window());
  }
  m_pageP->window()->Move(kPageX, kPageY);
  m_pageP->window()->Show();
  m_pageP->window()->Enable();
  tabControl()->setSelection(m_kind);
  // m_initialised is set only here, so an onSize that comes earlier resizes the tab control only.
  m_initialised = true;
  placePage();
}

void DPageTabView::layoutView() {
  if (window() == nullptr) return;
  wxSize client = window()->GetClientSize();
  onSize(client.x, client.y);
}

void DPageTabView::onSize(int width, int height) {
  DTabFormView::onSize(width, height);
  if (m_initialised) placePage();
}

// The page keeps its corner and reaches to 7 pixels inside the tab control.
void DPageTabView::placePage() {
  wxWindow* pageP = m_pageP != nullptr ? m_pageP->window() : nullptr;
  if (pageP == nullptr) return;
  wxSize tab = tabControl()->GetClientSize();
  wxPoint at = pageP->GetPosition();
  // Example: a tab client of 400x300 with the page at (10,30) gives 383x263; max keeps each side
  // at least 1 when the tab control is smaller than the corner plus the margin.
  pageP->SetSize(at.x, at.y, std::max(1, tab.x - kMargin - at.x),
                 std::max(1, tab.y - kMargin - at.y));
  layoutPageControls();
}

bool DPageTabView::OnSelChangingTab(int) {
  return false;
}

// The tab index is taken as a view kind: this view's own tab is reselected and the root controller
// opens the view of the clicked index.
void DPageTabView::OnSelChangeTab(int newIndex) {
  if (newIndex == m_kind) return;
  tabControl()->setSelection(m_kind);
  theRootController().openView(newIndex);
}

void DPageTabView::showInactivateTab(int show) {
  if (tabControl() == nullptr) return;
  int count = tabControl()->itemCount();
  // The Inactivate tab sits at index kTabCount; the count checks keep a repeated show from adding
  // a second copy and a repeated hide from deleting one of the first tabs.
  if (show == 1 && count != kTabCount + 1) {
    tabControl()->insertItem(kTabCount, childFrameTitle(FRAME_INACTIVATE), -1,
                             m_pageP != nullptr ? m_pageP->window() : nullptr);
  } else if (show != 1 && count != kTabCount) {
    tabControl()->deleteItem(kTabCount);
  }
  tabControl()->Refresh();
}

DTreePageFrame::DTreePageFrame(wxWindow* parentP, int kind, const std::string& title)
    : DChildFrame(parentP, kind, title) {}

void DTreePageFrame::build(DTreeView& tree, const std::function<void()>& initTree,
                           const DTabViewMaker& makeTabView) {
  m_splitterP = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, GetClientSize(),
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
  m_splitterP->SetMinimumPaneSize(50);
  m_treeWindowP =
      dtvCreateWindow(tree, m_splitterP, wxDefaultPosition, wxSize(kTreeWidth, kTreeWidth),
                      DTV_HASBUTTONS | DTV_HASLINES | DTV_LINESATROOT);
  if (wxImageList* imagesP = applicationImages()) m_treeWindowP->SetImageList(imagesP);
  zkui::bindContextHelp(m_treeWindowP, static_cast<unsigned long>(tree.getContextHelpId()));
  // initTree runs once the tree window exists and before the tab view is made.
  initTree();
  std::unique_ptr<DPageTabView> tabViewP = makeTabView(m_splitterP);
  // Without a tab view, or when its Create reports nonzero, m_tabViewP stays null and the frame
  // keeps its splitter unsplit and without a sizer.
  if (tabViewP == nullptr || tabViewP->Create() != 0) return;
  tabViewP->OnInitialUpdate();
  m_tabViewP = std::move(tabViewP);
  m_splitterP->SplitVertically(m_treeWindowP, m_tabViewP->window(), kTreeWidth);
  auto* sizerP = new wxBoxSizer(wxVERTICAL);
  sizerP->Add(m_splitterP, 1, wxEXPAND);
  SetSizer(sizerP);
}

void DTreePageFrame::setShowInactivateTab(bool show) {
  DChildFrame::setShowInactivateTab(show);
  if (m_tabViewP != nullptr) m_tabViewP->showInactivateTab(show ? 1 : 0);
}

void DTreePageFrame::layoutPage() {
  Layout();
  if (m_tabViewP != nullptr) m_tabViewP->layoutView();
}
