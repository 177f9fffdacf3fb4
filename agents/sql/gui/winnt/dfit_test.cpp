// Every window and dialog of zarnaksql shows its texts whole at the main window's default size
// (818x536) on a 1024x768 screen: no text wider or taller than its control, no control out of
// its window or over another one, a page smaller than its content scrolls, and the progress
// dialog's message line shows a message of two lines and a warning naming a long database, and
// a message box shows a long name without spaces within the screen. With ZARNAK_SCREENSHOTS set,
// each window is written there as a PNG file.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agtrc.h"
#include "dcmdworker.h"
#include "dguiopts.h"
#include "dlisted.h"
#include "dmainfrm.h"
#include "dmsgbox.h"
#include "dpagetab.h"
#include "drestpage.h"
#include "dsqlguiapp_testutil.h"
#include "dsqllogin.h"
#include "dstandby.h"
#include "dstatus.h"
#include "eriparms.h"
#include "errormsg.h"
#include "notify.h"
#include "tabstrip.h"

namespace {

using guitest::ZarnaksqlStart;
using zkui::drive::pumpUntil;

std::string nameOf(wxWindow* w) {
  std::ostringstream out;
  out << wxString(w->GetClassInfo()->GetClassName()).utf8_string() << " " << w->GetId() << " \""
      << w->GetLabel().utf8_string() << "\"";
  return out.str();
}

// The lines a label takes when its words wrap at `width` (a label wraps at its width).
int wrappedLines(wxWindow* w, const wxString& text, int width) {
  int lines = 0;
  for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
    ++lines;
    wxString line;
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      wxString longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && w->GetTextExtent(longer).x > width) {
        ++lines;
        line = word;
      } else {
        line = longer;
      }
    }
  }
  return lines;
}

// A window whose children the templates place (the frame and the splitter place their own).
bool isContainer(wxWindow* w) {
  return dynamic_cast<wxPanel*>(w) || dynamic_cast<wxDialog*>(w) ||
         dynamic_cast<zkui::TabStrip*>(w);
}

// What a user could not read whole under `w`: texts wider or taller than their controls, tabs
// cut by their strip, controls out of their window's area (a scrolled page's whole area), and
// controls over one another (group boxes and tab strips hold controls and are left out).
void findClipped(wxWindow* w, std::vector<std::string>& out) {
  if (!w->IsShown()) return;
  wxSize size = w->GetSize();
  wxString label = w->GetLabel();
  if (dynamic_cast<wxStaticBox*>(w)) {
    if (!label.empty() && w->GetTextExtent(label).x + 16 > size.x)
      out.push_back(nameOf(w) + ": the text is wider than the group");
  } else if (dynamic_cast<wxStaticText*>(w)) {
    int lines = wrappedLines(w, label, size.x);
    // A label never cuts a word: one wider than the label is cut off at its edge.
    for (const wxString& word : wxSplit(label, ' ', '\0')) {
      for (const wxString& part : wxSplit(word, '\n', '\0')) {
        if (w->GetTextExtent(part).x > size.x)
          out.push_back(nameOf(w) + ": a word is wider than the text's " + std::to_string(size.x) +
                        " pixels");
      }
    }
    if (!label.empty() && lines * w->GetCharHeight() > size.y)
      out.push_back(nameOf(w) + ": " + std::to_string(lines) + " lines do not fit " +
                    std::to_string(size.y) + " pixels");
  } else if (dynamic_cast<wxButton*>(w)) {
    if (w->GetTextExtent(wxControl::RemoveMnemonics(label)).x + 12 > size.x)
      out.push_back(nameOf(w) + ": the text is wider than the button");
  } else if (dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w)) {
    wxSize best = w->GetBestSize();
    if (best.x > size.x || best.y > size.y)
      out.push_back(nameOf(w) + ": needs " + std::to_string(best.x) + "x" + std::to_string(best.y) +
                    ", has " + std::to_string(size.x) + "x" + std::to_string(size.y));
  } else if (auto* tabsP = dynamic_cast<zkui::TabStrip*>(w)) {
    for (int i = 0; i < tabsP->itemCount(); ++i) {
      wxClientDC dc(tabsP);
      dc.SetFont(tabsP->GetFont());
      wxRect r = tabsP->itemRect(i);
      if (r.GetRight() >= tabsP->GetClientSize().x ||
          dc.GetTextExtent(wxString::FromUTF8(tabsP->itemText(i))).x > r.width)
        out.push_back(nameOf(w) + ": tab \"" + tabsP->itemText(i) + "\" is cut");
    }
  }
  if (!isContainer(w)) {
    for (wxWindow* childP : w->GetChildren()) {
      if (!childP->IsTopLevel()) findClipped(childP, out);
    }
    return;
  }
  wxSize area = w->GetVirtualSize();
  std::vector<wxWindow*> shown;
  for (wxWindow* childP : w->GetChildren()) {
    if (childP->IsTopLevel() || !childP->IsShown()) continue;
    wxRect r = childP->GetRect();
    if (auto* scrolledP = dynamic_cast<wxScrolledWindow*>(w))
      r.Offset(scrolledP->CalcUnscrolledPosition(wxPoint(0, 0)));
    if (r.x < 0 || r.y < 0 || r.GetRight() >= area.x || r.GetBottom() >= area.y)
      out.push_back(nameOf(childP) + ": out of its window");
    if (!dynamic_cast<wxStaticBox*>(childP) && !dynamic_cast<zkui::TabStrip*>(childP)) {
      for (wxWindow* otherP : shown) {
        if (otherP->GetRect().Intersects(childP->GetRect()))
          out.push_back(nameOf(childP) + ": over " + nameOf(otherP));
      }
      shown.push_back(childP);
    }
    findClipped(childP, out);
  }
}

