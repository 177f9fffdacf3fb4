// The application controller's wiring of the windows: it has the main frame bring a window up
// and gives the window's parts their controller, making the backup, restore and inactivate
// controllers on first use. It stands above the controllers it makes, so that dappctl.cpp, which
// they derive from, includes none of them.
#include <new>

#include "dappctl.h"
#include "dbkctl.h"
#include "dinactctl.h"
#include "dmsgbox.h"
#include "drestctl.h"

namespace {

// Gives each part of the window the controller and the controller its parts; 1 when the page
// got it.
template <class Controller, class SetFrame, class SetTree, class SetTab, class SetPage>
int wire(Controller* controllerP, DChildFrameView* frameP, SetFrame setFrame, SetTree setTree,
         SetTab setTab, SetPage setPage) {
  (controllerP->*setFrame)(frameP);
  frameP->setController(controllerP);
  DControlledView* treeP = frameP->treeView();
  (controllerP->*setTree)(treeP);
  if (treeP != nullptr) treeP->setController(controllerP);
  DControlledView* tabP = frameP->tabView();
  (controllerP->*setTab)(tabP);
  if (tabP != nullptr) tabP->setController(controllerP);
  DControlledView* pageP = frameP->page();
  (controllerP->*setPage)(pageP);
  if (pageP == nullptr) return 0;
  return pageP->setController(controllerP) != nullptr ? 1 : 0;
}

}  // namespace

int DApplicationController::openView(int kind) {
  if (kind < FRAME_BACKUP || kind > FRAME_INACTIVATE) {
    return showMessageBox(messageText(zmsg::GUI_NO_WINDOW_KIND, kind).c_str(), DMSG_ERROR);
  }
  if (c_mainFrameP == nullptr) return DFRAME_FAILED;
  int created = c_mainFrameP->createFrame(kind);
  if (created == DFRAME_FAILED) return DFRAME_FAILED;
  if (created != DFRAME_CREATED) return 0;
  switch (kind) {
    case FRAME_BACKUP:
    case FRAME_BACKUP_GF:
      return makeBackupController(kind);
    case FRAME_RESTORE:
    case FRAME_RESTORE_GF:
      return makeRestoreController(kind - FRAME_RESTORE);
    default:
      return makeInactivateController();
  }
}

void DApplicationController::makeFrameController() {
  if (c_frameControllerP == nullptr) c_frameControllerP = new (std::nothrow) DFrameController(this);
  if (c_mainFrameP != nullptr) c_mainFrameP->setController(c_frameControllerP);
}

namespace {

// Wires window `which` (0 or 1) of a two-window kind to the controller, made on first use.
template <class Controller>
int wireTwoWindows(Controller*& controllerP, int which, int firstKind, DFrameController* parentP) {
  if (which != 0 && which != 1) return 0;
  DMainFrameView* mainP = DApplicationController::getMainFrame();
  DChildFrameView* frameP = mainP != nullptr ? mainP->getFrame(firstKind + which) : nullptr;
  if (frameP == nullptr) return 0;
  if (controllerP == nullptr) controllerP = new (std::nothrow) Controller(parentP);
  if (controllerP == nullptr) return 0;
  using C = DTwoWindowController;
  if (which == 0) {
    return wire(static_cast<C*>(controllerP), frameP, &C::setFrame, &C::setTreeView, &C::setTabView,
                &C::setPage);
  }
  return wire(static_cast<C*>(controllerP), frameP, &C::setGFFrame, &C::setGFTreeView,
              &C::setGFTabView, &C::setGFPage);
}

}  // namespace

int DApplicationController::makeBackupController(int which) {
  return wireTwoWindows(c_backupControllerP, which, FRAME_BACKUP, c_frameControllerP);
}

int DApplicationController::makeRestoreController(int which) {
  return wireTwoWindows(c_restoreControllerP, which, FRAME_RESTORE, c_frameControllerP);
}

int DApplicationController::makeInactivateController() {
  DChildFrameView* frameP =
      c_mainFrameP != nullptr ? c_mainFrameP->getFrame(FRAME_INACTIVATE) : nullptr;
  if (frameP == nullptr) return 0;
  if (c_inactivateControllerP == nullptr) {
    c_inactivateControllerP = new (std::nothrow) DInactivateController(c_frameControllerP);
  }
  if (c_inactivateControllerP == nullptr) return 0;
  using C = DInactivateController;
  return wire(c_inactivateControllerP, frameP, &C::setFrame, &C::setTreeView, &C::setTabView,
              &C::setPage);
}

void DApplicationController::deleteControllers() {
  delete c_frameControllerP;
  c_frameControllerP = nullptr;
  delete c_backupControllerP;
  c_backupControllerP = nullptr;
  delete c_restoreControllerP;
  c_restoreControllerP = nullptr;
  delete c_inactivateControllerP;
  c_inactivateControllerP = nullptr;
}
