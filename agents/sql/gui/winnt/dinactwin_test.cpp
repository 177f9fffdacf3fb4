// The inactivate window on a display: the main window with the program's resource library, the
// inactivate window made through the main frame's factory and wired by the application
// controller, stored backups on the storage stand-in and a command runner that runs the
// inactivation it is given on this thread. With ZARNAK_SCREENSHOTS set, the window is written
// there as a PNG file.
#include "dinactwin.h"

#include <string>
#include <vector>

#include "dmsgbox.h"
#include "drestwin_testutil.h"
#include "erifunc.h"
#include "storedbackup_testutil.h"

namespace {

using zkui::drive::pump;
using zkui::drive::pumpUntil;

// Runs each command at once and keeps the command and the names of the backups it was sent.
class InactivateRecorder : public DCommandRunner {
 public:
  uint32_t runCommand(commandInfo* infoP) override {
    command = infoP->command;
    auto* parmsP = static_cast<CInactivateBackupsParms*>(infoP->parmsP);
    sent = entryNames(*parmsP->qryBuListP);
    return eriInactivateBackups(parmsP);
  }
  uint32_t command = 0;
  std::vector<std::string> sent;
};

const std::string kServers = "SQL Servers";

class InactivateWindow : public RestoreWindowsFixture<StoredBackupFixture> {
 protected:
  void SetUp() override {
    RestoreWindowsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DApplicationController::setCommandRunner(&m_runner);
    DMainFrame::setChildFrameFactory(FRAME_INACTIVATE, makeInactivateFrame);
  }
  void TearDown() override {
    if (!zkui::uiTestHaveDisplay()) return;
    DApplicationController::setCommandRunner(nullptr);
    DMainFrame::setChildFrameFactory(FRAME_INACTIVATE, nullptr);
    RestoreWindowsFixture::TearDown();
  }

  // Sales on SRV1: full, differential, log; Staff on SRV2: a full.
  void stock() {
    int minute = 0;
    for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG}) {
      StoredBackup b;
      b.type = type;
      b.time.minute = minute++;
      b.backupSize = 52428800;
      storeBackup(b);
    }
    StoredBackup staff;
    staff.server = "SRV2";
    staff.db = "Staff";
    storeBackup(staff);
  }
  DInactivateFrame* openInactivate() {
    theRootController().openView(FRAME_INACTIVATE);
    pumpUntil([this] { return m_frameP->currentPage() == FRAME_INACTIVATE; });
    return dynamic_cast<DInactivateFrame*>(m_frameP->childFrame(FRAME_INACTIVATE));
  }
  static wxTreeItemId item(DInactivateFrame* frameP, const std::vector<std::string>& path) {
    return zkui::drive::treeItem(frameP->treeWindow(), path);
  }
  static wxListCtrl* list(DInactivateFrame* frameP) {
    return dynamic_cast<wxListCtrl*>(
        frameP->inactivateTabView()->page()->control(IDC_INACTIVATE_LIST));
  }
  // The low-level names of the server's active meta-data objects.
  std::vector<std::string> active(const std::string& server) {
    std::vector<std::string> names;
    for (const qryRespBackupData& o : objects(server + "\\meta\\0000", PELK_ACTIVE)) {
      names.push_back(o.objName.ll);
    }
    return names;
  }

  // Stocks the backups, opens the window and expands the servers and SRV1; `sales` is Sales's
  // item.
  void openAtSales(DInactivateFrame*& frameP, wxTreeItemId& sales) {
    stock();
    frameP = openInactivate();
    ASSERT_NE(frameP, nullptr);
    wxTreeCtrl* treeP = frameP->treeWindow();
    ASSERT_TRUE(zkui::drive::expand(treeP, item(frameP, {kServers})));
    ASSERT_TRUE(zkui::drive::expand(treeP, item(frameP, {kServers, "SRV1"})));
    sales = item(frameP, {kServers, "SRV1", "Sales"});
    ASSERT_TRUE(sales.IsOk());
  }
  // Checks the log in the tree and the full backup by its row: checks follow the tree, a
  // checked backup's row, and a row's click checks its tree item.
  static void checkLogAndFull(DInactivateFrame* frameP, wxTreeItemId sales) {
    wxTreeCtrl* treeP = frameP->treeWindow();
    wxListCtrl* listP = list(frameP);
    ASSERT_NE(listP, nullptr);
    ASSERT_TRUE(zkui::drive::clickItem(treeP, item(frameP, {kServers, "SRV1", "Sales", "log"}),
                                       zkui::HitPart::Picture));
    ASSERT_TRUE(zkui::drive::clickItem(treeP, sales, zkui::HitPart::Label));
    EXPECT_TRUE(pumpUntil([&] { return listP->GetItemCount() == 3; }));
    EXPECT_EQ(rowImage(listP, 2), S_CHECK);
    EXPECT_EQ(rowImage(listP, 0), S_CLEAR);
    ASSERT_TRUE(zkui::drive::clickRow(listP, 0, zkui::HitPart::Picture));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetItemImage(sales) == S_PARTIAL; }));
    EXPECT_EQ(treeP->GetItemImage(item(frameP, {kServers, "SRV1", "Sales", "full"})), S_CHECK);
    EXPECT_EQ(treeP->GetItemImage(sales), S_PARTIAL);
  }

  InactivateRecorder m_runner;
};

