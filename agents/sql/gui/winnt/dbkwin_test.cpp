// The backup windows on a display: the main window with the program's resource library, the
// backup windows made through the main frame's factory and wired by the application
// controller, the emulated SQL Server in this process and a command runner that records the
// backup it is given. With ZARNAK_SCREENSHOTS set, the windows are written there as PNG files.
#include "dbkwin.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbkctl_testutil.h"
#include "dbkwin.h"
#include "drestwin_testutil.h"
#include "dsqlaccess.h"
#include "spin.h"
#include "sqlapi_testenv.h"

namespace {

using zkui::drive::drain;
using zkui::drive::pumpUntil;

// The first step of every tree path the tests walk: the text of the servers' root item.
const std::string kServers = "SQL Server:";

// The emulated SQL Server in this process, reached through the program's SQL access object,
// and a folder for the main window's profile.
class SqlServerHere : public sqlapitest::SqlApiObjectFixture {
 protected:
  void SetUp() override {
    SqlApiObjectFixture::SetUp();
    // The fixture's API object moves into the program's global access pointer, so the windows
    // reach the emulated server through it; TearDown frees it again through freeSqlAccess.
    gSqlApiP = m_Api.release();
    m_dir = testing::TempDir() + "dbkwin/";
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    freeSqlAccess();
    SqlApiObjectFixture::TearDown();
  }
  std::string agentDir() const { return m_dir; }
  std::string m_dir;
};

class BackupWindows : public RestoreWindowsFixture<SqlServerHere> {
 protected:
  // Adds to the restore windows' fixture: two databases, a recording command runner in place of a
  // real one, and makeBackupFrame as the factory for both backup kinds.
  void SetUp() override {
    RestoreWindowsFixture::SetUp();
    // A skipped or failed base setup leaves nothing to add; TearDown likewise returns at once
    // without a display.
    if (IsSkipped() || HasFatalFailure()) return;
    useSqlLogon(m_Logon);
    // The tests below expect two files in sales' PRIMARY group, sales_data and sales_data2,
    // besides the G2 group.
    createDatabase("sales", "PRIMARY:sales_data:2048,sales_data2:1024;G2:sales_g2:1024");
    createDatabase("trunc", "PRIMARY:trunc_data:1024");
    sqlengine::DbOptions options;
    options.truncateLogOnCheckpoint = true;
    // With truncate log on checkpoint, trunc must become S_NOSELECT when a log backup is chosen.
    ASSERT_TRUE(instance().setOptions("trunc", options).ok());
    DApplicationController::setCommandRunner(&m_runner);
    DMainFrame::setChildFrameFactory(FRAME_BACKUP, makeBackupFrame);
    DMainFrame::setChildFrameFactory(FRAME_BACKUP_GF, makeBackupFrame);
  }
  void TearDown() override {
    // Undoes SetUp's wiring so the next test starts without the recorder or the factories.
    if (!zkui::uiTestHaveDisplay()) return;
    DApplicationController::setCommandRunner(nullptr);
    DMainFrame::setChildFrameFactory(FRAME_BACKUP, nullptr);
    DMainFrame::setChildFrameFactory(FRAME_BACKUP_GF, nullptr);
    RestoreWindowsFixture::TearDown();
  }

  DBackupFrame* openBackup(int kind) { return dynamic_cast<DBackupFrame*>(openFrame(kind)); }
  static wxTreeItemId item(DBackupFrame* frameP, const std::vector<std::string>& path) {
    return zkui::drive::treeItem(frameP->treeWindow(), path);
  }
  static wxListCtrl* list(DBackupFrame* frameP, int id) {
    return dynamic_cast<wxListCtrl*>(frameP->backupTabView()->page()->control(id));
  }
  // Matches on the first column only; -1 when no row has the text.
  static int rowOf(wxListCtrl* listP, const std::string& text) {
    for (int row = 0; row < listP->GetItemCount(); ++row) {
      if (listP->GetItemText(row, 0) == text) return row;
    }
    return -1;
  }
  // Expands the path item by item, as the user does.
  static wxTreeItemId expand(DBackupFrame* frameP, const std::vector<std::string>& path) {
    wxTreeItemId at;
    // Takes prefixes of growing length, {a}, then {a, b}, and so on, because a child item exists
    // only after its parent's first expansion fills it. The first prefix that is missing or does
    // not expand yields an invalid id.
    for (size_t i = 1; i <= path.size(); ++i) {
      at = item(frameP, std::vector<std::string>(path.begin(), path.begin() + i));
      if (!at.IsOk() || !zkui::drive::expand(frameP->treeWindow(), at)) return wxTreeItemId();
    }
    return at;
  }
  std::string server(DBackupFrame* frameP) {
    // Read from the tree's own server list, so the result is empty until the servers' root has
    // been expanded.
    SqlServerElement* sP = frameP->backupTree()->m_serverList.getFirst();
    return sP != nullptr ? sP->szSqlServerName : "";
  }

