// The restore pages' options, Restore button, pop-up menu and point-in-time button on a display,
// over backups stored on the storage stand-in: Sales (full, differential, two logs) and Legacy
// (full and log of SQL Server 7) on SRV1.
#include "drestpage.h"

#include <wx/dialog.h>
#include <wx/menu.h>

#include <functional>

#include "dmsgbox.h"
#include "drestctl_testutil.h"
#include "drestwin_testutil.h"
#include "dsqlpit.h"
#include "menus.h"
#include "msgout.h"
#include "storedbackup_testutil.h"

namespace {

using zkui::drive::click;
using zkui::drive::drain;
using zkui::drive::find;
using zkui::drive::pumpUntil;

const std::string kServers = "SQL Servers";

// The controls of the two pages that the tests use.
struct PageIds {
  int kind, list, showInactive, replace, dboOnly, partial, mountWait, queryMountWait, recovery,
      stripes, restore;
};
const PageIds kDatabasePage{FRAME_RESTORE,
                            IDC_RESTORE_LIST,
                            IDC_RESTORE_SHOW_INACTIVE,
                            IDC_RESTORE_REPLACE,
                            IDC_RESTORE_DBO_ONLY,
                            IDC_RESTORE_PARTIAL,
                            IDC_RESTORE_MOUNT_WAIT,
                            IDC_RESTORE_QUERY_MOUNT_WAIT,
                            IDC_RESTORE_RECOVERY,
                            IDC_RESTORE_STRIPES,
                            IDC_RESTORE_RESTORE};
const PageIds kGroupsFilesPage{FRAME_RESTORE_GF,
                               IDC_RESTOREGF_LIST,
                               IDC_RESTOREGF_SHOW_INACTIVE,
                               IDC_RESTOREGF_REPLACE,
                               IDC_RESTOREGF_DBO_ONLY,
                               0,
                               IDC_RESTOREGF_MOUNT_WAIT,
                               IDC_RESTOREGF_QUERY_MOUNT_WAIT,
                               IDC_RESTOREGF_RECOVERY,
                               IDC_RESTOREGF_STRIPES,
                               IDC_RESTOREGF_RESTORE};

class RestorePage : public RestoreWindowsFixture<StoredBackupFixture> {
 protected:
  void SetUp() override {
    RestoreWindowsFixture::SetUp();
    if (IsSkipped()) return;
    const uint32_t kTypes[] = {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG,
                               BACKUP_TYPE_LOG};
    int minute = 0;
    for (uint32_t type : kTypes) {
      StoredBackup b;
      b.type = type;
      b.time.minute = minute++;
      storeBackup(b);
    }
    for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_LOG}) {
      StoredBackup b;
      b.db = "Legacy";
      b.type = type;
      b.sqlVersionMajor = 7;
      b.time.minute = minute++;
      storeBackup(b);
    }
  }
  void TearDown() override {
    zkui::setPopupMenuHook(nullptr);
    RestoreWindowsFixture::TearDown();
  }

  // Opens the window of the page, expands SRV1 and selects the database: its backups listed.
  DRestoreFrame* showDatabase(int kind, const std::string& db) {
    DRestoreFrame* frameP = open(kind);
    if (frameP == nullptr) return nullptr;
    wxTreeCtrl* treeP = frameP->treeWindow();
    EXPECT_TRUE(zkui::drive::expand(treeP, item(frameP, {kServers})));
    EXPECT_TRUE(zkui::drive::expand(treeP, item(frameP, {kServers, "SRV1"})));
    wxTreeItemId dbItem = item(frameP, {kServers, "SRV1", db});
    EXPECT_TRUE(zkui::drive::clickItem(treeP, dbItem));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetSelection() == dbItem; }))
        << db << " not selected";
    return frameP;
  }
  static DRestorePageBase* page(DRestoreFrame* frameP) { return frameP->restoreTabView()->page(); }
  // Clicks the check picture of a backup in the tree (its smart selection applies).
  static void checkInTree(DRestoreFrame* frameP, const std::string& db, int index) {
    wxTreeCtrl* treeP = frameP->treeWindow();
    wxTreeItemId dbItem = item(frameP, {kServers, "SRV1", db});
    wxTreeItemIdValue cookie;
    wxTreeItemId child = treeP->GetFirstChild(dbItem, cookie);
    for (int i = 0; i < index; i++) child = treeP->GetNextChild(dbItem, cookie);
    int image = treeP->GetItemImage(child);
    EXPECT_TRUE(zkui::drive::clickItem(treeP, child, zkui::HitPart::Picture));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetItemImage(child) != image; }))
        << db << " " << index << ": the click does not change the check";
    // The list follows the tree when its rows are shown again.
    EXPECT_TRUE(zkui::drive::clickItem(treeP, dbItem));
    EXPECT_TRUE(pumpUntil([&] { return treeP->GetSelection() == dbItem; }))
        << db << " not selected";
    EXPECT_TRUE(drain());
  }
  // Clicks Restore with nothing checked and waits until the controller says so.
  void restoreWithNothingChecked(int id, DRestoreFrame* frameP) {
    size_t told = m_boxes.size();
    ASSERT_TRUE(click(id, frameP));
    ASSERT_TRUE(pumpUntil([&] { return m_boxes.size() > told; })) << "Restore says nothing";
  }
  // Right-clicks the row; the enabled states of the pop-up's three entries ("" when no menu).
  std::string rightClick(DRestoreFrame* frameP, int listId, long row) {
    std::string states;
    zkui::setPopupMenuHook([&states](const wxMenu& menu) {
      for (int id : {ID_RESTORE_INTO, ID_RESTORE_RELOCATE, ID_RESTORE_STANDBY})
        states += menu.IsEnabled(zkui::menuItemId(id)) ? '1' : '0';
      return 0;
    });
    EXPECT_TRUE(zkui::drive::clickRow(list(frameP, listId), row, zkui::HitPart::Label,
                                      zkui::drive::Mouse::Right));
    EXPECT_TRUE(drain());
    zkui::setPopupMenuHook(nullptr);
    return states;
  }
};