std::string clippedIn(wxWindow* w) {
  std::vector<std::string> found;
  findClipped(w, found);
  std::string text;
  for (const std::string& f : found) text += "\n  " + f;
  return text;
}

class WindowsFit : public ZarnaksqlStart {
 protected:
  void SetUp() override {
    ZarnaksqlStart::SetUp();
    if (IsSkipped()) return;
    demoSqlServer();
    ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
    m_frameP = m_app.mainFrame();
    ASSERT_NE(m_frameP, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return m_frameP->IsShownOnScreen(); }));
    m_frameP->SetSize(0, 0, 818, 536);
    EXPECT_TRUE(zkui::drive::drain());
  }
  void TearDown() override {
    if (m_frameP != nullptr) {
      m_frameP->Close();
      EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
      m_app.exitInstance();
    }
    ZarnaksqlStart::TearDown();
  }
  // Runs `open`, which shows a modal dialog; checks and shoots the dialog, then closes it with
  // `closeId`, or with its close box when it has no such button.
  void checkModal(const std::string& shot, const std::function<void()>& open, int closeId,
                  const std::function<void(wxDialog&)>& more = nullptr) {
    bool seen = false;
    zkui::drive::whenModal([&](wxDialog& d) {
      seen = true;
      EXPECT_TRUE(zkui::drive::drain());
      EXPECT_EQ(clippedIn(&d), "") << shot;
      if (more) more(d);
      shoot(&d, shot);
      if (!zkui::drive::click(closeId, &d)) zkui::drive::close(&d);
    });
    open();
    EXPECT_TRUE(seen) << shot;
  }

  DMainFrame* m_frameP = nullptr;
};

