// A restore from zarnaksql's restore window, end to end: zarnaksqlc backs up the emulated SQL
// Server's database "sales" (full, differential, two logs), the database is changed, and the
// user checks the chain in the page's list, sets replace, owner-only access, recovery and a
// stripe count on the page, optionally a point in time between the two logs through the page's
// point-in-time dialog, and presses the page's Restore. The progress dialog runs the restore on
// the command worker; SQL Server receives one RESTORE statement per backup, and the data files
// come back as they were backed up.
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "agtlog.h"
#include "background.h"
#include "dappctl.h"
#include "dcmdworker.h"
#include "dfcidlg.h"
#include "dinto.h"
#include "dmsgbox.h"
#include "drelocate.h"
#include "drestctl.h"
#include "drestpage.h"
#include "drestsetdlg.h"
#include "drestwin_testutil.h"
#include "dsqlaccess.h"
#include "dsqlpit.h"
#include "dstatus.h"
#include "menus.h"
#include "msgout.h"
#include "sqlmachine.h"
#include "trcfile_testutil.h"

namespace {

namespace fs = std::filesystem;
using zkui::drive::drain;
using zkui::drive::pumpUntil;

class RestoreRunE2E : public RestoreWindowsFixture<SqlMachine> {
 protected:
  void SetUp() override {
    RestoreWindowsFixture<SqlMachine>::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OptionsInfo& o = guiOptions();
    std::snprintf(o.szHublorPassword, sizeof o.szHublorPassword, "%s", "secret");
    ASSERT_EQ(createSqlAccess(o), 0);
    DApplicationController::setCommandRunner(&theCommandWorker());
    DRestoreController::setSettingsDialogs(&theRestoreSettingsDialogs());
  }
  void TearDown() override {
    if (!zkui::uiTestHaveDisplay()) return;
    DApplicationController::setCommandRunner(nullptr);
    DRestoreController::setSettingsDialogs(nullptr);
    freeSqlAccess();
    RestoreWindowsFixture<SqlMachine>::TearDown();
  }
  // The RESTORE statements the trace saw, in order.
  static std::vector<std::string> restoreStatements(const TraceFileForTest& trace) {
    std::vector<std::string> statements;
    for (const std::string& line : trace.lines()) {
      size_t at = line.find("RESTORE ");
      // Each statement is traced as it is built and again as SQL Server receives it.
      if (at != std::string::npos && line.find("CommandSent") != std::string::npos) {
        statements.push_back(line.substr(at));
      }
    }
    return statements;
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // The machine's local time on 1 December 2099 at that hour and minute.
  static std::time_t onFirstDecember(int hour, int minute) {
    std::tm local{};
    local.tm_year = 2099 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 1;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::mktime(&local);
  }
  // zarnaksqlc backs up sales: full, differential, and two logs of two records each, at 10:00
  // and at 11:00 on 1 December 2099.
  // The machine's clocks stand on 1 December 2099 from 09:59, and each log is made once the
  // clocks passed its records' time: each backup records its end by them.
  void backUpTheChain() {
    auto at = [](int hour) { return onFirstDecember(hour, hour == 9 ? 59 : 0); };
    SteppedClock& clock = stepClocks(at(9));
    ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
    change("sales", 2);
    ASSERT_EQ(run({"backup", "sales", "diff"}).exitCode, 0);
    for (int hour : {10, 11}) {
      const std::string time = "2099-12-01 " + std::to_string(hour) + ":00:00";
      clock.setBoth(at(hour));
      sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2", "--time", time});
      zkrun::ProgramRun log = run({"backup", "sales", "log"});
      ASSERT_EQ(log.exitCode, 0) << log.out;
    }
  }
  // Expands the servers, this machine's server and sales (or the database named) in the window's
  // tree; the database's item (invalid when an expansion failed).
  static wxTreeItemId expandSales(DRestoreFrame* frameP, const std::string& database = "sales") {
    wxTreeCtrl* treeP = frameP->treeWindow();
    const std::string server = computerName();
    wxTreeItemId sales;
    if (zkui::drive::expand(treeP, item(frameP, {"SQL Servers"})) &&
        zkui::drive::expand(treeP, item(frameP, {"SQL Servers", server}))) {
      sales = item(frameP, {"SQL Servers", server, database});
    }
    if (sales.IsOk() && !zkui::drive::expand(treeP, sales)) return wxTreeItemId();
    return sales;
  }
  // The page's point in time: 1 December 2099, 10:30 (or the hour given), chosen in its dialog.
  static void stopAtHalfPastTen(DRestoreFrame* frameP, int hour = 10, int minute = 30) {
    stopAt(frameP, {2099, 12, 1, hour, minute, 0});
  }
  // The page's point in time: none (the whole log), chosen in its dialog.
  static void wholeLog(DRestoreFrame* frameP) {
    zkui::drive::whenModal([](wxDialog& d) {
      zkui::drive::click(IDC_PIT_NONE, &d);
      zkui::drive::click(zkui::kIdOk, &d);
    });
    ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_POINT_IN_TIME, frameP));
    EXPECT_TRUE(drain());
  }
  static void stopAt(DRestoreFrame* frameP, const zkui::DateTime& at) {
    zkui::drive::whenModal([at](wxDialog& d) {
      zkui::drive::click(IDC_PIT_STOPAT, &d);
      for (int id : {IDC_PIT_STOPAT_DATE, IDC_PIT_STOPAT_TIME}) {
        auto* pickerP = dynamic_cast<zkui::DateTimePicker*>(zkui::drive::find(id, &d));
        ASSERT_NE(pickerP, nullptr);
        pickerP->setValue(at);
      }
      zkui::drive::click(zkui::kIdOk, &d);
    });
    ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_POINT_IN_TIME, frameP));
    EXPECT_TRUE(drain());  // the dialog has come and gone in the click
  }
  // The page's Restore, through the progress dialog to its end; its picture `shot`.
  // Restore, and the progress dialog's rows' results (newest first) into *rowsP when given.
  static void restore(DRestoreFrame* frameP, const std::string& shot,
                      std::vector<std::string>* rowsP = nullptr, std::string* lineP = nullptr) {
    zkui::drive::whenModal([&](wxDialog& dialog) {
      CStatus* statusP = DCommandWorker::statusDialog();
      ASSERT_NE(statusP, nullptr);
      ASSERT_TRUE(pumpUntil([&] { return statusP->okEnabled(); }, 120000));
      auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_STATUS_LIST, &dialog));
      for (long row = 0; rowsP != nullptr && listP != nullptr && row < listP->GetItemCount(); ++row)
        rowsP->push_back(listP->GetItemText(row, 1).utf8_string());
      if (lineP != nullptr)
        *lineP = zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &dialog));
      shoot(&dialog, shot);
      zkui::drive::click(IDC_STATUS_OK, &dialog);
    });
    ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, frameP));
    ASSERT_TRUE(pumpUntil([] { return DCommandWorker::statusDialog() == nullptr; }))
        << "the restore does not end";
    EXPECT_TRUE(drain());
  }
  // An empty folder of the test's, without an earlier run's files.
  static std::string freshFolder(const std::string& name) {
    const std::string folder = testing::TempDir() + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The restore window with sales expanded and the first of its rows checked on the page.
  struct SalesPage {
    DRestoreFrame* frameP = nullptr;
    wxTreeItemId sales;
    wxListCtrl* listP = nullptr;
  };
  void openSales(SalesPage* pageP) {
    ASSERT_NO_FATAL_FAILURE(expandSalesIn(pageP));
    pageP->listP = checkTheFirstRow(pageP->frameP, pageP->sales);
  }
  // The restore window with sales expanded, nothing checked.
  void expandSalesIn(SalesPage* pageP) {
    pageP->frameP = open(FRAME_RESTORE);
    ASSERT_NE(pageP->frameP, nullptr);
    pageP->sales = expandSales(pageP->frameP);
    ASSERT_TRUE(pageP->sales.IsOk());
  }
  // Sales' rows on the page with the first one checked; its list.
  static wxListCtrl* checkTheFirstRow(DRestoreFrame* frameP, const wxTreeItemId& sales) {
    wxTreeCtrl* treeP = frameP->treeWindow();
    EXPECT_TRUE(zkui::drive::clickItem(treeP, sales));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; }));
    EXPECT_TRUE(drain());
    wxListCtrl* listP = list(frameP, IDC_RESTORE_LIST);
    EXPECT_TRUE(zkui::drive::clickRow(listP, 0, zkui::HitPart::Picture));
    EXPECT_TRUE(pumpUntil([&] {
      return treeP->GetItemImage(treeP->GetLastChild(sales)) != S_CLEAR;
    })) << "the row's click does not reach the tree";
    return listP;
  }
  // Sales' whole chain checked by the picture of its last log in the tree, and sales' rows
  // shown on the page; the page's list.
  static wxListCtrl* checkTheChain(DRestoreFrame* frameP, const wxTreeItemId& sales) {
    wxTreeCtrl* treeP = frameP->treeWindow();
    wxTreeItemId lastLog = treeP->GetLastChild(sales);
    EXPECT_TRUE(zkui::drive::clickItem(treeP, lastLog, zkui::HitPart::Picture));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetItemImage(lastLog) == S_CHECK; }));
    EXPECT_TRUE(zkui::drive::clickItem(treeP, sales));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; }));
    EXPECT_TRUE(drain());
    return list(frameP, IDC_RESTORE_LIST);
  }
  // The pop-up menu's command on the first row, whose dialog `script` answers.
  static void onTheFirstRow(wxListCtrl* listP, int command,
                            const std::function<void(wxDialog&)>& script) {
    bool shown = false;
    zkui::drive::whenModal([&](wxDialog& d) {
      shown = true;
      script(d);
    });
    zkui::setPopupMenuHook([command](const wxMenu&) { return command; });
    EXPECT_TRUE(zkui::drive::clickRow(listP, 0, zkui::HitPart::Label, zkui::drive::Mouse::Right));
    EXPECT_TRUE(drain());
    zkui::setPopupMenuHook(nullptr);
    EXPECT_TRUE(shown) << "the dialog of command " << command;
  }
  // Restore Into: the name the dialog showed; `name` typed and OK.
  static std::string restoreInto(wxListCtrl* listP, const std::string& name) {
    std::string shown;
    onTheFirstRow(listP, ID_RESTORE_INTO, [&](wxDialog& d) {
      shown = zkui::drive::text(zkui::drive::find(IDC_INTO_NAME, &d));
      zkui::drive::type(IDC_INTO_NAME, name, &d);
      zkui::drive::click(zkui::kIdOk, &d);
      if (d.IsShown()) zkui::drive::click(zkui::kIdCancel, &d);  // refused: the test goes on
    });
    return shown;
  }
  // Relocate Files: each row's physical name typed in turn (an empty one gives the backup's
  // own), then OK; the names the rows showed when the dialog opened.
  static std::vector<std::string> relocate(wxListCtrl* rowsP,
                                           const std::vector<std::string>& paths) {
    std::vector<std::string> shown;
    onTheFirstRow(rowsP, ID_RESTORE_RELOCATE, [&](wxDialog& d) {
      auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_RELOCATE_LIST, &d));
      ASSERT_NE(listP, nullptr);
      ASSERT_EQ(listP->GetItemCount(), static_cast<int>(paths.size()));
      for (long row = 0; row < listP->GetItemCount(); ++row)
        shown.push_back(listP->GetItemText(row, 1).utf8_string());
      for (size_t row = 0; row < paths.size(); ++row) {
        ASSERT_TRUE(pumpUntil([&] { return listP->GetEditControl() != nullptr; }));
        wxTextCtrl* editP = listP->GetEditControl();
        wxWeakRef<wxTextCtrl> editor(editP);
        zkui::drive::type(editP, paths[row]);
        bool last = row + 1 == paths.size();
        zkui::drive::key(last ? WXK_RETURN : WXK_DOWN, 0, editP);
        // The row's editor goes, and the next row's opens.
        ASSERT_TRUE(pumpUntil(
            [&] { return editor == nullptr && (last || listP->GetEditControl() != nullptr); }));
      }
      zkui::drive::click(zkui::kIdOk, &d);
    });
    return shown;
  }
  // What the Restore Into and Relocate Files dialogs show for the first row, each closed with
  // Cancel.
  static std::string shownInto(wxListCtrl* listP) {
    std::string shown;
    onTheFirstRow(listP, ID_RESTORE_INTO, [&](wxDialog& d) {
      shown = zkui::drive::text(zkui::drive::find(IDC_INTO_NAME, &d));
      zkui::drive::click(zkui::kIdCancel, &d);
    });
    return shown;
  }
  static std::vector<std::string> shownPaths(wxListCtrl* rowsP) {
    std::vector<std::string> shown;
    onTheFirstRow(rowsP, ID_RESTORE_RELOCATE, [&](wxDialog& d) {
      auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_RELOCATE_LIST, &d));
      ASSERT_NE(listP, nullptr);
      for (long row = 0; row < listP->GetItemCount(); ++row)
        shown.push_back(listP->GetItemText(row, 1).utf8_string());
      zkui::drive::click(zkui::kIdCancel, &d);
    });
    return shown;
  }
  // The page's check boxes `ids` checked, each clicked where it is not.
  static void boxesOn(DRestoreFrame* frameP, std::initializer_list<int> ids) {
    for (int id : ids) {
      wxWindow* boxP = zkui::drive::find(id, frameP);
      if (zkui::drive::checked(boxP) == 0) {
        ASSERT_TRUE(zkui::drive::click(boxP));
      }
    }
  }
  static void replaceOn(DRestoreFrame* frameP) { boxesOn(frameP, {IDC_RESTORE_REPLACE}); }
  // Restore Into, then Relocate Files, from the pop-up menu of the page's first row, their dialogs
  // answered by the settings' dialogs the test has set.
  static void intoAndRelocateOnTheFirstRow(wxListCtrl* listP) {
    for (int command : {ID_RESTORE_INTO, ID_RESTORE_RELOCATE}) {
      zkui::setPopupMenuHook([command](const wxMenu&) { return command; });
      ASSERT_TRUE(zkui::drive::clickRow(listP, 0, zkui::HitPart::Label, zkui::drive::Mouse::Right));
      EXPECT_TRUE(drain());
      zkui::setPopupMenuHook(nullptr);
    }
  }
  // A command runner that counts what the page sends and runs none of it.
  struct CountedCommands : DCommandRunner {
    uint32_t runCommand(commandInfo*) override {
      ++sent;
      return RC_CANCELED_BY_USER;
    }
    int sent = 0;
  };
  // The window's activity log at that path, as the program opens it, for the test's restores.
  struct WindowActivityLog {
    explicit WindowActivityLog(const std::string& path) : logP(std::make_unique<CLog>()) {
      openRc = logP->SetLogName(path.c_str());
      setActivityLog(logP.get());
    }
    ~WindowActivityLog() { setActivityLog(nullptr); }
    std::unique_ptr<CLog> logP;
    int openRc = 0;
  };
};

