/*
 * Defines the application base's exit, start-up and clean-up hooks, and the lookup of the
 * registered application's pictures.
 */
#include "dapp.h"

#include <cstdlib>
#include <new>

#include "agtrc.h"
#include "dappctl.h"

void DApplication::ciExit(int exitCode) {
  ciCleanUp();
  // These are set after clean-up, so a test that turned ending off reads them instead of the
  // process ending.
  m_exited = true;
  m_exitCode = exitCode;
  if (m_endProcess) std::exit(exitStatusOf(exitCode));
}

int DApplication::ciStartUp() {
  if (m_informerP == nullptr) m_informerP = new (std::nothrow) DInformer();
  return 0;
}

void DApplication::ciCleanUp() {
  delete m_informerP;
  m_informerP = nullptr;
}

wxImageList* applicationImages() {
  DApplication* appP = DApplicationController::getApplication();
  return appP != nullptr ? appP->images() : nullptr;
}
