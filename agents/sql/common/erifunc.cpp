// The entry functions of the storage-side requests and the cancel entry.
#include "erifunc.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "erientry.h"
#include "errormsg.h"
#include "inactivateeri.h"
#include "msgids.h"
#include "msgout.h"
#include "pelkchangepw.h"
#include "psutil.h"
#include "restoreeri.h"
#include "sqlqrybackup.h"
#include "sqlqryfs.h"

namespace {

// The request's error text into the caller's buffer after a failure, when it has one; at most
// ERI_MSG_BUFFER_LEN characters, which is what both front ends give.
void copyErrorText(int rc, DBaseEri& request, char* msgBufferP) {
  if (rc == RC_OK || msgBufferP == nullptr) return;
  const char* textP = request.GetMessageBuffer();
  if (textP == nullptr || textP[0] == '\0') return;
  std::snprintf(msgBufferP, ERI_MSG_BUFFER_LEN + 1, "%s", textP);
}

void clearBuffer(char* msgBufferP) {
  if (msgBufferP != nullptr) msgBufferP[0] = '\0';
}

// The query's start message by its type; an unknown type logs the internal-error message and
// the query still runs.
int queryStartMessage(uint32_t qryCommand) {
  static const struct {
    uint32_t type;
    int msgNum;
  } kMessages[] = {{63, zmsg::LOG_QUERY_ALL_BEGIN},
                   {ERI_QRY_DIFFFULL, zmsg::LOG_QUERY_DIFF_BEGIN},
                   {ERI_QRY_FILE, zmsg::LOG_QUERY_FILE_BEGIN},
                   {ERI_QRY_FULL, zmsg::LOG_QUERY_FULL_BEGIN},
                   {ERI_QRY_GROUP, zmsg::LOG_QUERY_GROUP_BEGIN},
                   {ERI_QRY_LOG, zmsg::LOG_QUERY_LOG_BEGIN},
                   {ERI_QRY_SET, zmsg::LOG_QUERY_SET_BEGIN},
                   {70, zmsg::LOG_QUERY_TYPES_BEGIN}};
  for (const auto& row : kMessages) {
    if (row.type == qryCommand) return row.msgNum;
  }
  return agentRcMessage(RC_INTERNAL_ERROR);
}

const char* yesNo(uint32_t flag) {
  return flag == 1 ? "Yes" : "No";
}

// The names of the group, file, log or set patterns: the group or file names, else the object
// names.
char* secondNamesText(const DSqlQueryBackupParms& parms, char* textP) {
  if (parms.groupFileListP != nullptr) return eriNameListText(parms.groupFileListP, textP);
  return eriNameListText(parms.objectNameListP, textP);
}

// The type text of each inactivation command, 47 to 53.
const char* const kInactivateTypes[] = {"ALL", "DIFF", "File ", "FULL", "Group", "Log  ", "Set  "};

void logInactivateStart(const CInactivateBackupsParms& parms) {
  const char* typeP = kInactivateTypes[parms.command - ERI_CMD_INACTIVATE_ALL];
  char olderThan[16] = "-";
  if (parms.nOlderthan >= 0) std::snprintf(olderThan, sizeof olderThan, "%d", parms.nOlderthan);
  char dbNames[ERI_NAME_TEXT_SIZE];
  char patterns[ERI_NAME_TEXT_SIZE];
  eriNameListText(parms.dbNameListP, dbNames);
  eriNameListText(parms.objectPatternListP, patterns);
  const char* serverP = eriOrDash(parms.sqlServerNameP);
  // The backups the caller chose (the windowed program's list), whatever their types.
  if (parms.qryBuListP != nullptr && parms.qryBuListP->getCount() != 0) {
    eriLogLine(zmsg::LOG_INACTIVATE_CHOSEN_BEGIN,
               static_cast<unsigned>(parms.qryBuListP->getCount()), dbNames, serverP,
               eriApiOptFile(), eriApiNode());
    return;
  }
  bool named = parms.command == ERI_CMD_INACTIVATE_FILE ||
               parms.command == ERI_CMD_INACTIVATE_GROUP ||
               parms.command == ERI_CMD_INACTIVATE_LOG || parms.command == ERI_CMD_INACTIVATE_SET;
  if (!named) {
    eriLogLine(zmsg::LOG_INACTIVATE_BEGIN, typeP, dbNames, patterns, olderThan, serverP,
               eriApiOptFile(), eriApiNode());
    return;
  }
  char upper[8];
  std::snprintf(upper, sizeof upper, "%s", typeP);
  for (char* cP = upper; *cP != '\0'; cP++) *cP = static_cast<char>(std::toupper(*cP));
  char secondNames[ERI_NAME_TEXT_SIZE];
  secondNamesText(parms, secondNames);
  eriLogLine(zmsg::LOG_INACTIVATE_NAMES_BEGIN, upper, dbNames, typeP, secondNames, patterns,
             olderThan, serverP, eriApiOptFile(), eriApiNode());
}

// The type text of each restore command, 71 to 77; the windowed program's 71 has none.
const char* const kRestoreTypes[] = {"", "DIFF", "FILE", "FULL", "GROUP", "LOG", "SET"};

// The restore's two start lines. The six further lists are those that narrow or redirect the
// restore: log or set names, groups, files, relocations (from, to) and the destination.
void logRestoreStart(const CRestoreBackupsParms& parms) {
  const SqlRestoreParameters& sql = parms.sqlRestoreParms;
  const char* typeP = kRestoreTypes[parms.command - ERI_CMD_RESTORE_ANY];
  const char* partialP = "-";
  if (parms.command == ERI_CMD_RESTORE_FULL) partialP = sql.bPartial != 0 ? "Yes" : "No";
  char lists[8][ERI_NAME_TEXT_SIZE];
  eriNameListText(parms.dbNameListP, lists[0]);
  eriNameListText(parms.objectPatternListP, lists[1]);
  eriNameListText(parms.objectNameListP, lists[2]);
  eriNameListText(parms.groupNameListP, lists[3]);
  eriNameListText(parms.fileNameListP, lists[4]);
  eriNameListText(parms.relocateFromListP, lists[5]);
  eriNameListText(parms.relocateToListP, lists[6]);
  eriNameListText(parms.intoNameListP, lists[7]);
  char reserved[sizeof sql.reserved + 1];
  std::memcpy(reserved, sql.reserved, sizeof sql.reserved);
  reserved[sizeof sql.reserved] = '\0';
  char stripes[16];
  std::snprintf(stripes, sizeof stripes, "%d", parms.nStripes);
  eriLogLine(zmsg::LOG_RESTORE_BEGIN, typeP, lists[0], lists[1], lists[2], lists[3], lists[4],
             lists[5], lists[6], lists[7], eriOrDash(reserved), yesNo(parms.bAll != 0),
             parms.nBuffers, parms.nBufferSize, sql.ulNumSqlBuffers, sql.ulSqlBufferSize, stripes,
             yesNo(parms.bMountWait != 0), eriOrDash(sql.szDateTime), eriOrDash(sql.szMarkName),
             eriOrDash(sql.szAfter), yesNo(sql.bRecovery != 0), yesNo(sql.bReplace != 0));
  eriLogLine(zmsg::LOG_RESTORE_SETTINGS, yesNo(sql.bRestrictedUserOnly != 0), partialP,
             eriApiOptFile(), eriApiNode(), eriOrDash(parms.sqlServerNameP));
}

// The frame of the inactivation and the restore: the request is built first; a command outside
// first..last is traced and ends with 419, unlogged and unrun. The elapsed time goes to the
// trace only.
template <class Request, class Parms>
int runCommandRequest(Parms* parmsP, uint32_t first, uint32_t last, void (*logStartP)(const Parms&),
                      const char* labelP) {
  if (parmsP == nullptr) return RC_INTERNAL_ERROR;
  Request request(parmsP);
  if (parmsP->command < first || parmsP->command > last) {
    TRACE_LINE(TRC_ERI, "An unknown command was detected, optionsInfo.command:%u\n",
               parmsP->command);
    return RC_INTERNAL_ERROR;
  }
  logStartP(*parmsP);
  clearBuffer(parmsP->msgBufferP);
  int rc = eriRunRequest(&request, labelP, 0);
  copyErrorText(rc, request, parmsP->msgBufferP);
  return rc;
}

// Asks the callback for a password the caller did not give: 0 when there is one; 415 when the
// user cancelled the prompt; 424 when the input ended before an answer; the callback's code
// (422: the two entries differ), or 423 when the answer is empty.
int askPassword(const pelkApiLogonInfo& logon, int kind, char* passwordP, char* currentP) {
  if (passwordP[0] != '\0') return RC_OK;
  if (logon.pwCallbackP == nullptr) return RC_NOTHING_ENTERED;
  int rc =
      logon.pwCallbackP(kind, 0, nullptr, logon.nodeNameP, passwordP, PELK_PASSWORD_SIZE, currentP);
  if (rc == PELK_PW_CANCELLED) return RC_CANCELED_BY_USER;
  if (rc == PELK_PW_NOT_READ) return RC_PASSWORD_NOT_READ;
  if (passwordP[0] != '\0') return RC_OK;
  return rc != RC_OK ? rc : RC_NOTHING_ENTERED;
}

}  // namespace