// The window made by the main frame's factory is the inactivate controller's, and its page's
// tab is in front among the five.
TEST_F(InactivateWindow, TheWindowIsTheControllersAndItsTabIsInFront) {
  stock();
  DInactivateFrame* frameP = openInactivate();
  ASSERT_NE(frameP, nullptr);
  EXPECT_TRUE(frameP->IsShownOnScreen());
  DInactivateController* controllerP = DApplicationController::getInactivateController();
  ASSERT_NE(controllerP, nullptr);
  EXPECT_EQ(controllerP->getTreeView(), frameP->inactivateTree());
  EXPECT_EQ(controllerP->getPage(), frameP->inactivateTabView()->page());
  zkui::TabStrip* tabsP = frameP->inactivateTabView()->tabControl();
  EXPECT_EQ(tabsP->itemCount(), 5);
  EXPECT_EQ(tabsP->selection(), FRAME_INACTIVATE);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

// The list: the servers, a server's databases, a database's backups, one backup's details.
TEST_F(InactivateWindow, TheListShowsWhatTheSelectedItemHolds) {
  DInactivateFrame* frameP = nullptr;
  wxTreeItemId sales;
  ASSERT_NO_FATAL_FAILURE(openAtSales(frameP, sales));
  wxTreeCtrl* treeP = frameP->treeWindow();
  EXPECT_EQ(treeP->GetChildrenCount(sales, false), 3u);
  wxListCtrl* listP = list(frameP);
  ASSERT_NE(listP, nullptr);
  struct Shown {
    std::vector<std::string> path;
    int columns, rows;
    std::string firstHeader, firstText;
  };
  const Shown kShown[] = {
      {{kServers}, 1, 2, "Servers", "SRV1"},
      {{kServers, "SRV1"}, 1, 1, "Databases", "Sales"},
      {{kServers, "SRV1", "Sales"}, 7, 3, "Backup Type", "full"},
      {{kServers, "SRV1", "Sales", "difffull"}, 14, 1, "Backup Type", "difffull"},
  };
  for (const Shown& s : kShown) {
    ASSERT_TRUE(zkui::drive::clickItem(treeP, item(frameP, s.path), zkui::HitPart::Label));
    EXPECT_TRUE(pumpUntil([&] { return listP->GetColumnCount() == s.columns; }));
    EXPECT_EQ(listP->GetColumnCount(), s.columns) << s.path.back();
    ASSERT_EQ(listP->GetItemCount(), s.rows) << s.path.back();
    wxListItem header;
    listP->GetColumn(0, header);
    EXPECT_EQ(header.GetText(), s.firstHeader);
    EXPECT_EQ(listP->GetItemText(0, 0), s.firstText);
  }
  EXPECT_EQ(listP->GetItemText(0, 3), "52,428,800");
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

// The backups checked in the tree and in the list are inactivated by one command; the tree is
// built again down to the servers and the list emptied.
TEST_F(InactivateWindow, TheCheckedBackupsAreInactivatedAndTheTreeIsBuiltAgain) {
  DInactivateFrame* frameP = nullptr;
  wxTreeItemId sales;
  ASSERT_NO_FATAL_FAILURE(openAtSales(frameP, sales));
  ASSERT_NO_FATAL_FAILURE(checkLogAndFull(frameP, sales));
  shoot(m_frameP, "zarnaksql-inactivate.png");

  wxTreeCtrl* treeP = frameP->treeWindow();
  wxListCtrl* listP = list(frameP);
  ASSERT_TRUE(zkui::drive::click(IDC_INACTIVATE_BUTTON, frameP));
  EXPECT_TRUE(pumpUntil([&] { return listP->GetItemCount() == 0; }));
  EXPECT_EQ(m_runner.command, uint32_t{ERI_CMD_INACTIVATE_ALL});  // a full and a log
  EXPECT_EQ(m_runner.sent.size(), 2u);
  EXPECT_EQ(active("SRV1"), std::vector<std::string>{"\\difffull"});
  // Built again down to the server, which is neither expanded nor selected; the list is empty.
  wxTreeItemId srv1 = item(frameP, {kServers, "SRV1"});
  ASSERT_TRUE(srv1.IsOk());
  EXPECT_FALSE(treeP->IsExpanded(srv1));
  EXPECT_NE(treeP->GetSelection(), srv1);
  EXPECT_EQ(listP->GetItemCount(), 0);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(InactivateWindow, ThePageKeepsItsTabAndStaysOpen) {
  stock();
  DInactivateFrame* frameP = openInactivate();
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  ASSERT_TRUE(zkui::drive::expand(treeP, item(frameP, {kServers})));
  ASSERT_TRUE(zkui::drive::clickItem(treeP, item(frameP, {kServers}), zkui::HitPart::Label));
  wxListCtrl* listP = list(frameP);
  EXPECT_TRUE(pumpUntil([&] { return listP->GetItemCount() == 2; }));
  ASSERT_EQ(listP->GetItemCount(), 2);

  // Enter and Escape leave the page and its list as they are.
  DInactivatePage* pageP = frameP->inactivateTabView()->page();
  ASSERT_TRUE(zkui::drive::key(WXK_RETURN, 0, pageP->window()));
  ASSERT_TRUE(zkui::drive::key(WXK_ESCAPE, 0, pageP->window()));
  EXPECT_TRUE(zkui::drive::drain());  // nothing is to happen: what is pending runs, then the checks
  EXPECT_TRUE(pageP->window()->IsShown());
  EXPECT_EQ(listP->GetItemCount(), 2);

  // Inactivate with nothing checked sends nothing.
  ASSERT_TRUE(zkui::drive::click(IDC_INACTIVATE_BUTTON, frameP));
  EXPECT_TRUE(pumpUntil([&] { return !m_boxes.empty(); }));
  EXPECT_EQ(m_runner.command, 0u);
  EXPECT_EQ(m_boxes, std::vector<std::string>{messageText(zmsg::GUI_INACTIVATE_NOTHING_CHECKED)});

  // Another tab brings its window to the front; this view stays on "Inactivate".
  ASSERT_TRUE(frameP->inactivateTabView()->tabControl()->clickTab(FRAME_RESTORE));
  EXPECT_TRUE(pumpUntil([&] { return m_frameP->currentPage() == FRAME_RESTORE; }));
  EXPECT_EQ(frameP->inactivateTabView()->tabControl()->selection(), FRAME_INACTIVATE);
  EXPECT_NE(m_frameP->childFrame(FRAME_RESTORE), nullptr);

  // The refresh builds the tree again and selects the item selected before, without asking the
  // storage server for its servers again.
  ASSERT_NE(openInactivate(), nullptr);
  ASSERT_TRUE(zkui::drive::menu(m_frameP, ID_VIEW_REFRESH));
  EXPECT_TRUE(pumpUntil([&] {
    wxTreeItemId top = item(frameP, {kServers});
    return top.IsOk() && treeP->GetSelection() == top;
  }));
  wxTreeItemId servers = item(frameP, {kServers});
  ASSERT_TRUE(servers.IsOk());
  EXPECT_EQ(treeP->GetSelection(), servers);
  EXPECT_EQ(treeP->GetChildrenCount(servers, false), 0u);
  EXPECT_EQ(listP->GetItemCount(), 0);
  ASSERT_TRUE(zkui::drive::expand(treeP, servers));
  EXPECT_EQ(treeP->GetChildrenCount(servers, false), 2u);
}

}  // namespace
