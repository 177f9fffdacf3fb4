// The restore controller and the restore trees without windows: stored backups on the storage
// stand-in, the trees on in-memory controls and the pages' lists in memory, message boxes
// answered by the test.
#include "drestctl.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "dateutil.h"
#include "drestctl_testutil.h"
#include "objinfo.h"
#include "objname.h"

namespace {

TEST_F(RestoreBrowse, ExpandingFillsEachBranchOnceFromTheStorageServer) {
  stock();
  EXPECT_EQ(children(db(), nullptr),
            (std::vector<std::string>{"Storage Server:7", "SQL Servers:9+"}));
  HTREEITEM servers = expand(db(), {kServers});
  EXPECT_EQ(children(db(), servers), (std::vector<std::string>{"SRV1:1+", "SRV2:1+"}));
  HTREEITEM srv1 = expand(db(), {kServers, "SRV1"});
  // A database with a group backup only cannot be chosen here and shows nothing.
  EXPECT_EQ(children(db(), srv1), (std::vector<std::string>{"Sales:1+", "Stock:4"}));
  HTREEITEM sales = find(db(), {kServers, "SRV1", "Sales"});
  EXPECT_EQ(children(db(), sales),
            (std::vector<std::string>{"difffull:1", "log:1", "log:1", "full:1", "log:1"}));
  EXPECT_EQ(db().page.partialEnabled, true);  // SQL Server 2000

  // Filled branches ask nothing: every query would fail now.
  armFault("pelkBeginQuery code=PELK_RC_STORE_ERROR");
  db().ctrlP->userExpand(servers);  // collapses
  db().ctrlP->userExpand(servers);
  db().ctrlP->userExpand(srv1);
  db().ctrlP->userExpand(srv1);
  EXPECT_EQ(children(db(), srv1), (std::vector<std::string>{"Sales:1+", "Stock:4"}));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];

  // The groups/files tree lists its own kinds: no differential, group backups with buttons,
  // logs without.
  clearFaults();
  expand(gf(), {kServers});
  expand(gf(), {kServers, "SRV1"});
  EXPECT_EQ(children(gf(), find(gf(), {kServers, "SRV1", "Sales"})),
            (std::vector<std::string>{"log:1", "log:1", "full:1+", "log:1"}));
  EXPECT_EQ(children(gf(), find(gf(), {kServers, "SRV1", "Stock"})),
            (std::vector<std::string>{"group:1+"}));
}

TEST_F(RestoreBrowse, FailedListsAreToldAndLoseTheirButtonWhereNothingCanCome) {
  // No server has backups: zmsg::GUI_NO_STORED_SERVERS, and the servers item has nothing to expand.
  HTREEITEM servers = expand(db(), {kServers});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_NO_STORED_SERVERS));
  EXPECT_EQ(m_icons[0], zkui::kMbIconInformation);
  EXPECT_FALSE(db().ctrlP->hasChildren(servers));

  // The storage server failing: zmsg::GUI_STORAGE_LOGON_FAILED without an icon; the item keeps its
  // button.
  m_boxes.clear();
  m_icons.clear();
  armFault("pelkBeginQuery code=PELK_RC_STORE_ERROR");
  HTREEITEM gfServers = expand(gf(), {kServers});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_STORAGE_LOGON_FAILED));
  EXPECT_EQ(m_icons[0], 0u);
  EXPECT_TRUE(gf().ctrlP->hasChildren(gfServers));

  // A server whose backups cannot be listed: zmsg::GUI_NO_BACKUPS_OF_SERVER, and its button goes.
  clearFaults();
  stock();
  m_boxes.clear();
  m_icons.clear();
  expand(gf(), {kServers});
  armFault("pelkGetNextQObj nth=1 code=PELK_RC_NO_MATCH");
  HTREEITEM srv1 = expand(gf(), {kServers, "SRV1"});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_NO_BACKUPS_OF_SERVER));
  EXPECT_EQ(m_icons[0], zkui::kMbIconInformation);
  EXPECT_FALSE(gf().ctrlP->hasChildren(srv1));

  // A server name longer than the options record holds is refused, not cut.
  clearFaults();
  m_boxes.clear();
  HTREEITEM longName = DApplicationController::cgAddSqlTreeItem(
      gfServers, &gf().view, std::string(33, 'S'), RNODE_SERVER, 1, S_CLEAR);
  gf().ctrlP->userExpand(longName);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_NO_BACKUPS_OF_SERVER));
  EXPECT_STRNE(guiOptions().szFromSqlServer, std::string(32, 'S').c_str());
}