// Each restore is driven on the page: the four rows checked by their pictures, the options
// set, the point in time chosen in its dialog, then Restore.
TEST_F(RestoreRunE2E, ThePageRestoresTheCheckedChainThroughTheProgressDialog) {
  ASSERT_NO_FATAL_FAILURE(backUpTheChain());
  const std::vector<std::string> backedUp = sums("sales");

  // The trace is on before the window asks SQL Server for its version: the connection made then
  // serves the restores, and only a connection made with the trace on reports what it sends.
  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  DRestoreFrame* frameP = open(FRAME_RESTORE);
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  wxTreeItemId sales = expandSales(frameP);
  ASSERT_TRUE(sales.IsOk());
  wxWindow* summaryP = zkui::drive::find(IDC_RESTORE_PIT_SUMMARY, frameP);
  ASSERT_NE(summaryP, nullptr);
  OptionsInfo& o = guiOptions();

  struct Case {
    bool pointInTime;
    const char* logRecords;  // what SQL Server says of the restored log: the differential's two
                             // page writes, then the records of the logs applied
  };
  const Case cases[] = {{false, "log-records=6\t"}, {true, "log-records=4\t"}};
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointInTime ? "point in time" : "whole log");
    change("sales", c.pointInTime ? 9 : 8);
    ASSERT_NE(sums("sales"), backedUp);
    ASSERT_TRUE(zkui::drive::clickItem(treeP, sales));
    ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; }))
        << "sales is not selected";
    EXPECT_TRUE(drain());
    wxListCtrl* listP = list(frameP, IDC_RESTORE_LIST);
    ASSERT_EQ(listP->GetItemCount(), 4);
    for (long row = 0; row < 4; ++row) {
      ASSERT_TRUE(zkui::drive::clickRow(listP, row, zkui::HitPart::Picture));
    }
    ASSERT_TRUE(pumpUntil([&] {
      return treeP->GetItemImage(treeP->GetLastChild(sales)) != S_CLEAR;
    })) << "the rows' clicks do not reach the tree";
    wxTreeItemIdValue cookie;
    for (wxTreeItemId b = treeP->GetFirstChild(sales, cookie); b.IsOk();
         b = treeP->GetNextChild(sales, cookie)) {
      EXPECT_EQ(treeP->GetItemImage(b), S_CHECK) << treeP->GetItemText(b);
    }
    ASSERT_NO_FATAL_FAILURE(
        boxesOn(frameP, {IDC_RESTORE_REPLACE, IDC_RESTORE_DBO_ONLY, IDC_RESTORE_RECOVERY}));
    ASSERT_TRUE(zkui::drive::type(IDC_RESTORE_STRIPES, "2", frameP));

    if (c.pointInTime) {
      ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP));
      EXPECT_STREQ(o.szStopAt, "20991201 10:30:00");
      EXPECT_EQ(zkui::drive::text(summaryP),
                messageText(zmsg::GUI_PIT_STOP_AT, "12/01/2099", "10:30:00"));
      EXPECT_TRUE(summaryP->IsEnabled());
      shoot(m_frameP, "zarnaksql-restore-run-page.png");
    }

    std::vector<std::string> rows;
    ASSERT_NO_FATAL_FAILURE(restore(
        frameP, c.pointInTime ? "zarnaksql-restore-run-pit.png" : "zarnaksql-restore-run.png",
        &rows));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
    // The row of the log that reached the point in time says the database was recovered there.
    const std::string recovered =
        messageText(zmsg::RESTORE_RECOVERED_AT_TIME, "sales", "12/01/2099 10:30:00");
    EXPECT_EQ(rows.size(), 4u);
    size_t told = std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
      return row.find(recovered) != std::string::npos;
    });
    EXPECT_EQ(told, c.pointInTime ? 1u : 0u) << ::testing::PrintToString(rows);
    EXPECT_EQ(o.nStripes, 2);

    std::vector<std::string> statements = restoreStatements(trace);
    ASSERT_EQ(statements.size(), seen + 4) << trace.text();
    // The full and the differential leave the database restoring. Without a point in time so
    // does the first log; with one, each log stops there with recovery, which SQL Server
    // applies only in the log that reaches that point.
    for (size_t i = 0; i < 4; ++i) {
      const std::string& s = statements[seen + i];
      bool log = i >= 2;
      bool recovery = i == 3 || (log && c.pointInTime);
      EXPECT_TRUE(has(s, log ? "RESTORE LOG [sales]" : "RESTORE DATABASE [sales]")) << s;
      EXPECT_EQ(has(s, "NORECOVERY"), !recovery) << s;
      // SQL Server is given the time as the agent read it, whatever the login's date order.
      EXPECT_EQ(has(s, "STOPAT=N'2099-12-01T10:30:00.000'"), log && c.pointInTime) << s;
      EXPECT_TRUE(has(s, "REPLACE")) << s;
      EXPECT_TRUE(has(s, "RESTRICTED_USER")) << s;
    }
    seen = statements.size();
    EXPECT_EQ(sums("sales"), backedUp);
    zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
    EXPECT_TRUE(has(show.out, "status=online")) << show.out;
    EXPECT_TRUE(has(show.out, c.logRecords)) << show.out;

    // The tree and the list start clean for the next restore; the point in time is gone.
    for (wxTreeItemId b = treeP->GetFirstChild(sales, cookie); b.IsOk();
         b = treeP->GetNextChild(sales, cookie)) {
      EXPECT_EQ(treeP->GetItemImage(b), S_CLEAR) << treeP->GetItemText(b);
    }
    EXPECT_EQ(o.bStopAt, 0u);
    EXPECT_STREQ(o.szStopAt, "");
    EXPECT_EQ(zkui::drive::text(summaryP), messageText(zmsg::GUI_PIT_NONE));
    EXPECT_FALSE(summaryP->IsEnabled());
  }
}