  BackupRecorder m_runner;
};

TEST_F(BackupWindows, TheDatabasesWindowChoosesTheTypeAndBacksUpTheCheckedDatabases) {
  DBackupFrame* frameP = openBackup(FRAME_BACKUP);
  ASSERT_NE(frameP, nullptr);
  EXPECT_TRUE(frameP->IsShownOnScreen());
  EXPECT_EQ(frameP->backupTabView()->tabControl()->selection(), FRAME_BACKUP);
  auto* stripesSpinP = dynamic_cast<zkui::SpinButton*>(zkui::drive::find(1092, frameP));
  ASSERT_NE(stripesSpinP, nullptr);
  // On this server the stripes spin goes up to 64; on a version 7 server it goes up to 32 (last
  // test).
  EXPECT_EQ(stripesSpinP->max(), 64);
  EXPECT_FALSE(zkui::drive::find(1022, frameP)->IsEnabled());
  // Control 1020 shows 20, the value the backup run later stores as nDiffEstimate.
  EXPECT_EQ(zkui::drive::text(zkui::drive::find(1020, frameP)), "20");
  wxTreeCtrl* treeP = frameP->treeWindow();
  ASSERT_TRUE(expand(frameP, {kServers}).IsOk());
  std::string name = server(frameP);
  wxTreeItemId serverItem = expand(frameP, {kServers, name});
  ASSERT_TRUE(serverItem.IsOk());
  // A label click selects the server, and the page's list 1023 then shows its databases.
  ASSERT_TRUE(zkui::drive::clickItem(treeP, serverItem, zkui::HitPart::Label));
  wxListCtrl* listP = list(frameP, 1023);
  ASSERT_NE(listP, nullptr);
  // The list fills through the event loop, so the test pumps until at least sales and trunc are
  // there.
  ASSERT_TRUE(pumpUntil([&] { return listP->GetItemCount() >= 2; }))
      << "the server's databases are not listed";
  EXPECT_EQ(listP->GetColumnCount(), 5);
  int sales = rowOf(listP, "sales");
  int trunc = rowOf(listP, "trunc");
  ASSERT_GE(sales, 0);
  ASSERT_GE(trunc, 0);
  EXPECT_EQ(listP->GetItemText(trunc, 4), "Truncate log on checkpoint");

  // A log backup: the truncate choice and the log estimate open, trunc cannot be chosen.
  ASSERT_TRUE(zkui::drive::click(1008, frameP));
  // Choosing a log backup makes trunc's row unchoosable; choosing a full backup (1007) brings it
  // back to S_CLEAR.
  ASSERT_TRUE(pumpUntil([&] { return rowImage(listP, trunc) == S_NOSELECT; }))
      << "a log backup leaves trunc choosable";
  EXPECT_TRUE(zkui::drive::find(1022, frameP)->IsEnabled());
  EXPECT_TRUE(zkui::drive::find(1195, frameP)->IsEnabled());
  EXPECT_FALSE(zkui::drive::find(1020, frameP)->IsEnabled());
  EXPECT_EQ(rowImage(listP, trunc), S_NOSELECT);
  ASSERT_TRUE(zkui::drive::click(1007, frameP));
  ASSERT_TRUE(pumpUntil([&] { return rowImage(listP, trunc) == S_CLEAR; }))
      << "a full backup leaves trunc unchoosable";
  EXPECT_TRUE(zkui::drive::find(1020, frameP)->IsEnabled());
  EXPECT_FALSE(zkui::drive::find(1195, frameP)->IsEnabled());
  EXPECT_EQ(rowImage(listP, trunc), S_CLEAR);

  // A click on a row's picture checks its database in the tree.
  ASSERT_TRUE(zkui::drive::clickRow(listP, sales, zkui::HitPart::Picture));
  // The row's click reaches the tree. sales becomes S_CHECK, while its server only becomes
  // S_PARTIAL because trunc stays clear.
  wxTreeItemId salesItem = item(frameP, {kServers, name, "sales"});
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(salesItem) != S_CLEAR; }))
      << "the row's click does not reach the tree";
  EXPECT_EQ(treeP->GetItemImage(salesItem), S_CHECK);
  EXPECT_EQ(treeP->GetItemImage(serverItem), S_PARTIAL);
  shoot(m_frameP, "zarnaksql-backup-databases.png");
  // Control 1024 starts the run: the recorder sees command 1 with sales alone, and afterwards both
  // the tree and the list are cleared.
  ASSERT_TRUE(zkui::drive::click(1024, frameP));
  ASSERT_TRUE(pumpUntil([&] { return m_runner.command != 0; })) << "no backup is run";
  EXPECT_EQ(m_runner.command, 1u);
  EXPECT_EQ(m_runner.taken, std::vector<std::string>{"sales"});
  EXPECT_EQ(guiOptions().nDiffEstimate, 20);
  EXPECT_EQ(treeP->GetItemImage(salesItem), S_CLEAR);
  EXPECT_EQ(rowImage(listP, sales), S_CLEAR);
  // No message box was shown; the streamed m_boxes[0] is read only when the check fails.
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(BackupWindows, AValueOutOfRangeStopsTheBackup) {
  DBackupFrame* frameP = openBackup(FRAME_BACKUP);
  ASSERT_NE(frameP, nullptr);
  // 70 is beyond the 1 to 64 range that the message must name, so the backup stops before the
  // runner sees any command.
  ASSERT_TRUE(zkui::drive::type(1091, "70", frameP));
  ASSERT_TRUE(zkui::drive::click(1024, frameP));
  ASSERT_TRUE(pumpUntil([&] { return !m_boxes.empty(); })) << "the user is not told";
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("from 1 to 64"), std::string::npos) << m_boxes[0];
  EXPECT_EQ(m_runner.command, 0u);
}