TEST_F(RestoreBrowse, ShowInactiveListsInactiveBackupsAfterTheRefresh) {
  stock();
  expand(db(), {kServers});
  expand(db(), {kServers, "SRV1"});
  HTREEITEM sales = find(db(), {kServers, "SRV1", "Sales"});
  EXPECT_EQ(children(db(), sales).size(), 5u);
  // One more full makes the second inactive.
  StoredBackup b;
  b.time.minute = 30;
  storeBackup(b);
  db().page.inactive = 1;
  db().ctrlP->selectItem(sales);
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  sales = find(db(), {kServers, "SRV1", "Sales"});
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(db().ctrlP->getSelection(), sales);
  EXPECT_EQ(children(db(), sales).size(), 7u);
  EXPECT_EQ(db().page.list.itemCount(), 7);
  EXPECT_EQ(db().page.list.itemText(0, 1), "Inactive");
  db().page.inactive = 0;
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  sales = find(db(), {kServers, "SRV1", "Sales"});
  EXPECT_EQ(children(db(), sales).size(), 5u);
  // The rows of hidden backups leave no gaps.
  EXPECT_EQ(db().page.list.itemCount(), 5);
  EXPECT_EQ(db().page.list.itemText(0, 0), "difffull");
}

TEST_F(RestoreBrowse, FileGroupsStartFromTheirBackupAndTheLogGroupCannotBeChosen) {
  stock();
  db().page.partialOn = 1;
  expand(db(), {kServers});
  expand(db(), {kServers, "SRV1"});
  HTREEITEM sales = find(db(), {kServers, "SRV1", "Sales"});
  EXPECT_EQ(children(db(), sales),
            (std::vector<std::string>{"difffull:1", "log:1", "log:1", "full:1+", "log:1"}));
  HTREEITEM full = expand(db(), {kServers, "SRV1", "Sales", "full"});
  // The database restore takes the primary group; the log's group and file stay out; the
  // group after the log's starts from the backup's picture again.
  EXPECT_EQ(children(db(), full), (std::vector<std::string>{"PRIMARY:2+", "LOG:4+", "G2:1+"}));
  EXPECT_EQ(children(db(), find(db(), {kServers, "SRV1", "Sales", "full", "LOG"})),
            (std::vector<std::string>{"sales_log:4"}));
  EXPECT_EQ(children(db(), find(db(), {kServers, "SRV1", "Sales", "full", "G2"})),
            (std::vector<std::string>{"sales_g2:1"}));

  // The groups/files tree checks nothing by itself.
  expand(gf(), {kServers});
  expand(gf(), {kServers, "SRV1"});
  HTREEITEM gfFull = expand(gf(), {kServers, "SRV1", "Sales", "full"});
  EXPECT_EQ(children(gf(), gfFull), (std::vector<std::string>{"PRIMARY:1+", "LOG:4+", "G2:1+"}));

  // Partial off takes the groups and the buttons away; on again, the expansion shows them
  // without asking the storage server.
  m_controller.cgUpdatePlusButtonForFulls(0);
  EXPECT_EQ(children(db(), sales),
            (std::vector<std::string>{"difffull:1", "log:1", "log:1", "full:2", "log:1"}));
  m_controller.cgUpdatePlusButtonForFulls(1);
  armFault("pelkBeginQuery code=PELK_RC_STORE_ERROR");
  armFault("pelkBeginGetData code=PELK_RC_STORE_ERROR");
  full = expand(db(), {kServers, "SRV1", "Sales", "full"});
  EXPECT_EQ(children(db(), full).size(), 3u);
  EXPECT_TRUE(m_boxes.empty());
}