TEST_F(RestorePage, RestoreCopiesTheOptionsIntoTheOptionsRecord) {
  for (const PageIds& ids : {kDatabasePage, kGroupsFilesPage}) {
    SCOPED_TRACE(ids.kind);
    OptionsInfo& o = guiOptions();
    o.nStripes = 3;  // the preference the page starts from
    DRestoreFrame* frameP = open(ids.kind);
    ASSERT_NE(frameP, nullptr);
    // The defaults: mount wait and recovery on, the others off.
    o.bPartial = 1;  // left from the other page
    restoreWithNothingChecked(ids.restore, frameP);
    EXPECT_EQ(std::vector<uint32_t>({o.bAll, o.bReplace, o.bDboOnly, o.bPartial, o.bMountWait,
                                     o.bQueryMountWait, o.bRecovery}),
              std::vector<uint32_t>({0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(o.nStripes, 3);
    EXPECT_EQ(o.bStripes, 1u);

    for (int id : {ids.replace, ids.dboOnly, ids.mountWait, ids.queryMountWait, ids.recovery}) {
      ASSERT_TRUE(click(id, frameP));
    }
    if (ids.partial != 0) {
      ASSERT_TRUE(click(ids.partial, frameP));
    }
    ASSERT_TRUE(zkui::drive::type(ids.stripes, "12", frameP));
    o.bReplace = 0;
    restoreWithNothingChecked(ids.restore, frameP);
    EXPECT_EQ(std::vector<uint32_t>({o.bAll, o.bReplace, o.bDboOnly, o.bPartial, o.bMountWait,
                                     o.bQueryMountWait, o.bRecovery}),
              std::vector<uint32_t>({0, 1, 1, ids.partial != 0 ? 1u : 0u, 0, 1, 0}));
    EXPECT_EQ(o.nStripes, 12);
    // The mount-wait boxes write through at once; show inactive takes effect on Restore.
    ASSERT_TRUE(click(ids.mountWait, frameP));
    EXPECT_EQ(o.bMountWait, 1u);
    ASSERT_TRUE(click(ids.showInactive, frameP));
    EXPECT_TRUE(drain());
    EXPECT_EQ(o.bAll, 0u);
    restoreWithNothingChecked(ids.restore, frameP);
    EXPECT_EQ(o.bAll, 1u);
  }
  // Nothing is checked: each Restore reached the controller, which says so
  // (zmsg::GUI_RESTORE_NOTHING_CHECKED).
  EXPECT_EQ(m_boxes.size(), 6u);
  for (const std::string& box : m_boxes) EXPECT_EQ(box.rfind("ZUD5721", 0), 0u) << box;
}

TEST_F(RestorePage, StripesOutsideOneToSixtyFourAreRefused) {
  DRestoreFrame* frameP = open(FRAME_RESTORE);
  ASSERT_NE(frameP, nullptr);
  OptionsInfo& o = guiOptions();
  for (const char* text : {"0", "65", "x"}) {
    SCOPED_TRACE(text);
    m_boxes.clear();
    o.nStripes = 7;
    o.bReplace = 0;
    ASSERT_TRUE(
        click(IDC_RESTORE_REPLACE, frameP));  // replace, which a refused Restore does not copy
    ASSERT_TRUE(zkui::drive::type(IDC_RESTORE_STRIPES, text, frameP));
    ASSERT_TRUE(click(IDC_RESTORE_RESTORE, frameP));
    ASSERT_TRUE(pumpUntil([&] { return !m_boxes.empty(); })) << "the user is not told";
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(o.nStripes, 7);
    EXPECT_EQ(o.bReplace, 0u);
    ASSERT_TRUE(click(IDC_RESTORE_REPLACE, frameP));
  }
  // The edit takes two digits: a third one typed does not get in.
  wxWindow* stripesP = find(IDC_RESTORE_STRIPES, frameP);
  ASSERT_TRUE(zkui::drive::type(stripesP, "100"));
  EXPECT_LE(zkui::drive::text(stripesP).size(), 2u);
}

TEST_F(RestorePage, EnterAndEscapeLeaveThePagesOpen) {
  for (const PageIds& ids : {kDatabasePage, kGroupsFilesPage}) {
    DRestoreFrame* frameP = open(ids.kind);
    ASSERT_NE(frameP, nullptr);
    wxWindow* pageP = page(frameP)->window();
    ASSERT_TRUE(zkui::drive::focus(find(ids.replace, frameP)));
    for (int key : {WXK_RETURN, WXK_ESCAPE}) ASSERT_TRUE(zkui::drive::key(key));
    EXPECT_TRUE(drain());
    EXPECT_TRUE(pageP->IsShownOnScreen()) << ids.kind;
    EXPECT_EQ(page(frameP)->endCode(), 0);
  }
}

TEST_F(RestorePage, ThePopUpMenuFollowsTheBackupsKind) {
  DRestoreFrame* frameP = showDatabase(FRAME_RESTORE, "Sales");
  ASSERT_NE(frameP, nullptr);
  ASSERT_EQ(list(frameP, IDC_RESTORE_LIST)->GetItemCount(), 4);
  // An unchecked backup has no menu; the row and its item are remembered all the same.
  EXPECT_EQ(rightClick(frameP, IDC_RESTORE_LIST, 0), "");
  EXPECT_EQ(page(frameP)->selectedItem(), 0);
  EXPECT_NE(page(frameP)->selectedItemData(), nullptr);
  checkInTree(frameP, "Sales", 3);  // the last log: the whole chain
  struct Case {
    const char* standbyDb;
    long row;
    const char* states;
  };
  const Case cases[] = {
      {"", 0, "111"},       // full
      {"", 1, "111"},       // differential
      {"", 3, "111"},       // log
      {"Sales", 0, "111"},  // standby files of this database
      {"Staff", 0, "110"},  // standby files chosen for another database
      {"Staff", 3, "110"},
  };
  auto* controllerP = DApplicationController::getRestoreController();
  for (const Case& c : cases) {
    controllerP->setName(c.standbyDb);
    EXPECT_EQ(rightClick(frameP, IDC_RESTORE_LIST, c.row), c.states) << c.standbyDb << " " << c.row;
  }
  controllerP->setName("");

  // A log of SQL Server 7 cannot be relocated.
  wxTreeItemId legacy = item(frameP, {kServers, "SRV1", "Legacy"});
  ASSERT_TRUE(zkui::drive::clickItem(frameP->treeWindow(), legacy));
  ASSERT_TRUE(pumpUntil([&] { return frameP->treeWindow()->GetSelection() == legacy; }))
      << "Legacy is not selected";
  checkInTree(frameP, "Legacy", 1);
  EXPECT_EQ(rightClick(frameP, IDC_RESTORE_LIST, 1), "101");
  EXPECT_EQ(rightClick(frameP, IDC_RESTORE_LIST, 0), "111");

  // The databases of a server are no backups: no menu.
  wxTreeItemId srv1 = item(frameP, {kServers, "SRV1"});
  ASSERT_TRUE(zkui::drive::clickItem(frameP->treeWindow(), srv1));
  ASSERT_TRUE(pumpUntil([&] { return frameP->treeWindow()->GetSelection() == srv1; }))
      << "SRV1 is not selected";
  EXPECT_EQ(rightClick(frameP, IDC_RESTORE_LIST, 0), "");
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(RestorePage, TheGroupsFilesMenuNeedsADatabaseSelected) {
  StoredBackup group;  // a backup of one file group, after the logs
  group.type = BACKUP_TYPE_GROUP;
  group.second = "PRIMARY";
  group.time.minute = 30;
  storeBackup(group);
  DRestoreFrame* frameP = showDatabase(FRAME_RESTORE_GF, "Sales");
  ASSERT_NE(frameP, nullptr);
  checkInTree(frameP, "Sales", 0);  // the full backup and the logs after it
  wxListCtrl* listP = list(frameP, IDC_RESTOREGF_LIST);
  ASSERT_EQ(listP->GetItemCount(), 4);
  EXPECT_EQ(rightClick(frameP, IDC_RESTOREGF_LIST, 0), "111");  // full
  EXPECT_EQ(rightClick(frameP, IDC_RESTOREGF_LIST, 2), "111");  // log
  DApplicationController::getRestoreController()->setName("Staff");
  EXPECT_EQ(rightClick(frameP, IDC_RESTOREGF_LIST, 2), "110");
  DApplicationController::getRestoreController()->setName("");
  // A group backup has no standby file.
  checkInTree(frameP, "Sales", 3);
  EXPECT_EQ(rightClick(frameP, IDC_RESTOREGF_LIST, 3), "110");
  // With the server selected the rows are its databases: no menu, checked or not.
  wxTreeItemId srv1 = item(frameP, {kServers, "SRV1"});
  ASSERT_TRUE(zkui::drive::clickItem(frameP->treeWindow(), srv1));
  ASSERT_TRUE(pumpUntil([&] { return frameP->treeWindow()->GetSelection() == srv1; }))
      << "SRV1 is not selected";
  for (long row : {0L, 1L}) EXPECT_EQ(rightClick(frameP, IDC_RESTOREGF_LIST, row), "");
}

// A full backup whose file group G1 is cleared in the tree (on the database page with partial
// restore) is partly checked and restored all the same, without G1: its row has the pop-up menu
// on both pages, so that its database's settings can be given after the groups were chosen.
TEST_F(RestorePage, APartlyCheckedFullHasThePopUpMenu) {
  StoredBackup archive;  // the first database, whose SQL Server allows partial restore
  archive.db = "Archive";
  archive.time.minute = 40;
  archive.groups = {group("PRIMARY", 1, true), group("LOG", 1, false, true), group("G1", 1)};
  archive.files = {file("archive_data"), file("archive_log", true), file("archive_g1")};
  storeBackup(archive);
  for (const PageIds& ids : {kDatabasePage, kGroupsFilesPage}) {
    SCOPED_TRACE(ids.kind);
    DRestoreFrame* frameP = showDatabase(ids.kind, "Archive");
    ASSERT_NE(frameP, nullptr);
    wxTreeCtrl* treeP = frameP->treeWindow();
    wxTreeItemId full = item(frameP, {kServers, "SRV1", "Archive", "full"});
    // The database page shows a full backup's groups with partial restore.
    if (ids.partial != 0) {
      ASSERT_TRUE(click(ids.partial, frameP));
    }
    ASSERT_TRUE(pumpUntil([&] { return treeP->ItemHasChildren(full); }));
    checkInTree(frameP, "Archive", 0);
    ASSERT_TRUE(zkui::drive::expand(treeP, full));
    wxTreeItemId g1 = item(frameP, {kServers, "SRV1", "Archive", "full", "G1"});
    ASSERT_TRUE(zkui::drive::clickItem(treeP, g1, zkui::HitPart::Picture));
    ASSERT_TRUE(pumpUntil([&] { return treeP->GetItemImage(full) == S_PARTIAL; }))
        << "clearing G1 leaves the full backup wholly checked";
    wxTreeItemId db = item(frameP, {kServers, "SRV1", "Archive"});
    ASSERT_TRUE(zkui::drive::clickItem(treeP, db));
    ASSERT_TRUE(pumpUntil([&] { return treeP->GetSelection() == db; })) << "Archive not selected";
    ASSERT_TRUE(drain());
    EXPECT_EQ(rightClick(frameP, ids.list, 0), "111");
  }
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

// Sales's backups on the database page, the pickers in the C locale; `summaryP` is the point
// in time's summary.
class PointInTime : public RestorePage {
 protected:
  void showSales(DRestoreFrame*& frameP, wxWindow*& summaryP) {
    frameP = showDatabase(FRAME_RESTORE, "Sales");
    ASSERT_NE(frameP, nullptr);
    ASSERT_EQ(zkui::setPickerLocale("C"), 0);
    summaryP = find(IDC_RESTORE_PIT_SUMMARY, frameP);
    ASSERT_NE(summaryP, nullptr);
  }
};

// Nothing checked, then only the full backup: zmsg::GUI_PIT_NO_LOG instead of the dialog, and
// the summary says none.
TEST_F(PointInTime, NeedsACheckedLog) {
  DRestoreFrame* frameP = nullptr;
  wxWindow* summaryP = nullptr;
  ASSERT_NO_FATAL_FAILURE(showSales(frameP, summaryP));
  EXPECT_EQ(zkui::drive::text(summaryP), messageText(zmsg::GUI_PIT_NONE));
  EXPECT_FALSE(summaryP->IsEnabled());

  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) checkInTree(frameP, "Sales", 0);
    m_boxes.clear();
    ASSERT_TRUE(click(IDC_RESTORE_POINT_IN_TIME, frameP));
    ASSERT_TRUE(pumpUntil([&] { return !m_boxes.empty(); })) << "the user is not told";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_PIT_NO_LOG));
  }
}

void setPicker(wxDialog& d, int id, const zkui::DateTime& v) {
  if (auto* pickerP = dynamic_cast<zkui::DateTimePicker*>(find(id, &d))) pickerP->setValue(v);
}

// A mark choice named "upgrade", optionally after 11/30/2002 23:00:01.
std::function<void(wxDialog&)> mark(int radio, int name, int after, int date, int time,
                                    bool withAfter) {
  return [=](wxDialog& d) {
    click(radio, &d);
    zkui::drive::type(name, "upgrade", &d);
    if (withAfter) {
      click(after, &d);
      setPicker(d, date, {2002, 11, 30, 0, 0, 0});
      setPicker(d, time, {2002, 11, 30, 23, 0, 1});
    }
    click(zkui::kIdOk, &d);
  };
}

// A choice in the point-in-time dialog and what the page shows after it.
struct PitCase {
  std::function<void(wxDialog&)> choose;
  std::string summary;
  bool enabled;
  const char* flags;  // stop at, at mark, before mark, after: the record after the dialog
};

// Each choice in turn, the last two from the record the ones before left.
std::vector<PitCase> pitCases() {
  return {
      {[](wxDialog& d) {
         click(IDC_PIT_STOPAT, &d);
         setPicker(d, IDC_PIT_STOPAT_DATE, {2001, 3, 7, 0, 0, 0});
         setPicker(d, IDC_PIT_STOPAT_TIME, {2001, 3, 7, 14, 5, 9});
         click(zkui::kIdOk, &d);
       },
       messageText(zmsg::GUI_PIT_STOP_AT, "03/07/2001", "14:05:09"), true, "1000"},
      {mark(IDC_PIT_ATMARK, IDC_PIT_ATMARK_NAME, IDC_PIT_ATMARK_AFTER, IDC_PIT_ATMARK_DATE,
            IDC_PIT_ATMARK_TIME, false),
       messageText(zmsg::GUI_PIT_AT_MARK, "upgrade"), true, "0100"},
      {mark(IDC_PIT_ATMARK, IDC_PIT_ATMARK_NAME, IDC_PIT_ATMARK_AFTER, IDC_PIT_ATMARK_DATE,
            IDC_PIT_ATMARK_TIME, true),
       messageText(zmsg::GUI_PIT_AT_MARK_AFTER, "upgrade", "11/30/2002", "23:00:01"), true, "0101"},
      {mark(IDC_PIT_BEFOREMARK, IDC_PIT_BEFOREMARK_NAME, IDC_PIT_BEFOREMARK_AFTER,
            IDC_PIT_BEFOREMARK_DATE, IDC_PIT_BEFOREMARK_TIME, false),
       messageText(zmsg::GUI_PIT_BEFORE_MARK, "upgrade"), true, "0010"},
      {mark(IDC_PIT_BEFOREMARK, IDC_PIT_BEFOREMARK_NAME, IDC_PIT_BEFOREMARK_AFTER,
            IDC_PIT_BEFOREMARK_DATE, IDC_PIT_BEFOREMARK_TIME, true),
       messageText(zmsg::GUI_PIT_BEFORE_MARK_AFTER, "upgrade", "11/30/2002", "23:00:01"), true,
       "0011"},
      // Cancel keeps the record; the whole log clears it, and is said to hold also for a
      // database that kept a point of its own.
      {[](wxDialog& d) { click(zkui::kIdCancel, &d); }, messageText(zmsg::GUI_PIT_NONE), false,
       "0011"},
      {[](wxDialog& d) {
         click(IDC_PIT_NONE, &d);
         click(zkui::kIdOk, &d);
       },
       messageText(zmsg::GUI_PIT_WHOLE_LOG), true, "0000"},
  };
}

// With the full backup and then a log checked the dialog opens; each choice gives its summary,
// in the pickers' texts, and its flags in the options record. After a restore the controller
// clears the summary.
TEST_F(PointInTime, ShowsTheChoiceOnceALogIsChecked) {
  DRestoreFrame* frameP = nullptr;
  wxWindow* summaryP = nullptr;
  ASSERT_NO_FATAL_FAILURE(showSales(frameP, summaryP));
  checkInTree(frameP, "Sales", 0);
  checkInTree(frameP, "Sales", 3);
  m_boxes.clear();
  const OptionsInfo& o = guiOptions();
  for (const PitCase& c : pitCases()) {
    zkui::drive::whenModal(c.choose);
    ASSERT_TRUE(click(IDC_RESTORE_POINT_IN_TIME, frameP));
    EXPECT_TRUE(drain());  // the dialog has come and gone in the click
    EXPECT_EQ(zkui::drive::text(summaryP), c.summary);
    EXPECT_EQ(summaryP->IsEnabled(), c.enabled);
    std::string flags;
    for (uint32_t flag : {o.bStopAt, o.bStopAtMark, o.bStopBeforeMark, o.bAfter})
      flags += std::to_string(flag);
    EXPECT_EQ(flags, c.flags) << c.summary;
    EXPECT_EQ(page(frameP)->wholeLog(), c.summary == messageText(zmsg::GUI_PIT_WHOLE_LOG));
    if (o.bStopAt == 1) shoot(m_frameP, "zarnaksql-restore-pit.png");
    if (page(frameP)->wholeLog()) shoot(m_frameP, "zarnaksql-restore-pit-whole-log.png");
  }
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  page(frameP)->resetPointInTime();
  EXPECT_FALSE(page(frameP)->wholeLog());
  EXPECT_EQ(zkui::drive::text(summaryP), messageText(zmsg::GUI_PIT_NONE));
  EXPECT_FALSE(summaryP->IsEnabled());
}

}  // namespace
