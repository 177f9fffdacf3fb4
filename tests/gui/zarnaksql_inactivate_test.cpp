// End to end: zarnaksqlc backs up a database of the emulated SQL Server three times (full,
// differential, log); zarnaksql, run as a user runs it in this process, shows the Inactivate
// tab, lists the servers, databases and active backups that the storage server holds, and
// inactivates two checked backups through the progress dialog (answering the storage server's
// password prompts); zarnaksqlc then lists those two as inactive and the third as active. With
// ZARNAK_SCREENSHOTS set, the window and the progress dialog are written there as PNG files.
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbkwin.h"
#include "dinactwin.h"
#include "dsqlguiapp_testutil.h"

namespace {

using guitest::computerName;
using guitest::pumpUntil;

// Answers every password prompt of the storage server with "secret" while it lives (the
// queries of the tree log on from the user-interface thread, each with a prompt of its own).
class PromptAnswerer : public wxTimer {
 public:
  PromptAnswerer() { Start(20); }
  void Notify() override {
    wxDialog* promptP = zkui::drive::activeModal();
    if (promptP == nullptr || !promptP->IsShownOnScreen() ||
        zkui::drive::find(IDC_PWPROMPT_PASSWORD, promptP) == nullptr) {
      return;
    }
    zkui::drive::type(IDC_PWPROMPT_PASSWORD, "secret", promptP);
    zkui::drive::click(zkui::kIdOk, promptP);
    ++answered;
  }
  int answered = 0;
};

class InactivateFromTheWindow : public guitest::ZarnaksqlStart {
 protected:
  zkrun::ProgramRun zarnaksqlc(std::vector<std::string> args) {
    args.push_back("/hublorpassword=secret");
    return zkrun::runProgram(ZARNAKSQLC_PATH, args);
  }
  // zarnaksqlc's backup of sales with the words after "backup sales".
  void backUpSales(const std::vector<std::string>& args) {
    std::vector<std::string> backup{"backup", "sales"};
    backup.insert(backup.end(), args.begin(), args.end());
    zkrun::ProgramRun made = zarnaksqlc(backup);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  }
  // The inactivate window brought up by the Inactivate tab of the backup window, its tree opened
  // down to this machine's server (the storage server's password prompts answered); null when
  // it does not come up.
  DInactivateFrame* openInactivateWindow() {
    DMainFrame* mainP = m_app.mainFrame();
    if (!zkui::drive::menu(mainP, ID_TOGGLE_INACTIVATE_TAB)) return nullptr;
    auto* backupP = dynamic_cast<DBackupFrame*>(mainP->childFrame(FRAME_BACKUP));
    if (backupP == nullptr || !backupP->backupTabView()->tabControl()->clickTab(FRAME_INACTIVATE))
      return nullptr;
    if (!pumpUntil([&] { return mainP->currentPage() == FRAME_INACTIVATE; })) return nullptr;
    auto* frameP = dynamic_cast<DInactivateFrame*>(mainP->childFrame(FRAME_INACTIVATE));
    if (frameP == nullptr) return nullptr;
    wxTreeCtrl* treeP = frameP->treeWindow();
    PromptAnswerer prompts;
    if (!zkui::drive::expand(treeP, zkui::drive::treeItem(treeP, {kServers})) ||
        !zkui::drive::expand(treeP, zkui::drive::treeItem(treeP, {kServers, computerName()}))) {
      return nullptr;
    }
    return frameP;
  }
  // Sales' rows on the page with the rows `rows` checked by their pictures; the page's list.
  static wxListCtrl* checkRows(DInactivateFrame* frameP, const std::vector<long>& rows) {
    wxTreeCtrl* treeP = frameP->treeWindow();
    wxTreeItemId sales = zkui::drive::treeItem(treeP, {kServers, computerName(), "sales"});
    EXPECT_TRUE(zkui::drive::clickItem(treeP, sales));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; }));
    auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_INACTIVATE_LIST, frameP));
    if (listP == nullptr) return nullptr;
    for (long row : rows) EXPECT_TRUE(zkui::drive::clickRow(listP, row, zkui::HitPart::Picture));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetItemImage(sales) != S_CLEAR; }))
        << "the rows' clicks do not reach the tree";
    return listP;
  }
  // Presses Inactivate and waits for the progress dialog's end, which *progressP notes (with its
  // picture `shot`).
  static void inactivate(DInactivateFrame* frameP, Progress* progressP, const std::string& shot) {
    answerProgress(progressP, shot);
    ASSERT_TRUE(zkui::drive::click(IDC_INACTIVATE_BUTTON, frameP));
    ASSERT_TRUE(pumpUntil([] { return DCommandWorker::statusDialog() == nullptr; }))
        << "the inactivation does not end";
    EXPECT_TRUE(zkui::drive::drain());
  }
  static inline const std::string kServers = "SQL Servers";
  // A command runner that counts what the window sends and runs none of it.
  struct CountedCommands : DCommandRunner {
    uint32_t runCommand(commandInfo*) override { return ++sent, RC_CANCELED_BY_USER; }
    int sent = 0;
  };
  // Each stored backup that `q hublor` lists: its type and whether it is active.
  static std::vector<std::pair<std::string, std::string>> listed(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> backups;
    std::istringstream in(out);
    std::string type;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (first == "Backup" && second == "type") words >> type;
      if (line.rfind("Active,", 0) == 0) backups.emplace_back(type, "Active");
      if (line.rfind("Inactive,", 0) == 0) backups.emplace_back(type, "Inactive");
    }
    return backups;
  }
};