// A backup whose meta-data cannot be read: zmsg::GUI_RESTORE_GROUPS_UNREADABLE, and the tree is
// rebuilt only after the expansion that asked has ended.
TEST_F(RestoreBrowse, UnreadableFileInformationRefreshesAfterTheExpansion) {
  stock();
  expand(gf(), {kServers});
  expand(gf(), {kServers, "SRV1"});
  HTREEITEM sales = find(gf(), {kServers, "SRV1", "Sales"});
  gf().ctrlP->selectItem(sales);
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  HTREEITEM full = expand(gf(), {kServers, "SRV1", "Sales", "full"});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_RESTORE_GROUPS_UNREADABLE));
  EXPECT_EQ(m_posted.size(), 1u);
  EXPECT_EQ(gf().ctrlP->getText(full), "full");  // still there
  EXPECT_EQ(gf().ctrlP->getChild(full), nullptr);
  clearFaults();
  runPosted();
  EXPECT_EQ(gf().ctrlP->getText(gf().ctrlP->getSelection()), "Sales");

  // With the mount wait on, nothing is shown and nothing rebuilt.
  m_boxes.clear();
  gf().page.mountWait = 1;
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  expand(gf(), {kServers, "SRV1", "Sales", "full"});
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(m_posted.empty());
}

// A group backup whose stored group record is damaged (its group counts more files than the
// backup stores): its expansion says it is damaged, as the command line does, never that a
// mount may mend it, with the queries' mount wait off and on; the backup shows nothing under
// it and loses its expand button, and nothing is rebuilt.
TEST_F(RestoreBrowse, ADamagedGroupRecordIsToldAsDamagedWhateverTheMountWait) {
  stock();
  storeBackup(damagedGroupBackup());
  for (int mountWait : {0, 1}) {
    SCOPED_TRACE(mountWait);
    m_boxes.clear();
    m_posted.clear();
    gf().page.mountWait = mountWait;
    m_controller.cgRefreshView(&gf().view, FRAME_RESTORE_GF);
    expand(gf(), {kServers});
    expand(gf(), {kServers, "SRV1"});
    HTREEITEM group = expand(gf(), {kServers, "SRV1", "Damaged", "group"});
    EXPECT_EQ(m_boxes, std::vector<std::string>{messageText(zmsg::STORED_BACKUP_DAMAGED)});
    EXPECT_TRUE(m_posted.empty());
    EXPECT_EQ(gf().ctrlP->getChild(group), nullptr);
    EXPECT_FALSE(gf().ctrlP->hasChildren(group));
  }
}

