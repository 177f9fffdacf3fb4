#include "dstatusboard.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "agtrc.h"
#include "agttrc.h"
#include "dmsgbox.h"
#include "eriqryparms.h"
#include "errormsg.h"
#include "msgout.h"
#include "nlsnumber.h"
#include "pkint64.h"

namespace {

constexpr uint32_t RESTORE_ONE_LOG = 76;
constexpr size_t kWaitApiMax = 259;
constexpr size_t kNumberSize = 50;

enum CommandClass { CLASS_NONE, CLASS_BACKUP, CLASS_INACTIVATE, CLASS_RESTORE };

CommandClass classOf(uint32_t command) {
  if (command >= 1 && command <= 6) return CLASS_BACKUP;
  if (command >= 46 && command <= 53) return CLASS_INACTIVATE;
  if (command >= 71 && command <= 77) return CLASS_RESTORE;
  return CLASS_NONE;
}

// The type of the backups an inactivation command takes, as the begin line names it before
// "backups"; empty for every type (ERI_CMD_INACTIVATE_ALL).
const char* inactivatedType(uint32_t command) {
  static const char* const kTypes[] = {"differential ", "file ", "full ", "group ", "log ", "set "};
  static_assert(std::size(kTypes) == ERI_CMD_INACTIVATE_SET - ERI_CMD_INACTIVATE_DIFF + 1);
  return command >= ERI_CMD_INACTIVATE_DIFF && command <= ERI_CMD_INACTIVATE_SET
             ? kTypes[command - ERI_CMD_INACTIVATE_DIFF]
             : "";
}

int unknownCommand(uint32_t command) {
  TRACE_LINE(TRC_GUI, "An invalid command (%#x) was detected.\n", command);
  return RC_INTERNAL_ERROR;
}

const char* textOrEmpty(const char* textP) {
  return textP != nullptr ? textP : "";
}

std::string bytesText(uint64_t bytes) {
  char text[kNumberSize] = "";
  nlsFormatInt64(pkInt64FromNative(static_cast<int64_t>(bytes)), text, sizeof text);
  return text;
}

// Seconds and rates in the number format that the byte counts follow.
std::string twoDecimals(double value) {
  char text[kNumberSize] = "";
  if (nlsFormatDouble(value, text, 2, sizeof text) == nullptr) return "";
  return text;
}

// Kilobytes a second; 0 when no time has passed.
std::string rateText(uint64_t bytes, double seconds) {
  return twoDecimals(seconds > 0 ? static_cast<double>(bytes) / 1024.0 / seconds : 0.0);
}

int percent(uint64_t part, uint64_t whole) {
  return static_cast<int>(pkInt64Percent(pkInt64FromNative(static_cast<int64_t>(part)),
                                         pkInt64FromNative(static_cast<int64_t>(whole))));
}

// The line of a finished item or command: bytes, seconds and rate.
std::string doneText(int msgNum, uint64_t bytes, double seconds) {
  return messageText(msgNum, bytesText(bytes).c_str(), twoDecimals(seconds).c_str(),
                     rateText(bytes, seconds).c_str());
}

// Why an item failed: its own text, else the message of its code.
std::string failureDetail(const StatusEnd& e) {
  if (e.textP != nullptr && e.textP[0] != '\0') return messageText(zmsg::TEXT_LINE, e.textP);
  return messageText(agentRcMessage(e.rc));
}

// The database of a restored object: a log backup's object names its time below it.
std::string databaseOf(const std::string& object) {
  return object.substr(0, object.find('\\'));
}

// A restore's item as the rows and the operation line name it: its database, and where it goes
// when that is another database.
std::string restoreItemName(const std::string& object, const std::string& into) {
  std::string database = databaseOf(object);
  if (into.empty() || into == database) return database;
  return messageText(zmsg::GUI_STATUS_ROW_INTO, database.c_str(), into.c_str());
}

}  // namespace