TEST_F(InactivateFromTheWindow, TheCheckedBackupsAreInactivatedForZarnaksqlcToo) {
  demoSqlServer();
  for (const char* type : {"full", "diff"}) {
    zkrun::ProgramRun backup = zarnaksqlc({"backup", "sales", type});
    ASSERT_EQ(backup.exitCode, 0) << backup.out << backup.err;
  }
  zkrun::ProgramRun log = zarnaksqlc({"backup", "sales", "log", "/truncate=no"});
  ASSERT_EQ(log.exitCode, 0) << log.out << log.err;
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);

  // The Inactivate tab of the backup window brings the inactivate window up.
  DMainFrame* mainP = m_app.mainFrame();
  DInactivateFrame* frameP = openInactivateWindow();
  ASSERT_NE(frameP, nullptr) << "the inactivate window does not come up with its servers";
  ASSERT_EQ(mainP->currentPage(), FRAME_INACTIVATE);

  // The tree: the servers with backups, their databases, the database's active backups.
  const std::string server = computerName();
  wxTreeCtrl* treeP = frameP->treeWindow();
  EXPECT_EQ(zkui::drive::childTexts(treeP, zkui::drive::treeItem(treeP, {kServers})),
            std::vector<std::string>{server});
  EXPECT_EQ(zkui::drive::childTexts(treeP, zkui::drive::treeItem(treeP, {kServers, server})),
            std::vector<std::string>{"sales"});
  wxTreeItemId sales = zkui::drive::treeItem(treeP, {kServers, server, "sales"});
  EXPECT_EQ(zkui::drive::childTexts(treeP, sales),
            (std::vector<std::string>{"full", "difffull", "log"}));

  // The list: a database's backups, one backup's details (SQL Server 2000: no version 7 columns).
  auto* listP = dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_INACTIVATE_LIST, frameP));
  ASSERT_NE(listP, nullptr);
  wxTreeItemId full = zkui::drive::treeItem(treeP, {kServers, server, "sales", "full"});
  ASSERT_TRUE(zkui::drive::clickItem(treeP, full));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == full; })) << "full is not selected";
  EXPECT_EQ(listP->GetColumnCount(), 14);
  EXPECT_EQ(listP->GetItemText(0, 12).rfind("8.", 0), 0u) << listP->GetItemText(0, 12);
  ASSERT_TRUE(zkui::drive::clickItem(treeP, sales));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == sales; })) << "sales is not selected";
  EXPECT_EQ(listP->GetColumnCount(), 7);
  ASSERT_EQ(listP->GetItemCount(), 3);
  ASSERT_TRUE(zkui::drive::clickRow(listP, 0, zkui::HitPart::Picture));
  ASSERT_TRUE(zkui::drive::clickRow(listP, 1, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(sales) != S_CLEAR; }))
      << "the rows' clicks do not reach the tree";
  EXPECT_EQ(treeP->GetItemImage(sales), S_PARTIAL);
  shoot(mainP, "zarnaksql-inactivate-window.png");

  Progress progress;
  ASSERT_NO_FATAL_FAILURE(inactivate(frameP, &progress, "zarnaksql-inactivate-progress.png"));
  EXPECT_FALSE(progress.caption.empty());
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  // Built again down to the server, which is found but not expanded; the list is empty.
  wxTreeItemId serverItem = zkui::drive::treeItem(treeP, {kServers, server});
  ASSERT_TRUE(serverItem.IsOk());
  EXPECT_FALSE(treeP->IsExpanded(serverItem));
  EXPECT_EQ(listP->GetItemCount(), 0);
  mainP->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);

  // The activity log names the databases inactivated, the storage server's events each backup
  // with its type as it reads in a sentence.
  std::ifstream logFile(agentDir() + "zarnaksql.log");
  std::string logText((std::istreambuf_iterator<char>(logFile)), {});
  EXPECT_NE(logText.find("Inactivation of 2 chosen backups started: databases sales,"),
            std::string::npos)
      << logText;
  zkrun::ProgramRun events = zkrun::runProgram(HUBLORSIM_PATH, {"events"});
  for (const char* type : {"Full", "DiffFull"}) {
    EXPECT_NE(
        events.out.find("Inactivating the " + std::string(type) + " backup of database sales."),
        std::string::npos)
        << events.out;
  }

  zkrun::ProgramRun query = zarnaksqlc({"q", "hublor", "sales", "/all"});
  ASSERT_EQ(query.exitCode, 0) << query.out << query.err;
  EXPECT_EQ(listed(query.out),
            (std::vector<std::pair<std::string, std::string>>{
                {"Full", "Inactive"}, {"DiffFull", "Inactive"}, {"Log", "Active"}}))
      << query.out;
}

