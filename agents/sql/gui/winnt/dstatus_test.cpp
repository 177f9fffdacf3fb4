// The progress dialog on real windows with reports from several threads, the command worker
// beside it, and the storage-server password dialogs asked for from a worker thread, over the
// agent's message repository and the storage stand-in. With ZARNAK_SCREENSHOTS set, the dialogs
// are written there as PNG files.
#include "dstatus.h"

#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agtlog.h"
#include "agtrc.h"
#include "baseeri.h"
#include "dcmdworker.h"
#include "dpasswd.h"
#include "dsqlguiapp.h"
#include "eriparms.h"
#include "frame.h"
#include "msgbox.h"
#include "msgfile.h"
#include "msgrepo.h"
#include "nlssetup.h"
#include "pelkapi_testutil.h"
#include "psutil.h"
#include "resbundle.h"
#include "uidriver.h"
#include "uitestutil.h"

namespace {

using zkui::drive::find;
using zkui::drive::pumpUntil;

std::mutex gShownMutex;
std::vector<std::string> gShown;  // the messages the program showed, guarded by gShownMutex

void catchText(const char* textP) {
  std::lock_guard<std::mutex> hold(gShownMutex);
  gShown.push_back(textP);
}

std::string labelOf(int id, wxWindow* withinP) {
  return zkui::drive::text(find(id, withinP));
}

int barOf(int id, wxWindow* withinP) {
  auto* barP = dynamic_cast<wxGauge*>(find(id, withinP));
  return barP != nullptr ? barP->GetValue() : -1;
}

StatusInfo report(uint32_t kind) {
  StatusInfo s{};
  s.kind = kind;
  return s;
}

StatusInfo beginOf(const char* nameP, uint32_t item, uint32_t items) {
  StatusInfo s = report(beginStatus);
  s.begin.nameP = nameP;
  s.begin.item = item;
  s.begin.items = items;
  return s;
}

StatusInfo endOf(const char* nameP, int rc, const char* textP, uint64_t bytes) {
  StatusInfo s = report(endStatus);
  s.end.nameP = nameP;
  s.end.rc = rc;
  s.end.textP = textP;
  s.end.bytes = bytes;
  s.end.elapsedSeconds = 2.0;
  return s;
}

// A request that reports progress until it is cancelled, as a transfer's monitor would.
class ReportingRequest : public DBaseEri {
 public:
  explicit ReportingRequest(CStatus* statusP) : m_statusP(statusP) {}
  int SetupEnvironment() override { return RC_OK; }
  int CleanupEnvironment() override { return RC_OK; }
  int ProcessRequestDetails() override {
    for (uint64_t n = 1; GetCancelStatus() == 0; n++) {
      StatusInfo s = report(progressStatus);
      s.progress.bytesConsumed = n;
      s.progress.objectSize = 1000000;
      m_statusP->doCommandStatus(s);
      m_reports++;
    }
    return RC_CANCELED_BY_USER;
  }
  std::atomic<int> m_reports{0};