// The restore settings' dialogs, answered for the user: a database name to restore into, and
// every file moved into a folder.
class ScriptedSettings : public DRestoreSettingsDialogs {
 public:
  ScriptedSettings(std::string into, std::string folder)
      : m_into(std::move(into)), m_folder(std::move(folder)) {}
  bool askIntoName(std::string* nameP) override {
    *nameP = m_into;
    return true;
  }
  bool askUndoFile(std::string*) override { return false; }
  void editRelocations(CLinkedList<DRelocateEntry>* listP, DRelocateEntry* firstP) override {
    for (DRelocateEntry* eP = firstP; eP != nullptr && eP->dbInfoP == firstP->dbInfoP;
         eP = listP->getNext(eP)) {
      std::string moved = m_folder + eP->szLogicalName + ".moved";
      EXPECT_LT(moved.size(), sizeof eP->szPhysicalName) << moved;
      std::snprintf(eP->szPhysicalName, sizeof eP->szPhysicalName, "%s", moved.c_str());
      eP->changed = 1;
      ++relocated;
    }
  }
  int relocated = 0;

 private:
  std::string m_into;
  std::string m_folder;
};

// Into and relocate chosen on the full backup's row of a checked chain (full, differential, two
// logs) with a point in time: every backup goes into the new database with its files moved, the
// database is online at that point, and it holds what zarnaksqlc's restore of the same chain into
// a database of its own holds, byte for byte.
TEST_F(RestoreRunE2E, IntoAndRelocateOnOneRowTakeTheWholeChainIntoTheNewDatabase) {
  ASSERT_NO_FATAL_FAILURE(backUpTheChain());
  const std::string folder = testing::TempDir() + "moved/";
  std::filesystem::remove_all(folder);  // an earlier run's files
  std::filesystem::create_directories(folder + "cli");

  // zarnaksqlc: the same chain into sales_cli, moved, stopped at 10:30.
  const std::vector<std::string> cliMoves = {
      "/into=sales_cli", "/relocate=sales_data,sales_log",
      "/to=" + folder + "cli/sales_data," + folder + "cli/sales_log"};
  auto cli = [&](std::vector<std::string> words) {
    words.insert(words.end(), cliMoves.begin(), cliMoves.end());
    zkrun::ProgramRun r = run(words);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  };
  cli({"restore", "sales", "full", "/recovery=no"});
  cli({"restore", "sales", "diff", "/recovery=no"});
  cli({"restore", "sales", "log=*", "/stopat=2099-12-01 10:30:00"});
  zkrun::ProgramRun cliShow = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales_cli"});
  ASSERT_TRUE(has(cliShow.out, "status=online")) << cliShow.out;

  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  // The window's activity log, as the program opens it, beside the command line's.
  WindowActivityLog activityLog(agentDir() + "zarnaksql.log");
  ASSERT_EQ(activityLog.openRc, 0);
  ScriptedSettings settings("sales_pit", folder);
  DRestoreController::setSettingsDialogs(&settings);
  DRestoreFrame* frameP = open(FRAME_RESTORE);
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  wxTreeItemId sales = expandSales(frameP);
  ASSERT_TRUE(sales.IsOk());
  ASSERT_TRUE(zkui::drive::clickItem(treeP, treeP->GetLastChild(sales), zkui::HitPart::Picture));
  ASSERT_TRUE(zkui::drive::clickItem(treeP, sales));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; }));
  EXPECT_TRUE(drain());
  wxListCtrl* listP = list(frameP, IDC_RESTORE_LIST);
  ASSERT_EQ(listP->GetItemCount(), 4);
  // The full backup's row: restore into, then relocate.
  ASSERT_NO_FATAL_FAILURE(intoAndRelocateOnTheFirstRow(listP));
  EXPECT_EQ(settings.relocated, 2);
  ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP));
  ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-into.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];

  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), 4u) << trace.text();
  for (const std::string& s : statements) EXPECT_TRUE(has(s, "[sales_pit]")) << s;
  EXPECT_TRUE(has(statements[0], "MOVE N'sales_data' TO N'" + folder + "sales_data.moved'"))
      << statements[0];
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales_pit"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  // As many log records as the command line's restore of the chain left (its page writes and
  // its marks up to the point in time).
  auto logRecords = [](const std::string& text) {
    size_t at = text.find("log-records=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\t', at) - at);
  };
  EXPECT_FALSE(logRecords(cliShow.out).empty()) << cliShow.out;
  EXPECT_EQ(logRecords(show.out), logRecords(cliShow.out)) << show.out;
  EXPECT_TRUE(std::filesystem::exists(folder + "sales_data.moved"));
  EXPECT_EQ(sums("sales_pit"), sums("sales_cli"));
  // The activity log's start line names what was restored where, as the command line's does.
  std::ifstream logFile(agentDir() + "zarnaksql.log");
  std::string logText((std::istreambuf_iterator<char>(logFile)), {});
  size_t into = logText.find("into sales_pit,");
  ASSERT_NE(into, std::string::npos) << logText;
  std::string line = logText.substr(logText.rfind('\n', into) + 1);
  line = line.substr(0, line.find('\n'));
  EXPECT_TRUE(has(line, "databases sales,")) << line;
  EXPECT_TRUE(has(line, "files moved sales_data,sales_log to " + folder + "sales_data.moved," +
                            folder + "sales_log.moved,"))
      << line;
}

