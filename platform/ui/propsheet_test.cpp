/*
 * Drives PropertySheet through scripts that whenModal runs once the sheet's dialog is on screen
 * inside doModal, so each script is registered before doModal is called. The bundle gives two page
 * templates, each with one edit, and Page logs every call the sheet makes on it into a shared
 * list. The file-chooser tests check the filter and default-extension helpers, and a hook that
 * answers in the user's place.
 */
#include "propsheet.h"

#include <wx/button.h>

#include <thread>

#include "ddx.h"
#include "filechooser.h"
#include "msgbox.h"
#include "tabstrip.h"
#include "uidriver.h"
#include "uitestutil.h"

namespace zkui {
namespace {

// Templates 400 and 401 each hold one edit, 1401 and 1411; 499 is absent, so the broken sheet can
// fail on it.
const char kBundle[] = R"(
dialog 400 0 0 300 120 "General" child
  static -1 7 10 80 17 "Node:"
  edit 1401 90 7 150 22 ""
end
dialog 401 0 0 320 150 "Log" child
  static -1 7 10 80 17 "Days:"
  edit 1411 90 7 60 22 "" number
end
)";

// Records what the sheet asks of it; a change of its edit marks it modified.
class Page : public PropertyPage {
 public:
  // The log is held by reference and shared by both pages of a test, so its order shows the order
  // of the calls.
  Page(int templateId, int editId, std::vector<std::string>& log)
      : PropertyPage(templateId), m_editId(editId), m_log(log) {}
  std::string m_value = "x";
  bool m_refuseApply = false;

 protected:
  // Binds the edit to m_value, which the tests read after Apply and OK.
  void doDataExchange(DataExchange& dx) override { dx.text(m_editId, m_value); }
  bool onNotify(const Notification& n) override {
    // Any edit change marks the page modified, which enables Apply.
    if (n.kind == NotifyKind::EditChanged) setModified();
    return false;
  }
  // Records the call and then returns true; the comma expression does both.
  bool onSetActive() override { return record("active"), true; }
  bool onApply() override {
    record("apply");
    // Setting m_refuseApply makes Apply, and so OK, leave the sheet open.
    return !m_refuseApply;
  }
  void onReset() override { record("reset"); }