 private:
  CStatus* m_statusP;
};

class ProgressDialog : public StorageFixture {
 protected:
  void SetUp() override {
    if (!zkui::uiTestHaveDisplay()) GTEST_SKIP() << "no display";
    StorageFixture::SetUp();
    std::filesystem::copy_file(ZK_MESSAGE_REPOSITORY, agentDir() + "sqlAMENG.txt");
    std::shared_ptr<const zkui::ResourceBundle> bundle;
    ASSERT_EQ(zkui::ResourceBundle::load(ZK_GUI_BUNDLE, bundle, nullptr), zkui::kResOk);
    zkui::setCurrentResources(bundle);
    nlsOutputCallback outputs[NLS_NUM_SEVERITIES];
    for (auto& o : outputs) o = catchText;
    nlsSetup(outputs);
    optSetAgentDirRtn(psGetAgentDir);
    ASSERT_EQ(NLInit("AMENG", 10, 1, 1, 1, 1), 0);
    m_logP = new CLog();
    setActivityLog(m_logP);
    ASSERT_EQ(m_logP->SetLogName((agentDir() + "zarnaksql.log").c_str()), 0);
    zkui::setScreenArea({0, 0, 1024, 768});
    std::lock_guard<std::mutex> hold(gShownMutex);
    gShown.clear();
  }
  void TearDown() override {
    if (!zkui::uiTestHaveDisplay()) return;
    delete setActivityLog(nullptr);
    NLTerm();
    nlsCleanup();
    optSetAgentDirRtn(nullptr);
    zkui::setCurrentResources(nullptr);
    zkui::setScreenArea({});
    StorageFixture::TearDown();
  }
  static void shoot(wxWindow* windowP, const std::string& name) {
    const char* dirP = std::getenv("ZARNAK_SCREENSHOTS");
    if (dirP == nullptr || windowP == nullptr) return;
    std::filesystem::create_directories(dirP);
    EXPECT_TRUE(zkui::drive::drain());  // the layout that waits for idle time
    EXPECT_EQ(zkui::drive::screenshot(windowP, std::string(dirP) + "/" + name), 0);
  }
  static std::vector<std::string> shown() {
    std::lock_guard<std::mutex> hold(gShownMutex);
    return gShown;
  }
  std::string logText() {
    std::ifstream in(agentDir() + "zarnaksql.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  CLog* m_logP = nullptr;
};

// Waits for the step, for at most a minute (a loaded machine), so that a lost step fails
// instead of hanging.
void waitForStep(const std::atomic<int>& step, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (step.load() < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(step.load(), n) << "step " << n << " did not come within a minute";
}

// The request's thread, a transfer's monitor and a thread of a waiting interface call, one
// after the other by `step` (3 when all have reported); the first reports wait until the
// dialog is ready.
std::vector<std::thread> reportFromThreeThreads(CStatus& status, std::atomic<int>& step) {
  std::vector<std::thread> threads;
  threads.emplace_back([&status, &step] {
    status.doCommandStatus(report(startStatus));
    status.doCommandStatus(beginOf("sales", 1, 3));
    status.doCommandStatus(endOf("sales", 0, nullptr, 2097152));
    status.doCommandStatus(beginOf("master", 2, 3));
    status.doCommandStatus(endOf("master", 418, "The storage server refused\nthe object.", 0));
    status.doCommandStatus(beginOf("orders", 3, 3));
    step = 1;
  });
  threads.emplace_back([&status, &step] {
    waitForStep(step, 1);
    StatusInfo s = report(progressStatus);
    s.progress.bytesConsumed = 400;
    s.progress.objectSize = 1000;
    status.doCommandStatus(s);
    step = 2;
  });
  threads.emplace_back([&status, &step] {
    waitForStep(step, 2);
    StatusInfo s = report(waitStatus);
    s.wait.apiNameP = "HUBLOR";
    status.doCommandStatus(s);
    step = 3;
  });
  return threads;
}

// The dialog's title, labels, bars and list after the three threads' reports.
void expectTheThreeThreadsReports(wxDialog& dialog) {
  EXPECT_EQ(dialog.GetTitle().utf8_string(), "Backing up SQL Server databases");
  EXPECT_EQ(labelOf(IDC_STATUS_OPERATION, &dialog), "Backing up database orders");
  EXPECT_EQ(labelOf(IDC_STATUS_MESSAGE, &dialog), "Waiting for the HUBLOR interface ");
  EXPECT_EQ(barOf(IDC_STATUS_OVERALL_BAR, &dialog), 66);
  EXPECT_EQ(barOf(IDC_STATUS_OBJECT_BAR, &dialog), 40);
  auto* listP = dynamic_cast<wxListCtrl*>(find(IDC_STATUS_LIST, &dialog));
  ASSERT_NE(listP, nullptr);
  ASSERT_EQ(listP->GetItemCount(), 2);
  EXPECT_EQ(listP->GetItemText(0, 0).utf8_string(), "master");  // the newest on top
  EXPECT_EQ(listP->GetItemText(0, 1).utf8_string(),
            "The backup failed: The storage server refused the object. ");
  EXPECT_EQ(listP->GetItemText(1, 0).utf8_string(), "sales");
}

// While the command runs: OK is disabled, and Close and Alt+F4 do nothing.
void expectNothingEndsTheRunningCommand(wxDialog& dialog, CStatus& status) {
  EXPECT_FALSE(find(IDC_STATUS_OK, &dialog)->IsEnabled());
  EXPECT_FALSE(zkui::drive::click(IDC_STATUS_OK, &dialog));
  zkui::drive::close(&dialog);
  zkui::drive::key(WXK_F4, zkui::drive::kKeyAlt, &dialog);
  EXPECT_TRUE(zkui::drive::drain());  // what the gestures queued: nothing is to come of it
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_FALSE(status.okEnabled());
}

// The dialog cannot be made smaller than it started; made larger, the buttons stay at the
// bottom and the list fills the room above them.
void expectTheListFillsALargerDialog(wxDialog& dialog) {
  EXPECT_EQ(dialog.GetMinSize(), dialog.GetSize());
  wxSize larger = dialog.GetSize() + wxSize(100, 80);
  dialog.SetSize(larger);
  EXPECT_TRUE(pumpUntil([&] {
    return dialog.GetSize() == larger &&
           find(IDC_STATUS_LIST, &dialog)->GetRect().GetRight() + 1 == dialog.GetClientSize().x - 7;
  }));
  wxSize client = dialog.GetClientSize();
  wxRect ok = find(IDC_STATUS_OK, &dialog)->GetRect();
  wxRect list = find(IDC_STATUS_LIST, &dialog)->GetRect();
  EXPECT_EQ(ok.GetBottom() + 1, client.y - 7);
  EXPECT_EQ(list.GetRight() + 1, client.x - 7);
  EXPECT_EQ(list.GetBottom() + 1, ok.y - 7);
}

// Reports from three threads reach the dialog, which ends only by OK once the command has
// ended.
TEST_F(ProgressDialog, ShowsReportsFromThreeThreadsAndEndsOnlyByOkOnceTheCommandHasEnded) {
  CStatus status;
  status.setStatusCommand(3);
  std::atomic<int> step{0};
  std::vector<std::thread> reporters = reportFromThreeThreads(status, step);
  std::thread ender;
  zkui::drive::whenModal([&](wxDialog& dialog) {
    ASSERT_TRUE(pumpUntil([&] { return step.load() == 3; }));
    ASSERT_NO_FATAL_FAILURE(expectTheThreeThreadsReports(dialog));
    shoot(&dialog, "zarnaksql-progress.png");
    expectNothingEndsTheRunningCommand(dialog, status);
    expectTheListFillsALargerDialog(dialog);

    // The command ends: OK and Close work, Stop does not.
    ender = std::thread([&] { EXPECT_EQ(status.enableOkButton(), 0); });
    ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
    EXPECT_FALSE(find(IDC_STATUS_STOP, &dialog)->IsEnabled());
    EXPECT_TRUE(zkui::drive::click(IDC_STATUS_OK, &dialog));
  });
  EXPECT_EQ(status.doModal(), zkui::kIdOk);
  status.markClosed();
  for (std::thread& reporter : reporters) reporter.join();
  ender.join();
  // The window is gone: a late report has no effect and says so.
  EXPECT_EQ(status.doCommandStatus(report(startStatus)), RC_INTERNAL_ERROR);
}

TEST_F(ProgressDialog, StopAndEscapeCancelTheRunningRequestWhileItsReportsArrive) {
  for (const char* how : {"stop", "escape"}) {
    SCOPED_TRACE(how);
    CStatus status;
    status.setStatusCommand(3);
    ReportingRequest request(&status);
    std::thread worker([&] {
      EXPECT_EQ(eriRunRequest(&request, "test", 0), uint32_t(RC_CANCELED_BY_USER));
      status.enableOkButton();
    });
    zkui::drive::whenModal([&](wxDialog& dialog) {
      ASSERT_TRUE(pumpUntil([&] { return request.m_reports.load() > 20; }));
      if (std::string(how) == "stop") {
        EXPECT_TRUE(zkui::drive::click(IDC_STATUS_STOP, &dialog));
      } else {
        zkui::drive::key(WXK_ESCAPE, 0, &dialog);
      }
      ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
      EXPECT_TRUE(dialog.IsShown());
      // Once the command has ended, Escape closes the dialog as OK does.
      zkui::drive::key(WXK_ESCAPE, 0, &dialog);
    });
    EXPECT_EQ(status.doModal(), zkui::kIdOk);
    status.markClosed();
    worker.join();
    EXPECT_EQ(request.GetCancelStatus(), 1u);
  }
  std::string log = logText();
  EXPECT_NE(log.find("ZUD5300W"), std::string::npos) << log;
}

// A restore that reports a database until it is cancelled, then ends it cancelled and finishes
// the command, as the restore request does.
class CancelledRestore : public ReportingRequest {
 public:
  explicit CancelledRestore(CStatus* statusP) : ReportingRequest(statusP), m_statusP(statusP) {}
  int ProcessRequestDetails() override {
    m_statusP->doCommandStatus(report(startStatus));
    m_statusP->doCommandStatus(beginOf("sales", 1, 1));
    int rc = ReportingRequest::ProcessRequestDetails();
    // The engine's text of a cancel while SQL Server restored the database.
    std::string text = messageText(zmsg::RESTORE_CANCELLED, "sales") + "\n" +
                       messageText(zmsg::RESTORE_LEFT_RESTORING, "sales");
    m_statusP->doCommandStatus(endOf("sales", rc, rc == RC_OK ? nullptr : text.c_str(), 0));
    StatusInfo finish = report(finishStatus);
    finish.finish.rc = rc;
    m_statusP->doCommandStatus(finish);
    return rc;
  }

 private:
  CStatus* m_statusP;
};

// Stop in a restore: the message line names the database left restoring, and the worker's last
// report, which comes after the finish, follows the warning instead of hiding it.
TEST_F(ProgressDialog, StopInARestoreLeavesTheDatabaseLeftRestoringOnTheMessageLine) {
  CStatus status;
  status.setStatusCommand(71);
  CancelledRestore request(&status);
  std::thread worker([&] {
    char buffer[ERI_MSG_BUFFER_LEN + 1] = "";
    int rc = static_cast<int>(eriRunRequest(&request, "test", 0));
    EXPECT_EQ(rc, RC_CANCELED_BY_USER);
    // The worker's own end of a command that did not succeed.
    if (rc != RC_OK) DCommandWorker::reportFailure(&status, rc, buffer);
    status.enableOkButton();
  });
  std::string messageLine, operationLine;
  zkui::drive::whenModal([&](wxDialog& dialog) {
    ASSERT_TRUE(pumpUntil([&] { return request.m_reports.load() > 20; }));
    EXPECT_TRUE(zkui::drive::click(IDC_STATUS_STOP, &dialog));
    ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
    EXPECT_TRUE(zkui::drive::drain());  // the last report's update of the labels
    messageLine = labelOf(IDC_STATUS_MESSAGE, &dialog);
    operationLine = labelOf(IDC_STATUS_OPERATION, &dialog);
    shoot(&dialog, "zarnaksql-status-left-restoring.png");
    zkui::drive::click(IDC_STATUS_OK, &dialog);
  });
  EXPECT_EQ(status.doModal(), zkui::kIdOk);
  status.markClosed();
  worker.join();
  const std::string left = "Database sales is left restoring: restore it again to use it.";
  EXPECT_EQ(messageLine.rfind(left, 0), 0u) << messageLine;
  EXPECT_NE(messageLine.find("ZUD0150W"), std::string::npos) << messageLine << "|" << operationLine;
  EXPECT_EQ(operationLine.rfind("The restore was cancelled (return code 415)", 0), 0u)
      << operationLine;
}

// SQL Server's message of a failed restore, longer than the result column shows: a double
// click on its row (or Enter) shows the row whole, its database and its result. The caption
// names the SQL Server the restore works on, and a skipped log's row where it was to go.
TEST_F(ProgressDialog, ARowsWholeResultShowsOnADoubleClick) {
  CStatus status;
  status.setStatusCommand(71);
  status.setServer("VM\\INST2");
  std::string sqlText =
      "SQL Server refused the restore (message 3154): The backup set holds a "
      "backup of a database other than the existing 'sales_f' database.";
  for (int i = 0; i < 6; ++i) sqlText += " Check the database name, or restore WITH REPLACE.";
  sqlText += " END";
  std::thread reporter([&] {
    status.doCommandStatus(report(startStatus));
    StatusInfo b = beginOf("sales", 1, 2);
    b.begin.secondNameP = "sales_f";
    status.doCommandStatus(b);
    StatusInfo failed = endOf("sales", RC_SQL_API_FAILURE, sqlText.c_str(), 0);
    failed.end.secondNameP = "sales_f";
    status.doCommandStatus(failed);
    StatusInfo skipped = endOf("sales\\20261212161928\\000001", RC_SKIPPED, nullptr, 0);
    skipped.end.secondNameP = "sales_f";
    status.doCommandStatus(skipped);
    status.enableOkButton();
  });
  std::vector<std::string> boxes;
  zkui::MessageBoxHook previous = zkui::setMessageBoxHook([&](const zkui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return zkui::kIdBoxOk;
  });
  std::string caption;
  std::vector<std::string> names;
  zkui::drive::whenModal([&](wxDialog& dialog) {
    ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
    EXPECT_TRUE(zkui::drive::drain());
    caption = dialog.GetTitle().utf8_string();
    auto* listP = dynamic_cast<wxListCtrl*>(find(IDC_STATUS_LIST, &dialog));
    ASSERT_NE(listP, nullptr);
    ASSERT_EQ(listP->GetItemCount(), 2);
    for (long row = 0; row < 2; ++row) names.push_back(listP->GetItemText(row, 0).utf8_string());
    shoot(&dialog, "zarnaksql-status-long-result.png");
    EXPECT_TRUE(zkui::drive::clickRow(listP, 1, zkui::HitPart::Label, zkui::drive::Mouse::Double));
    EXPECT_TRUE(pumpUntil([&] { return !boxes.empty(); }));
    zkui::drive::click(IDC_STATUS_OK, &dialog);
  });
  EXPECT_EQ(status.doModal(), zkui::kIdOk);
  status.markClosed();
  reporter.join();
  zkui::setMessageBoxHook(previous);
  EXPECT_EQ(caption, "Restoring databases on SQL Server VM\\INST2");
  EXPECT_EQ(names, (std::vector<std::string>{"sales \u2192 sales_f", "sales \u2192 sales_f"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "sales \u2192 sales_f\n\nThe restore failed: " + sqlText + " ");
}

TEST_F(ProgressDialog, TheWorkerRunsEachCommandBesideTheDialogAndShowsItsFailure) {
  struct Case {
    uint32_t command;
    bool failureShown;
  };
  // Command 0 ends before the dialog can be up: its end still reaches the dialog. Commands 7
  // and 72 are no commands of the worker; a backup without its record cannot run.
  const Case cases[] = {{0, false}, {7, true}, {72, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string messageLine;
    zkui::drive::whenModal([&](wxDialog& dialog) {
      CStatus* statusP = DCommandWorker::statusDialog();
      ASSERT_NE(statusP, nullptr);
      ASSERT_TRUE(pumpUntil([&] { return statusP->okEnabled(); }));
      messageLine = labelOf(IDC_STATUS_MESSAGE, &dialog);
      zkui::drive::click(IDC_STATUS_OK, &dialog);
    });
    commandInfo info{c.command, nullptr};
    EXPECT_EQ(theCommandWorker().runCommand(&info), 0u);
    EXPECT_EQ(DCommandWorker::statusDialog(), nullptr);
    EXPECT_EQ(guiOptions().command, c.command);
    EXPECT_EQ(!messageLine.empty(), c.failureShown) << messageLine;
    if (c.failureShown) {
      EXPECT_EQ(messageLine.rfind("ZUD0003E", 0), 0u) << messageLine;  // the message of 419
    }
  }
  // Without a dialog a report is dropped with 419.
  EXPECT_EQ(DCommandWorker::doCommandStatus(report(startStatus)), RC_INTERNAL_ERROR);
}

TEST_F(ProgressDialog, ADialogThatCannotOpenEndsTheCommandWith419AndNothingWaitsForIt) {
  zkui::TempBundle empty("string 1 \"nothing\"\n");
  commandInfo info{3, nullptr};
  EXPECT_EQ(theCommandWorker().runCommand(&info), uint32_t(RC_INTERNAL_ERROR));
  EXPECT_EQ(DCommandWorker::statusDialog(), nullptr);
}

// Runs fn on a thread while the user-interface thread serves its calls; fn's result.
int onWorker(const std::function<int()>& fn) {
  std::atomic<bool> done{false};
  int rc = -1;
  std::thread worker([&] {
    rc = fn();
    done = true;
    zkui::uiNotify();
  });
  zkui::uiWaitFor([&] { return done.load(); });
  worker.join();
  return rc;
}

TEST_F(ProgressDialog, APasswordRequestFromAWorkerShowsTheDialogAndFillsTheBuffer) {
  const std::string longest(64, 'p');
  struct Case {
    int reason;
    std::vector<std::string> entries;  // typed into the dialog's edits, in order
    bool ok;
    int rc;
    std::string password;
  };
  const Case cases[] = {
      {137, {"secret"}, true, 0, "secret"},    {137, {longest}, true, 0, longest},
      {137, {"secret"}, false, 101, ""},  // cancelled
      {52, {"new1", "new1"}, true, 0, "new1"}, {52, {"new1", "new1"}, false, 101, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    zkui::drive::whenModal([&](wxDialog& dialog) {
      int ids[] = {IDC_PWPROMPT_PASSWORD};
      int verifyIds[] = {IDC_PWVERIFY_PASSWORD, IDC_PWVERIFY_VERIFY};
      int* idsP = c.reason == 52 ? verifyIds : ids;
      for (size_t i = 0; i < c.entries.size(); i++) {
        EXPECT_TRUE(zkui::drive::type(idsP[i], c.entries[i], &dialog));
      }
      if (c.reason == 52 && c.ok) shoot(&dialog, "zarnaksql-password-verify.png");
      if (c.reason == 137 && c.ok) shoot(&dialog, "zarnaksql-password.png");
      zkui::drive::click(c.ok ? zkui::kIdOk : zkui::kIdCancel, &dialog);
    });
    char buffer[DPASSWORD_BUFFER_SIZE] = "old";
    int rc = onWorker(
        [&] { return guiPasswordCallback(c.reason, 0, "", "NODE1", buffer, sizeof buffer, ""); });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(std::string(buffer), c.password);
  }
  // The expired password's message came before the dialog.
  std::vector<std::string> texts = shown();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("0257"), std::string::npos) << texts[0];
}

// The password edits count characters, the buffer bytes: a password of wide characters within
// the edit's 64 characters but beyond the buffer's 64 bytes is refused with both numbers and the
// dialog stays open, in the prompt and in both entries of the verify dialog; a password that
// fits reaches the buffer whole.
TEST_F(ProgressDialog, APasswordWiderThanItsBufferIsRefusedWhole) {
  std::vector<std::string> boxes;
  zkui::setMessageBoxHook([&boxes](const zkui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return zkui::kIdBoxOk;
  });
  std::string wide, fitting;
  for (int i = 0; i < 40; ++i) wide += "\u00e9";     // 40 characters, 80 bytes
  for (int i = 0; i < 32; ++i) fitting += "\u00e9";  // 64 bytes
  struct Case {
    int request;
    std::vector<int> edits;
  };
  const Case kCases[] = {{DPASSWORD_ASK_CURRENT, {IDC_PWPROMPT_PASSWORD}},
                         {DPASSWORD_ASK_NEW, {IDC_PWVERIFY_PASSWORD, IDC_PWVERIFY_VERIFY}}};
  for (const Case& c : kCases) {
    for (size_t wideEdit = 0; wideEdit < c.edits.size(); ++wideEdit) {
      boxes.clear();
      bool openAfterOk = false;
      zkui::drive::whenModal([&](wxDialog& dialog) {
        for (size_t i = 0; i < c.edits.size(); ++i)
          zkui::drive::type(c.edits[i], i == wideEdit ? wide : fitting, &dialog);
        zkui::drive::click(zkui::kIdOk, &dialog);
        openAfterOk = dialog.IsShown();
        zkui::drive::type(c.edits[wideEdit], fitting, &dialog);
        zkui::drive::click(zkui::kIdOk, &dialog);
      });
      char buffer[DPASSWORD_BUFFER_SIZE] = "";
      runPasswordDialog(c.request, nullptr, buffer, sizeof buffer);
      EXPECT_TRUE(openAfterOk) << c.request << " " << wideEdit;
      EXPECT_EQ(boxes,
                (std::vector<std::string>{messageText(zmsg::GUI_TEXT_TOO_LONG, size_t{80}, 64u)}));
      EXPECT_EQ(std::string(buffer), fitting);
    }
  }
  zkui::setMessageBoxHook(nullptr);
}

TEST_F(ProgressDialog, EmptyOrDifferingEntriesKeepTheDialogOpenWithTheirMessage) {
  // The prompt refuses an empty entry and takes no 65th character.
  zkui::drive::whenModal([&](wxDialog& dialog) {
    zkui::drive::click(zkui::kIdOk, &dialog);
    EXPECT_TRUE(dialog.IsShown());
    zkui::drive::type(IDC_PWPROMPT_PASSWORD, std::string(65, 'x'), &dialog);
    zkui::drive::click(zkui::kIdOk, &dialog);
    if (dialog.IsShown()) zkui::drive::click(zkui::kIdCancel, &dialog);
  });
  char buffer[DPASSWORD_BUFFER_SIZE] = "";
  runPasswordDialog(DPASSWORD_ASK_CURRENT, nullptr, buffer, sizeof buffer);
  EXPECT_LE(std::string(buffer).size(), 64u);
  std::vector<std::string> texts = shown();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("0161"), std::string::npos) << texts[0];

  // The verify dialog compares exactly: a case-different entry is refused with 162.
  zkui::drive::whenModal([&](wxDialog& dialog) {
    zkui::drive::type(IDC_PWVERIFY_PASSWORD, "Secret", &dialog);
    zkui::drive::type(IDC_PWVERIFY_VERIFY, "secret", &dialog);
    zkui::drive::click(zkui::kIdOk, &dialog);
    EXPECT_TRUE(dialog.IsShown());
    zkui::drive::click(zkui::kIdCancel, &dialog);
  });
  runPasswordDialog(DPASSWORD_ASK_NEW, nullptr, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  texts = shown();
  EXPECT_NE(texts.back().find("0162"), std::string::npos) << texts.back();
}

TEST_F(ProgressDialog, TheChangeDialogChangesThePasswordOnTheStorageServer) {
  makeApi("NODE1", "secret", nullptr, guiPasswordCallback);
  ASSERT_EQ(m_Api->Setup(), 0);
  ASSERT_EQ(m_Api->Init(&m_Status), 0);
  char password[DPASSWORD_BUFFER_SIZE] = "secret";
  std::string optFile = optionFilePath();
  auto fill = [](wxDialog& dialog, const char* oldP, const char* newP, const char* againP) {
    zkui::drive::type(IDC_PWCHANGE_OLD, oldP, &dialog);
    zkui::drive::type(IDC_PWCHANGE_NEW, newP, &dialog);
    zkui::drive::type(IDC_PWCHANGE_VERIFY, againP, &dialog);
    zkui::drive::click(zkui::kIdOk, &dialog);
  };
  // A repetition that differs in letter case only is refused with 259; a wrong old password
  // with 161; then the change goes through.
  zkui::drive::whenModal([&](wxDialog& dialog) {
    fill(dialog, "secret", "Newer1", "newer1");
    EXPECT_TRUE(dialog.IsShown());
    fill(dialog, "wrong", "newer1", "newer1");
    EXPECT_TRUE(dialog.IsShown());
    shoot(&dialog, "zarnaksql-password-change.png");
    fill(dialog, "secret", "newer1", "newer1");
  });
  DPasswordChange change(password, optFile.c_str(), nullptr);
  EXPECT_EQ(change.doModal(), zkui::kIdOk);
  EXPECT_STREQ(password, "newer1");
  std::vector<std::string> texts = shown();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("0259"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("0161"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("0260"), std::string::npos) << texts[2];

  // The new password logs on; Cancel leaves the caller's buffer alone.
  PeekApiDL check("NODE1", "newer1", nullptr, nullptr);
  pelkUint32_t handle = 0;
  EXPECT_EQ(check.Logon(&m_Status, nullptr, &handle), 0);
  check.Logoff(&m_Status, handle);
  zkui::drive::whenModal([&](wxDialog& dialog) {
    zkui::drive::type(IDC_PWCHANGE_OLD, "newer1", &dialog);
    zkui::drive::click(zkui::kIdCancel, &dialog);
  });
  DPasswordChange again(password, optFile.c_str(), nullptr);
  EXPECT_EQ(again.doModal(), zkui::kIdCancel);
  EXPECT_STREQ(password, "newer1");
}

TEST_F(ProgressDialog, TheChangeCallbackCopiesNoMoreThanItsBufferTakes) {
  char buffer[DPASSWORD_BUFFER_SIZE + 8];
  std::memset(buffer, '#', sizeof buffer);
  const std::string text(200, 't');
  EXPECT_EQ(
      passwordChangeCallback(109, 0, text.c_str(), nullptr, buffer, DPASSWORD_BUFFER_SIZE, nullptr),
      0);
  EXPECT_EQ(std::string(buffer), std::string(DPASSWORD_MAX_CHARS, 't'));
  EXPECT_EQ(buffer[DPASSWORD_BUFFER_SIZE], '#');  // nothing written past the buffer
  // The flag 1 of code 111: the client keeps the password; any other code asks nothing.
  EXPECT_EQ(
      passwordChangeCallback(111, 1, nullptr, nullptr, buffer, DPASSWORD_BUFFER_SIZE, nullptr), 0);
  EXPECT_EQ(passwordChangeCallback(7, 0, nullptr, nullptr, buffer, DPASSWORD_BUFFER_SIZE, nullptr),
            0);
  std::vector<std::string> texts = shown();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("0160"), std::string::npos) << texts[0];
}

}  // namespace