// The point in time typed in the page's dialog with a year of two characters, as users type it
// ("12/01/99"): the page's summary, the activity log and SQL Server all take 1 December 2099,
// 10:30, and the chain goes into a new database with its files moved, online at that point with
// the log records up to it.
TEST_F(RestoreRunE2E, APointTypedWithATwoCharacterYearIsTheOneThePageTheLogAndTheRestoreTake) {
  ASSERT_NO_FATAL_FAILURE(backUpTheChain());
  const std::string folder = freshFolder("typed/");
  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  WindowActivityLog activityLog(agentDir() + "zarnaksql.log");
  ASSERT_EQ(activityLog.openRc, 0);
  ScriptedSettings settings("sales_typed", folder);
  DRestoreController::setSettingsDialogs(&settings);
  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(expandSalesIn(&page));
  page.listP = checkTheChain(page.frameP, page.sales);
  ASSERT_NO_FATAL_FAILURE(intoAndRelocateOnTheFirstRow(page.listP));
  zkui::drive::whenModal([](wxDialog& d) {
    zkui::drive::click(IDC_PIT_STOPAT, &d);
    zkui::drive::type(IDC_PIT_STOPAT_DATE, "12/01/99", &d);
    zkui::drive::type(IDC_PIT_STOPAT_TIME, "10:30:00", &d);
    zkui::drive::click(zkui::kIdOk, &d);
  });
  ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_POINT_IN_TIME, page.frameP));
  EXPECT_TRUE(drain());
  EXPECT_EQ(zkui::drive::text(zkui::drive::find(IDC_RESTORE_PIT_SUMMARY, page.frameP)),
            messageText(zmsg::GUI_PIT_STOP_AT, "12/01/2099", "10:30:00"));
  ASSERT_NO_FATAL_FAILURE(restore(page.frameP, "zarnaksql-restore-typed-year.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];

  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), 4u) << trace.text();
  for (size_t i = 0; i < statements.size(); ++i) {
    EXPECT_TRUE(has(statements[i], "[sales_typed]")) << statements[i];
    EXPECT_EQ(has(statements[i], "STOPAT"), i >= 2) << statements[i];
    if (i >= 2) {
      EXPECT_TRUE(has(statements[i], "2099")) << statements[i];
    }
  }
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales_typed"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_TRUE(has(show.out, "log-records=4\t")) << show.out;  // the two of the differential, two
  std::ifstream logFile(agentDir() + "zarnaksql.log");
  std::string logText((std::istreambuf_iterator<char>(logFile)), {});
  EXPECT_TRUE(has(logText, "point in time 20991201 10:30:00,")) << logText;
}

