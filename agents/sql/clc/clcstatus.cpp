// The console status display: one status report as numbered messages.
#include "clcstatus.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "clc.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"
#include "nlsnumber.h"

CStatus gConsoleStatus;

namespace {

constexpr uint32_t STATUS_NONE = 7;

enum CommandGroup { GROUP_NONE, GROUP_BACKUP, GROUP_INACTIVATE, GROUP_RESTORE };

CommandGroup groupOf(uint32_t cmd) {
  if (cmd >= 1 && cmd <= 6) return GROUP_BACKUP;
  if (cmd >= 47 && cmd <= 53) return GROUP_INACTIVATE;
  if (cmd >= 72 && cmd <= 77) return GROUP_RESTORE;
  return GROUP_NONE;
}

// The object-type name of a command: 1-6, 48-53 and 72-77 in the order differential, file,
// full, group, log, set; 47 (every type) and any other command the empty text. These are the
// words a user reads in the progress lines: the stored low-level name of a differential backup
// ("difffull") is no word of the language.
const char* typeName(uint32_t cmd) {
  static const char* const kNames[] = {"differential", "file", "full", "group", "log", "set"};
  if (cmd >= 1 && cmd <= 6) return kNames[cmd - 1];
  if (cmd >= 48 && cmd <= 53) return kNames[cmd - 48];
  if (cmd >= 72 && cmd <= 77) return kNames[cmd - 72];
  return "";
}

// A request's message stands on a line of its own: the next report must not run into it.
void showMsgout(const char* textP) {
  nlprintf(zmsg::TEXT_PLAIN, textP);
  size_t length = std::strlen(textP);
  if (length == 0 || textP[length - 1] != '\n') nlprintf(zmsg::TEXT_NEWLINE);
}

const char* textOrEmpty(const char* textP) {
  return textP != nullptr ? textP : "";
}

// Kilobytes a second; 0 when no time has passed.
double rateOf(uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / 1024.0 / seconds : 0.0;
}

// A message whose text has no line end of its own, printed as one line (without reaching the
// activity log a second time).
template <class... Inserts>
void printAsLine(int msgNum, Inserts... inserts) {
  char text[NLS_MSG_MAX];
  nlsprintf(text, sizeof text, msgNum, inserts...);
  nlprintf(zmsg::TEXT_LINE, text);
}

}  // namespace

CStatus::CStatus()
    : m_Command(CLC_STATUS_NO_COMMAND), m_LastApiName{}, m_LastStatusType(STATUS_NONE) {}

CStatus::~CStatus() {}

void CStatus::dbSetStatusCommand(uint32_t command) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  m_Command = command;
}

int CStatus::unknownCommand(uint32_t command) {
  TRACE_LINE(TRC_CMD, "An invalid command (%#x) was detected.\n", command);
  return RC_INTERNAL_ERROR;
}

int CStatus::dbCommandStatus(StatusInfo status) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  int rc = statusCheckKind(status);
  if (rc != RC_OK) return rc;
  rc = showReport(status, statusCommand(status, m_Command));
  m_LastStatusType = status.kind;
  return rc;
}

int CStatus::showReport(const StatusInfo& status, uint32_t cmd) {
  switch (status.kind) {
    case progressStatus:
      showProgress(status);
      return RC_OK;
    case finishStatus:
      return showFinish(status, cmd);
    case msgoutStatus:
      showMsgout(textOrEmpty(status.msgout.textP));
      return RC_OK;
    case beginStatus:
      return showBegin(status, cmd);
    case startStatus:
      return showStart(cmd);
    case waitStatus:
      showWait(status);
      return RC_OK;
    default:
      return showEnd(status, cmd);
  }
}

void CStatus::showProgress(const StatusInfo& status) {
  const StatusProgress& p = status.progress;
  char produced[24];
  char consumed[24];
  std::snprintf(produced, sizeof produced, "%" PRIu64, p.bytesProduced);
  std::snprintf(consumed, sizeof consumed, "%" PRIu64, p.bytesConsumed);
  if (m_LastStatusType == waitStatus) nlprintf(zmsg::TEXT_NEWLINE);
  nlprintf(zmsg::STATUS_BUFFERS, p.fullBuffers, consumed, produced,
           rateOf(p.bytesProduced, p.elapsedSeconds));
}