TEST_F(WindowsFit, EveryWindowShowsItsTextsWholeAtTheDefaultSize) {
  const struct {
    int kind;
    const char* shot;
  } kWindows[] = {
      {FRAME_BACKUP, "fit-backup.png"},         {FRAME_BACKUP_GF, "fit-backup-gf.png"},
      {FRAME_RESTORE, "fit-restore.png"},       {FRAME_RESTORE_GF, "fit-restore-gf.png"},
      {FRAME_INACTIVATE, "fit-inactivate.png"},
  };
  for (const auto& w : kWindows) {
    theRootController().openView(w.kind);
    EXPECT_TRUE(zkui::drive::drain());
    ASSERT_EQ(m_frameP->currentPage(), w.kind) << w.shot;
    // The longest summary of a point in time the restore page shows.
    if (wxWindow* summaryP = zkui::drive::find(IDC_RESTORE_PIT_SUMMARY, m_frameP)) {
      summaryP->SetLabel(
          "The log is restored up to just before the mark end_of_month_close set after "
          "12/31/2026 23:59:59.");
    }
    EXPECT_EQ(clippedIn(m_frameP), "") << w.shot;
    shoot(m_frameP, w.shot);
  }
}

TEST_F(WindowsFit, EveryDialogShowsItsTextsWhole) {
  checkModal(
      "fit-login.png", [&] { m_frameP->onSqlLogin(); }, zkui::kIdCancel);
  checkModal(
      "fit-sqlinfo.png", [&] { m_frameP->onSqlServerInfo(); }, zkui::kIdOk);
  checkModal(
      "fit-about.png", [&] { m_frameP->onAbout(); }, zkui::kIdOk);
  checkModal(
      "fit-config-general.png", [&] { m_frameP->onConfiguration(); }, zkui::kIdCancel,
      [&](wxDialog& d) {
        zkui::TabStrip* tabsP = nullptr;
        for (wxWindow* c : d.GetChildren()) {
          if (auto* t = dynamic_cast<zkui::TabStrip*>(c)) tabsP = t;
        }
        ASSERT_NE(tabsP, nullptr);
        for (int i = 1; i < tabsP->itemCount(); ++i) {
          ASSERT_TRUE(tabsP->clickTab(i));
          EXPECT_TRUE(zkui::drive::drain());
          EXPECT_EQ(clippedIn(&d), "") << "configuration page " << i;
          shoot(&d, "fit-config-" + std::to_string(i) + ".png");
        }
        tabsP->clickTab(0);
      });
  snprintf(guiOptions().szHublorPassword, sizeof guiOptions().szHublorPassword, "%s", "secret");
  checkModal(
      "fit-storage-server.png", [&] { m_frameP->onAboutStorageServer(); }, 2015);
  // The dialogs as their templates make them.
  const struct {
    int templateId;
    const char* shot;
  } kDialogs[] = {
      {502, "fit-password.png"}, {503, "fit-password-new.png"}, {504, "fit-password-change.png"},
      {149, "fit-into.png"},     {150, "fit-standby.png"},      {147, "fit-relocate.png"},
      {118, "fit-pit.png"},
  };
  for (const auto& t : kDialogs) {
    zkui::Dialog dialog(t.templateId, m_frameP);
    checkModal(
        t.shot, [&] { dialog.doModal(); }, zkui::kIdCancel);
  }
}

// The message line holds a message of two lines, as a failure's text often is, or an
// inactivation's count of what it left listed before the worker's text of the code, and the
// operation line a restore's closing line with large counts and backups left out.
TEST_F(WindowsFit, TheProgressDialogShowsATwoLineMessageWhole) {
  const struct {
    int id;
    std::string text;
  } lines[] = {
      {IDC_STATUS_MESSAGE,
       "ZUD0419E The storage server refused the session: the network connection failed. "
       "The server at host backup-server-01 did not answer within 60 seconds."},
      {IDC_STATUS_OPERATION, messageText(zmsg::GUI_STATUS_RESTORE_DONE_LEFT_OUT, "2,495,488,512",
                                         "1,234.17", "14,769.70", 12u)},
      // An inactivation's count of what it left listed, and the worker's text of its code.
      {IDC_STATUS_MESSAGE, messageText(zmsg::GUI_STATUS_INACTIVATE_LEFT_LISTED, 12u) + " " +
                               messageText(agentRcMessage(RC_NOT_ALL_DONE), "")},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    CStatus status;
    status.setStatusCommand(3);
    checkModal(
        "fit-progress.png", [&] { status.doModal(); }, IDC_STATUS_OK,
        [&](wxDialog& d) {
          wxWindow* lineP = zkui::drive::find(line.id, &d);
          ASSERT_NE(lineP, nullptr);
          lineP->SetLabel(wxString::FromUTF8(line.text));
          EXPECT_GE(wrappedLines(lineP, lineP->GetLabel(), lineP->GetSize().x), 2);
          EXPECT_EQ(clippedIn(&d), "");
          status.enableOkButton();
        });
  }
}

