// One run of the command-line program, from the process services to the clean-up.
#include <cstdio>
#include <cstring>

#include "agtlog.h"
#include "agtpref.h"
#include "agtrc.h"
#include "agttrc.h"
#include "clc.h"
#include "erifunc.h"
#include "errormsg.h"
#include "msgfile.h"
#include "msgids.h"
#include "msgout.h"
#include "msgrepo.h"
#include "nlssetup.h"
#include "psutil.h"

namespace {

void startProcessServices(ClcRun* runP) {
  nlsSetup(nullptr);
  optSetAgentDirRtn(psGetAgentDir);  // the message repository lives in the agent directory
  setvbuf(stdout, nullptr, _IONBF, 0);
  // A cancel with no request running ends the program with the terminal as it was found.
  InitInterruptHandler(psRestoreConsole);
  gTraceEchoP = traceEcho;
  runP->agentDirRc = psGetAgentDir(runP->agentDir, sizeof runP->agentDir);
}

// The outcome of a dispatched command: the request's text, or the message of its code; a
// success has a completion message of its own.
void reportCommand(ClcRun* runP) {
  int rc = runP->runRc;
  if (rc == RC_OK) {
    nlprintf(zmsg::COMMAND_SUCCEEDED);
    return;
  }
  if (runP->msgBuffer[0] != '\0') {
    nlprintf(zmsg::TEXT_LINE, runP->msgBuffer);
  } else {
    clcPrintRcMessage(rc, "");
  }
}

}  // namespace

int CleanUp() {
  TRACE_LINE(TRC_CMD, "CleanUp()\n");
  psRestoreConsole();  // a cancel at a prompt ends the program with the terminal in raw mode
  clcStopSql();
  int rc = clcStopStorage();
  delete gPreferencesP;
  gPreferencesP = nullptr;
  delete setActivityLog(nullptr);
  NLTerm();
  nlsCleanup();
  return rc;
}

int clcRun(int argc, char* argv[]) {
  ClcRun* runP = new ClcRun();
  runP->argc = argc;
  runP->argv = argv;
  startProcessServices(runP);
  clcFirstPass(runP);
  if (runP->runRc == RC_OK) clcSecondPass(runP);
  bool repository = runP->runRc != RC_NO_REPOSITORY;
  if (repository) clcReportStartUp(runP);
  bool startedUp = runP->runRc == RC_OK;
  if (startedUp) clcPruneLog(runP);
  if (startedUp) clcStartCommandServices(runP);
  bool dispatched = runP->runRc == RC_OK;
  if (dispatched) clcDispatch(runP);
  // From here the outcome is told: a console event no longer turns it into a cancel. Had one
  // come first with no request running, the program ends here with the cancel's code.
  eriCommandEnded(runP->runRc);
  if (dispatched) reportCommand(runP);
  if (repository && runP->runRc != RC_OK) nlprintf(zmsg::COMMAND_ENDED_WITH_RC, int(runP->runRc));
  if (repository) nlprintf(zmsg::TEXT_NEWLINE);
  gTrace.close();
  runP->runRc = CleanUp();
  int rc = runP->runRc;
  delete runP;
  return rc;
}
