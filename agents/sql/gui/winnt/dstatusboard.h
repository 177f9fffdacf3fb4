// What the progress dialog shows, report by report: the engine's status records (statusinfo.h)
// turned into the dialog's two lines, its two bar positions, its caption and the rows of its
// list of completed items, without any window, so that every rule is tested without a display.
//
// Commands: 1-6 backups, 46-53 inactivations, 71-77 restores (the parser's ids and the restore
// command of the windowed program); DSTATUS_NO_COMMAND until one is set. A report whose text
// depends on the command answers 419 for any other command and leaves its text empty.
//
// A message report that names a database (what an inactivation left listed there that no
// restore applies, with what to do) gets a row of that database, and the closing report of an
// inactivation says on the message line how many rows those are.
//
// The closing line (the finish report's) says what happened to the command: completed with
// its totals, cancelled (415) with its totals, or failed with its return code; a cancelled
// restore that stopped inside a database that SQL Server keeps restoring (the engine's text of
// the cancel says so) names the database left restoring, on the message line, where it stays
// before the text of a later message report (the worker's last report).
//
// Threads: none of its own. The dialog holds its report lock around report() and the reads that
// follow it, so one report is handled whole before the next begins.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "statusinfo.h"

constexpr uint32_t DSTATUS_NO_COMMAND = 54;
constexpr uint32_t DSTATUS_NO_REPORT = 7;  // the last kind before the first report
constexpr int DSTATUS_UNCHANGED = -1;

// What one report changes besides the two lines.
struct DStatusChange {
  int overallPos = DSTATUS_UNCHANGED;  // 0-100, the position in the whole command
  int objectPos = DSTATUS_UNCHANGED;   // 0-100, the progress of the current item
  bool setCaption = false;
  std::string caption;
  bool addRow = false;  // a new first row of the completed list
  std::string rowName;
  std::string rowText;
  // Rows added after that one, in order: at the finish, the checked items that got no row.
  std::vector<std::pair<std::string, std::string>> moreRows;
};

class DStatusBoard {
 public:
  void setCommand(uint32_t command) { m_command = command; }
  // The SQL Server a backup or restore works on, which its caption names; none when empty.
  void setServer(std::string server) { m_server = std::move(server); }
  uint32_t command() const { return m_command; }
  // The names of the databases the user checked: each gets a row by the finish report, those
  // the request reported no end of with the message that named them (or the finish's code).
  void expectItems(std::vector<std::string> names) { m_expected = std::move(names); }
  // The databases SQL Server leaves restoring after their last backup although recovery was
  // asked (a file group or file restored alone waits for its logs), each as {the name of its
  // rows, the database restored into}: the closing report names each whose last row was
  // restored (zmsg::GUI_STATUS_WAITS_FOR_LOGS) on the message line.
  void expectWaiting(std::vector<std::pair<std::string, std::string>> names) {
    m_waiting = std::move(names);
  }
  // The databases SQL Server recovers after their last backup, in the same form: the closing
  // report names, on the message line, each whose last row was a log skipped as not needed,
  // which SQL Server recovered without, as online now (zmsg::GUI_STATUS_NOW_ONLINE).
  void expectRecovered(std::vector<std::pair<std::string, std::string>> names) {
    m_recovered = std::move(names);
  }

  // Applies one report to the lines and fills *changeP: 0, or 419 for an unknown kind (traced
  // "An invalid status type (%#x) was received.") or a command that the kind cannot show
  // (traced "An invalid command (%#x) was detected."). The kind becomes the last kind in every
  // case.
  int report(const StatusInfo& status, DStatusChange* changeP);

  // The two lines as the reports left them (line feeds included).
  const std::string& messageLine() const { return m_messageLine; }
  const std::string& operationLine() const { return m_operationLine; }

 private:
  int apply(const StatusInfo& status, uint32_t command, DStatusChange* changeP);
  void note(const StatusMsgout& m, DStatusChange* changeP);
  void progress(const StatusProgress& p, DStatusChange* changeP);
  int finish(const StatusFinish& f, uint32_t command, DStatusChange* changeP);
  int begin(const StatusBegin& b, uint32_t command, DStatusChange* changeP);
  int start(uint32_t command, DStatusChange* changeP);
  void wait(const StatusWait& w);
  int end(const StatusEnd& e, uint32_t command, DStatusChange* changeP);
  std::string closingLine(const StatusFinish& f, uint32_t command, int* rcP) const;
  void addMissingRows(const StatusFinish& f, uint32_t command, DStatusChange* changeP) const;
  std::string waitingWarning() const;
  std::vector<std::string> recoveredWithoutALog() const;
  long lastRowOf(const std::string& rowName) const;

  uint32_t m_command = DSTATUS_NO_COMMAND;
  std::string m_server;
  uint32_t m_lastKind = DSTATUS_NO_REPORT;
  std::string m_lastWaitApi;  // at most 259 characters, as the interface names are kept
  std::string m_messageLine;
  std::string m_operationLine;
  std::vector<std::string> m_expected;
  std::vector<std::string> m_rowNames;  // the databases of the rows added so far
  std::vector<int> m_rowCodes;          // and their codes
  std::vector<std::pair<std::string, std::string>> m_waiting;
  std::vector<std::pair<std::string, std::string>> m_recovered;
  std::vector<size_t> m_notNeededRows;         // the rows of logs skipped as not needed
  std::vector<std::string> m_notes;            // the message reports' texts
  std::vector<std::string> m_recoveredAtStop;  // the databases recovered at a stop point
  std::string m_leftRestoring;                 // the database whose restore was cancelled
  std::vector<std::string> m_leftOut;          // why restore items were left out, each reason once
  uint32_t m_leftOutCount = 0;                 // and how many
  std::string m_itemName;                      // the object of the restore begun last
  std::string m_itemInto;                      // and the database it goes into
  std::string m_finishWarning;                 // the message line of a finish that warned
  uint32_t m_itemCommand = 0;                  // the command of the inactivation begun last
  uint32_t m_namedNotes = 0;                   // the message reports that got a row
};

// The text with every line feed replaced by a blank: how lines and rows are shown.
std::string statusBlankLineFeeds(std::string text);