 private:
  void record(const std::string& what) {
    m_log.push_back(std::to_string(templateId()) + " " + what);
  }
  int m_editId;
  std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;
using SheetWindow = UiTest;

bool applyEnabled(wxDialog& d) {
  // drive::find searches the dialog by control id.
  return drive::find(kIdApply, &d)->IsEnabled();
}

TEST_F(SheetWindow, ApplyIsEnabledByAChangeAndAppliesEachModifiedPageOnce) {
  TempBundle bundle(kBundle);
  Log log;
  Page general(400, 1401, log), logPage(401, 1411, log);
  PropertySheet sheet("Preferences", nullptr);
  sheet.addPage(&general);
  sheet.addPage(&logPage);
  drive::whenModal([&](wxDialog& d) {
    EXPECT_EQ("Preferences", d.GetTitle().utf8_string());
    EXPECT_EQ(2, sheet.tabs()->itemCount());
    EXPECT_EQ("Log", sheet.tabs()->itemText(1));
    EXPECT_FALSE(applyEnabled(d));
    // Page 401 is created only when its tab is clicked below.
    EXPECT_EQ(nullptr, logPage.window());  // made when its tab first comes to the front
    drive::type(1401, "node7", &d);
    EXPECT_TRUE(applyEnabled(d));
    EXPECT_TRUE(sheet.tabs()->clickTab(1));
    EXPECT_TRUE(logPage.window()->IsShown());
    EXPECT_FALSE(general.window()->IsShown());
    drive::type(1411, "30", &d);
    // Clearing the log drops the "active" entries so that only apply calls are compared.
    log.clear();
    drive::click(kIdApply, &d);
    // Both pages were modified and are applied in page order.
    EXPECT_EQ((Log{"400 apply", "401 apply"}), log);
    EXPECT_FALSE(applyEnabled(d));
    EXPECT_EQ("node7", general.m_value);
    log.clear();
    // drive::click refuses a disabled control, so no apply is logged here.
    drive::click(kIdApply, &d);  // disabled: nothing
    drive::type(1411, "31", &d);
    drive::click(kIdOk, &d);  // OK applies what is modified, then closes
    // Only page 401 was modified again, so OK applies it alone.
    EXPECT_EQ((Log{"401 apply"}), log);
  });
  EXPECT_EQ(kIdOk, sheet.doModal());
  EXPECT_EQ("31", logPage.m_value);
}

// After Apply the sheet keeps a focus that takes keys: Escape closes it as before.
TEST_F(SheetWindow, EscapeClosesTheSheetAfterApply) {
  TempBundle bundle(kBundle);
  Log log;
  Page general(400, 1401, log);
  PropertySheet sheet("Preferences", nullptr);
  sheet.addPage(&general);
  int focusAfterApply = -1;
  drive::whenModal([&](wxDialog& d) {
    drive::type(1401, "node7", &d);
    // Putting the focus on Apply makes updateApply's focus handoff to OK happen.
    ASSERT_TRUE(drive::focus(drive::find(kIdApply, &d)));
    drive::click(kIdApply, &d);
    // The focus moves only after events are pumped.
    drive::pumpUntil([] { return wxWindow::FindFocus() != nullptr; });
    wxWindow* focusP = wxWindow::FindFocus();
    // Only an enabled window with the focus counts; the expectation is OK.
    if (focusP != nullptr && focusP->IsEnabled()) focusAfterApply = focusP->GetId();
    drive::key(WXK_ESCAPE);
    if (d.IsModal()) drive::click(kIdCancel, &d);  // so that a failure does not hang
  });
  EXPECT_EQ(kIdCancel, sheet.doModal());
  EXPECT_EQ(focusAfterApply, kIdOk);
}

TEST_F(SheetWindow, CancelAppliesNothingAndARefusedApplyKeepsTheSheet) {
  TempBundle bundle(kBundle);
  Log log;
  Page general(400, 1401, log), logPage(401, 1411, log);
  // The third argument makes page 1 the start page.
  PropertySheet sheet("Preferences", nullptr, 1);
  sheet.addPage(&general);
  sheet.addPage(&logPage);
  drive::whenModal([&](wxDialog& d) {
    EXPECT_EQ(1, sheet.activeIndex());  // the start page
    EXPECT_EQ(nullptr, general.window());
    drive::type(1411, "12", &d);
    logPage.m_refuseApply = true;
    log.clear();
    drive::click(kIdOk, &d);
    // Only page 401 is modified; its refusal keeps the dialog modal.
    EXPECT_EQ((Log{"401 apply"}), log);
    EXPECT_TRUE(d.IsModal());  // still up
    EXPECT_TRUE(applyEnabled(d));
    log.clear();
    // Escape sent to the edit reaches the dialog's key hook, which cancels and resets the one page
    // that was made.
    drive::key(WXK_ESCAPE, 0, drive::find(1411, &d));
  });
  EXPECT_EQ(kIdCancel, sheet.doModal());
  EXPECT_EQ((Log{"401 reset"}), log);  // only the page that was made; nothing applied

  // The close box is Cancel too, and a missing template fails the sheet.
  drive::whenModal([](wxDialog& d) { drive::close(&d); });
  // The same sheet runs a second time because its page windows were destroyed after the first run.
  EXPECT_EQ(kIdCancel, sheet.doModal());
  Page missing(499, 1, log);
  PropertySheet broken("Broken", nullptr);
  broken.addPage(&missing);
  // Template 499 is not in the bundle, so doModal fails without showing anything.
  EXPECT_EQ(kDialogFailed, broken.doModal());
}

TEST(FileChooser, FiltersAndDefaultExtensions) {
  EXPECT_EQ("Logs (*.log)|*.log|All (*.*)|*.*",
            toolkitFilter("Logs (*.log)|*.log|All (*.*)|*.*||"));
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  // An extension is added only when the file name has none: the dot in "/tmp.d" is in a folder and
  // does not count. An empty extension or an empty path leaves the path as it is.
  const Case cases[] = {{"/tmp/a", "log", "/tmp/a.log"},
                        {"/tmp/a.txt", "log", "/tmp/a.txt"},
                        {"/tmp.d/a", "log", "/tmp.d/a.log"},
                        {"/tmp/a", "", "/tmp/a"},
                        {"", "log", ""}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, withDefaultExtension(c.path, c.extension));
}

TEST(FileChooser, TheHookAnswersForTheUserOnAnyThread) {
  std::vector<FileChooserRequest> seen;
  FileChooserHook previous = setFileChooserHook([&](const FileChooserRequest& r, std::string& p) {
    seen.push_back(r);
    if (r.title == "No") return kIdBoxCancel;
    p = "/var/backups/sales";
    return kIdBoxOk;
  });
  FileChooserRequest save;
  save.save = true;
  save.title = "Save list";
  save.defaultExtension = "txt";
  std::string path = "unchanged";
  int answer = 0;
  // Called from a worker thread, the hook still answers. The default extension is added to the
  // hook's path, so "sales" becomes "sales.txt".
  std::thread worker([&] { answer = chooseFile(save, path); });
  worker.join();
  EXPECT_EQ(kIdBoxOk, answer);
  EXPECT_EQ("/var/backups/sales.txt", path);
  FileChooserRequest refused;
  refused.title = "No";
  path = "unchanged";
  EXPECT_EQ(kIdBoxCancel, chooseFile(refused, path));
  // On Cancel the path is left unchanged.
  EXPECT_EQ("unchanged", path);
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(seen[0].save);
  // The earlier hook is restored so that later tests get normal behavior.
  setFileChooserHook(previous);
}

}  // namespace
}  // namespace zkui