// A log inactivated from the middle of its chain (sales: full, log, log; the first log checked)
// leaves the later log listed where no restore applies it: the progress dialog names it in a row
// of sales with what to do, as zarnaksqlc's inactivation names it, and its message line says
// how many rows name what was left, in place of only the code's reference to the activity log.
TEST_F(InactivateFromTheWindow, ALogLeftWithoutItsChainIsNamedInTheProgressDialog) {
  demoSqlServer();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"full"}, {"log"}, {"log"}}) {
    ASSERT_NO_FATAL_FAILURE(backUpSales(args));
  }
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
  DInactivateFrame* frameP = openInactivateWindow();
  ASSERT_NE(frameP, nullptr) << "the inactivate window does not come up with its servers";
  ASSERT_NE(checkRows(frameP, {1}), nullptr);

  Progress progress;
  ASSERT_NO_FATAL_FAILURE(
      inactivate(frameP, &progress, "zarnaksql-inactivate-left-without-chain.png"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);

  EXPECT_EQ(progress.operation, "The inactivation failed with return code 402.");
  EXPECT_EQ(progress.rowName, "sales");
  EXPECT_NE(progress.rowText.find("The Log backup of database sales with the identity "),
            std::string::npos)
      << progress.rowText;
  EXPECT_NE(progress.rowText.find("Back the database up in full"), std::string::npos)
      << progress.rowText;
  EXPECT_EQ(statusBlankLineFeeds(progress.message)
                .rfind("Listed backups that no restore can apply after this inactivation: 1 (the "
                       "rows at the top of the list name each and say what to do).",
                       0),
            0u)
      << progress.message;
  // The later log is the one named, and it stays listed.
  zkrun::ProgramRun query = zarnaksqlc({"q", "hublor", "sales", "/all"});
  ASSERT_EQ(query.exitCode, 0) << query.out << query.err;
  EXPECT_EQ(listed(query.out), (std::vector<std::pair<std::string, std::string>>{
                                   {"Full", "Active"}, {"Log", "Inactive"}, {"Log", "Active"}}))
      << query.out;
}