// The reports of a restore of database "big" that ends with rc, as the engine sends them from
// a thread of its own, and the worker's end of it: its last report when it failed, then OK.
std::thread reportRestoreOfBig(CStatus& status, int rc, const char* reasonP,
                               const char* intoP = "big", const char* noteP = nullptr) {
  return std::thread([&status, rc, reasonP, intoP, noteP] {
    StatusInfo s{};
    s.kind = startStatus;
    status.doCommandStatus(s);
    s = StatusInfo{};
    s.kind = beginStatus;
    s.begin.nameP = "big";
    s.begin.secondNameP = intoP;
    s.begin.item = 1;
    s.begin.items = 1;
    status.doCommandStatus(s);
    s = StatusInfo{};
    s.kind = endStatus;
    s.end.nameP = "big";
    s.end.rc = rc;
    s.end.textP = reasonP;
    s.end.noteP = noteP;
    s.end.bytes = 8520704;
    status.doCommandStatus(s);
    s = StatusInfo{};
    s.kind = finishStatus;
    s.finish.rc = rc;
    s.finish.totalBytes = 8520704;
    s.finish.elapsedSeconds = 0.19;
    status.doCommandStatus(s);
    char buffer[ERI_MSG_BUFFER_LEN + 1] = "";
    if (rc != RC_OK) DCommandWorker::reportFailure(&status, rc, buffer);
    status.enableOkButton();
  });
}

// The tip the first row of the progress list shows with the pointer over its result.
wxString tipOverFirstRow(wxListCtrl* listP) {
  wxWindow* rowsP = zkui::rowWindow(listP);
  wxPoint over(listP->GetColumnWidth(0) + 20, 0);
  int flags = 0;
  while (over.y < 80 && listP->HitTest(over, flags) != 0) over.y += 2;
  wxMouseEvent motion(wxEVT_MOTION);
  motion.SetPosition(over);
  motion.SetEventObject(rowsP);
  rowsP->GetEventHandler()->ProcessEvent(motion);
  return rowsP->GetToolTipText();
}

// A restore stopped inside a database: the closing line, the warning that the database is left
// restoring and every row's result are read whole, the result column with its scroll bar.
TEST_F(WindowsFit, TheProgressDialogShowsAStoppedRestoreWhole) {
  CStatus status;
  status.setStatusCommand(71);
  // The engine's text of the cancel, with SQL Server keeping the database restoring.
  const std::string kReason =
      "ZUD5124W The restore of backup big full 12/12/2026 10:00:00 into database big was "
      "cancelled by the user.\n" +
      messageText(zmsg::RESTORE_LEFT_RESTORING, "big");
  std::thread reporter;
  checkModal(
      "fit-progress-stopped.png", [&] { status.doModal(); }, IDC_STATUS_OK,
      [&](wxDialog& d) {
        reporter = reportRestoreOfBig(status, RC_CANCELED_BY_USER, kReason.c_str());
        ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
        EXPECT_TRUE(zkui::drive::drain());
        EXPECT_EQ(zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &d)),
                  "Database big is left restoring: restore it again to use it. ZUD0150W The "
                  "operation was cancelled by the user.");
        EXPECT_EQ(clippedIn(&d), "");
        auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_STATUS_LIST, &d));
        ASSERT_NE(listP, nullptr);
        ASSERT_EQ(listP->GetItemCount(), 1);
        wxString result = listP->GetItemText(0, 1);
        EXPECT_NE(result.utf8_string().find(kReason.substr(0, kReason.find('\n'))),
                  std::string::npos)
            << result;
        EXPECT_GT(listP->GetColumnWidth(1), listP->GetTextExtent(result).x);
        // The pointer over the row's result shows all of it.
        EXPECT_EQ(tipOverFirstRow(listP), result);
      });
  reporter.join();
}

