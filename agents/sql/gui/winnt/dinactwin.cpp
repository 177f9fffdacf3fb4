/*
 * Builds the inactivate window: the frame owns the check-box tree view and passes it to the base's
 * build, together with a callback that runs the tree's initial update and a factory that makes the
 * tab view. Refreshes go through the tree's controller, and changed preferences go to the page on
 * the tab view.
 */
#include "dinactwin.h"

#include "agttrc.h"

std::unique_ptr<DFciDialog> DInactivateTabView::makePage(wxWindow* tabP) {
  return std::make_unique<DInactivatePage>(tabP);
}

DInactivateFrame::DInactivateFrame(wxWindow* parentP, int kind, const std::string& title)
    : DTreePageFrame(parentP, kind, title), m_treeP(std::make_unique<DInactivateTreeView>()) {
  TRACE_ENTRY(TRC_GUI, "DInactivateFrame::DInactivateFrame");
  build(
      *m_treeP, [this] { m_treeP->OnInitialUpdate(); },
      [](wxWindow* parentP) { return std::make_unique<DInactivateTabView>(parentP); });
}

DInactivateFrame::~DInactivateFrame() {
  // The views go before their windows, which the panel destroys afterwards.
  dropTabView();
  m_treeP.reset();
}

void DInactivateFrame::refreshView() {
  auto* controllerP =
      m_treeP != nullptr ? dynamic_cast<DInactivateController*>(m_treeP->getController()) : nullptr;
  // Without a tree, or when the tree's controller is not an inactivate controller, the refresh is
  // silently skipped.
  if (controllerP == nullptr) return;
  controllerP->cgRefreshView(m_treeP.get(), FRAME_INACTIVATE);
}

void DInactivateFrame::preferencesApplied() {
  // The tab view or its page may not exist yet, so either being null skips the call.
  if (DInactivateTabView* tabP = inactivateTabView(); tabP != nullptr && tabP->page() != nullptr)
    tabP->page()->preferencesApplied();
}

DChildFrame* makeInactivateFrame(wxWindow* parentP, int kind, const std::string& title) {
  return makeTreePageFrame<DInactivateFrame>(parentP, kind, title);
}