// Restore Into another database with its files moved, Replace on, Restore, Stop while the data
// is read: the window calls the database left restoring only when SQL Server keeps it so (the
// Stop can come before SQL Server has made it); the settings stay, and restoring it again goes into
// the database chosen, with its files moved, while the source stays as it is. The database is
// named with SQL Server's longest name, 128 characters of three bytes (384 bytes), kept whole.
TEST_F(RestoreRunE2E, AStoppedRestoreIsRestoredAgainWhereTheUserChose) {
  std::string stop2;
  for (int i = 0; i < 128; ++i) stop2 += "\u20ac";
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  const std::vector<std::string> backedUp = sums("sales");
  change("sales", 7);
  const std::vector<std::string> changed = sums("sales");
  ASSERT_NE(changed, backedUp);
  const std::string folder = freshFolder("stop2/");
  const std::string release = testing::TempDir() + "stop2-release";
  std::filesystem::remove(release);

  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(openSales(&page));
  EXPECT_EQ(restoreInto(page.listP, stop2), "");
  const std::vector<std::string> moved = {folder + "sales_data.mdf", folder + "sales_log.ldf"};
  relocate(page.listP, moved);
  ASSERT_NO_FATAL_FAILURE(replaceOn(page.frameP));

  // The data is held until Stop has been pressed.
  armFault("pelkGetData delay=60000 until=" + release);
  std::string messageLine;
  zkui::drive::whenModal([&](wxDialog& dialog) {
    CStatus* statusP = DCommandWorker::statusDialog();
    ASSERT_NE(statusP, nullptr);
    // Stop once SQL Server has the statement and waits for the held data: a Stop pressed as
    // the operation begins can end it before SQL Server is asked anything.
    ASSERT_TRUE(pumpUntil([&] { return restoreStatements(trace).size() == 1; }, 60000));
    EXPECT_TRUE(zkui::drive::click(IDC_STATUS_STOP, &dialog));
    std::ofstream(release).put('\n');
    ASSERT_TRUE(pumpUntil([&] { return statusP->okEnabled(); }, 120000));
    EXPECT_TRUE(drain());
    messageLine = zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &dialog));
    shoot(&dialog, "zarnaksql-restore-stopped.png");
    zkui::drive::click(IDC_STATUS_OK, &dialog);
  });
  ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, page.frameP));
  ASSERT_TRUE(pumpUntil([] { return DCommandWorker::statusDialog() == nullptr; }, 120000));
  EXPECT_TRUE(drain());
  clearFaults();
  // The window names the database left restoring when SQL Server keeps it so: a Stop that
  // came before SQL Server had made the database names none.
  // The message control wraps its lines, inside the long name as well: compared without blanks.
  zkrun::ProgramRun shown = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", stop2});
  auto unwrapped = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  EXPECT_EQ(unwrapped(messageLine)
                    .find(unwrapped(messageText(zmsg::GUI_STATUS_LEFT_RESTORING, stop2.c_str()))) !=
                std::string::npos,
            has(shown.out, "status=restoring"))
      << messageLine << "\n"
      << shown.out << shown.err;
  EXPECT_EQ(sums("sales"), changed);

  // The settings show as the user gave them; the same row restored again goes there.
  page.listP = checkTheFirstRow(page.frameP, page.sales);
  EXPECT_EQ(shownInto(page.listP), stop2);
  EXPECT_EQ(shownPaths(page.listP), moved);
  ASSERT_NO_FATAL_FAILURE(restore(page.frameP, "zarnaksql-restore-again.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), 2u) << trace.text();
  for (const std::string& s : statements) {
    EXPECT_TRUE(has(s, "RESTORE DATABASE [" + stop2 + "]")) << s;
    EXPECT_TRUE(has(s, "MOVE N'sales_data' TO N'" + moved[0] + "'")) << s;
    EXPECT_TRUE(has(s, "MOVE N'sales_log' TO N'" + moved[1] + "'")) << s;
  }
  EXPECT_EQ(sums("sales"), changed);
  EXPECT_EQ(sums(stop2), backedUp);
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", stop2});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
}

// Restore Into an existing database with its files moved, then the name cleared (blanks alone)
// and the paths emptied in their dialogs: nothing of them is left, and Restore with Replace goes
// into the source database at its own files, leaving the other database as it was.
TEST_F(RestoreRunE2E, AClearedIntoNameAndEmptiedPathsRestoreIntoTheSource) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  const std::vector<std::string> backedUp = sums("sales");
  change("sales", 7);
  makeDatabase("other_y");
  change("other_y", 5);
  const std::vector<std::string> other = sums("other_y");
  const std::string folder = freshFolder("other_y/");

  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(openSales(&page));
  restoreInto(page.listP, "other_y");
  std::vector<std::string> own = relocate(page.listP, {folder + "a.mdf", folder + "a.ldf"});
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(restoreInto(page.listP, "   "), "other_y");
  EXPECT_EQ(shownInto(page.listP), "");  // nothing is left to show
  EXPECT_EQ(relocate(page.listP, {"", ""}),
            (std::vector<std::string>{folder + "a.mdf", folder + "a.ldf"}));
  EXPECT_EQ(shownPaths(page.listP), own);
  ASSERT_NO_FATAL_FAILURE(replaceOn(page.frameP));
  ASSERT_NO_FATAL_FAILURE(restore(page.frameP, "zarnaksql-restore-source.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), 1u) << trace.text();
  EXPECT_TRUE(has(statements[0], "RESTORE DATABASE [sales]")) << statements[0];
  EXPECT_FALSE(has(statements[0], "MOVE")) << statements[0];
  EXPECT_EQ(sums("sales"), backedUp);
  EXPECT_EQ(sums("other_y"), other);
}

// Sales' chain restored into sales_x to a point after its last log: sales_x waits at it. The
// databases' list shows what is kept for sales; a restore of sales while sales_x waits asks
// first, and No sends nothing; once sales_x is online (recovered by other means), sales restored
// again goes into sales, to the end of its log, without asking, and nothing is kept any more.
TEST_F(RestoreRunE2E, WhatARestoreLeftWaitingIsShownAndCheckedAgainstSqlServer) {
  ASSERT_NO_FATAL_FAILURE(backUpTheChain());
  const std::vector<std::string> backedUp = sums("sales");
  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  SalesPage page;
  page.frameP = open(FRAME_RESTORE);
  ASSERT_NE(page.frameP, nullptr);
  page.sales = expandSales(page.frameP);
  ASSERT_TRUE(page.sales.IsOk());
  page.listP = checkTheChain(page.frameP, page.sales);
  EXPECT_EQ(restoreInto(page.listP, "sales_x"), "");
  const std::string folder = freshFolder("sales_x/");
  relocate(page.listP, {folder + "sales_data.mdf", folder + "sales_log.ldf"});
  ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(page.frameP, 12, 0));
  std::vector<std::string> rows;
  std::string line;
  ASSERT_NO_FATAL_FAILURE(restore(page.frameP, "zarnaksql-restore-left-waiting.png", &rows, &line));
  // The closing line names the database left waiting.
  EXPECT_TRUE(has(line, messageText(zmsg::RESTORE_STOP_POINT_NOT_REACHED, "sales_x"))) << line;
  const std::string question =
      messageText(zmsg::GUI_RESTORE_GOES_ELSEWHERE,
                  messageText(zmsg::GUI_STATUS_ROW_INTO, "sales", "sales_x").c_str());
  EXPECT_EQ(m_questions, std::vector<std::string>{question});
  zkrun::ProgramRun shown = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales_x"});
  EXPECT_TRUE(has(shown.out, "status=restoring")) << shown.out;
  const size_t sent = restoreStatements(trace).size();

  // The server's databases, with what is kept for sales beside it.
  wxTreeCtrl* treeP = page.frameP->treeWindow();
  wxTreeItemId server = item(page.frameP, {"SQL Servers", computerName()});
  ASSERT_TRUE(zkui::drive::clickItem(treeP, server));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == server; }));
  EXPECT_TRUE(drain());
  wxListCtrl* databasesP = list(page.frameP, IDC_RESTORE_LIST);
  ASSERT_EQ(databasesP->GetItemCount(), 1);
  EXPECT_EQ(databasesP->GetItemText(0, 1).utf8_string(),
            messageText(zmsg::GUI_KEPT_INTO, "sales_x") + "; " +
                messageText(zmsg::GUI_KEPT_STOP_AT, "12/01/2099 12:00:00") + "; " +
                messageText(zmsg::GUI_KEPT_MOVES));
  shoot(m_frameP, "zarnaksql-restore-kept.png");

  // While sales_x waits, a restore of sales goes there and asks first; No sends nothing.
  page.listP = checkTheChain(page.frameP, page.sales);
  bool asked = false;
  zkui::setMessageBoxHook(nullptr);
  zkui::drive::whenModal([&](wxDialog& box) {
    asked = true;
    shoot(&box, "zarnaksql-restore-goes-elsewhere.png");
    zkui::drive::click(zkui::kIdNo, &box);
  });
  EXPECT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, page.frameP));
  EXPECT_TRUE(drain());
  zkui::setMessageBoxHook(boxHook());
  EXPECT_TRUE(asked);
  EXPECT_EQ(restoreStatements(trace).size(), sent);

  // Recovered by other means, sales_x no longer waits. sales still checked, its row still
  // reading "into sales_x", and Restore pressed: nothing goes to SQL Server before the user has
  // seen that sales would now go into sales itself; No sends nothing, sales keeps its changes,
  // and the row shows that nothing is kept.
  sqlsim({"status", "MSSQLSERVER", "sales_x", "online"});
  change("sales", 3);
  const std::vector<std::string> changed = sums("sales");
  ASSERT_NO_FATAL_FAILURE(replaceOn(page.frameP));
  ASSERT_TRUE(zkui::drive::clickItem(treeP, server));
  EXPECT_TRUE(drain());
  EXPECT_EQ(databasesP->GetItemText(0, 1).utf8_string(),
            messageText(zmsg::GUI_KEPT_INTO, "sales_x") + "; " +
                messageText(zmsg::GUI_KEPT_STOP_AT, "12/01/2099 12:00:00") + "; " +
                messageText(zmsg::GUI_KEPT_MOVES));
  // The chain is still checked: the No above sent nothing.
  EXPECT_EQ(treeP->GetItemImage(treeP->GetLastChild(page.sales)), S_CHECK);
  const std::string ended =
      messageText(zmsg::GUI_RESTORE_WAIT_ENDED,
                  messageText(zmsg::GUI_WAIT_ENDED_ROW, "sales_x",
                              messageText(zmsg::GUI_WAIT_ENDED_ONLINE).c_str(), "sales",
                              (messageText(zmsg::GUI_KEPT_INTO, "sales_x") + "; " +
                               messageText(zmsg::GUI_KEPT_STOP_AT, "12/01/2099 12:00:00") + "; " +
                               messageText(zmsg::GUI_KEPT_MOVES))
                                  .c_str(),
                              "sales", messageText(zmsg::GUI_WAIT_ENDED_ITSELF, "sales").c_str())
                      .c_str());
  std::string shownText;
  zkui::setMessageBoxHook(nullptr);
  zkui::drive::whenModal([&](wxDialog& box) {
    for (wxWindow* childP : box.GetChildren()) {
      if (auto* textP = dynamic_cast<wxStaticText*>(childP)) shownText += textP->GetLabel();
    }
    shoot(&box, "zarnaksql-restore-wait-ended.png");
    zkui::drive::click(zkui::kIdNo, &box);
  });
  EXPECT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, page.frameP));
  EXPECT_TRUE(drain());
  zkui::setMessageBoxHook(boxHook());
  // The box wraps the text at its blanks.
  auto words = [](std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
        text.end());
    return text;
  };
  EXPECT_EQ(words(shownText), words(ended));
  EXPECT_EQ(restoreStatements(trace).size(), sent);
  EXPECT_EQ(sums("sales"), changed);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, server));
  EXPECT_TRUE(drain());
  EXPECT_EQ(databasesP->GetItemText(0, 1).utf8_string(), "");

  // The page now shows sales going into sales: Restore sends it there, whole, without asking.
  EXPECT_EQ(treeP->GetItemImage(treeP->GetLastChild(page.sales)), S_CHECK);  // checks kept
  m_answer = zkui::kIdNo;  // a question would send nothing
  ASSERT_NO_FATAL_FAILURE(restore(page.frameP, "zarnaksql-restore-own-again.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  EXPECT_EQ(m_questions.size(), 1u);
  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), sent + 4) << trace.text();
  for (size_t i = sent; i < statements.size(); ++i) {
    EXPECT_TRUE(has(statements[i], " [sales] ")) << statements[i];
    EXPECT_FALSE(has(statements[i], "STOPAT")) << statements[i];
  }
  EXPECT_EQ(sums("sales"), backedUp);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, server));
  EXPECT_TRUE(drain());
  EXPECT_EQ(databasesP->GetItemText(0, 1).utf8_string(), "");
}