int CStatus::showFinish(const StatusInfo& status, uint32_t cmd) {
  const StatusFinish& f = status.finish;
  char bytes[50] = "";
  nlsFormatInt64(pkInt64FromNative(static_cast<int64_t>(f.totalBytes)), bytes, sizeof bytes);
  double rate = rateOf(f.totalBytes, f.elapsedSeconds);
  switch (groupOf(cmd)) {
    case GROUP_BACKUP:
      if (cmd == 3) {
        nlprintf(zmsg::STATUS_FULL_BACKUP_STATISTICS, f.selected, f.expected, f.done, f.skipped,
                 f.inactivated, rate, bytes, f.elapsedSeconds);
      } else {
        nlprintf(zmsg::STATUS_BACKUP_STATISTICS, f.selected, f.expected, f.done, f.skipped, rate,
                 bytes, f.elapsedSeconds);
      }
      // A cancel that stopped a backup of the list ends the run with 415; the backups done
      // before it were stored and stay.
      if (f.rc == RC_CANCELED_BY_USER && f.done > 0) {
        nlprintf(zmsg::STATUS_BACKUP_STORED_BEFORE_CANCEL);
      }
      return RC_OK;
    case GROUP_INACTIVATE:
      printAsLine(zmsg::INACTIVATE_END_OLDER_THAN, f.selected, f.expected, f.done, f.skipped,
                  f.elapsedSeconds);
      if (f.rc == RC_CANCELED_BY_USER && f.done > 0) {
        nlprintf(zmsg::STATUS_INACTIVATED_BEFORE_CANCEL);
      }
      return RC_OK;
    case GROUP_RESTORE: {
      // The restore request logs the same message, with its numbers as texts.
      char rateText[32];
      char secondsText[32];
      std::snprintf(rateText, sizeof rateText, "%.2f", rate);
      std::snprintf(secondsText, sizeof secondsText, "%.2f", f.elapsedSeconds);
      printAsLine(zmsg::RESTORE_END, f.selected, f.expected, f.done, f.skipped, rateText, bytes,
                  secondsText);
      if (f.rc == RC_CANCELED_BY_USER && f.done > 0) nlprintf(zmsg::STATUS_RESTORED_BEFORE_CANCEL);
      return RC_OK;
    }
    default:
      return unknownCommand(cmd);
  }
}

int CStatus::showBegin(const StatusInfo& status, uint32_t cmd) {
  const StatusBegin& b = status.begin;
  const char* nameP = textOrEmpty(b.nameP);
  switch (groupOf(cmd)) {
    case GROUP_BACKUP:
      nlprintf(zmsg::STATUS_BACKUP_BEGIN, typeName(cmd), nameP, b.item, b.items);
      return RC_OK;
    case GROUP_INACTIVATE:
      nlprintf(zmsg::STATUS_INACTIVATE_BACKUP, typeName(cmd), nameP,
               b.secondNameP != nullptr ? b.secondNameP : "");
      return RC_OK;
    case GROUP_RESTORE: {
      std::string into;  // a database name of up to 512 bytes
      if (b.secondNameP != nullptr && b.secondNameP[0] != '\0')
        into = " into " + std::string(b.secondNameP);
      nlprintf(zmsg::STATUS_RESTORE_BEGIN, typeName(cmd), nameP, b.item, b.items, into.c_str());
      return RC_OK;
    }
    default:
      return unknownCommand(cmd);
  }
}

int CStatus::showStart(uint32_t cmd) {
  static const int kMessages[] = {0, zmsg::STATUS_BACKUP_STARTED, zmsg::STATUS_INACTIVATE_STARTED,
                                  zmsg::STATUS_RESTORE_STARTED};
  CommandGroup group = groupOf(cmd);
  if (group == GROUP_NONE) return unknownCommand(cmd);
  nlprintf(kMessages[group]);
  return RC_OK;
}

void CStatus::showWait(const StatusInfo& status) {
  const char* apiP = textOrEmpty(status.wait.apiNameP);
  if (m_LastStatusType == waitStatus && std::strcmp(m_LastApiName, apiP) == 0) {
    nlprintf(zmsg::TEXT_PLAIN, ".");
    return;
  }
  nlprintf(zmsg::TEXT_NEWLINE);
  nlprintf(zmsg::STATUS_WAITING_FOR, apiP);
  std::snprintf(m_LastApiName, sizeof m_LastApiName, "%s", apiP);
}

// The object's outcome; after a failure or a skip, its reason on a line of its own: the
// request's text, else the message of the code.
int CStatus::showEnd(const StatusInfo& status, uint32_t cmd) {
  const StatusEnd& e = status.end;
  const char* nameP = textOrEmpty(e.nameP);
  CommandGroup group = groupOf(cmd);
  if (group == GROUP_NONE) return unknownCommand(cmd);
  if (e.rc == RC_OK) {
    if (group == GROUP_BACKUP) nlprintf(zmsg::STATUS_BACKUP_DONE, nameP);
    if (group == GROUP_RESTORE) nlprintf(zmsg::STATUS_RESTORE_DONE, nameP);
    return RC_OK;
  }
  // A cancelled backup or restore is told once, by the request's outcome.
  if (e.rc == RC_CANCELED_BY_USER && group != GROUP_INACTIVATE) return RC_OK;
  if (e.rc == RC_SKIPPED && group == GROUP_BACKUP) {
    nlprintf(zmsg::STATUS_BACKUP_SKIPPED, typeName(cmd), nameP);
  } else if (e.rc == RC_SKIPPED) {
    nlprintf(zmsg::STATUS_SKIPPED, nameP);
  } else if (group == GROUP_BACKUP) {
    nlprintf(zmsg::STATUS_BACKUP_FAILED, nameP);
  } else if (group == GROUP_INACTIVATE) {
    printAsLine(zmsg::INACTIVATE_BACKUP_FAILED, e.rc, nameP);
  } else {
    printAsLine(zmsg::RESTORE_FAILED, nameP);
  }
  char why[CLC_MSG_BUFFER_LEN + 1];
  nlprintf(zmsg::TEXT_LINE, textOrRcMessage(e.textP, e.rc, why, sizeof why));
  return RC_OK;
}

int clcStatusCallback(StatusInfo status) {
  return gConsoleStatus.dbCommandStatus(status);
}