TEST_F(BackupWindows, TheGroupsAndFilesWindowTakesWholeGroups) {
  DBackupFrame* dbP = openBackup(FRAME_BACKUP);
  ASSERT_NE(dbP, nullptr);
  // A tab click in the databases window brings the groups/files window to the front; the test then
  // looks it up through the main frame.
  ASSERT_TRUE(dbP->backupTabView()->tabControl()->clickTab(FRAME_BACKUP_GF));
  ASSERT_TRUE(pumpUntil([&] { return m_frameP->currentPage() == FRAME_BACKUP_GF; }))
      << "the groups and files window does not come to the front";
  EXPECT_EQ(m_frameP->currentPage(), FRAME_BACKUP_GF);
  auto* frameP = dynamic_cast<DBackupFrame*>(m_frameP->childFrame(FRAME_BACKUP_GF));
  ASSERT_NE(frameP, nullptr);
  wxTreeCtrl* treeP = frameP->treeWindow();
  ASSERT_TRUE(expand(frameP, {kServers}).IsOk());
  std::string name = server(frameP);
  // Expanding down to PRIMARY makes the tree fill sales' groups and files.
  ASSERT_TRUE(expand(frameP, {kServers, name, "sales", "PRIMARY"}).IsOk());
  // In this tree trunc is S_NOSELECT, and so is sales' transaction log.
  EXPECT_EQ(treeP->GetItemImage(item(frameP, {kServers, name, "trunc"})), S_NOSELECT);
  EXPECT_EQ(treeP->GetItemImage(item(frameP, {kServers, name, "sales", "TRANSACTION LOG"})),
            S_NOSELECT);
  // A group backup: one file's click takes its group.
  wxTreeItemId data = item(frameP, {kServers, name, "sales", "PRIMARY", "sales_data"});
  // The page starts on a group backup, so checking sales_data also checks its sibling sales_data2.
  ASSERT_TRUE(zkui::drive::clickItem(treeP, data, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(data) != S_CLEAR; }))
      << "the file's click does not check it";
  EXPECT_EQ(treeP->GetItemImage(item(frameP, {kServers, name, "sales", "PRIMARY", "sales_data2"})),
            S_CHECK);
  wxTreeItemId primary = item(frameP, {kServers, name, "sales", "PRIMARY"});
  // A label click on PRIMARY lists its two files in list 1111, where row 1 already shows the
  // check.
  ASSERT_TRUE(zkui::drive::clickItem(treeP, primary, zkui::HitPart::Label));
  wxListCtrl* listP = list(frameP, 1111);
  ASSERT_NE(listP, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return listP->GetItemCount() != 0; }))
      << "the group's files are not listed";
  ASSERT_EQ(listP->GetItemCount(), 2);
  EXPECT_EQ(listP->GetColumnCount(), 3);
  EXPECT_EQ(rowImage(listP, 1), S_CHECK);
  shoot(m_frameP, "zarnaksql-backup-groups-files.png");
  // The group run is recorded as command 4 with sales and its PRIMARY group; the checks clear
  // afterwards.
  ASSERT_TRUE(zkui::drive::click(1094, frameP));
  ASSERT_TRUE(pumpUntil([&] { return m_runner.command != 0; })) << "no group backup is run";
  EXPECT_EQ(m_runner.command, 4u);
  EXPECT_EQ(m_runner.taken, (std::vector<std::string>{"sales+g", "sales/PRIMARY"}));
  EXPECT_EQ(rowImage(listP, 1), S_CLEAR);

  // A file backup takes the file alone.
  ASSERT_TRUE(zkui::drive::click(1099, frameP));
  // With a file backup chosen (1099), a row's click checks that file alone and leaves row 0 clear.
  ASSERT_TRUE(zkui::drive::clickRow(listP, 1, zkui::HitPart::Picture));
  ASSERT_TRUE(pumpUntil([&] { return rowImage(listP, 1) == S_CHECK; }))
      << "the file's row is not checked";
  EXPECT_EQ(rowImage(listP, 0), S_CLEAR);
  ASSERT_TRUE(zkui::drive::click(1094, frameP));
  ASSERT_TRUE(pumpUntil([&] { return m_runner.command != 0; })) << "no file backup is run";
  // The file run is recorded as command 2 and names sales_data2, the row clicked.
  EXPECT_EQ(m_runner.command, 2u);
  EXPECT_EQ(m_runner.taken,
            (std::vector<std::string>{"sales+f", "sales/PRIMARY+f", "sales/PRIMARY/sales_data2"}));
  EXPECT_EQ(guiOptions().bTruncate, 1u);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(BackupWindows, ARefreshComesBackToTheSelectedDatabase) {
  DBackupFrame* frameP = openBackup(FRAME_BACKUP);
  ASSERT_NE(frameP, nullptr);
  ASSERT_TRUE(expand(frameP, {kServers}).IsOk());
  std::string name = server(frameP);
  ASSERT_TRUE(expand(frameP, {kServers, name}).IsOk());
  wxTreeCtrl* treeP = frameP->treeWindow();
  // A refresh must bring the selection back to sales, and the list of a selected database shows
  // that database alone.
  ASSERT_TRUE(zkui::drive::clickItem(treeP, item(frameP, {kServers, name, "sales"})));
  ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection().IsOk(); })) << "sales is not selected";
  ASSERT_TRUE(zkui::drive::menu(m_frameP, ID_VIEW_REFRESH));
  EXPECT_TRUE(drain());
  ASSERT_TRUE(treeP->GetSelection().IsOk());
  EXPECT_EQ(treeP->GetItemText(treeP->GetSelection()), "sales");
  wxListCtrl* listP = list(frameP, 1023);
  ASSERT_EQ(listP->GetItemCount(), 1);
  EXPECT_EQ(listP->GetItemText(0, 0), "sales");
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(BackupWindows, AVersion7ServerTakes32StripesAndNoLogEstimate) {
  // The access object is made again so that the windows see the version 7 server. A log backup
  // there opens the truncate choice 1022, but 1195 stays disabled.
  createServer(7);
  freeSqlAccess();
  gSqlApiP = makeApi().release();
  DBackupFrame* frameP = openBackup(FRAME_BACKUP);
  ASSERT_NE(frameP, nullptr);
  auto* stripesSpinP = dynamic_cast<zkui::SpinButton*>(zkui::drive::find(1092, frameP));
  ASSERT_NE(stripesSpinP, nullptr);
  EXPECT_EQ(stripesSpinP->max(), 32);
  ASSERT_TRUE(expand(frameP, {kServers}).IsOk());
  ASSERT_TRUE(zkui::drive::click(1008, frameP));
  ASSERT_TRUE(pumpUntil([&] { return zkui::drive::find(1022, frameP)->IsEnabled(); }))
      << "a log backup does not open the truncate choice";
  EXPECT_FALSE(zkui::drive::find(1195, frameP)->IsEnabled());
}

}  // namespace