// Sales' listed full restored over it in place, then a log and a newer differential and log:
// the database checked whole in the tree and restored in place applies the full, the
// differential and the last log, leaving out the log the differential holds, and the database
// is online with the bytes of the last log backup.
TEST_F(RestoreRunE2E, TheWholeDatabaseRestoresAfterAnInPlaceRestoreOfItsFull) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  change("sales", 2);
  zkrun::ProgramRun inPlace = run({"restore", "sales", "full", "/replace"});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.out;
  const std::pair<int, const char*> steps[] = {{3, "log"}, {5, "diff"}, {6, "log"}};
  for (const auto& [seed, type] : steps) {
    change("sales", seed);
    zkrun::ProgramRun backup = run({"backup", "sales", type});
    ASSERT_EQ(backup.exitCode, 0) << type << ": " << backup.out;
  }
  const std::vector<std::string> backedUp = sums("sales");
  change("sales", 7);
  ASSERT_NE(sums("sales"), backedUp);

  TraceFileForTest trace({TRC_SQLAPI});
  ASSERT_EQ(trace.openRc(), 0);
  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(expandSalesIn(&page));
  DRestoreFrame* frameP = page.frameP;
  const wxTreeItemId sales = page.sales;
  wxTreeCtrl* treeP = frameP->treeWindow();
  ASSERT_EQ(treeP->GetChildrenCount(sales, false), 4u);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, sales, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(treeP->GetLastChild(sales)) == S_CHECK; }))
      << "the database's check does not reach its backups";
  ASSERT_NO_FATAL_FAILURE(boxesOn(frameP, {IDC_RESTORE_REPLACE, IDC_RESTORE_RECOVERY}));
  std::vector<std::string> rows;
  std::string line;
  ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-whole-db.png", &rows, &line));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  EXPECT_FALSE(has(line, messageText(zmsg::GUI_STATUS_RESTORE_FAILED))) << line;
  // The log the differential holds is left out saying so, not as of a path a restore left.
  auto rowsSaying = [&](int message) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const std::string& row) { return has(row, messageText(message)); });
  };
  EXPECT_EQ(rowsSaying(zmsg::SKIPPED_LOG_HELD), 1) << ::testing::PrintToString(rows);
  EXPECT_EQ(rowsSaying(zmsg::SKIPPED_LOG_OTHER_PATH), 0) << ::testing::PrintToString(rows);

  std::vector<std::string> statements = restoreStatements(trace);
  ASSERT_EQ(statements.size(), 3u) << trace.text();
  const char* expected[] = {"RESTORE DATABASE [sales]", "RESTORE DATABASE [sales]",
                            "RESTORE LOG [sales]"};
  for (size_t i = 0; i < statements.size(); ++i) {
    EXPECT_TRUE(has(statements[i], expected[i])) << statements[i];
    EXPECT_EQ(has(statements[i], "NORECOVERY"), i < 2) << statements[i];
  }
  EXPECT_EQ(sums("sales"), backedUp);
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
}

// A point in time at the second sales' full backup was made, or while it ran on the emulated
// server (its copy kept going while the clocks went on ten seconds and the database was written,
// as a full backup of a large database in use runs), lies before the data that full backup
// restores: the checked chain (the full backup and a log) with replace cannot reach it. Restore
// names sales with why, sends nothing and leaves sales as it was; a point after the full backup
// ended restores as ever, and SQL Server refuses the point inside it as too early. The storage
// server's clock stands with the machine's.
TEST_F(RestoreRunE2E, APointBeforeTheFullBackupEndedIsNamedAndNothingIsRestored) {
  SteppedClock& clock = stepClocks();
  clock.storageServerToo();
  const fs::path release = m_Root.path() / "copy.release", trace = m_Root.path() / "full.trc";
  sqlsim({"fault", "MSSQLSERVER", "copy", "backup", "--text", release.string(), "--times", "1"});
  clock.step();
  const std::time_t began = clock.sql();
  Background full({"backup", "sales", "full", "/hublorpassword=secret", "/traceflags=engine",
                   "/tracefile=" + trace.string()},
                  m_Root.path() / "full.out");
  // The fault fired once the copy began: sqlsim lists it no more.
  ASSERT_TRUE(waitUntil([] {
    return !has(zkrun::runProgram(SQLSIM_PATH, {"faults", "MSSQLSERVER"}).out, "copy");
  })) << full.out();
  clock.step(10);
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2"});
  std::ofstream{release};
  clock.moveOnWhileWaiting(full, trace);
  ASSERT_EQ(full.exitCode(), 0) << full.out();
  const std::time_t after = clock.sql() + 1;
  clock.step(2);
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2"});
  ASSERT_EQ(run({"backup", "sales", "log"}).exitCode, 0);
  change("sales", 5);
  const std::vector<std::string> before = sums("sales");

  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(expandSalesIn(&page));
  DRestoreFrame* frameP = page.frameP;
  checkTheChain(frameP, page.sales);
  ASSERT_NO_FATAL_FAILURE(replaceOn(frameP));
  // What the page sends is counted, not run, until the point after the full backup ended.
  CountedCommands counted;
  DApplicationController::setCommandRunner(&counted);
  auto local = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
  for (std::time_t point : {began, began + 5}) {
    std::tm at = local(point);
    char shown[32];
    std::strftime(shown, sizeof shown, "%m/%d/%Y %H:%M:%S", &at);
    SCOPED_TRACE(shown);
    m_boxes.clear();
    ASSERT_NO_FATAL_FAILURE(stopAt(
        frameP, {at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec}));
    ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, frameP));
    EXPECT_TRUE(drain());
    EXPECT_EQ(counted.sent, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(
        has(m_boxes[0], std::string("the point in time ") + shown + " is not after the end of"))
        << m_boxes[0];
    EXPECT_EQ(sums("sales"), before);
  }
  DApplicationController::setCommandRunner(&theCommandWorker());
  std::tm at = local(after);
  m_boxes.clear();
  ASSERT_NO_FATAL_FAILURE(stopAt(
      frameP, {at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec}));
  ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-after-long-full.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_NE(sums("sales"), before);
  // The command line's restore of the logs onto the full backup agrees, by the same answer, and
  // refuses the point before anything is sent.
  ASSERT_EQ(run({"restore", "sales", "full", "/replace", "/recovery=no"}).exitCode, 0);
  std::tm inside = local(began + 5);
  char stop[32];
  std::strftime(stop, sizeof stop, "/stopat=%Y-%m-%d %H:%M:%S", &inside);
  zkrun::ProgramRun logs = run({"restore", "sales", "log=*", stop});
  EXPECT_NE(logs.exitCode, 0) << logs.out;
  EXPECT_TRUE(has(logs.out, "ZUD5163E")) << logs.out;
  EXPECT_TRUE(has(logs.out, "is not after the end of the full backup")) << logs.out;
  EXPECT_TRUE(has(logs.out, "Nothing was sent")) << logs.out;
}