// A backup of a checked database made between the rows shown and the press (a schedule's, or
// another agent's): sales listed full, differential and two logs, the two logs checked, then a
// log or a differential made by zarnaksqlc (the storage server keeps one differential active:
// the one shown is no longer listed). Inactivate sends nothing: the window says what is listed
// now that it did not show and what it showed that is gone, and shows the rows again as listed;
// the storage server inactivated nothing at the window's request, and every log is active.
TEST_F(InactivateFromTheWindow, ABackupMadeAfterTheRowsWereShownStopsTheInactivation) {
  struct Case {
    std::vector<std::string> made;
    std::vector<std::string> rowsAfter;
  } kCases[] = {
      {{"log", "/truncate=no"}, {"full", "difffull", "log", "log", "log"}},
      {{"diff"}, {"full", "log", "log", "log", "difffull"}},
  };
  demoSqlServer();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"full"}, {"diff"}, {"log", "/truncate=no"}, {"log", "/truncate=no"}}) {
    ASSERT_NO_FATAL_FAILURE(backUpSales(args));
  }
  ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
  DInactivateFrame* frameP = openInactivateWindow();
  ASSERT_NE(frameP, nullptr) << "the inactivate window does not come up with its servers";
  wxTreeCtrl* treeP = frameP->treeWindow();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.made[0]);
    ASSERT_NE(checkRows(frameP, {2, 3}), nullptr);
    ASSERT_NO_FATAL_FAILURE(backUpSales(c.made));

    m_boxes.clear();
    CountedCommands counted;
    DApplicationController::setCommandRunner(&counted);
    ASSERT_TRUE(zkui::drive::click(IDC_INACTIVATE_BUTTON, frameP));
    EXPECT_TRUE(zkui::drive::drain());
    DApplicationController::setCommandRunner(&theCommandWorker());
    EXPECT_EQ(counted.sent, 0) << "an inactivation is sent";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("Nothing was inactivated: the backups the storage server lists "
                              "changed after their rows were shown"),
              std::string::npos)
        << m_boxes[0];
    EXPECT_NE(m_boxes[0].find(" is listed now and was not shown."), std::string::npos)
        << m_boxes[0];
    shoot(frameP, "zarnaksql-inactivate-listed-changed.png");
    wxTreeItemId sales = zkui::drive::treeItem(treeP, {kServers, computerName(), "sales"});
    ASSERT_TRUE(sales.IsOk()) << "sales is not shown again";
    EXPECT_EQ(zkui::drive::childTexts(treeP, sales), c.rowsAfter);
    EXPECT_EQ(treeP->GetItemImage(sales), S_CLEAR);
  }
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);

  zkrun::ProgramRun events = zkrun::runProgram(HUBLORSIM_PATH, {"events"});
  EXPECT_EQ(events.out.find("Inactivating the"), std::string::npos) << events.out;
  zkrun::ProgramRun query = zarnaksqlc({"q", "hublor", "sales", "/all"});
  ASSERT_EQ(query.exitCode, 0) << query.out << query.err;
  std::vector<std::pair<std::string, std::string>> logs;
  for (const auto& backup : listed(query.out))
    if (backup.first == "Log") logs.push_back(backup);
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, std::string>>(3, {"Log", "Active"})))
      << query.out;
}

}  // namespace
