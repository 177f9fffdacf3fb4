// Set: one preference stored in the configuration file, checked by the preferences once more.
#include <cstring>

#include "agtpref.h"
#include "agtrc.h"
#include "clc.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"
#include "nlstable.h"
#include "parse.h"

namespace {

// Pairs a Set command with the preference it writes; prefIdOf searches this table from the top, so
// the first entry for a command wins.
struct SetKeyword {
  uint32_t command;
  int prefId;
};

const SetKeyword kSetKeywords[] = {
    {CMD_SET_SQLAUTH, PREF_SQLAUTH},
    {CMD_SET_BUFFERS, PREF_BUFFERS},
    {CMD_SET_BUFFERSIZE, PREF_BUFFERSIZE},
    {CMD_SET_DATEFORMAT, PREF_DATEFORMAT},
    {CMD_SET_DIFFESTIMATE, PREF_DIFFESTIMATE},
    {CMD_SET_FROMSQLSERVER, PREF_FROMSQLSERVER},
    {CMD_SET_LANGUAGE, PREF_LANGUAGE},
    {CMD_SET_LOGFILE, PREF_LOGFILE},
    {CMD_SET_LOGPRUNE, PREF_LOGPRUNE},
    {CMD_SET_MOUNTWAIT, PREF_MOUNTWAIT},
    {CMD_SET_NUMBERFORMAT, PREF_NUMBERFORMAT},
    {CMD_SET_SQLBUFFERS, PREF_SQLBUFFERS},
    {CMD_SET_SQLBUFFERSIZE, PREF_SQLBUFFERSIZE},
    {CMD_SET_SQLSERVER, PREF_SQLSERVER},
    {CMD_SET_STRIPES, PREF_STRIPES},
    {CMD_SET_TIMEFORMAT, PREF_TIMEFORMAT},
};

int prefIdOf(uint32_t command) {
  for (const SetKeyword& keyword : kSetKeywords) {
    if (keyword.command == command) return keyword.prefId;
  }
  // A command with no entry gives -1, which clcSet turns into RC_INTERNAL_ERROR before anything is
  // stored.
  return -1;
}

// A new log file starts without a pruning date: the next run prunes it.
int resetPruneDate(ClcRun* runP, const char* valueP) {
  // Renaming the log to the one already configured keeps its pruning date.
  if (valueP == nullptr || strcmp(valueP, runP->configuredLogFile) == 0) return RC_OK;
  return gPreferencesP->setPreferences(PREF_LASTPRUNEDATE, "00/00/0000 00:00:00", nullptr);
}

}  // namespace

int clcSet(ClcRun* runP) {
  const OptionsInfo& o = runP->options;
  int id = prefIdOf(o.command);
  if (id < 0) return RC_INTERNAL_ERROR;
  int rc = gPreferencesP->setPreferences(id, o.pszSetValue, nullptr);
  // The pruning date is reset only after the new log file was stored, so a refused value leaves
  // both unchanged.
  if (rc == RC_OK && id == PREF_LOGFILE) rc = resetPruneDate(runP, o.pszSetValue);
  if (rc != RC_OK) {
    // The keyword is copied so it can be lowercased in place; a longer one is cut to 31
    // characters.
    char keyword[32];
    snprintf(keyword, sizeof keyword, "%s", prefKeyword(id));
    nlsActiveFuncTable()->m_StrLwr(keyword);
    // The text goes to msgBuffer, so reportCommand prints it instead of the bare code's message.
    nlsprintf(runP->msgBuffer, sizeof runP->msgBuffer, agentRcMessage(rc), keyword);
    return rc;
  }
  nlprintf(zmsg::CONFIG_STORED);
  // configMissing was found before the preferences were read, so this line shows when this Set
  // created the file.
  if (runP->configMissing) nlprintf(zmsg::CONFIG_CREATED);
  return RC_OK;
}