const char* eriOrDash(const char* textP) {
  return textP != nullptr && textP[0] != '\0' ? textP : "-";
}

const char* eriApiOptFile() {
  return gPelkApiObjP != nullptr ? eriOrDash(gPelkApiObjP->getHublorOptFile()) : "-";
}

const char* eriApiNode() {
  return gPelkApiObjP != nullptr ? eriOrDash(gPelkApiObjP->getHublorNode()) : "-";
}

namespace {

// The code of the command once it has ended (agent codes are never negative), or one of two
// states before: running, or ending on a cancel that came with no request running. Whichever
// of the command's end and such a cancel comes first decides the outcome.
constexpr int kCommandRunning = -1;
constexpr int kEndingOnCancel = -2;
std::atomic<int> s_CommandRc{kCommandRunning};

}  // namespace

void eriCommandEnded(int rc) {
  int expected = kCommandRunning;
  if (s_CommandRc.compare_exchange_strong(expected, rc)) return;
  // A cancel came first and is ending the process: the outcome is the cancel's.
  psEndProcess(exitStatusOf(RC_CANCELED_BY_USER));
}

int eriCancelRequest(EriExitCallback exitP) {
  // Once the command has ended its thread frees the process-wide objects (the trace's among
  // them, as the program ends): a cancel then touches nothing.
  if (s_CommandRc.load() >= 0) return RC_OK;
  TRACE_ENTRY(TRC_ERI, "eriCancelRequest()");
  eriLogLine(zmsg::CANCEL_RECEIVED);
  if (eriCancelCurrentRequest() != 0) TRACE_RETURN(RC_OK);
  if (exitP == nullptr) TRACE_RETURN(RC_OK);
  // The command has ended (its own code stands and its thread ends the process), or another
  // cancel is already ending it.
  int expected = kCommandRunning;
  if (!s_CommandRc.compare_exchange_strong(expected, kEndingOnCancel)) TRACE_RETURN(RC_OK);
  // The command's thread goes on until the process is gone: nothing it uses is freed.
  exitP();
  psEndProcess(exitStatusOf(RC_CANCELED_BY_USER));
}