// A file group restored alone: the message line says that SQL Server keeps the database it went
// into restoring and what to restore next, whole.
TEST_F(WindowsFit, TheProgressDialogShowsADatabaseWaitingForItsLogsWhole) {
  CStatus status;
  status.setStatusCommand(71);
  status.expectWaiting({{"big", "big_filegroups"}});
  std::thread reporter;
  checkModal(
      "fit-progress-waiting.png", [&] { status.doModal(); }, IDC_STATUS_OK,
      [&](wxDialog& d) {
        reporter = reportRestoreOfBig(status, RC_OK, nullptr, "big_filegroups");
        ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
        EXPECT_TRUE(zkui::drive::drain());
        std::string line = zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &d));
        EXPECT_EQ(line.rfind("Database big_filegroups is left restoring", 0), 0u) << line;
        auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_STATUS_LIST, &d));
        ASSERT_NE(listP, nullptr);
        EXPECT_EQ(listP->GetItemText(0, 0).utf8_string(), "big \u2192 big_filegroups");
        EXPECT_EQ(clippedIn(&d), "");
      });
  reporter.join();
}

// A window made smaller than its default scrolls its tab view (a form view smaller than its
// template) over the whole of the view's area, in place of cutting the page off.
TEST_F(WindowsFit, AFormViewSmallerThanItsContentScrolls) {
  theRootController().openView(FRAME_RESTORE);
  EXPECT_TRUE(zkui::drive::drain());
  m_frameP->SetSize(0, 0, 640, 400);
  EXPECT_TRUE(zkui::drive::drain());
  auto* childP = dynamic_cast<DTreePageFrame*>(m_frameP->childFrame(FRAME_RESTORE));
  ASSERT_NE(childP, nullptr);
  for (DControlledView* viewP : {childP->tabView(), childP->page()}) {
    auto* dialogP = dynamic_cast<zkui::Dialog*>(viewP);
    ASSERT_NE(dialogP, nullptr);
    wxWindow* windowP = dialogP->window();
    const zkui::Rect& t = dialogP->dialogTemplate()->rect;
    EXPECT_GE(windowP->GetVirtualSize().x, t.width) << dialogP->templateId();
    EXPECT_GE(windowP->GetVirtualSize().y, t.height) << dialogP->templateId();
    bool smaller = windowP->GetClientSize().y < t.height;
    EXPECT_EQ(windowP->HasScrollbar(wxVERTICAL), smaller) << dialogP->templateId();
  }
  auto* viewP = dynamic_cast<zkui::Dialog*>(childP->tabView());
  EXPECT_TRUE(viewP->window()->HasScrollbar(wxVERTICAL));
  EXPECT_EQ(clippedIn(viewP->window()), "");
  shoot(m_frameP, "fit-restore-small.png");
  // Scrolled down to its end, the view shows the page's Restore button.
  auto* scrolledP = dynamic_cast<wxScrolledWindow*>(viewP->window());
  ASSERT_NE(scrolledP, nullptr);
  scrolledP->Scroll(0, 1000);
  EXPECT_TRUE(zkui::drive::drain());
  wxWindow* restoreP = zkui::drive::find(IDC_RESTORE_RESTORE, scrolledP);
  ASSERT_NE(restoreP, nullptr);
  wxRect view = scrolledP->GetScreenRect(), button = restoreP->GetScreenRect();
  EXPECT_TRUE(view.Contains(button))
      << view.x << "," << view.y << " " << view.width << "x" << view.height << " does not hold "
      << button.x << "," << button.y << " " << button.width << "x" << button.height;
  shoot(m_frameP, "fit-restore-small-scrolled.png");
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Message boxes shown as the user sees them (no test hook answers them).
class MessageBoxesFit : public WindowsFit {
 protected:
  void SetUp() override {
    WindowsFit::SetUp();
    zkui::setMessageBoxHook(nullptr);
  }
  // Runs `open`; the first message box it shows is checked, shot and closed.
  void checkBox(const std::string& shot, const std::function<void()>& open) {
    bool seen = false;
    zkui::drive::whenModal([&](wxDialog& box) {
      seen = true;
      EXPECT_TRUE(zkui::drive::drain());
      EXPECT_EQ(clippedIn(&box), "") << shot;
      wxRect r = box.GetScreenRect();
      EXPECT_TRUE(wxRect(0, 0, 1024, 768).Contains(r))
          << shot << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
      shoot(&box, shot);
      zkui::drive::close(&box);
    });
    open();
    EXPECT_TRUE(seen) << shot;
  }
  // Types `text` into the edit `id` of the dialog `open` shows and checks the refusal OK shows.
  void checkRefusal(const std::string& shot, const std::function<void()>& open, int id,
                    const std::string& text, int choose = 0) {
    checkModal("dialog-" + shot, open, zkui::kIdCancel, [&](wxDialog& d) {
      if (choose != 0) zkui::drive::click(choose, &d);
      ASSERT_TRUE(zkui::drive::type(id, text, &d)) << shot;
      checkBox(shot, [&] { zkui::drive::click(zkui::kIdOk, &d); });
    });
  }
};

// A refusal of a name wider than its entry, and the restore setting that could not be kept with
// the long names of its databases (a name without spaces, in letters wider than a byte), are read
// whole in a box within the screen: a word wider than the box is cut onto lines of their own.
// The database name's refusal is the restore controller's (the dialog's 128 characters always
// fit its entry).
TEST_F(MessageBoxesFit, TheRefusalsAndALongDatabaseNameAreReadWhole) {
  checkBox("box-into-refused.png", [] {
    showMessageBox(messageText(zmsg::GUI_INTO_NAME_TOO_LONG, size_t{513}, 512u).c_str(),
                   DMSG_ERROR);
  });
  DStandby standby(m_frameP);
  checkRefusal(
      "box-standby-refused.png", [&] { standby.doModal(); }, IDC_STANDBY_FILE,
      "C:\\Program Files\\Microsoft SQL Server\\" + repeat("数", 90) + "_undo.dat");
  checkRefusal(
      "box-login-refused.png", [&] { m_frameP->onSqlLogin(); }, IDC_SQLLOGIN_USER,
      repeat("数", 100), IDC_SQLLOGIN_SQLUSERID);
  const std::string server = guitest::computerName() + "\\";
  const std::string kDatabases[] = {
      server + repeat("数", 50),
      server + repeat("数", 128) + ", " + server + repeat("sales_archive_", 9),
      server + repeat("数", 50) + ", " + server + "sales",
  };
  int shot = 0;
  for (const std::string& databases : kDatabases) {
    checkBox("box-setting-failed-" + std::to_string(++shot) + ".png", [&] {
      showMessageNumber(zmsg::GUI_RESTORE_SETTING_FAILED, DMSG_INFORMATION, databases.c_str());
    });
  }
}

// The question before a restore that leaves out the databases whose chain cannot reach the
// point, each row naming the database, the point, the backup that places it and that backup's
// end, with names of the longest kind, is read whole in a box within the screen: a point before
// the start's end, and the rows a run that replaces a database adds, among them those of a
// checked log or differential no restore of the checked backups applies.
TEST_F(MessageBoxesFit, TheDatabasesLeftOutForTheirPointAreReadWhole) {
  const std::string server = guitest::computerName() + "\\";
  const char* point = "12/12/2026 10:00:15";
  const char* ended = "12/12/2026 10:00:20";
  const std::string names[] = {server + repeat("数", 42), server + repeat("sales_archive_", 9)};
  auto row = [&](int message, const std::string& database, const char* type) {
    const std::string backup = database + " " + type + " 12/12/2026 10:00:00";
    if (message == zmsg::GUI_STOP_LOG_OFF_CHAIN)
      return messageText(message, database.c_str(), backup.c_str(), point, backup.c_str(), ended);
    if (message == zmsg::GUI_CHECKED_LOG_CUT || message == zmsg::GUI_CHECKED_DIFF_CUT)
      return messageText(message, database.c_str(), backup.c_str());
    if (message == zmsg::GUI_STOP_AFTER_LAST_CHECKED_LOG) {
      return messageText(message, database.c_str(), point, backup.c_str(), ended, backup.c_str(),
                         ended);
    }
    return message == zmsg::GUI_STOP_AFTER_RESTORE || message == zmsg::GUI_STOP_END_UNKNOWN
               ? messageText(message, database.c_str(), point, backup.c_str())
               : messageText(message, database.c_str(), point, backup.c_str(), ended);
  };
  // Each database once, as a run names it.
  const std::pair<int, int> kBoxes[] = {
      {zmsg::GUI_STOP_BEFORE_START, zmsg::GUI_STOP_BEFORE_START},
      {zmsg::GUI_STOP_AFTER_LAST_LOG, zmsg::GUI_STOP_AFTER_RESTORE},
      {zmsg::GUI_STOP_END_UNKNOWN, zmsg::GUI_STOP_AFTER_LAST_LOG},
      {zmsg::GUI_STOP_LOG_OFF_CHAIN, zmsg::GUI_STOP_LOG_OFF_CHAIN},
      {zmsg::GUI_STOP_AFTER_LAST_CHECKED_LOG, zmsg::GUI_STOP_AFTER_LAST_CHECKED_LOG},
      {zmsg::GUI_CHECKED_LOG_CUT, zmsg::GUI_CHECKED_DIFF_CUT},
  };
  int shot = 0;
  for (const auto& [first, second] : kBoxes) {
    const std::string rows =
        row(first, names[0], first == zmsg::GUI_STOP_END_UNKNOWN ? "full" : "log") + "\n\n" +
        row(second, names[1], second == zmsg::GUI_CHECKED_DIFF_CUT ? "difffull" : "log");
    checkBox("box-stop-left-out-" + std::to_string(++shot) + ".png",
             [&] { showMessageNumber(zmsg::GUI_RESTORE_LEFT_OUT, DMSG_YESNO, rows.c_str()); });
  }
}

// What changed between the rows shown and the press of Restore or Inactivate, a backup a line
// with names of the longest kind, is read whole in a box within the screen.
TEST_F(MessageBoxesFit, TheBackupsListedSinceTheRowsWereShownAreReadWhole) {
  const std::string server = guitest::computerName() + "\\";
  std::vector<std::string> lines;
  for (const std::string& database :
       {server + repeat("数", 42), server + repeat("sales_archive_", 9)}) {
    const std::string backup = database + " log 12/12/2026 10:00:00";
    lines.push_back(messageText(zmsg::GUI_LISTED_SINCE_SHOWN, backup.c_str()));
    lines.push_back(messageText(zmsg::GUI_LISTED_NO_LONGER, backup.c_str()));
  }
  const std::string rows = listedChangesText(lines);
  int shot = 0;
  for (int message : {zmsg::GUI_RESTORE_LISTED_CHANGED, zmsg::GUI_INACTIVATE_LISTED_CHANGED}) {
    checkBox("box-listed-changed-" + std::to_string(++shot) + ".png",
             [&] { showMessageNumber(message, DMSG_INFORMATION, rows.c_str()); });
  }
}

// The warnings of the message line name a database of the longest name its entry takes (42
// letters of three bytes, or 128 of one): a file group restore that leaves it restoring, and a
// restore stopped inside it, are read whole.
TEST_F(WindowsFit, TheProgressDialogShowsTheWarningOfALongNameWhole) {
  const std::string kNames[] = {repeat("数", 42), repeat("sales_archive_", 9) + "sales_ar"};
  for (const std::string& into : kNames) {
    for (int rc : {RC_OK, RC_CANCELED_BY_USER}) {
      CStatus status;
      status.setStatusCommand(71);
      if (rc == RC_OK) status.expectWaiting({{"big", into}});
      std::string reason =
          "ZUD5124W The restore of backup big full 12/12/2026 10:00:00 into "
          "database " +
          into + " was cancelled by the user.\n" +
          messageText(zmsg::RESTORE_LEFT_RESTORING, into.c_str());
      std::thread reporter;
      std::string shot = std::string("fit-progress-long-") + (rc == RC_OK ? "waiting" : "stopped") +
                         (into[0] == 's' ? "-ascii" : "") + ".png";
      checkModal(
          shot, [&] { status.doModal(); }, IDC_STATUS_OK,
          [&](wxDialog& d) {
            reporter = reportRestoreOfBig(status, rc, rc == RC_OK ? nullptr : reason.c_str(),
                                          into.c_str());
            ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
            EXPECT_TRUE(zkui::drive::drain());
            // The line as read, without the breaks cut into a name wider than the line.
            std::string line = zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &d));
            line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
            EXPECT_EQ(line.rfind("Database " + into + " is left restoring", 0), 0u) << line;
            EXPECT_EQ(clippedIn(&d), "") << shot;
            // The row's name, which its column cuts short, is shown whole over the row.
            auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_STATUS_LIST, &d));
            ASSERT_NE(listP, nullptr);
            std::string tip = tipOverFirstRow(listP).utf8_string();
            EXPECT_EQ(tip.rfind("big \u2192 " + into + "\n", 0), 0u) << tip;
          });
      reporter.join();
    }
  }
}