std::string statusBlankLineFeeds(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

int DStatusBoard::report(const StatusInfo& status, DStatusChange* changeP) {
  *changeP = DStatusChange();
  int rc = statusCheckKind(status);
  if (rc == RC_OK) rc = apply(status, statusCommand(status, m_command), changeP);
  m_lastKind = status.kind;
  return rc;
}

int DStatusBoard::apply(const StatusInfo& status, uint32_t command, DStatusChange* changeP) {
  switch (status.kind) {
    case progressStatus:
      progress(status.progress, changeP);
      return RC_OK;
    case finishStatus:
      return finish(status.finish, command, changeP);
    case msgoutStatus:
      m_messageLine = textOrEmpty(status.msgout.textP);
      if (!m_messageLine.empty()) m_notes.push_back(m_messageLine);
      if (status.msgout.nameP != nullptr && !m_messageLine.empty()) note(status.msgout, changeP);
      // The worker's last report comes after the finish: the warning the finish put on the
      // line stays, first, and the report follows it.
      if (!m_finishWarning.empty() && m_messageLine != m_finishWarning) {
        m_messageLine =
            m_messageLine.empty() ? m_finishWarning : m_finishWarning + " " + m_messageLine;
      }
      return RC_OK;
    case beginStatus:
      return begin(status.begin, command, changeP);
    case startStatus:
      return start(command, changeP);
    case waitStatus:
      wait(status.wait);
      return RC_OK;
    default:
      return end(status.end, command, changeP);
  }
}

// A text that names what the run left in a database (a backup an inactivation left listed that
// no restore applies) is a row of that database, and the finish says how many there are.
void DStatusBoard::note(const StatusMsgout& m, DStatusChange* changeP) {
  changeP->addRow = true;
  changeP->rowName = m.nameP;
  changeP->rowText = statusBlankLineFeeds(m.textP);
  ++m_namedNotes;
}

void DStatusBoard::progress(const StatusProgress& p, DStatusChange* changeP) {
  TRACE_LINE(TRC_GUI, "bytes Consumed=%s,\nbytes Produced=%s,\nobject Size=%s\n",
             bytesText(p.bytesConsumed).c_str(), bytesText(p.bytesProduced).c_str(),
             bytesText(p.objectSize).c_str());
  m_messageLine.clear();
  // Only the end of an item shows it whole.
  if (p.objectSize > 0) changeP->objectPos = std::min(percent(p.bytesConsumed, p.objectSize), 99);
}

// What happened to the command, for the finish report.
std::string DStatusBoard::closingLine(const StatusFinish& f, uint32_t command, int* rcP) const {
  CommandClass c = classOf(command);
  if (c == CLASS_NONE) {
    *rcP = unknownCommand(command);
    return "";
  }
  if (c == CLASS_INACTIVATE) {
    if (f.rc != RC_OK) return messageText(zmsg::GUI_STATUS_INACTIVATE_FAILED_RC, f.rc);
    if (f.skipped == 0) return messageText(zmsg::GUI_STATUS_INACTIVATE_DONE);
    return messageText(zmsg::GUI_STATUS_INACTIVATE_DONE_SKIPPED, f.skipped);
  }
  bool backup = c == CLASS_BACKUP;
  if (f.rc == RC_CANCELED_BY_USER) {
    std::string text =
        messageText(backup ? zmsg::GUI_STATUS_BACKUP_CANCELLED : zmsg::GUI_STATUS_RESTORE_CANCELLED,
                    f.rc, bytesText(f.totalBytes).c_str(), twoDecimals(f.elapsedSeconds).c_str());
    return text;
  }
  if (f.rc != RC_OK)
    return messageText(
        backup ? zmsg::GUI_STATUS_BACKUP_FAILED_RC : zmsg::GUI_STATUS_RESTORE_FAILED_RC, f.rc);
  if (!backup && m_leftOutCount != 0) {
    return messageText(zmsg::GUI_STATUS_RESTORE_DONE_LEFT_OUT, bytesText(f.totalBytes).c_str(),
                       twoDecimals(f.elapsedSeconds).c_str(),
                       rateText(f.totalBytes, f.elapsedSeconds).c_str(), m_leftOutCount);
  }
  if (!backup) return doneText(zmsg::GUI_STATUS_RESTORE_DONE, f.totalBytes, f.elapsedSeconds);
  if (f.skipped == 0) return doneText(zmsg::GUI_STATUS_BACKUP_DONE, f.totalBytes, f.elapsedSeconds);
  return messageText(zmsg::GUI_STATUS_BACKUP_DONE_SKIPPED, f.skipped,
                     bytesText(f.totalBytes).c_str(), twoDecimals(f.elapsedSeconds).c_str(),
                     rateText(f.totalBytes, f.elapsedSeconds).c_str());
}

// A row for each checked database that none has: why, from the message report that named it,
// else from the finish's code.
void DStatusBoard::addMissingRows(const StatusFinish& f, uint32_t command,
                                  DStatusChange* changeP) const {
  CommandClass c = classOf(command);
  if (c != CLASS_BACKUP && c != CLASS_RESTORE) return;
  for (const std::string& name : m_expected) {
    if (std::find(m_rowNames.begin(), m_rowNames.end(), name) != m_rowNames.end()) continue;
    std::string text = messageText(
        c == CLASS_BACKUP ? zmsg::GUI_STATUS_NOT_BACKED_UP : zmsg::GUI_STATUS_NOT_RESTORED,
        name.c_str());
    auto named = std::find_if(m_notes.rbegin(), m_notes.rend(), [&name](const std::string& n) {
      return n.find(name) != std::string::npos;
    });
    if (named != m_notes.rend()) {
      text += *named;
    } else if (f.rc != RC_OK) {
      text += messageText(agentRcMessage(f.rc), "");
    } else {
      text += messageText(zmsg::GUI_STATUS_NO_REASON);
    }
    changeP->moreRows.emplace_back(name, statusBlankLineFeeds(text));
  }
}

// The index of the last row of the database; -1 for none.
long DStatusBoard::lastRowOf(const std::string& rowName) const {
  auto last = std::find(m_rowNames.rbegin(), m_rowNames.rend(), rowName);
  return last == m_rowNames.rend() ? -1 : std::distance(last, m_rowNames.rend()) - 1;
}

// The warnings of the databases SQL Server keeps restoring whose last row was restored.
std::string DStatusBoard::waitingWarning() const {
  std::string text;
  for (const auto& [rowName, database] : m_waiting) {
    long last = lastRowOf(rowName);
    if (last < 0 || m_rowCodes[static_cast<size_t>(last)] != RC_OK) continue;
    text +=
        (text.empty() ? "" : " ") + messageText(zmsg::GUI_STATUS_WAITS_FOR_LOGS, database.c_str());
  }
  return text;
}

// The databases SQL Server recovered without their last log, which held nothing they lacked
// (the engine skips it as not needed and asks SQL Server to recover the database as it stands):
// Those whose last row is that skip.
std::vector<std::string> DStatusBoard::recoveredWithoutALog() const {
  std::vector<std::string> recovered;
  for (const auto& [rowName, database] : m_recovered) {
    long last = lastRowOf(rowName);
    if (last < 0 || std::find(m_notNeededRows.begin(), m_notNeededRows.end(),
                              static_cast<size_t>(last)) == m_notNeededRows.end()) {
      continue;
    }
    recovered.push_back(database);
  }
  return recovered;
}

int DStatusBoard::finish(const StatusFinish& f, uint32_t command, DStatusChange* changeP) {
  m_messageLine.clear();
  m_operationLine.clear();
  if (f.rc == RC_OK) changeP->overallPos = 100;
  int rc = RC_OK;
  std::string text = closingLine(f, command, &rc);
  addMissingRows(f, command, changeP);
  // A cancelled restore that stopped inside a database says so on a line of its own: the
  // message line, which holds five lines (the closing line holds one).
  std::string warning;
  if (classOf(command) == CLASS_RESTORE && f.rc == RC_CANCELED_BY_USER && !m_leftRestoring.empty())
    warning = messageText(zmsg::GUI_STATUS_LEFT_RESTORING, m_leftRestoring.c_str());
  if (classOf(command) == CLASS_INACTIVATE && m_namedNotes != 0)
    warning = messageText(zmsg::GUI_STATUS_INACTIVATE_LEFT_LISTED, m_namedNotes);
  if (classOf(command) == CLASS_RESTORE) {
    std::string waiting = waitingWarning();
    if (!waiting.empty()) warning += (warning.empty() ? "" : " ") + waiting;
    for (const std::string& database : recoveredWithoutALog()) {
      warning +=
          (warning.empty() ? "" : " ") + messageText(zmsg::GUI_STATUS_NOW_ONLINE, database.c_str());
    }
    for (const std::string& database : m_recoveredAtStop) {
      warning += (warning.empty() ? "" : " ") +
                 messageText(zmsg::GUI_STATUS_RECOVERED_AT_STOP, database.c_str());
    }
    for (const std::string& reason : m_leftOut) {
      warning += (warning.empty() ? "" : " ") + statusBlankLineFeeds(reason);
    }
  }
  if (command == RESTORE_ONE_LOG) {
    // A single log restore keeps its summary where its point-in-time messages appear.
    m_messageLine = warning.empty() ? text : text + " " + warning;
  } else {
    m_operationLine = text;
    m_messageLine = warning;
  }
  if (!warning.empty()) m_finishWarning = m_messageLine;
  return rc;
}

int DStatusBoard::begin(const StatusBegin& b, uint32_t command, DStatusChange* changeP) {
  changeP->objectPos = 0;
  m_messageLine.clear();
  m_operationLine.clear();
  uint32_t total = b.items != 0 ? b.items : b.item;
  changeP->overallPos = b.item > 0 ? percent(b.item - 1, total) : 0;
  const char* nameP = textOrEmpty(b.nameP);
  switch (classOf(command)) {
    case CLASS_BACKUP:
      m_operationLine = messageText(zmsg::GUI_STATUS_BACKUP_BEGIN, nameP);
      return RC_OK;
    case CLASS_INACTIVATE:
      m_itemCommand = command;
      m_operationLine =
          messageText(zmsg::GUI_STATUS_INACTIVATE_BEGIN, inactivatedType(command), nameP);
      return RC_OK;
    case CLASS_RESTORE:
      m_itemName = nameP;
      m_itemInto = textOrEmpty(b.secondNameP);
      m_operationLine = messageText(zmsg::GUI_STATUS_RESTORE_BEGIN,
                                    restoreItemName(m_itemName, m_itemInto).c_str());
      return RC_OK;
    default:
      return unknownCommand(command);
  }
}

int DStatusBoard::start(uint32_t command, DStatusChange* changeP) {
  static const int kCaptions[] = {0, zmsg::GUI_STATUS_BACKUP_CAPTION,
                                  zmsg::GUI_STATUS_INACTIVATE_CAPTION,
                                  zmsg::GUI_STATUS_RESTORE_CAPTION};
  changeP->setCaption = true;
  CommandClass c = classOf(command);
  if (c == CLASS_NONE) return unknownCommand(command);
  changeP->caption = messageText(kCaptions[c]);
  if (c == CLASS_BACKUP && !m_server.empty())
    changeP->caption = messageText(zmsg::GUI_STATUS_BACKUP_CAPTION_ON, m_server.c_str());
  if (c == CLASS_RESTORE && !m_server.empty())
    changeP->caption = messageText(zmsg::GUI_STATUS_RESTORE_CAPTION_ON, m_server.c_str());
  return RC_OK;
}

// A run of waits for one interface shows its message once and then leaves the line alone.
void DStatusBoard::wait(const StatusWait& w) {
  std::string api = textOrEmpty(w.apiNameP);
  if (api.size() > kWaitApiMax) api.resize(kWaitApiMax);
  if (m_lastKind == waitStatus && m_lastWaitApi == api) return;
  m_lastWaitApi = api;
  std::string text = messageText(zmsg::STATUS_WAITING_FOR, api.c_str());
  if (!text.empty()) m_messageLine = text;
}

int DStatusBoard::end(const StatusEnd& e, uint32_t command, DStatusChange* changeP) {
  if (e.rc != RC_SKIPPED) m_messageLine.clear();
  CommandClass c = classOf(command);
  if (c == CLASS_NONE) return unknownCommand(command);
  std::string text;
  if (e.rc == RC_OK) {
    if (c == CLASS_INACTIVATE) {
      // The row names the type its begin named.
      text = messageText(zmsg::GUI_STATUS_INACTIVATED_TYPE, inactivatedType(m_itemCommand));
    } else {
      text =
          doneText(c == CLASS_BACKUP ? zmsg::GUI_STATUS_BACKUP_DONE : zmsg::GUI_STATUS_RESTORE_DONE,
                   e.bytes, e.elapsedSeconds);
      // A database recovered at a stop point says so, with the point, on its row.
      if (c == CLASS_RESTORE && e.noteP != nullptr) text += std::string(" ") + e.noteP;
    }
    changeP->objectPos = 100;
  } else {
    static const int kFailed[] = {0, zmsg::GUI_STATUS_BACKUP_FAILED,
                                  zmsg::GUI_STATUS_INACTIVATE_FAILED,
                                  zmsg::GUI_STATUS_RESTORE_FAILED};
    if (c == CLASS_RESTORE && e.rc == RC_SKIPPED) {
      // A restore's row names its database; the reason, which says it was skipped, follows
      // alone, and the finish says it again on the message line, which shows it whole.
      text = e.textP != nullptr && e.textP[0] != '\0' ? e.textP : messageText(agentRcMessage(e.rc));
      ++m_leftOutCount;
      if (std::find(m_leftOut.begin(), m_leftOut.end(), text) == m_leftOut.end())
        m_leftOut.push_back(text);
    } else {
      text = e.rc == RC_SKIPPED ? messageText(zmsg::GUI_STATUS_SKIPPED, textOrEmpty(e.nameP))
                                : messageText(kFailed[c]);
      text += failureDetail(e);
    }
  }
  // A restore's row names the database, also for a log backup (whose object names its time
  // below the database), and where it went when that is another database: the end names its
  // destination, also for a backup skipped without a begin.
  std::string name = textOrEmpty(e.nameP);
  std::string into = textOrEmpty(e.secondNameP);
  if (c != CLASS_RESTORE) into.clear();
  if (c == CLASS_RESTORE && into.empty() && name == m_itemName) into = m_itemInto;
  changeP->addRow = true;
  changeP->rowName = c == CLASS_RESTORE ? restoreItemName(name, into) : name;
  if (c == CLASS_RESTORE) name = databaseOf(name);
  // ... and at the finish on the message line, which shows it whole.
  if (c == CLASS_RESTORE && e.rc == RC_OK && e.noteP != nullptr)
    m_recoveredAtStop.push_back(into.empty() ? name : into);
  // A stop inside a database leaves it restoring only once SQL Server has its statement: the
  // engine, which asks SQL Server, then says so in the text. A stop before that (the database
  // perhaps never created) names nothing.
  std::string destination = into.empty() ? name : into;
  if (c == CLASS_RESTORE && e.rc == RC_CANCELED_BY_USER && e.textP != nullptr &&
      std::string(e.textP).find(messageText(zmsg::RESTORE_LEFT_RESTORING, destination.c_str())) !=
          std::string::npos) {
    m_leftRestoring = destination;
  }
  if (c == CLASS_RESTORE && e.rc == RC_SKIPPED && e.textP != nullptr &&
      e.textP == messageText(zmsg::SKIPPED_LOG_NOT_NEEDED)) {
    m_notNeededRows.push_back(m_rowNames.size());
  }
  changeP->rowText = statusBlankLineFeeds(text);
  m_rowNames.push_back(name);
  m_rowCodes.push_back(e.rc);
  return RC_OK;
}