int eriChangeMoxtarPassword(const pelkApiLogonInfo* logonInfoP, char* msgBufferP) {
  TRACE_ENTRY(TRC_ERI, "eriChangeMoxtarPassword()");
  if (logonInfoP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  eriLogLine(zmsg::LOG_CHANGE_PASSWORD_BEGIN, eriOrDash(logonInfoP->optFileP),
             eriOrDash(logonInfoP->nodeNameP));
  clearBuffer(msgBufferP);
  char password[PELK_PASSWORD_SIZE] = "";
  char newPassword[PELK_PASSWORD_SIZE] = "";
  if (logonInfoP->passwordP != nullptr) {
    std::snprintf(password, sizeof password, "%s", logonInfoP->passwordP);
  }
  if (logonInfoP->newPasswordP != nullptr) {
    std::snprintf(newPassword, sizeof newPassword, "%s", logonInfoP->newPasswordP);
  }
  pelkApiLogonInfo logon = *logonInfoP;
  uint32_t asked = askPassword(logon, RC_PROMPT_CURRENT, password, password);
  if (asked == RC_OK) asked = askPassword(logon, RC_PROMPT_NEW, newPassword, password);
  if (asked != RC_OK) TRACE_RETURN(asked);
  logon.passwordP = password;
  logon.newPasswordP = newPassword;
  DPelkChangePWEri request(&logon);
  int rc = eriRunRequest(&request, "dPelkChangePWEriObj.ProcessRequest()", 1);
  copyErrorText(rc, request, msgBufferP);
  if (rc == RC_OK && msgBufferP != nullptr) {
    nlsprintf(msgBufferP, ERI_MESSAGE_SIZE, zmsg::PASSWORD_CHANGED);
  }
  TRACE_RETURN(rc);
}

int eriQueryMoxtarServer(pelkSessInfo* sessInfoP, pelkApiVersion* apiVersionP,
                         const pelkApiLogonInfo* logonInfoP, char* msgBufferP) {
  TRACE_ENTRY(TRC_ERI, "eriQueryMoxtarServer()");
  const char* optFileP = logonInfoP != nullptr ? logonInfoP->optFileP : nullptr;
  const char* nodeP = logonInfoP != nullptr ? logonInfoP->nodeNameP : nullptr;
  eriLogLine(zmsg::LOG_QUERY_STORAGE_BEGIN, eriOrDash(optFileP), eriOrDash(nodeP));
  clearBuffer(msgBufferP);
  DPelkQueryServerEri request(logonInfoP, sessInfoP, apiVersionP);
  int rc = eriRunRequest(&request, "dPelkQueryServerEriObj.ProcessRequest()", 1);
  copyErrorText(rc, request, msgBufferP);
  TRACE_RETURN(rc);
}

int eriHublorQuerySqlBackups(DSqlQueryBackupParms* parmsP) {
  TRACE_ENTRY(TRC_ERI, "eriHublorQuerySqlBackups()");
  if (parmsP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  char dbNames[ERI_NAME_TEXT_SIZE];
  char secondNames[ERI_NAME_TEXT_SIZE];
  eriLogLine(queryStartMessage(parmsP->qryCommand), eriOrDash(parmsP->sqlServerNameP),
             eriNameListText(parmsP->dbNameListP, dbNames), secondNamesText(*parmsP, secondNames),
             yesNo(parmsP->bAll), yesNo(parmsP->bFillDbElems), yesNo(parmsP->bFileInfo),
             yesNo(parmsP->bMetaMountWait));
  clearBuffer(parmsP->msgBufferP);
  DSqlQueryBackupEri request(parmsP);
  int rc = eriRunRequest(&request, "dSqlQueryBackupEriObj.ProcessRequest()", 1);
  copyErrorText(rc, request, parmsP->msgBufferP);
  TRACE_RETURN(rc);
}

int eriInactivateBackups(CInactivateBackupsParms* parmsP) {
  TRACE_ENTRY(TRC_ERI, "eriInactivateBackups()");
  TRACE_RETURN((runCommandRequest<CInactivateBackupsEri>(
      parmsP, ERI_CMD_INACTIVATE_ALL, ERI_CMD_INACTIVATE_SET, logInactivateStart,
      "cInactivateBackupsEriObj.ProcessRequest()")));
}

int eriRestoreBackups(CRestoreBackupsParms* parmsP) {
  TRACE_ENTRY(TRC_ERI, "eriRestoreBackups()");
  TRACE_RETURN((runCommandRequest<CRestoreBackupsEri>(parmsP, ERI_CMD_RESTORE_ANY,
                                                      ERI_CMD_RESTORE_SET, logRestoreStart,
                                                      "cRestoreBackupsEriObj.ProcessRequest()")));
}

int eriHublorQuerySqlServers(DSqlQueryFilespaceParms* parmsP) {
  TRACE_ENTRY(TRC_ERI, "eriHublorQuerySqlServers()");
  if (parmsP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  char server[ERI_SQL_SERVER_NAME_SIZE];
  std::snprintf(server, sizeof server, "%.*s", ERI_SQL_SERVER_NAME_SIZE - 1, parmsP->sqlServerName);
  eriLogLine(zmsg::LOG_QUERY_SERVERS_BEGIN, eriOrDash(server), eriApiOptFile());
  clearBuffer(parmsP->msgBufferP);
  DSqlQueryFilespaceEri request(parmsP);
  int rc = eriRunRequest(&request, "dSqlQueryFilespaceEriObj.ProcessRequest()", 1);
  copyErrorText(rc, request, parmsP->msgBufferP);
  TRACE_RETURN(rc);
}