// A database of the longest name recovered just before a mark of the longest name is named
// whole on the message line; its row's tip shows the whole note with the mark.
TEST_F(WindowsFit, TheProgressDialogShowsTheStopPointOfALongNameWhole) {
  const std::string kNames[] = {repeat("数", 42), repeat("sales_archive_", 9) + "sales_ar"};
  const std::string mark = repeat("month_end_", 13);
  for (const std::string& into : kNames) {
    CStatus status;
    status.setStatusCommand(71);
    const std::string note =
        messageText(zmsg::RESTORE_RECOVERED_BEFORE_MARK, into.c_str(), mark.c_str());
    std::thread reporter;
    std::string shot =
        std::string("fit-progress-long-recovered") + (into[0] == 's' ? "-ascii" : "") + ".png";
    checkModal(
        shot, [&] { status.doModal(); }, IDC_STATUS_OK,
        [&](wxDialog& d) {
          reporter = reportRestoreOfBig(status, RC_OK, nullptr, into.c_str(), note.c_str());
          ASSERT_TRUE(pumpUntil([&] { return status.okEnabled(); }));
          EXPECT_TRUE(zkui::drive::drain());
          std::string line = zkui::drive::text(zkui::drive::find(IDC_STATUS_MESSAGE, &d));
          line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
          EXPECT_EQ(line, messageText(zmsg::GUI_STATUS_RECOVERED_AT_STOP, into.c_str()));
          EXPECT_EQ(clippedIn(&d), "") << shot;
          auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_STATUS_LIST, &d));
          ASSERT_NE(listP, nullptr);
          std::string tip = tipOverFirstRow(listP).utf8_string();
          EXPECT_NE(tip.find(note), std::string::npos) << tip;
        });
    reporter.join();
  }
}

}  // namespace