// What the row of a point before a newer full backup's end advises, followed: sales' full
// backup (09:59), records at 10:00 and 10:40 and a log, records at 10:45, then a newer full
// backup (11:00), which makes the older full and its log inactive, records at 11:30 and a log; a
// change after. The listed chain checked with replace to 10:30 is named with the newer full's
// end and nothing is restored. With the inactive backups shown, the older log's picture checks
// it with the older full, and Restore brings sales back to what it held at 10:30, online. Then
// the newer log's picture adds it to that chain, passing over the newer full: SQL Server's log
// sequence goes from the older log to it, and Restore brings sales back to what it held at
// 10:50, between the older log's end and the newer full's.
TEST_F(RestoreRunE2E, TheAdvisedOlderFullAndItsLogReachAPointBeforeANewerFull) {
  auto at = onFirstDecember;
  SteppedClock& clock = stepClocks(at(9, 59));
  auto records = [&](int hour, int minute) {
    clock.setBoth(at(hour, minute));
    char time[32];
    std::snprintf(time, sizeof time, "2099-12-01 %02d:%02d:00", hour, minute);
    sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2", "--time", time});
  };
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  records(10, 0);
  const std::vector<std::string> atHalfPastTen = sums("sales");
  records(10, 40);
  ASSERT_EQ(run({"backup", "sales", "log"}).exitCode, 0);
  records(10, 45);
  const std::vector<std::string> atTenFifty = sums("sales");
  clock.setBoth(at(11, 0));
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  records(11, 30);
  ASSERT_EQ(run({"backup", "sales", "log"}).exitCode, 0);
  change("sales", 5);
  const std::vector<std::string> before = sums("sales");
  ASSERT_NE(before, atHalfPastTen);

  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(expandSalesIn(&page));
  DRestoreFrame* frameP = page.frameP;
  checkTheChain(frameP, page.sales);
  ASSERT_NO_FATAL_FAILURE(replaceOn(frameP));
  ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP));
  ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, frameP));
  EXPECT_TRUE(drain());
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(has(m_boxes[0], "is not after the end of")) << m_boxes[0];
  EXPECT_TRUE(has(m_boxes[0], "Show inactive backups")) << m_boxes[0];
  EXPECT_EQ(sums("sales"), before);
  m_boxes.clear();

  ASSERT_NO_FATAL_FAILURE(boxesOn(frameP, {IDC_RESTORE_SHOW_INACTIVE}));
  EXPECT_TRUE(drain());
  wxTreeItemId sales = expandSales(frameP);
  ASSERT_TRUE(sales.IsOk());
  wxTreeCtrl* treeP = frameP->treeWindow();
  ASSERT_EQ(treeP->GetChildrenCount(sales, false), 4u);
  // The children in the order made: the older full, its log, the newer full, its log.
  wxTreeItemIdValue cookie;
  const wxTreeItemId olderFull = treeP->GetFirstChild(sales, cookie);
  const wxTreeItemId olderLog = treeP->GetNextChild(sales, cookie);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, olderLog, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(olderLog) == S_CHECK; }));
  EXPECT_EQ(treeP->GetItemImage(olderFull), S_CHECK);
  EXPECT_EQ(treeP->GetItemImage(treeP->GetLastChild(sales)), S_CLEAR);
  ASSERT_NO_FATAL_FAILURE(replaceOn(frameP));
  ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP));
  ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-older-full.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_EQ(sums("sales"), atHalfPastTen);

  // The restore cleared the checks: the older log's picture again, then the newer log's.
  const wxTreeItemId newerFull = treeP->GetNextChild(sales, cookie);
  const wxTreeItemId newerLog = treeP->GetNextChild(sales, cookie);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, olderLog, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(olderLog) == S_CHECK; }));
  ASSERT_TRUE(zkui::drive::clickItem(treeP, newerLog, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(newerLog) == S_CHECK; }));
  EXPECT_EQ(treeP->GetItemImage(olderFull), S_CHECK);
  EXPECT_EQ(treeP->GetItemImage(olderLog), S_CHECK);
  EXPECT_EQ(treeP->GetItemImage(newerFull), S_CLEAR);
  shoot(frameP, "zarnaksql-restore-checked-across.png");
  ASSERT_NO_FATAL_FAILURE(replaceOn(frameP));
  ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP, 10, 50));
  ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-older-full-across.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", "sales"});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
  EXPECT_EQ(sums("sales"), atTenFifty);
}

// A backup of a checked database made between the rows shown and the press (a schedule's, or
// another agent's): sales' full backup and log listed and checked whole, then another log made
// by zarnaksqlc. Restore sends nothing: the window says what is listed now that it did not show,
// and shows sales' rows again, the new log among them, nothing checked.
TEST_F(RestoreRunE2E, ABackupMadeAfterTheRowsWereShownStopsTheRestore) {
  ASSERT_EQ(run({"backup", "sales", "full"}).exitCode, 0);
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2"});
  ASSERT_EQ(run({"backup", "sales", "log"}).exitCode, 0);
  SalesPage page;
  ASSERT_NO_FATAL_FAILURE(expandSalesIn(&page));
  checkTheChain(page.frameP, page.sales);
  CountedCommands counted;
  DApplicationController::setCommandRunner(&counted);
  sqlsim({"log", "MSSQLSERVER", "sales", "--count", "2"});
  ASSERT_EQ(run({"backup", "sales", "log"}).exitCode, 0);

  m_boxes.clear();
  ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, page.frameP));
  EXPECT_TRUE(drain());
  DApplicationController::setCommandRunner(&theCommandWorker());
  EXPECT_EQ(counted.sent, 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(has(m_boxes[0],
                  "Nothing was restored: the backups the storage server lists "
                  "changed after their rows were shown"))
      << m_boxes[0];
  EXPECT_TRUE(has(m_boxes[0], " is listed now and was not shown.")) << m_boxes[0];
  wxTreeCtrl* treeP = page.frameP->treeWindow();
  wxTreeItemId sales = item(page.frameP, {"SQL Servers", computerName(), "sales"});
  ASSERT_TRUE(sales.IsOk()) << "sales is not shown again";
  EXPECT_EQ(zkui::drive::childTexts(treeP, sales),
            (std::vector<std::string>{"full", "log", "log"}));
  EXPECT_EQ(treeP->GetItemImage(sales), S_CLEAR);
  shoot(page.frameP, "zarnaksql-restore-listed-changed.png");
}