// A stored full whose meta-data describes no backup (no stripe, more stripes than any backup
// has, attributes of a data object's size): both restore windows list it damaged with its state
// and object name, in place of a record of zeros, and no check reaches it, not even the chain
// of the log after it.
TEST_F(RestoreBrowse, ABackupWhoseMetaDataDescribesNoneIsListedDamagedAndCannotBeChecked) {
  StoredBackup full;
  storeBackup(full);
  StoredBackup log;
  log.type = BACKUP_TYPE_LOG;
  log.time.minute = 42;
  const struct {
    uint32_t stripes;
    size_t length;
  } kDamages[] = {{0, OBJINFO_META_SIZE}, {65535, OBJINFO_META_SIZE}, {1, OBJINFO_DATA_SIZE}};
  // A check of the log, which would take the full before it, leaves the full as it is.
  auto expectDamaged = [&](auto& w) {
    expand(w, {kServers});
    expand(w, {kServers, "SRV1"});
    HTREEITEM sales = find(w, {kServers, "SRV1", "Sales"});
    ASSERT_NE(sales, nullptr);
    HTREEITEM fullItem = w.ctrlP->getChild(sales);
    EXPECT_EQ(children(w, sales), (std::vector<std::string>{"full:4", "log:1"}));
    w.ctrlP->userLeftClick(w.ctrlP->getNextSibling(fullItem), DTreeHit::Picture);
    EXPECT_EQ(w.ctrlP->getImage(fullItem), S_NOSELECT);
    w.ctrlP->userLeftClick(sales, DTreeHit::Label);
    ASSERT_EQ(w.page.list.itemCount(), 2);
    std::vector<std::string> row = w.page.list.rowTexts(0);
    EXPECT_EQ(row[0], "full");
    EXPECT_EQ(row[1], "Active");
    EXPECT_EQ(row[2].rfind("Active, object 20010405114102\\000004D2, damaged", 0), 0u) << row[2];
    EXPECT_EQ(row[4], "") << "a record of zeros";
    EXPECT_EQ(w.page.list.stateImage(0), S_NOSELECT + 1);
  };
  for (const auto& d : kDamages) {
    SCOPED_TRACE(std::to_string(d.stripes) + " stripes, " + std::to_string(d.length) + " bytes");
    damageMeta(full, d.stripes, d.length);
    storeBackup(log);  // stored after the full, so that it follows the full
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    m_controller.cgRefreshView(&gf().view, FRAME_RESTORE_GF);
    expectDamaged(db());
    expectDamaged(gf());
  }
  // Partial restore gives the full backups a button for their groups, not the damaged one.
  m_controller.cgUpdatePlusButtonForFulls(1);
  EXPECT_EQ(children(db(), find(db(), {kServers, "SRV1", "Sales"})),
            (std::vector<std::string>{"full:4", "log:2"}));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

// The stored backups and Old, a SQL Server 7 database on SRV2, with both servers expanded in
// the database tree; a selection there fills the page's list.
class RestoreLists : public RestoreBrowse {
 protected:
  void SetUp() override {
    RestoreBrowse::SetUp();
    if (HasFatalFailure()) return;
    stock();
    storeSqlServer7Backup();
    expand(db(), {kServers});
    expand(db(), {kServers, "SRV1"});
    expand(db(), {kServers, "SRV2"});
  }
  HTREEITEM select(const std::vector<std::string>& path) {
    HTREEITEM item = find(db(), path);
    db().ctrlP->userLeftClick(item, DTreeHit::Label);
    return item;
  }
  DMemListCtrl& list() { return db().page.list; }
};

// The servers, and each server's own databases.
TEST_F(RestoreLists, ServersListTheirOwnDatabases) {
  DMemListCtrl& list = this->list();
  select({kServers});
  EXPECT_EQ(list.headers(), (std::vector<std::string>{"Servers"}));
  EXPECT_EQ(list.itemCount(), 2);
  EXPECT_EQ(list.columnWidth(0), 130);
  // Each server lists only its own databases.
  // Beside each, what is kept for its next restore: nothing here.
  select({kServers, "SRV1"});
  EXPECT_EQ(list.headers(),
            (std::vector<std::string>{"Databases", messageText(zmsg::GUI_KEPT_COLUMN)}));
  EXPECT_EQ(list.rowTexts(0), (std::vector<std::string>{"Sales", ""}));
  EXPECT_EQ(list.rowTexts(1), (std::vector<std::string>{"Stock", ""}));
  EXPECT_EQ(list.stateImage(1), S_NOSELECT + 1);
  select({kServers, "SRV2"});
  EXPECT_EQ(list.itemCount(), 2);
  EXPECT_EQ(list.itemText(0, 0), "Old");
}

// A database's backups, and a backup's details by its server's version.
TEST_F(RestoreLists, BackupsListTheirColumnsAndDetails) {
  DMemListCtrl& list = this->list();
  select({kServers, "SRV1", "Sales"});
  EXPECT_EQ(list.columnCount(), 8);
  EXPECT_EQ(list.headers()[7], "Object Id");
  std::vector<std::string> row = list.rowTexts(0);
  EXPECT_EQ(row[0], "difffull");
  EXPECT_EQ(row[1], "Active");
  EXPECT_EQ(row[2], "04/05/2001");
  EXPECT_EQ(row[3], "11:01:02");
  EXPECT_EQ(row[4], "1,234,567");
  EXPECT_EQ(row[5], "1");
  EXPECT_EQ(row[6], "No");
  EXPECT_EQ(row[7], "20010405110102");
  // Width: 5/4 of the header when that is wider than the least width.
  EXPECT_EQ(list.columnWidth(4), std::max(80, DMemListCtrl::kCharWidth * 11 * 5 / 4));

  select({kServers, "SRV1", "Sales", "difffull"});
  EXPECT_EQ(list.columnCount(), 15);
  EXPECT_EQ(list.itemText(0, 12), "2.2.0.01");
  select({kServers, "SRV2", "Old", "full"});
  EXPECT_EQ(list.columnCount(), 19);
  EXPECT_EQ(list.itemText(0, 7), "20010102000000");
  EXPECT_EQ(list.itemText(0, 13), "7.0.");
}

// Partial restore on and the groups not loaded: one row that says to expand the backup. After
// the expansion the same selection lists the groups, then a group its files.
TEST_F(RestoreLists, UnderPartialRestoreAFullListsItsGroupsOnceExpanded) {
  DMemListCtrl& list = this->list();
  db().page.partialOn = 1;
  m_controller.cgUpdatePlusButtonForFulls(1);
  select({kServers, "SRV2", "Old"});
  select({kServers, "SRV2", "Old", "full"});
  EXPECT_EQ(list.columnCount(), 1);
  EXPECT_EQ(list.rowTexts(0),
            (std::vector<std::string>{messageText(zmsg::GUI_RESTORE_EXPAND_FOR_GROUPS)}));
  HTREEITEM salesFull = select({kServers, "SRV1", "Sales", "full"});
  db().ctrlP->userExpand(salesFull);
  EXPECT_EQ(list.headers(), (std::vector<std::string>{"Group", "Group Space Allocated",
                                                      "Group Space Used", "Primary"}));
  EXPECT_EQ(list.rowTexts(0)[3], "Yes");
  EXPECT_EQ(list.stateImage(0), S_CHECK + 1);
  select({kServers, "SRV1", "Sales", "full", "LOG"});
  EXPECT_EQ(list.rowTexts(0),
            (std::vector<std::string>{"sales_log", "/data/sales_log.mdf", "0", ""}));
  select({kServers, "SRV1", "Sales", "full", "G2", "sales_g2"});
  EXPECT_EQ(list.rowTexts(0),
            (std::vector<std::string>{"sales_g2", "/data/sales_g2.mdf", "0", "0"}));
}

// A click on a check picture changes the tree and the rows follow: the second log takes the
// differential and the log before it.
TEST_F(RestoreLists, TheRowsFollowACheckInTheTree) {
  DMemListCtrl& list = this->list();
  HTREEITEM salesItem = select({kServers, "SRV1", "Sales"});
  HTREEITEM log =
      db().ctrlP->getNextSibling(db().ctrlP->getNextSibling(db().ctrlP->getChild(salesItem)));
  db().ctrlP->userLeftClick(log, DTreeHit::Picture);
  m_controller.cgLVUpdate(salesItem);
  std::vector<int> states;
  for (int r = 0; r < list.itemCount(); ++r) states.push_back(list.stateImage(r));
  EXPECT_EQ(states, (std::vector<int>{3, 3, 3, 2, 2}));
}

// The database tree's chain: sibling pictures after a click, by the table of the rules.
class SmartSelect : public testing::Test {
 protected:
  void SetUp() override {
    auto ctrl = std::make_unique<DMemTreeCtrl>();
    m_ctrlP = ctrl.get();
    m_view.attachTreeCtrl(std::move(ctrl));
    m_view.ciSetTreeDefaults(1, 1, 0);
  }
  // A database under a server with backups of the kinds (F full, D differential, L log, G group
  // backup), in the order made, each item with its stored backup's record as the storage server
  // lists it. The log chain runs on across full and differential backups: each backup's link
  // names the last log made before it (the first log's none), and a differential is made on the
  // nearest full backup before it. An 'l' is a log whose link names a log no longer listed (the
  // user inactivated it), an 'n' one whose link names none.
  std::vector<HTREEITEM> build(DTreeView& view, const std::string& kinds, int groupsOfFull = 0) {
    HTREEITEM server =
        DApplicationController::cgAddSqlTreeItem(nullptr, &view, "S", RNODE_SERVER, 0, S_CLEAR);
    HTREEITEM db =
        DApplicationController::cgAddSqlTreeItem(server, &view, "D", RNODE_DATABASE, 0, S_CLEAR);
    std::vector<HTREEITEM> items;
    zarnakObjId lastLog{};
    zarnakObjId lastFull{};
    for (char k : kinds) {
      bool log = k == 'L' || k == 'l' || k == 'n';
      // The item's node kind and the backup's type.
      const std::pair<int32_t, uint32_t> kind =
          k == 'F'   ? std::pair{RNODE_FULL, BACKUP_TYPE_FULL}
          : k == 'D' ? std::pair{RNODE_DIFF, BACKUP_TYPE_DIFFFULL}
          : log      ? std::pair{RNODE_LOG, BACKUP_TYPE_LOG}
                     : std::pair{RNODE_GROUP_BACKUP, BACKUP_TYPE_GROUP};
      items.push_back(DApplicationController::cgAddSqlTreeItem(db, &view, std::string(1, k),
                                                               kind.first, 0, S_CLEAR));
      objInfo info = objInfoEmpty();
      info.id = madeAt(static_cast<uint8_t>(m_records.size() + 1));
      info.numStripes = 1;
      info.chainFacts = OBJINFO_CHAIN_FACTS;
      info.chainFlags = OBJINFO_CHAIN_AT_STATEMENT;
      info.linkId = k == 'l'   ? madeAt(static_cast<uint8_t>(m_records.size() + 40))
                    : k == 'n' ? zarnakObjId{}
                               : lastLog;
      if (k == 'D') info.baseId = lastFull;
      if (log) lastLog = info.id;
      if (k == 'F') lastFull = info.id;
      MoxtarMetaInfo& record = m_records.emplace_back();
      buildLl(record.objName.ll, kind.second);
      record.objId = {0, static_cast<uint32_t>(m_records.size())};
      record.objInfolen = OBJINFO_META_SIZE;
      objInfoToBytes(info, reinterpret_cast<uint8_t*>(record.objInfo), OBJINFO_META_SIZE);
      view.ciGetItemData(items.back())->pRelatedInfo = &record;
      for (int g = 0; k == 'F' && g < groupsOfFull; ++g) {
        DApplicationController::cgAddSqlTreeItem(items.back(), &view, "g", RNODE_GROUP, 0, S_CLEAR);
      }
    }
    return items;
  }
  // The identity of a backup made at 11:00 and that many seconds.
  static zarnakObjId madeAt(uint8_t second) {
    agentNativeDateTime time{2001, 4, 5, 11, 0, second};
    zarnakObjId id{};
    id.processId = 0x4D2;
    dateFromNative(&time, &id.backupTime);
    return id;
  }
  std::string pictures(const std::vector<HTREEITEM>& items) {
    std::string s;
    for (HTREEITEM item : items) s += m_ctrlP->getImage(item) == S_CHECK ? 'x' : '.';
    return s;
  }
  void set(const std::vector<HTREEITEM>& items, const std::string& state) {
    for (size_t i = 0; i < items.size(); ++i) {
      int p = state[i] == 'x' ? S_CHECK : S_CLEAR;
      m_ctrlP->setImage(items[i], p, p);
    }
  }
  DRestoreTreeView m_view;
  DMemTreeCtrl* m_ctrlP;
  std::deque<MoxtarMetaInfo> m_records;  // the items' records
};

TEST_F(SmartSelect, TheDatabaseTreeKeepsOneChain) {
  struct Case {
    std::string before;
    size_t clicked;
    std::string after;
    std::string kinds = "FLDLLFDLL";
  };
  const Case table[] = {
      {".x.x.x.xx", 0, "x........"},  // full checked: all others clear
      {"x.xx.xxxx", 0, ".....x..."},  // full cleared: later D and L clear, the later full stays
      {".........", 6, ".....xx.."},  // differential: the nearest full, others before clear
      {"xxxxxx.xx", 2, "xx.xxx.xx"},  // differential cleared: nothing later changes
      {".........", 4, "x.xxx...."},  // log: full, nearest differential, logs between
      {".........", 1, "xx......."},  // log right after a full
      {"xxxxxxxxx", 4, "xxxx.xx.."},  // log cleared: later logs clear, the others stay
      // A log goes on from the backups checked where the one rule applies it after them, across
      // newer full backups left clear; where a log it goes on from is left clear, the rule above.
      {"xx...", 4, "xx..x", "FLFFL"},
      {"xx.x.", 4, "xx.xx", "FLFLL"},
      {"xx..", 3, "xx.x", "FLFL"},
      {"..x.", 3, "..xx", "FLFL"},
      {"xx...", 4, "..xxx", "FLFLL"},
      // Across a differential as across a full backup (the older full and its log, then the log
      // made next after a point before the newer full's end; or a log after a checked
      // differential); not where the log, or a checked log before it, goes on from a log no
      // longer listed: the rule above.
      {"xx..", 3, "xx.x", "FLDL"},
      {"xx...", 4, "xx..x", "FLDFL"},
      {"xx...", 4, "...xx", "FLDFl"},
      {"x....", 4, "...xx", "FLDFL"},
      {"x.x..", 4, "x.x.x", "FLDFL"},
      {"xx.x.", 4, "x.xxx", "FLDlL"},
      // Nor a log whose link names none, made when the log before it was no longer listed.
      {"x...", 3, "..xx", "FLFn"},
  };
  for (const Case& c : table) {
    DRestoreTreeView view;
    auto ctrl = std::make_unique<DMemTreeCtrl>();
    m_ctrlP = ctrl.get();
    view.attachTreeCtrl(std::move(ctrl));
    std::vector<HTREEITEM> items = build(view, c.kinds);
    set(items, c.before);
    bool wasChecked = m_ctrlP->getImage(items[c.clicked]) == S_CHECK;
    m_ctrlP->userLeftClick(items[c.clicked], DTreeHit::Picture);
    EXPECT_EQ(pictures(items), c.after)
        << c.before << " click " << c.clicked << (wasChecked ? " (clear)" : " (check)");
  }
}

// The groups/files tree adds the log backups after a checked backup, file or group; a log
// reaches back to the backup it follows.
TEST_F(SmartSelect, TheGroupsFilesTreeAddsTheFollowingLogs) {
  DRestoreGFTreeView view;
  auto ctrl = std::make_unique<DMemTreeCtrl>();
  m_ctrlP = ctrl.get();
  view.attachTreeCtrl(std::move(ctrl));
  std::vector<HTREEITEM> items = build(view, "FLGL");
  HTREEITEM groupItem =
      DApplicationController::cgAddSqlTreeItem(items[0], &view, "PRIMARY", RNODE_GROUP, 0, S_CLEAR);
  HTREEITEM fileItem =
      DApplicationController::cgAddSqlTreeItem(groupItem, &view, "data", RNODE_FILE, 0, S_CLEAR);
  m_ctrlP->userLeftClick(fileItem, DTreeHit::Picture);
  EXPECT_EQ(m_ctrlP->getImage(groupItem), S_CHECK);
  EXPECT_EQ(pictures(items), "xx.x");
  // Clearing the first log clears the backup it follows, and the logs up to the next backup.
  m_ctrlP->userLeftClick(items[1], DTreeHit::Picture);
  EXPECT_EQ(pictures(items), "...x");
  EXPECT_EQ(m_ctrlP->getImage(fileItem), S_CLEAR);
  // Checking the last log checks the group backup before it, and nothing earlier.
  m_ctrlP->userLeftClick(items[3], DTreeHit::Picture);
  m_ctrlP->userLeftClick(items[3], DTreeHit::Picture);
  EXPECT_EQ(pictures(items), "..xx");
  // A not-selectable picture stays as it is.
  m_ctrlP->setImage(items[2], S_NOSELECT, S_NOSELECT);
  m_ctrlP->userLeftClick(items[2], DTreeHit::Picture);
  EXPECT_EQ(m_ctrlP->getImage(items[2]), S_NOSELECT);
}

}  // namespace
