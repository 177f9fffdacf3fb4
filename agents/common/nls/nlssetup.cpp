// Set-up and clean-up of the national-language state.
#include "nlssetup.h"

#include "agtmem.h"
#include "agttrc.h"
#include "msgout.h"
#include "msgrepo.h"
#include "nlscodepage.h"
#include "nlsnumber.h"
#include "nlstable.h"

// Clears the process-wide state and rebuilds it in a fixed order; nlsCleanup undoes the same
// steps.
NlsGlobals* nlsSetup(const nlsOutputCallback callbacks[NLS_NUM_SEVERITIES]) {
  TRACE_ENTRY(TRC_NLS, "nlsSetup()");
  NlsGlobals* globP = nlsGlobals();
  *globP = NlsGlobals{};
  globP->m_FuncTableP = nlsGetFuncTable();
  nlsInitFuncTable(globP->m_FuncTableP);
  nlsBindConversionFlags(&globP->m_FileConvert, &globP->m_ConsoleConvert);
  // CALLOC gives a zeroed record. nlsCleanup reads a non-null pointer here as the sign that NLTerm
  // must run.
  globP->m_RepositoryP = static_cast<nlsRepository*>(CALLOC(1, sizeof(nlsRepository)));
  psMutexInit(&globP->m_NlsMutex, 1);
  nlsSetNumberFormatSource(nlsGetMsgFormat);  // the number formatters read messages 6 to 16
  // The null check is part of the loop condition, so a null array copies nothing and the slots
  // stay cleared.
  for (int i = 0; callbacks != nullptr && i < NLS_NUM_SEVERITIES; ++i) {
    globP->m_OutputCallbackP[i] = callbacks[i];
  }
  return globP;
}

void nlsCleanup() {
  TRACE_ENTRY(TRC_NLS, "nlsCleanup()");
  NlsGlobals* globP = nlsGlobals();
  // Every release is guarded and its pointer then nulled (FREE nulls what it frees), so a second
  // nlsCleanup skips them.
  if (globP->m_FuncTableP != nullptr) nlsTermFuncTable(globP->m_FuncTableP);
  globP->m_FuncTableP = nullptr;
  if (globP->m_RepositoryP != nullptr) {
    NLTerm();
    FREE(&globP->m_RepositoryP);
  }
  // These calls undo the two bindings that nlsSetup made.
  nlsBindConversionFlags(nullptr, nullptr);
  nlsSetNumberFormatSource(nullptr);
  if (globP->m_NlsMutex != nullptr) psMutexDestroy(&globP->m_NlsMutex, 1);
}