// A checked log that goes on from a log no longer listed: the database's full backup (h-1:59),
// records at h:00 and a log, records at h+1:00 and a second log; the user inactivates the first
// log by its object after the second log was made (sales), or while the second log's commit is
// held (held, which ends 402 saying so); then a change. In the tree (Show inactive backups off)
// the second log's picture checks it with the full backup. No restore of the two applies that
// log: a restore over the database would replace it with the full backup and SQL Server would
// refuse the log, leaving it restoring. Restore names the database with why and what reaches it,
// sends nothing and leaves the database as it was: in place without a point or with one inside
// the second log, and into a copy SQL Server has. With the inactive backups shown, the full
// backup and both logs restore the database as the second log left it.
TEST_F(RestoreRunE2E, ACheckedLogThatGoesOnFromALogNoLongerListedIsNamedAndNothingIsRestored) {
  auto at = onFirstDecember;
  SteppedClock& clock = stepClocks(at(9, 59));
  auto records = [&](const std::string& db, int hour) {
    clock.setBoth(at(hour, 0));
    char time[32];
    std::snprintf(time, sizeof time, "2099-12-01 %02d:00:00", hour);
    sqlsim({"log", "MSSQLSERVER", db, "--count", "2", "--time", time});
  };
  // The object of the database's first listed log.
  auto firstLog = [&](const std::string& db) {
    std::vector<std::string> lines = listedBackups(db, false, "log=*");
    std::smatch match;
    std::regex id(R"(\d{14}\\[0-9A-F]{8})");
    EXPECT_TRUE(!lines.empty() && std::regex_search(lines[0], match, id));
    return match.size() > 0 ? match.str() : std::string();
  };
  struct History {
    const char* db;
    int hour;  // of the first log's records
    bool heldAtCommit;
    std::vector<std::string> backedUp;  // as the second log left it
    std::vector<std::string> before;    // changed since
  };
  History histories[] = {{"sales", 10, false, {}, {}}, {"held", 13, true, {}, {}}};
  for (History& h : histories) {
    SCOPED_TRACE(h.db);
    if (h.db != std::string("sales")) makeDatabase(h.db);
    makeDatabase(h.db + std::string("copy"));
    clock.setBoth(at(h.hour - 1, 59));
    ASSERT_EQ(run({"backup", h.db, "full"}).exitCode, 0);
    records(h.db, h.hour);
    ASSERT_EQ(run({"backup", h.db, "log"}).exitCode, 0);
    const std::string older = firstLog(h.db);
    records(h.db, h.hour + 1);
    if (!h.heldAtCommit) {
      ASSERT_EQ(run({"backup", h.db, "log"}).exitCode, 0);
      zkrun::ProgramRun inactivation = run({"inactivate", h.db, "log=" + older});
      EXPECT_EQ(inactivation.exitCode, 402 & 0xFF) << inactivation.out;
    } else {
      const fs::path release = m_Root.path() / "held.release", trace = m_Root.path() / "held.trc";
      clock.step();
      Background held({"backup", h.db, "log", "/traceflags=engine", "/tracefile=" + trace.string(),
                       "/hublorpassword=secret"},
                      m_Root.path() / "held.out",
                      {"HUBLOR_FAULTS=pelkEndTxn nth=2 delay=120000 until=" + release.string()});
      ASSERT_TRUE(Background::waitFor(trace, "Commiting the moxtar transaction")) << held.out();
      zkrun::ProgramRun inactivation = run({"inactivate", h.db, "log=" + older});
      EXPECT_EQ(inactivation.exitCode, 0) << inactivation.out;
      std::ofstream{release};
      clock.moveOnWhileWaiting(held, trace);
      EXPECT_EQ(held.exitCode(), 402 & 0xFF) << held.out();
      EXPECT_TRUE(has(held.out(), "cannot apply it")) << held.out();
    }
    ASSERT_EQ(listedBackups(h.db, false, "log=*").size(), 1u);
    h.backedUp = sums(h.db);
    change(h.db, 5);
    h.before = sums(h.db);
    ASSERT_NE(h.before, h.backedUp);
  }

  DRestoreFrame* frameP = open(FRAME_RESTORE);
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  struct Run {
    const char* what;
    bool inactiveShown;  // the full backup and both logs checked; else the full and the second
    bool intoCopy;       // into the database's copy, which SQL Server has; else in place
    bool point;          // at half past the first log's hour, inside the second log; else none
  };
  const Run kRuns[] = {
      {"in place, no point", false, false, false},
      {"in place, a point inside the second log", false, false, true},
      {"both logs shown and checked", true, false, false},
      {"into a copy SQL Server has", false, true, false},
  };
  for (const History& h : histories) {
    const std::string copy = h.db + std::string("copy");
    for (const Run& r : kRuns) {
      SCOPED_TRACE(std::string(h.db) + ": " + r.what);
      if (zkui::drive::checked(zkui::drive::find(IDC_RESTORE_SHOW_INACTIVE, frameP)) !=
          (r.inactiveShown ? 1 : 0)) {
        ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_SHOW_INACTIVE, frameP));
        EXPECT_TRUE(drain());
      }
      wxTreeItemId database = expandSales(frameP, h.db);
      ASSERT_TRUE(database.IsOk());
      ASSERT_EQ(treeP->GetChildrenCount(database, false), r.inactiveShown ? 3u : 2u);
      // A refused run keeps its checks: the second log's picture checks the chain once.
      wxTreeItemId lastLog = treeP->GetLastChild(database);
      if (treeP->GetItemImage(lastLog) != S_CHECK) checkTheChain(frameP, database);
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = treeP->GetFirstChild(database, cookie); c.IsOk();
           c = treeP->GetNextChild(database, cookie)) {
        EXPECT_EQ(treeP->GetItemImage(c), S_CHECK);
      }
      ASSERT_TRUE(zkui::drive::clickItem(treeP, database));
      EXPECT_TRUE(drain());
      if (r.intoCopy) restoreInto(list(frameP, IDC_RESTORE_LIST), copy);
      ASSERT_NO_FATAL_FAILURE(boxesOn(frameP, {IDC_RESTORE_REPLACE, IDC_RESTORE_RECOVERY}));
      if (r.point) {
        ASSERT_NO_FATAL_FAILURE(stopAtHalfPastTen(frameP, h.hour, 30));
      } else {
        ASSERT_NO_FATAL_FAILURE(wholeLog(frameP));
      }
      const std::string target = r.intoCopy ? copy : h.db;
      const std::vector<std::string> targetBefore = sums(target);
      m_boxes.clear();
      m_questions.clear();
      if (r.inactiveShown) {
        ASSERT_NO_FATAL_FAILURE(restore(frameP, "zarnaksql-restore-cut-control.png"));
        EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
        EXPECT_EQ(sums(h.db), h.backedUp);
        zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", h.db});
        EXPECT_TRUE(has(show.out, "status=online")) << show.out;
        continue;
      }
      CountedCommands counted;
      DApplicationController::setCommandRunner(&counted);
      ASSERT_TRUE(zkui::drive::click(IDC_RESTORE_RESTORE, frameP));
      EXPECT_TRUE(drain());
      DApplicationController::setCommandRunner(&theCommandWorker());
      EXPECT_EQ(counted.sent, 0);
      EXPECT_TRUE(m_questions.empty()) << m_questions[0];
      EXPECT_EQ(m_boxes.size(), 1u);
      const std::string box = m_boxes.empty() ? "" : m_boxes[0];
      EXPECT_TRUE(has(box, "Nothing was restored")) << box;
      // The second log, made at the hour after the first log's.
      char named[128];
      std::snprintf(named, sizeof named,
                    "\\%s: the checked log backup %s\\%s log 12/01/2099 %02d:", h.db,
                    computerName().c_str(), h.db, h.hour + 1);
      EXPECT_TRUE(has(box, named)) << box;
      EXPECT_TRUE(has(box, "no restore of the checked backups can apply it")) << box;
      EXPECT_TRUE(has(box, "Show inactive backups")) << box;
      EXPECT_EQ(sums(target), targetBefore);
      EXPECT_EQ(sums(h.db), r.intoCopy ? h.backedUp : h.before);
    }
  }
}

// A file group restored over its database is rolled forward to the rest of it only through every
// log made since its backup: gone (file group G1) backed up in full, G1, then changes to G1 and a
// log, twice, then a change; the first log inactivated by its object since. On the groups/files
// window the group's picture checks it with the log left listed, which goes on from the one
// inactivated: Restore names the database with that log, sends nothing and leaves the database
// online as it was.
TEST_F(RestoreRunE2E, AGroupRestoredOverItsDatabaseWithoutItsLogsIsNamedAndNothingIsRestored) {
  stepClocks();
  const std::string db = "gone";
  const fs::path dir = m_Root.path() / db;
  fs::create_directories(dir);
  sqlsim({"database", "MSSQLSERVER", db, "--group", "G1", "--file",
          "PRIMARY:" + db + "_data:1024:" + (dir / "p.mdf").string(), "--file",
          "G1:" + db + "_g1:1024:" + (dir / "g.ndf").string(), "--log",
          db + "_log:512:" + (dir / "p.ldf").string()});
  int seed = 70;
  for (const char* type : {"full", "group=G1", "log", "log"}) {
    if (type == std::string("log"))
      sqlsim({"pages", "MSSQLSERVER", db, db + "_g1", "0", "64", "--seed", std::to_string(seed++)});
    ASSERT_EQ(run({"backup", db, type}).exitCode, 0);
  }
  change(db, seed++);
  std::vector<std::string> logs = listedBackups(db, false, "log=*");
  std::smatch first;
  ASSERT_TRUE(!logs.empty() &&
              std::regex_search(logs[0], first, std::regex(R"(\d{14}\\[0-9A-F]{8})")));
  EXPECT_EQ(run({"inactivate", db, "log=" + first.str()}).exitCode, 402 & 0xFF);

  DRestoreFrame* frameP = open(FRAME_RESTORE_GF);
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  wxTreeItemId database = expandSales(frameP, db);
  ASSERT_TRUE(database.IsOk());
  EXPECT_EQ(zkui::drive::childTexts(treeP, database),
            (std::vector<std::string>{"full", "group", "log"}));
  wxTreeItemIdValue cookie;
  treeP->GetFirstChild(database, cookie);
  wxTreeItemId groupItem = treeP->GetNextChild(database, cookie);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, groupItem, zkui::HitPart::Picture));
  EXPECT_TRUE(pumpUntil([&] { return treeP->GetItemImage(groupItem) == S_CHECK; }));
  EXPECT_EQ(treeP->GetItemImage(treeP->GetLastChild(database)), S_CHECK);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, database));
  EXPECT_TRUE(drain());
  const std::vector<std::string> before = sums(db);
  m_boxes.clear();
  m_questions.clear();
  CountedCommands counted;
  DApplicationController::setCommandRunner(&counted);
  ASSERT_TRUE(zkui::drive::click(IDC_RESTOREGF_RESTORE, frameP));
  EXPECT_TRUE(drain());
  DApplicationController::setCommandRunner(&theCommandWorker());
  EXPECT_EQ(counted.sent, 0);
  EXPECT_EQ(m_boxes.size(), 1u);
  const std::string box = m_boxes.empty() ? "" : m_boxes[0];
  EXPECT_TRUE(has(box, "Nothing was restored")) << box;
  EXPECT_TRUE(has(box, "goes on from a log backup that is not checked")) << box;
  EXPECT_EQ(sums(db), before);
  zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", db});
  EXPECT_TRUE(has(show.out, "status=online")) << show.out;
}

}  // namespace
