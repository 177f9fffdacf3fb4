/*
 * Holds the application controller's program-wide pointers and the inform handling that the chain
 * shares: the root answers a command through the registered runner and refuses any other id, while
 * the frame controller only passes messages upward. Each pointer starts null until the wiring or
 * the program sets it, and the root controller is a function-local static made on first use.
 */
#include "dappctl.h"

#include <cinttypes>

#include "agtrc.h"
#include "agttrc.h"

DFrameController* DApplicationController::c_frameControllerP = nullptr;
DBackupController* DApplicationController::c_backupControllerP = nullptr;
DRestoreController* DApplicationController::c_restoreControllerP = nullptr;
DInactivateController* DApplicationController::c_inactivateControllerP = nullptr;
DApplication* DApplicationController::c_applicationP = nullptr;
DMainFrameView* DApplicationController::c_mainFrameP = nullptr;
DCommandRunner* DApplicationController::c_runnerP = nullptr;

namespace {

// Turns a pointer into an integer so that the traces can print it with PRIxPTR.
uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

DInformReply DApplicationController::cgListenToInforms(DInformMsg msg) {
  TRACE_ENTRY_ARGS(TRC_GUI, "DApplicationController::cgListenToInforms", "(%d, %#" PRIxPTR ")\n",
                   msg.getMessage(), addr(msg.getData()));
  DInformReply reply(0);
  if (msg.getMessage() == INFORM_DO_COMMAND) {
    reply.setResult(doCommand(static_cast<commandInfo*>(msg.getData())));
  } else {
    TRACE_LINE(TRC_GUI,
               "An unknown message was received.\n  message: %d\n  dataP  : %#" PRIxPTR "\n",
               msg.getMessage(), addr(msg.getData()));
    reply.setResult(RC_INTERNAL_ERROR);
  }
  trcFunction_.exit(static_cast<int>(reply.getResult()), __LINE__);
  return reply;
}

uint32_t DApplicationController::doCommand(commandInfo* infoP) {
  // Without a runner the command is not run and the caller gets 419; the trace carries the command
  // number only when infoP is non-null.
  if (c_runnerP == nullptr) {
    TRACE_LINE(TRC_GUI, "No command runner: command %u not run\n",
               infoP != nullptr ? infoP->command : 0u);
    return RC_INTERNAL_ERROR;
  }
  return c_runnerP->runCommand(infoP);
}

DInformReply DApplicationController::forwardToParent(DInformMsg msg) {
  DInformReply reply(0);
  // Id 0 ends here with a reply of 0 and never reaches the parent.
  if (msg.getMessage() == INFORM_NONE) return reply;
  DController* parentP = getParent();
  if (parentP == nullptr) {
    TRACE_LINE(TRC_GUI, "Message %d not handled - no parent to frame controller\n",
               msg.getMessage());
    return reply;
  }
  DInformMsg forwarded(msg.getMessage(), msg.getData());
  reply.setResult(parentP->cgListenToInforms(forwarded).getResult());
  return reply;
}

DInformReply DFrameController::cgListenToInforms(DInformMsg msg) {
  return forwardToParent(msg);
}

DRootController& theRootController() {
  static DRootController root;
  return root;
}
