// INACTIVate and CHANGEHUBLORPassword: the storage-side commands that change something.
#include <cstring>

#include "agtrc.h"
#include "clc.h"
#include "clcqryrec.h"
#include "erifunc.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"
#include "psutil.h"

namespace {

// The verify password of the command line, asked for when it was not given.
int verifyNewPassword(OptionsInfo& o) {
  // When the command line gave no verify password, the user is prompted for one, read into the
  // options buffer itself.
  char* verifyP = o.szVerifyHublorPassword;
  if (verifyP[0] == '\0') {
    nlprintf(agentRcMessage(RC_PROMPT_VERIFY));
    int length = psReadPassword(verifyP, OPT_HUBLOR_NAME_SIZE);
    nlprintf(zmsg::TEXT_NEWLINE);
    if (length == PS_READ_CANCELLED) return RC_CANCELED_BY_USER;
    if (length == PS_READ_ENDED) return RC_PASSWORD_NOT_READ;
  }
  // Checked after the prompt too, so an empty reply is reported as nothing entered rather than as
  // a mismatch.
  if (verifyP[0] == '\0') return RC_NOTHING_ENTERED;
  if (std::strcmp(verifyP, o.szNewHublorPassword) != 0) return RC_PASSWORDS_DIFFER;
  return RC_OK;
}

}  // namespace

// Uses the same query record as Query HUBLOR. The count starts at 0, and the age limit and command
// are added for the inactivation call.
int clcInactivate(ClcRun* runP) {
  CInactivateBackupsParms parms;
  ClcQueryLists lists;
  int rc = clcFillQuery(runP, &parms, &lists);
  if (rc != RC_OK) return rc;
  parms.nInactivated = 0;
  parms.nOlderthan = runP->options.nOlderthan;
  parms.command = runP->options.command;
  return eriInactivateBackups(&parms);
}

// Verification runs only when a new password was given; otherwise the logon goes out without
// newPasswordP. A message from the storage side is printed only on success.
int clcChangePassword(ClcRun* runP) {
  OptionsInfo& o = runP->options;
  if (o.szNewHublorPassword[0] != '\0') {
    int rc = verifyNewPassword(o);
    if (rc != RC_OK) return rc;
    runP->logon.newPasswordP = o.szNewHublorPassword;
  }
  int rc = eriChangeMoxtarPassword(&runP->logon, runP->msgBuffer);
  if (rc == RC_OK && runP->msgBuffer[0] != '\0') nlprintf(zmsg::TEXT_LINE, runP->msgBuffer);
  return rc;
}
