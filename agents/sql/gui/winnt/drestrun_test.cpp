// The restore controller's Restore button and per-database settings without windows: the
// record that reaches the command worker for each state of the trees, what is cleared after it,
// and the settings the pop-up menu's dialogs give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dlistcols.h"
#include "dmsgbox.h"
#include "drestctl_testutil.h"
#include "objname.h"
#include "sqlrestoreplan.h"
#include "stoptime.h"

namespace {

// What the command worker would have been given, read while the record lives.
struct Sent {
  uint32_t command = 0;
  uint32_t bFileInfo = 0;
  uint32_t bPartial = 0;
  uint32_t bReplace = 0;
  uint32_t bDboOnly = 0;
  uint32_t bRecovery = 0;
  uint32_t bStopAt = 0;
  std::string stopAt;
  uint32_t bRelocate = 0;
  uint32_t bInto = 0;
  uint32_t bStandby = 0;
  int32_t nStripes = 0;
  // Per backup: "db type [into=..] [standby=..] [stop=its own point in time]
  // [move=logical>physical ...] [group=..] [file=..]".
  std::vector<std::string> backups;
  // Per backup, what its RESTORE statement leaves: "recovery", "norecovery" or "standby", with
  // recovery asked (as the engine asks it) for the last backup into each database only.
  std::vector<std::string> states;
  // Per backup, the point its RESTORE statement stops at: empty for none.
  std::vector<std::string> stops;
  // The databases SQL Server leaves restoring after the restore: "source>restored into".
  std::vector<std::string> waiting;
};

// A point in time as the statements give it to SQL Server.
std::string sqlStop(const std::string& point) {
  char sqlText[STOP_TIME_SQL_SIZE];
  return stopTextForSql(point.c_str(), sqlText);
}

// The states of the statements the engine would run for the record's backups, and the points
// they stop at.
std::vector<std::string> statementStates(const CRestoreBackupsParms& p,
                                         std::vector<std::string>* stopsP) {
  std::vector<std::string> states;
  for (MoxtarMetaInfo* eP = p.qryBuListP->getFirst(); eP != nullptr;
       eP = p.qryBuListP->getNext(eP)) {
    auto target = [](MoxtarMetaInfo* entryP) {
      const SqlHublorDbElement* dbP = entryP->hublorDbElemP;
      return std::string(dbP->szIntoDbName[0] != '\0' ? dbP->szIntoDbName : dbP->szSqlDatabaseName);
    };
    MoxtarMetaInfo* nextP = p.qryBuListP->getNext(eP);
    SqlRestoreParameters parms = p.sqlRestoreParms;
    parms.bRecovery =
        p.sqlRestoreParms.bRecovery != 0 && (nextP == nullptr || target(nextP) != target(eP));
    CSqlRestorePlan plan;
    EXPECT_EQ(plan.build(parms, eP->hublorDbElemP->lSqlVersionMajor, eP->objName.hl, eP->objName.ll,
                         eP->hublorDbElemP),
              0);
    static const char* const kStates[] = {"recovery", "norecovery", "standby"};
    states.push_back(kStates[plan.m_Statement.recovery]);
    const char* stopP = plan.m_Statement.stopTextP;
    stopsP->push_back(stopP != nullptr ? stopP : "");
  }
  return states;
}

std::string describe(const MoxtarMetaInfo& entry) {
  const SqlHublorDbElement* dbP = entry.hublorDbElemP;
  uint32_t type = BACKUP_TYPE_INVALID;
  extractBackupType(entry.objName.ll, &type);
  std::string text = std::string(dbP->szSqlDatabaseName) + " " + backupTypeLlNames[type];
  if (dbP->szIntoDbName[0] != '\0') text += std::string(" into=") + dbP->szIntoDbName;
  if (dbP->szStandbyFile[0] != '\0') text += std::string(" standby=") + dbP->szStandbyFile;
  if (dbP->pStopPoint != nullptr) text += std::string(" stop=") + dbP->pStopPoint->szDateTime;
  if (dbP->pRelocateList != nullptr) {
    for (SqlRelocatePair* pP = dbP->pRelocateList->getFirst(); pP != nullptr;
         pP = dbP->pRelocateList->getNext(pP)) {
      text += std::string(" move=") + pP->szLogicalName + ">" + pP->szPhysicalName;
    }
  }
  if (dbP->pGroupList == nullptr) return text;
  for (SqlMetaGroupInfo* gP = dbP->pGroupList->getFirst(); gP != nullptr;
       gP = dbP->pGroupList->getNext(gP)) {
    if (gP->bGroupIsSelected) text += std::string(" group=") + gP->szGroupName;
  }
  for (SqlMetaFileInfo* fP = dbP->pFileList->getFirst(); fP != nullptr;
       fP = dbP->pFileList->getNext(fP)) {
    if (fP->bFileIsSelected) text += std::string(" file=") + fP->szFileLogicalName;
  }
  return text;
}

// Stands above the restore controller where the application controller would, and keeps a
// description of every restore sent to it.
class CommandCatcher : public DController {
 public:
  DInformReply cgListenToInforms(DInformMsg msg) override {
    auto* infoP = static_cast<commandInfo*>(msg.getData());
    if (msg.getMessage() != INFORM_DO_COMMAND || infoP == nullptr) return DInformReply(0);
    auto* p = static_cast<CRestoreBackupsParms*>(infoP->parmsP);
    Sent s;
    s.command = infoP->command;
    s.bFileInfo = p->bFileInfo;
    const SqlRestoreParameters& sql = p->sqlRestoreParms;
    s.bPartial = sql.bPartial;
    s.bReplace = sql.bReplace;
    s.bDboOnly = sql.bRestrictedUserOnly;
    s.bRecovery = sql.bRecovery;
    s.bStopAt = sql.bStopAt;
    s.stopAt = sql.szDateTime;
    s.bRelocate = sql.bRelocate;
    s.bInto = sql.bInto;
    s.bStandby = sql.bStandby;
    s.nStripes = p->nStripes;
    for (MoxtarMetaInfo* eP = p->qryBuListP->getFirst(); eP != nullptr;
         eP = p->qryBuListP->getNext(eP)) {
      s.backups.push_back(describe(*eP));
    }
    s.states = statementStates(*p, &s.stops);
    for (const auto& [source, into] : restoreWaitingDatabases(*p))
      s.waiting.push_back(source + ">" + into);
    sent.push_back(s);
    if (during) during();
    // The engine's outcome of each backup: restored, unless the test says otherwise.
    for (MoxtarMetaInfo* eP = p->qryBuListP->getFirst(); eP != nullptr;
         eP = p->qryBuListP->getNext(eP)) {
      std::string text = describe(*eP);
      auto named = outcomes.find(text.substr(0, text.find(' ', text.find(' ') + 1)));
      int outcome = named != outcomes.end() ? named->second : RC_OK;
      if (outcome != kNeverReached) eP->nActionRc = outcome;
    }
    return DInformReply(0);
  }
  static constexpr int kNeverReached = -1;  // the engine stopped before the backup
  std::vector<Sent> sent;
  // Runs while the command runs, as the progress dialog's loop would run posted work.
  std::function<void()> during;
  // The outcome of a backup by its database and type ("Books full"; kNeverReached: left as
  // sent); restored when not named.
  std::map<std::string, int> outcomes;
};

// The settings dialogs, answered by the test.
class ScriptedDialogs : public DRestoreSettingsDialogs {
 public:
  bool askIntoName(std::string* nameP) override {
    shownInto.push_back(*nameP);
    *nameP = into;
    return confirm;
  }
  bool askUndoFile(std::string* fileP) override {
    *fileP = undo;
    return confirm;
  }
  void editRelocations(CLinkedList<DRelocateEntry>* listP, DRelocateEntry* firstP) override {
    shown.clear();
    for (DRelocateEntry* eP = firstP; eP != nullptr && eP->dbInfoP == firstP->dbInfoP;
         eP = listP->getNext(eP)) {
      shown.push_back(std::string(eP->szLogicalName) + ">" + eP->szPhysicalName);
      if (std::string(eP->szLogicalName) == renameLogical) {
        std::snprintf(eP->szPhysicalName, sizeof eP->szPhysicalName, "%s", renameTo.c_str());
        eP->changed = 1;
      }
    }
  }
  bool confirm = true;
  std::string into;
  std::string undo;
  std::string renameLogical;
  std::string renameTo;
  std::vector<std::string> shownInto;
  std::vector<std::string> shown;
};

// SQL Server's databases as the test gives them; without an answer, SQL Server cannot tell.
// Another SQL Server than the configured one answers as `others` says, or cannot tell.
class ScriptedStates : public DRestoreTargetStates {
 public:
  using States = std::vector<std::pair<std::string, std::string>>;
  int read(const std::string& server, States* statesP) override {
    asked.push_back(server);
    if (server != guiOptions().szSqlServer) {
      auto other = others.find(server);
      if (other == others.end()) return RC_SQL_API_FAILURE;
      *statesP = other->second;
      return RC_OK;
    }
    if (rc == RC_OK) *statesP = states;
    return rc;
  }
  int rc = RC_SQL_API_FAILURE;
  States states;
  std::map<std::string, States> others;
  std::vector<std::string> asked;  // the servers asked, in order
};

class RestoreRun : public RestoreBrowse {
 protected:
  void SetUp() override {
    RestoreBrowse::SetUp();
    m_controller.setParent(&m_catcher);
    DRestoreController::setSettingsDialogs(&m_dialogs);
    DRestoreController::setTargetStates(&m_states);
  }
  void TearDown() override {
    DRestoreController::setTargetStates(nullptr);
    DRestoreController::setSettingsDialogs(nullptr);
    RestoreBrowse::TearDown();
  }
  // How many databases the controller keeps the part for (DRESTORE_SETTING_...,
  // DRESTORE_KEPT_STOP).
  size_t keptWith(uint32_t part) { return m_controller.kept().countWith(part); }
  // Books on SRV1: full, differential and two logs, each with PRIMARY, the log's group and G2;
  // and the fixture's backups.
  void books() {
    const uint32_t kTypes[] = {BACKUP_TYPE_FULL, BACKUP_TYPE_DIFFFULL, BACKUP_TYPE_LOG,
                               BACKUP_TYPE_LOG};
    uint8_t minute = 0;
    for (uint32_t type : kTypes) storeBooks(type, minute++);
    stock();
  }
  // A backup of Books of the type made at 11:mm:02.
  void storeBooks(uint32_t type, uint8_t minute) {
    StoredBackup b;
    b.db = "Books";
    b.type = type;
    b.time.minute = minute;
    b.groups = {group("PRIMARY", 1, true), group("LOG", 1, false, true), group("G2", 2)};
    b.files = {file("books_data"), file("books_log", true), file("books_g2a"), file("books_g2b")};
    storeBackup(b);
  }
  template <class View>
  HTREEITEM open(Window<View>& w, const std::string& db) {
    expand(w, {kServers});
    expand(w, {kServers, "SRV1"});
    return find(w, {kServers, "SRV1", db});
  }
  template <class View>
  HTREEITEM child(Window<View>& w, HTREEITEM parent, size_t index) {
    HTREEITEM c = w.ctrlP->getChild(parent);
    for (size_t i = 0; c != nullptr && i < index; ++i) c = w.ctrlP->getNextSibling(c);
    return c;
  }
  template <class View>
  void click(Window<View>& w, HTREEITEM item) {
    w.ctrlP->userLeftClick(item, DTreeHit::Picture);
  }

  // The fixture's backups with an undo file for Books' full (Books becomes the standby
  // database); Books' item.
  HTREEITEM standbyForBooks() {
    books();
    HTREEITEM booksItem = open(db(), "Books");
    db().page.rightClicked = child(db(), booksItem, 0);
    m_dialogs.undo = "/undo/books.und";
    m_controller.cgProcessStandby(&db().view);
    EXPECT_STREQ(m_controller.getName(), "Books");
    return booksItem;
  }

  // On Books' row: into BooksCopy, the undo file /undo/books.und and books_g2a moved to
  // /new/books_g2a.ndf.
  void giveBooksSettings(HTREEITEM row) {
    db().page.rightClicked = row;
    m_dialogs.into = "BooksCopy";
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    m_dialogs.undo = "/undo/books.und";
    EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    m_dialogs.renameLogical = "books_g2a";
    m_dialogs.renameTo = "/new/books_g2a.ndf";
    EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  }

  // Books' chain, the tree built anew, restored into BooksCopy, which SQL Server's list shows it
  // does not have (a new database), to the point on the database page; its logs end with the
  // outcome. SQL Server's answers stay as they were for what comes after.
  void booksChainIntoBooksCopy(const std::string& point, int logOutcome) {
    ScriptedStates before = m_states;
    m_states.rc = RC_OK;
    m_states.states = {{"Books", ""}, {"Sales", ""}};
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM booksItem = open(db(), "Books");
    db().page.rightClicked = child(db(), booksItem, 0);
    m_dialogs.into = "BooksCopy";
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    OptionsInfo& o = guiOptions();
    o.bStopAt = 1;
    std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", point.c_str());
    click(db(), child(db(), booksItem, 3));
    m_catcher.outcomes = {{"Books log", logOutcome}};
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    m_catcher.outcomes.clear();
    m_states.rc = before.rc;
    m_states.states = before.states;
  }

  // The tree built anew with nothing kept, the database's backup at `index` checked (its chain
  // with it), into `into` ("": in place), and the page's point in time; the point as the
  // messages show it.
  std::string checkForPoint(const char* database, size_t index, const char* into,
                            const char* point) {
    m_catcher.sent.clear();
    m_questions.clear();
    m_boxes.clear();
    m_controller.kept().records().clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM item = open(db(), database);
    if (into[0] != '\0') {
      db().page.rightClicked = child(db(), item, 0);
      m_dialogs.into = into;
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    }
    click(db(), child(db(), item, index));
    OptionsInfo& o = guiOptions();
    o.bStopAt = 1;
    std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", point);
    char shown[SQL_DATE_TIME_SIZE];
    sqlShownStopTime(point, shown, sizeof shown);
    return shown;
  }

  // One backup of a chain as this version stores it, at 11:mm:02: the backup of the chain its
  // link names (-1: none), a differential's full backup (-1: none), whether a log began on
  // the path a restore left, and whether its link names a log made the minute before it that is
  // not listed (inactivated).
  struct Linked {
    uint32_t type;
    uint8_t minute;
    int link = -1;
    int base = -1;
    bool forked = false;
    bool linkGone = false;
  };
  // The database's backups of the chain, in the order given, each with its data and log file.
  void storeLinked(const std::string& name, const std::vector<Linked>& chain) {
    std::vector<StoredBackup> made;
    for (const Linked& l : chain) {
      StoredBackup b;
      b.db = name;
      b.type = l.type;
      b.time.minute = l.minute;
      b.chainKnown = true;
      if (l.link >= 0) b.linkId = idOf(made[l.link]);
      if (l.linkGone) {
        StoredBackup gone = b;
        gone.type = BACKUP_TYPE_LOG;
        gone.time.minute = static_cast<uint8_t>(l.minute - 1);
        b.linkId = idOf(gone);
      }
      if (l.base >= 0) b.baseId = idOf(made[l.base]);
      b.forked = l.forked;
      b.groups = {group("PRIMARY", 1, true), group("LOG", 1, false, true)};
      b.files = {file((name + "_data").c_str()), file((name + "_log").c_str(), true)};
      storeBackup(b);
      made.push_back(b);
    }
  }

  // Restore pressed on the checks made: named, the run is left out, the box saying that nothing
  // was restored with the row; else it is sent, and no box is shown.
  void expectRun(bool named, const std::string& row) {
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), named ? RC_ALL_LEFT_OUT : 0);
    EXPECT_EQ(m_catcher.sent.size(), named ? 0u : 1u);
    EXPECT_EQ(m_boxes, named ? std::vector<std::string>{messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT,
                                                                    row.c_str())}
                             : std::vector<std::string>{});
  }

  CommandCatcher m_catcher;
  ScriptedDialogs m_dialogs;
  ScriptedStates m_states;
};

// The record follows the tree's checks and the page's options; afterwards the checks, the
// point in time and the remembered standby database are gone.
TEST_F(RestoreRun, TheCheckedChainGoesInTreeOrderWithThePagesOptions) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  click(db(), child(db(), booksItem, 3));  // the last log: its whole chain
  OptionsInfo& o = guiOptions();
  o.bReplace = 1;
  o.bDboOnly = 1;
  o.bRecovery = 1;
  o.nStripes = 2;
  o.bStopAt = 1;
  std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", "20010405 11:02:30");
  m_controller.setName("Books");
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  const Sent& s = m_catcher.sent[0];
  EXPECT_EQ(s.command, 71u);
  EXPECT_EQ(s.backups,
            (std::vector<std::string>{"Books full", "Books difffull", "Books log", "Books log"}));
  EXPECT_EQ(s.bFileInfo, 0u);
  EXPECT_EQ(s.bPartial, 0u);
  EXPECT_EQ(s.bReplace, 1u);
  EXPECT_EQ(s.bDboOnly, 1u);
  EXPECT_EQ(s.bRecovery, 1u);
  EXPECT_EQ(s.nStripes, 2);
  EXPECT_EQ(s.bStopAt, 1u);
  EXPECT_EQ(s.stopAt, "20010405 11:02:30");
  EXPECT_EQ(s.bRelocate + s.bInto + s.bStandby, 0u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(db().ctrlP->getImage(child(db(), booksItem, i)), S_CLEAR);
  EXPECT_EQ(o.bStopAt, 0u);
  EXPECT_STREQ(o.szStopAt, "");
  EXPECT_EQ(db().page.pointInTimeResets, 1);
  EXPECT_STREQ(m_controller.getName(), "");
  EXPECT_TRUE(m_boxes.empty());
}

// 5721 and nothing sent whenever no backup is checked, also when checked servers were loaded
// by the button itself (their backups arrive unchecked).
TEST_F(RestoreRun, NothingCheckedSendsNothing) {
  books();
  expand(db(), {kServers});
  click(db(), find(db(), {kServers, "SRV1"}));
  EXPECT_EQ(db().view.m_backupList.getCount(), 0u);
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 1500);
  EXPECT_NE(db().view.m_backupList.getCount(), 0u);  // SRV1 was loaded
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 1500);
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[0], messageText(zmsg::GUI_RESTORE_NOTHING_CHECKED, "64"));
  EXPECT_EQ(m_boxes[1], messageText(zmsg::GUI_RESTORE_NOTHING_CHECKED, "64"));
  EXPECT_TRUE(m_catcher.sent.empty());
}

// The groups/files tree sends its group and file checks, never a partial restore; the database
// tree sends them only with partial restore, loading the groups of a full it never expanded.
TEST_F(RestoreRun, GroupAndFileChecksTravelOnTheirBackups) {
  books();
  HTREEITEM booksItem = open(gf(), "Books");
  HTREEITEM full = child(gf(), booksItem, 0);
  gf().ctrlP->userExpand(full);
  HTREEITEM g2 = child(gf(), full, 2);
  click(gf(), child(gf(), g2, 1));    // books_g2b only: G2 partly checked
  click(gf(), child(gf(), full, 0));  // PRIMARY whole
  gf().page.rightClicked = full;      // fetching the files for a relocation keeps the groups
  EXPECT_EQ(m_controller.cgProcessRelocate(&gf().view), 0);
  guiOptions().bPartial = 1;
  EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].bFileInfo, 1u);
  EXPECT_EQ(m_catcher.sent[0].bPartial, 0u);
  ASSERT_FALSE(m_catcher.sent[0].backups.empty());
  EXPECT_EQ(m_catcher.sent[0].backups[0], "Books full group=PRIMARY file=books_g2b");

  // Unchecked after the restore: the same full checked whole again restores every group.
  click(gf(), full);
  EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 2u);
  ASSERT_FALSE(m_catcher.sent[1].backups.empty());
  EXPECT_EQ(m_catcher.sent[1].backups[0], "Books full group=PRIMARY group=G2");

  // The database tree: a whole database without partial restore, its groups with it.
  HTREEITEM dbBooks = open(db(), "Books");
  db().page.partialOn = 0;
  guiOptions().bPartial = 0;
  click(db(), child(db(), dbBooks, 0));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 3u);
  EXPECT_EQ(m_catcher.sent[2].backups, (std::vector<std::string>{"Books full"}));
  guiOptions().bPartial = 1;
  click(db(), child(db(), dbBooks, 0));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 4u);
  EXPECT_EQ(m_catcher.sent[3].bPartial, 1u);
  EXPECT_EQ(m_catcher.sent[3].backups,
            (std::vector<std::string>{"Books full group=PRIMARY group=G2"}));
}

// The pop-up menu's settings go on their backup's database copy; the restore forgets the
// restored backups' settings only.
TEST_F(RestoreRun, PerDatabaseSettingsReachTheirBackupAndGoAfterItsRestore) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  HTREEITEM full = child(db(), booksItem, 0);
  expand(db(), {kServers, "SRV2"});
  HTREEITEM staffFull = child(db(), find(db(), {kServers, "SRV2", "Staff"}), 0);
  ASSERT_NE(staffFull, nullptr);

  db().page.rightClicked = full;
  m_dialogs.into = "BooksCopy";
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  m_dialogs.confirm = false;  // Cancel keeps the name given
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  m_dialogs.confirm = true;
  EXPECT_EQ(m_dialogs.shownInto, (std::vector<std::string>{"", "BooksCopy"}));
  m_dialogs.undo = "/undo/books.und";
  EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
  EXPECT_STREQ(m_controller.getName(), "Books");
  m_dialogs.renameLogical = "books_g2a";
  m_dialogs.renameTo = "/new/books_g2a.ndf";
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  EXPECT_EQ(m_dialogs.shown.size(), 4u);  // every file, in group order
  // The second time asks the storage server nothing and shows the first time's edit.
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  m_dialogs.renameLogical.clear();
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  ASSERT_EQ(m_dialogs.shown.size(), 4u);
  EXPECT_EQ(m_dialogs.shown[2], "books_g2a>/new/books_g2a.ndf");
  clearFaults();

  db().page.rightClicked = staffFull;
  m_dialogs.into = "StaffCopy";
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);

  click(db(), full);
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  const Sent& s = m_catcher.sent[0];
  EXPECT_EQ(s.backups,
            (std::vector<std::string>{"Books full into=BooksCopy standby=/undo/books.und "
                                      "move=books_g2a>/new/books_g2a.ndf"}));
  EXPECT_EQ(s.bInto, 1u);
  EXPECT_EQ(s.bStandby, 1u);
  EXPECT_EQ(s.bRelocate, 1u);
  // Staff's name stays; so do Books' settings, as Books is left on standby for more logs.
  EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO), 2u);
  EXPECT_EQ(keptWith(DRESTORE_SETTING_STANDBY), 1u);
  EXPECT_STREQ(m_controller.getName(), "Books");
  // Restored with recovery, Books lets them go.
  db().page.rightClicked = full;
  m_dialogs.undo = "";
  EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
  click(db(), full);
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO), 1u);
  ASSERT_NE(m_controller.kept().find({"SRV2", "Staff"}), nullptr);
  EXPECT_EQ(m_controller.kept().find({"SRV2", "Staff"})->into, "StaffCopy");
  EXPECT_EQ(keptWith(DRESTORE_SETTING_RELOCATE) + keptWith(DRESTORE_SETTING_STANDBY), 0u);
  EXPECT_STREQ(m_controller.getName(), "");
  // A refresh keeps Staff's name for its database: the record is the controller's.
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO), 1u);
}

// A refresh keeps the standby database with its settings, and leaves neither page a node of the
// deleted items.
TEST_F(RestoreRun, ARefreshKeepsTheStandbyDatabaseAndForgetsThePagesNodes) {
  standbyForBooks();
  HTREEITEM gfBooks = open(gf(), "Books");
  gf().ctrlP->selectItem(gfBooks);
  m_controller.cgLVUpdate(gfBooks);
  m_controller.cgGFLVUpdate(gfBooks);
  EXPECT_EQ(gf().page.node, gfBooks);
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  EXPECT_STREQ(m_controller.getName(), "Books");
  EXPECT_EQ(gf().page.node, nullptr);
  EXPECT_EQ(gf().page.list.itemCount(), 0);
}

// The settings belong to a database (its server and name), not to the records of a tree:
// "Show inactive backups" on and off again builds the tree anew twice, and the restore still
// goes into the name given, with the undo file and the moved file, for Books of SRV1 only.
// The relocate dialog shows the edit again without asking the storage server.
TEST_F(RestoreRun, TheSettingsOutliveARebuildOfTheTree) {
  books();
  StoredBackup otherBooks;
  otherBooks.server = "SRV2";
  otherBooks.db = "Books";
  storeBackup(otherBooks);
  HTREEITEM booksItem = open(db(), "Books");
  giveBooksSettings(child(db(), booksItem, 0));
  click(db(), child(db(), booksItem, 0));
  for (int inactive : {1, 0}) {
    db().page.inactive = inactive;
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_STANDBY) +
                  keptWith(DRESTORE_SETTING_RELOCATE),
              3u);
  }
  EXPECT_STREQ(m_controller.getName(), "Books");
  booksItem = open(db(), "Books");
  ASSERT_NE(booksItem, nullptr);
  EXPECT_EQ(db().ctrlP->getImage(child(db(), booksItem, 0)), S_CLEAR);  // the checks went
  db().page.rightClicked = child(db(), booksItem, 0);
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  m_dialogs.renameLogical.clear();
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  clearFaults();
  ASSERT_EQ(m_dialogs.shown.size(), 4u);
  EXPECT_EQ(m_dialogs.shown[2], "books_g2a>/new/books_g2a.ndf");
  m_dialogs.confirm = false;
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  m_dialogs.confirm = true;
  EXPECT_EQ(m_dialogs.shownInto, (std::vector<std::string>{"", "BooksCopy"}));

  click(db(), child(db(), booksItem, 0));
  expand(db(), {kServers, "SRV2"});
  click(db(), child(db(), find(db(), {kServers, "SRV2", "Books"}), 0));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups,
            (std::vector<std::string>{"Books full into=BooksCopy standby=/undo/books.und "
                                      "move=books_g2a>/new/books_g2a.ndf",
                                      "Books full"}));
  EXPECT_TRUE(m_boxes.empty());
}

// A name longer than its entry holds is told and marks the setting failed; no restore of the
// database runs while it is, across a rebuild of the tree too, and a name that fits clears it.
// A database name's entry holds 128 characters of four bytes (the most the dialog gives); the
// undo file's wide characters within the edit's count of characters may pass its entry.
TEST_F(RestoreRun, ASettingTooLongForItsEntryStopsTheRestore) {
  books();
  std::string fitting;
  for (int i = 0; i < 128; ++i) fitting += "\U00020000";  // 512 bytes
  const std::string wide = fitting + "a";
  std::string longUndo = "/undo/";
  for (int i = 0; i < 130; ++i) longUndo += "\u00e9";  // 136 characters, 266 bytes
  struct Case {
    std::string* answerP;
    std::string tooLong;
    std::string fits;
    int (DRestoreController::*give)(DRestoreTreeBase*);
    std::string told;
    std::string sent;
  };
  const Case kCases[] = {
      {&m_dialogs.into, wide, fitting, &DRestoreController::cgProcessRestoreInto,
       messageText(zmsg::GUI_INTO_NAME_TOO_LONG, size_t{513}, 512u), "Books full into=" + fitting},
      {&m_dialogs.undo, longUndo, "/undo/b.und", &DRestoreController::cgProcessStandby,
       messageText(zmsg::GUI_UNDO_FILE_TOO_LONG, size_t{266}, 260u),
       "Books full standby=/undo/b.und"},
  };
  const std::string refused = messageText(zmsg::GUI_RESTORE_SETTING_FAILED, "SRV1\\Books");
  for (const Case& c : kCases) {
    m_boxes.clear();
    m_catcher.sent.clear();
    HTREEITEM booksItem = open(db(), "Books");
    db().page.rightClicked = child(db(), booksItem, 0);
    *c.answerP = c.tooLong;
    EXPECT_EQ((m_controller.*c.give)(&db().view), 419);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_STANDBY), 0u);
    click(db(), child(db(), booksItem, 0));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 1501);
    EXPECT_EQ(db().ctrlP->getImage(child(db(), booksItem, 0)), S_CHECK);  // the checks stay
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    booksItem = open(db(), "Books");
    click(db(), child(db(), booksItem, 0));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 1501);
    EXPECT_TRUE(m_catcher.sent.empty());
    EXPECT_EQ(m_boxes, (std::vector<std::string>{c.told, refused, refused}));

    db().page.rightClicked = child(db(), booksItem, 0);
    *c.answerP = c.fits;
    EXPECT_EQ((m_controller.*c.give)(&db().view), 0);
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    ASSERT_EQ(m_catcher.sent.size(), 1u);
    EXPECT_EQ(m_catcher.sent[0].backups, (std::vector<std::string>{c.sent}));
  }
}

// An empty undo file takes the standby away, so that any database may have it; a row that
// shows no backup has no settings.
TEST_F(RestoreRun, AnEmptyUndoFileForgetsTheStandbyDatabase) {
  HTREEITEM booksItem = standbyForBooks();
  m_dialogs.undo = "";
  m_controller.cgProcessStandby(&db().view);
  EXPECT_STREQ(m_controller.getName(), "");
  EXPECT_EQ(keptWith(DRESTORE_SETTING_STANDBY), 0u);
  db().page.rightClicked = booksItem;
  m_dialogs.into = "Other";
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  EXPECT_TRUE(m_dialogs.shownInto.empty());
}

// Asked for while a restore runs (a refresh from the progress dialog's loop), a refresh waits:
// the tree stays whole until the restore has ended, and is built again after it.
TEST_F(RestoreRun, ARefreshAskedForDuringARestoreWaitsForItsEnd) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  click(db(), child(db(), booksItem, 0));
  // A mark on the items of the tree as it stands: a tree built again has none. (Item handles
  // are addresses, which a new tree may take again, so they cannot tell.)
  DMemTreeCtrl& tree = *db().ctrlP;
  auto databases = [&tree](HTREEITEM server) {
    std::vector<std::string> names;
    for (HTREEITEM item = tree.getChild(server); item != nullptr;
         item = tree.getNextSibling(item)) {
      names.push_back(tree.getText(item));
    }
    return names;
  };
  tree.selectItem(child(db(), booksItem, 0));
  HTREEITEM server = tree.getParent(booksItem);
  for (HTREEITEM item = tree.getChild(server); item != nullptr; item = tree.getNextSibling(item)) {
    if (item != booksItem) tree.setText(item, tree.getText(item) + " (before)");
  }
  std::vector<std::string> before = databases(server);
  std::vector<std::string> duringRestore;
  m_catcher.during = [&] {
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    runPosted();
    duringRestore = databases(server);
  };
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups, (std::vector<std::string>{"Books full"}));
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(duringRestore, before);
  // Built again after the button's event, back down to the selected backup.
  runPosted();
  HTREEITEM selected = tree.getSelection();
  EXPECT_EQ(tree.getText(selected), "full");
  HTREEITEM books = tree.getParent(selected);
  EXPECT_EQ(tree.getText(books), "Books");
  for (const std::string& name : databases(tree.getParent(books))) {
    EXPECT_EQ(name.find("(before)"), std::string::npos) << name;
  }
  EXPECT_TRUE(m_posted.empty());
}

// A partial restore of a checked chain whose file groups cannot be read (no mount wait):
// nothing is restored and one message names every backup that could not be read, while the
// message box's own loop runs whatever work is waiting (a refresh among it) without freeing
// what the restore still reads. The expansion of such a backup still shows its own message
// and rebuilds the tree after the expansion.
TEST_F(RestoreRun, UnreadableFileGroupsOfCheckedBackupsRestoreNothingAndAreNamedOnce) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  zkui::setMessageBoxHook([this](const zkui::MessageBoxRequest& r) {
    m_boxes.push_back(r.text);
    runPosted();  // a box's loop runs posted work
    return zkui::kIdBoxOk;
  });
  for (size_t checked : {1u, 2u}) {  // full and difffull; then full, difffull and log
    SCOPED_TRACE(checked);
    m_boxes.clear();
    HTREEITEM last = child(db(), booksItem, checked);
    click(db(), last);
    guiOptions().bPartial = 1;
    // A refresh waits to be run (as one posted by an earlier failure would): the box runs it.
    m_posted.push_back([this] { m_controller.cgRefreshView(&db().view, FRAME_RESTORE); });
    armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
    EXPECT_NE(m_controller.cgProcessRestore(&db().view), 0);
    clearFaults();
    EXPECT_TRUE(m_catcher.sent.empty());
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string& box = m_boxes[0];
    EXPECT_NE(box.find("SRV1\\Books full "), std::string::npos) << box;
    EXPECT_EQ(box.find("difffull"), std::string::npos) << box;  // restored whole
    EXPECT_EQ(box.find("log"), std::string::npos) << box;
    EXPECT_EQ(box.find("Sales"), std::string::npos) << box;
    // The refresh came after the restore: the tree is new, the checks gone with it.
    runPosted();
    booksItem = find(db(), {kServers, "SRV1", "Books"});
    if (booksItem == nullptr) booksItem = open(db(), "Books");
    ASSERT_NE(booksItem, nullptr);
  }
  // The expansion of a backup that cannot be read shows its message once.
  m_boxes.clear();
  db().page.partialOn = 1;
  m_controller.cgUpdatePlusButtonForFulls(1);
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  db().ctrlP->userExpand(child(db(), booksItem, 0));
  clearFaults();
  EXPECT_EQ(m_boxes, (std::vector<std::string>{messageText(zmsg::GUI_RESTORE_GROUPS_UNREADABLE)}));
  runPosted();
}

// A partial restore of a chain: the full carries the group checks and PARTIAL, the differential
// and the logs go onto that part whole, and the last backup of the chain is recovered when
// recovery is asked (a differential with a selection would leave the database restoring).
TEST_F(RestoreRun, APartialRestoreRecoversTheLastBackupOfItsChain) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  guiOptions().bPartial = 1;
  struct Case {
    size_t last;  // the last backup checked: its chain goes
    uint32_t recovery;
    std::vector<std::string> backups;
    std::vector<std::string> states;
  };
  const std::string kFull = "Books full group=PRIMARY group=G2";
  const Case kCases[] = {
      {1, 1, {kFull, "Books difffull"}, {"norecovery", "recovery"}},
      {1, 0, {kFull, "Books difffull"}, {"norecovery", "norecovery"}},
      {2, 1, {kFull, "Books difffull", "Books log"}, {"norecovery", "norecovery", "recovery"}},
      {0, 1, {kFull}, {"recovery"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.last);
    m_catcher.sent.clear();
    guiOptions().bRecovery = c.recovery;
    click(db(), child(db(), booksItem, c.last));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    ASSERT_EQ(m_catcher.sent.size(), 1u);
    EXPECT_EQ(m_catcher.sent[0].bPartial, 1u);
    EXPECT_EQ(m_catcher.sent[0].backups, c.backups);
    EXPECT_EQ(m_catcher.sent[0].states, c.states);
  }
}

// A file group restored alone is left restoring by SQL Server, waiting for its logs, whatever
// recovery asks: the record names the database it went into for the progress dialog; the
// logs after it, a partial restore or no recovery asked name none.
TEST_F(RestoreRun, AGroupRestoredAloneIsNamedAsWaitingForItsLogs) {
  StoredBackup parts;  // a group backup, no log after it
  parts.db = "Parts";
  parts.type = BACKUP_TYPE_GROUP;
  parts.second = "G2";
  parts.groups = {group("PRIMARY", 1, true), group("G2", 1)};
  parts.files = {file("parts_data"), file("parts_g2")};
  storeBackup(parts);
  books();
  HTREEITEM partsGroup = child(gf(), open(gf(), "Parts"), 0);
  struct Case {
    const char* into;
    uint32_t recovery;
    std::vector<std::string> waiting;
  };
  const Case kCases[] = {
      {"", 1, {"Parts>Parts"}},
      {"PartsGF", 1, {"Parts>PartsGF"}},
      {"", 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.into) + " " + std::to_string(c.recovery));
    m_catcher.sent.clear();
    if (c.into[0] != '\0') {
      gf().page.rightClicked = partsGroup;
      m_dialogs.into = c.into;
      gf().ctrlP->selectItem(gf().ctrlP->getParent(partsGroup));
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&gf().view), 0);
    }
    guiOptions().bRecovery = c.recovery;
    click(gf(), partsGroup);
    EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
    ASSERT_EQ(m_catcher.sent.size(), 1u);
    EXPECT_EQ(m_catcher.sent[0].waiting, c.waiting)
        << ::testing::PrintToString(m_catcher.sent[0].backups);
  }
  // The logs after a group, and the database page's partial restore of a full alone, bring the
  // database online.
  guiOptions().bRecovery = 1;
  HTREEITEM full = child(gf(), open(gf(), "Books"), 0);
  gf().ctrlP->userExpand(full);
  click(gf(), child(gf(), full, 2));  // G2, with the logs after it
  EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
  guiOptions().bPartial = 1;
  click(db(), child(db(), open(db(), "Books"), 0));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 3u);
  EXPECT_EQ(m_catcher.sent[1].backups,
            (std::vector<std::string>{"Books full group=G2", "Books log", "Books log"}));
  EXPECT_TRUE(m_catcher.sent[1].waiting.empty());
  EXPECT_EQ(m_catcher.sent[2].backups,
            (std::vector<std::string>{"Books full group=PRIMARY group=G2"}));
  EXPECT_TRUE(m_catcher.sent[2].waiting.empty());
}

// Into and relocate chosen on one row of a chain hold for the whole database: every checked
// backup of it goes into the new database with the relocated files (the engine recovers the
// last one only), each row's dialog shows the database's choice, and other databases keep
// their own.
TEST_F(RestoreRun, IntoAndRelocateOnOneRowHoldForTheWholeChain) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  HTREEITEM diff = child(db(), booksItem, 1);
  HTREEITEM log = child(db(), booksItem, 2);
  click(db(), log);  // full, difffull, log
  db().page.rightClicked = child(db(), booksItem, 0);
  m_dialogs.into = "books_pit";
  EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  m_dialogs.confirm = false;
  for (HTREEITEM row : {diff, log}) {
    db().page.rightClicked = row;
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
  }
  m_dialogs.confirm = true;
  EXPECT_EQ(m_dialogs.shownInto, (std::vector<std::string>{"", "books_pit", "books_pit"}));
  db().page.rightClicked = log;
  m_dialogs.renameLogical = "books_data";
  m_dialogs.renameTo = "/pit/books_data.mdf";
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  db().page.rightClicked = diff;  // the same entries, edited once more
  m_dialogs.renameLogical = "books_log";
  m_dialogs.renameTo = "/pit/books_log.ldf";
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");  // fetched once for the database
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  clearFaults();
  ASSERT_EQ(m_dialogs.shown.size(), 4u);
  EXPECT_EQ(m_dialogs.shown[0], "books_data>/pit/books_data.mdf");

  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  const std::string settings =
      " into=books_pit move=books_data>/pit/books_data.mdf move=books_log>/pit/books_log.ldf";
  EXPECT_EQ(m_catcher.sent[0].backups,
            (std::vector<std::string>{"Books full" + settings, "Books difffull" + settings,
                                      "Books log" + settings}));
  EXPECT_EQ(m_catcher.sent[0].bInto, 1u);
  EXPECT_EQ(m_catcher.sent[0].bRelocate, 1u);
  EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_RELOCATE), 0u);
}

// A logical file name of 128 three-byte characters (384 bytes) is moved whole: the relocate
// dialog shows it, and the restore sends it with the file's new place.
TEST_F(RestoreRun, ALogicalNameOf128CharactersIsRelocatedWhole) {
  std::string euros;
  for (int i = 0; i < 128; i++) euros += "\xE2\x82\xAC";
  StoredBackup wide;
  wide.db = "Wide";
  wide.groups = {group(euros.c_str(), 1, true)};
  wide.files = {file(euros.c_str())};
  std::snprintf(wide.files[0].szFilePhysicalName, SQL_PHYSICAL_NAME_SIZE, "/data/w.mdf");
  wide.groups[0].version = wide.files[0].version = SQL_META_RECORD_WIDE_VERSION;
  storeBackup(wide);
  stock();
  HTREEITEM full = child(db(), open(db(), "Wide"), 0);
  click(db(), full);
  db().page.rightClicked = full;
  m_dialogs.renameLogical = euros;
  m_dialogs.renameTo = "/new/w.mdf";
  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  EXPECT_EQ(m_dialogs.shown, (std::vector<std::string>{euros + ">/data/w.mdf"}));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups,
            (std::vector<std::string>{"Wide full move=" + euros + ">/new/w.mdf"}));
}

// A restore that did not restore a database (stopped inside it, failed, or ended before it)
// keeps that database's settings and its point in time: the next restore of its backups goes
// where the user chose and stops where it was to stop, while the page shows no point in time
// for the databases it restores next. A database whose backups all ended restored loses its
// settings.
TEST_F(RestoreRun, ADatabaseNotRestoredKeepsItsSettingsForTheNextRestore) {
  books();
  // SQL Server has BooksCopy waiting for more backups and no StaffCopy: a point after the
  // backups restored replaces nothing there.
  m_states.rc = RC_OK;
  m_states.states = {{"BooksCopy", "Loading"}};
  constexpr int kNever = CommandCatcher::kNeverReached;
  struct Case {
    const char* what;
    std::map<std::string, int> outcomes;
    bool booksKept;
    bool staffKept;
  };
  const Case kCases[] = {
      {"stopped in Books",
       {{"Books difffull", RC_CANCELED_BY_USER}, {"Staff full", kNever}},
       true,
       true},
      {"Books failed", {{"Books difffull", RC_SQL_REQUEST_FAILED}}, true, false},
      {"Staff never reached", {{"Staff full", kNever}}, false, true},
      {"all restored, a stop point", {{"Books difffull", RC_SQL_RESTORE_4306}}, false, false},
  };
  const std::string booksSettings =
      " into=BooksCopy stop=20010405 11:42:30 move=books_g2a>/new/books_g2a.ndf";
  auto sorted = [](std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM booksItem = open(db(), "Books");
    expand(db(), {kServers, "SRV2"});
    HTREEITEM staffFull = child(db(), find(db(), {kServers, "SRV2", "Staff"}), 0);
    giveBooksSettings(child(db(), booksItem, 0));
    m_dialogs.undo = "";  // restored on standby, Books would wait for more logs
    EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    db().page.rightClicked = staffFull;
    m_dialogs.into = "StaffCopy";
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    OptionsInfo& o = guiOptions();
    o.bStopAt = 1;
    std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", "20010405 11:42:30");
    int resets = db().page.pointInTimeResets;

    auto checkAndRestore = [&](std::map<std::string, int> outcomes) {
      click(db(), child(db(), booksItem, 1));  // the full and the differential
      click(db(), staffFull);
      m_catcher.outcomes = std::move(outcomes);
      EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
      m_catcher.outcomes.clear();
    };
    checkAndRestore(c.outcomes);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO), (c.booksKept ? 1u : 0u) + (c.staffKept ? 1u : 0u));
    EXPECT_EQ(keptWith(DRESTORE_SETTING_RELOCATE) != 0, c.booksKept);
    EXPECT_STREQ(m_controller.getName(), "");
    EXPECT_EQ(o.bStopAt, 0u);
    EXPECT_EQ(db().page.pointInTimeResets, resets + 1);
    EXPECT_EQ(db().ctrlP->getImage(child(db(), booksItem, 0)), S_CLEAR);  // the checks went

    // Restored again: each database goes where its settings say, or into itself.
    checkAndRestore({});
    ASSERT_EQ(m_catcher.sent.size(), 2u);
    const std::string books = c.booksKept ? booksSettings : "";
    EXPECT_EQ(
        sorted(m_catcher.sent[1].backups),
        sorted({"Books full" + books, "Books difffull" + books,
                c.staffKept ? "Staff full into=StaffCopy stop=20010405 11:42:30" : "Staff full"}));
    EXPECT_EQ(m_catcher.sent[1].bStopAt, 0u);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_RELOCATE) +
                  keptWith(DRESTORE_SETTING_STANDBY),
              0u);
    EXPECT_STREQ(m_controller.getName(), "");
  }
  EXPECT_TRUE(m_boxes.empty());
}

// A database that the run left restoring or on standby on purpose (recovery off, a standby
// file, a stop point its last log did not reach) keeps its into name, relocations and standby
// file, although every backup of it ended restored: its later logs go where its chain went.
// The restore that recovers it lets them go.
TEST_F(RestoreRun, ADatabaseLeftWaitingForLogsKeepsItsSettingsUntilRecovered) {
  books();
  struct Case {
    const char* what;
    uint32_t recovery;
    bool standby;
    std::map<std::string, int> outcomes;
  };
  const Case kCases[] = {
      {"recovery off", 0, false, {}},
      {"on standby", 1, true, {}},
      {"stop point not reached", 1, false, {{"Books log", RC_STOP_NOT_REACHED}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM booksItem = open(db(), "Books");
    giveBooksSettings(child(db(), booksItem, 0));
    if (!c.standby) {
      m_dialogs.undo = "";
      EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    }
    OptionsInfo& o = guiOptions();
    o.bRecovery = c.recovery;
    click(db(), child(db(), booksItem, 3));  // the chain up to the last log
    m_catcher.outcomes = c.outcomes;
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    m_catcher.outcomes.clear();
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO), 1u);
    EXPECT_NE(keptWith(DRESTORE_SETTING_RELOCATE), 0u);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_STANDBY), c.standby ? 1u : 0u);
    EXPECT_STREQ(m_controller.getName(), c.standby ? "Books" : "");

    // The next log goes into BooksCopy; recovered, Books lets its settings go.
    o.bRecovery = 1;
    if (c.standby) {
      m_dialogs.undo = "";
      db().page.rightClicked = child(db(), booksItem, 0);
      EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    }
    click(db(), child(db(), booksItem, 3));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    ASSERT_EQ(m_catcher.sent.size(), 2u);
    EXPECT_EQ(m_catcher.sent[1].backups.back(),
              "Books log into=BooksCopy move=books_g2a>/new/books_g2a.ndf");
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_RELOCATE) +
                  keptWith(DRESTORE_SETTING_STANDBY),
              0u);
  }
  EXPECT_TRUE(m_boxes.empty());
}

// The point in time of a restore that did not finish a database stays with that database: a
// restore of another database meanwhile, on either window and across a refresh, carries no
// stop point, and the database's next restore stops there until one finishes it.
TEST_F(RestoreRun, APointInTimeStaysWithTheDatabaseItsRestoreDidNotFinish) {
  books();
  struct Case {
    const char* what;
    int booksLogOutcome;  // of the run to the point in time
    bool groupsFiles;     // where Sales is restored meanwhile
  };
  const Case kCases[] = {
      {"waiting at its stop point, Sales on the database page", RC_STOP_NOT_REACHED, false},
      {"waiting at its stop point, Sales on the groups/files page", RC_STOP_NOT_REACHED, true},
      {"failed, Sales on the groups/files page", RC_SQL_REQUEST_FAILED, true},
  };
  const std::string kPoint = "20010405 11:42:30";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    int resets = db().page.pointInTimeResets;
    booksChainIntoBooksCopy(kPoint, c.booksLogOutcome);
    OptionsInfo& o = guiOptions();
    // The page's point in time went with the restore it was set for.
    EXPECT_EQ(o.bStopAt, 0u);
    EXPECT_STREQ(o.szStopAt, "");
    EXPECT_EQ(db().page.pointInTimeResets, resets + 1);

    // Sales, a full and its log, restored in place: no stop point.
    if (c.groupsFiles) {
      m_controller.cgRefreshView(&gf().view, FRAME_RESTORE_GF);
      click(gf(), child(gf(), open(gf(), "Sales"), 0));
      EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
    } else {
      click(db(), child(db(), open(db(), "Sales"), 1));
      EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    }
    ASSERT_EQ(m_catcher.sent.size(), 2u);
    const Sent& sales = m_catcher.sent[1];
    EXPECT_NE(std::find(sales.backups.begin(), sales.backups.end(), "Sales log"),
              sales.backups.end())
        << ::testing::PrintToString(sales.backups);
    EXPECT_EQ(sales.bStopAt, 0u);
    EXPECT_EQ(sales.stops, std::vector<std::string>(sales.backups.size()));
    EXPECT_EQ(db().page.pointInTimeResets, resets + (c.groupsFiles ? 1 : 2));

    // Books' next restore, across a refresh, goes into BooksCopy (SQL Server lists it restoring)
    // and stops at its point; the restore that finishes it lets the point go.
    m_states.rc = RC_OK;
    m_states.states = {{"Books", ""}, {"Sales", ""}, {"BooksCopy", "Loading"}};
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    for (int run = 0; run < 2; ++run) {
      click(db(), child(db(), open(db(), "Books"), 3));
      EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    }
    ASSERT_EQ(m_catcher.sent.size(), 4u);
    EXPECT_EQ(m_catcher.sent[2].backups.back(), "Books log into=BooksCopy stop=" + kPoint);
    EXPECT_EQ(m_catcher.sent[2].stops.back(), sqlStop(kPoint));
    EXPECT_EQ(m_catcher.sent[3].backups.back(), "Books log");
    EXPECT_EQ(m_catcher.sent[3].stops.back(), "");
  }
  EXPECT_TRUE(m_boxes.empty());
}

// What a restore left waiting for a database is one record that both windows share, checked
// against SQL Server before a run uses it. Books' chain went into BooksCopy to a point after its
// last log (BooksCopy waits at it); then, by case:
// - its next log on the groups/files window goes into BooksCopy and stops at Books' own point,
//   and once that finished BooksCopy, Books restored again on the database window goes into
//   Books with no point (the record went with the run that finished it);
// - "restore the whole log" on the database window drops the point for that run and after it;
// - BooksCopy is online, in another state or gone by the time Books is restored again, on
//   either window: the kept parts go and both pages show it, and the user is asked whether to
//   restore Books into Books itself (or into BooksCopy, named again); No sends nothing, and
//   the next Restore goes where the page now shows without asking again;
// - BooksCopy still waits: the run goes there, and asks first; No sends nothing.
TEST_F(RestoreRun, WhatARestoreLeftWaitingIsOneRecordCheckedBeforeEachRun) {
  books();
  const std::string kPoint = "20010405 11:42:30";
  const std::string kInto = " into=BooksCopy";
  const std::string kStop = " stop=" + kPoint;
  const std::string kShownInto = messageText(zmsg::GUI_KEPT_INTO, "BooksCopy");
  const std::string kShownStop = messageText(zmsg::GUI_KEPT_STOP_AT, "04/05/2001 11:42:30");
  const std::string kShown = kShownInto + "; " + kShownStop;
  const std::string kElsewhere =
      messageText(zmsg::GUI_RESTORE_GOES_ELSEWHERE,
                  messageText(zmsg::GUI_STATUS_ROW_INTO, "Books", "BooksCopy").c_str());
  // The question once BooksCopy no longer waits: why, what goes, and where Books goes now.
  auto ended = [](int why, const std::string& gone, const std::string& into) {
    std::string whyText =
        why == zmsg::GUI_WAIT_ENDED_STATE ? messageText(why, "Offline") : messageText(why);
    return messageText(zmsg::GUI_RESTORE_WAIT_ENDED,
                       messageText(zmsg::GUI_WAIT_ENDED_ROW, "BooksCopy", whyText.c_str(), "Books",
                                   gone.c_str(), "Books", into.c_str())
                           .c_str());
  };
  const std::string kItself = messageText(zmsg::GUI_WAIT_ENDED_ITSELF, "Books");
  const std::string kOnline = ended(zmsg::GUI_WAIT_ENDED_ONLINE, kShown, kItself);
  using States = std::vector<std::pair<std::string, std::string>>;
  using Texts = std::vector<std::string>;
  struct Case {
    const char* what;
    bool groupsFilesFirst;  // Books' next log on the groups/files window first
    bool wholeLog;          // the whole log chosen for the runs on the database window
    int sqlRc;              // SQL Server's answer for BooksCopy
    States states;
    bool nameAgain;  // BooksCopy given again before the run
    int answer;      // to the questions of the first run after the chain's
    int runs;        // on the database window
    Texts sent;      // the last log of each run after the chain's
    Texts asked;     // the questions after the chain's
  };
  const Case kCases[] = {
      {"finished on the groups/files window, then restored again",
       true,
       false,
       RC_SQL_API_FAILURE,
       {},
       false,
       zkui::kIdYes,
       1,
       {"Books log" + kInto + kStop, "Books log"},
       {kElsewhere}},
      {"the whole log",
       false,
       true,
       RC_SQL_API_FAILURE,
       {},
       false,
       zkui::kIdYes,
       2,
       {"Books log" + kInto, "Books log" + kInto},
       {kElsewhere, kElsewhere}},
      {"BooksCopy online",
       false,
       false,
       RC_OK,
       {{"Books", ""}, {"BooksCopy", ""}},
       false,
       zkui::kIdYes,
       1,
       {"Books log"},
       {kOnline}},
      {"BooksCopy online, the user says No, then Restore again",
       false,
       false,
       RC_OK,
       {{"BooksCopy", ""}},
       false,
       zkui::kIdNo,
       2,
       {"Books log"},
       {kOnline}},
      {"BooksCopy online, Books' log on the groups/files window",
       true,
       false,
       RC_OK,
       {{"BooksCopy", ""}},
       false,
       zkui::kIdYes,
       1,
       {"Books log", "Books log"},
       {kOnline}},
      {"BooksCopy offline",
       false,
       false,
       RC_OK,
       {{"BooksCopy", "Offline"}},
       false,
       zkui::kIdYes,
       1,
       {"Books log"},
       {ended(zmsg::GUI_WAIT_ENDED_STATE, kShown, kItself)}},
      {"BooksCopy gone",
       false,
       false,
       RC_OK,
       {{"Books", ""}},
       false,
       zkui::kIdYes,
       1,
       {"Books log"},
       {ended(zmsg::GUI_WAIT_ENDED_GONE, kShown, kItself)}},
      {"BooksCopy online, named again",
       false,
       false,
       RC_OK,
       {{"booksCOPY", ""}},
       true,
       zkui::kIdYes,
       1,
       {"Books log" + kInto},
       {ended(zmsg::GUI_WAIT_ENDED_ONLINE, kShownStop, "BooksCopy"), kElsewhere}},
      {"BooksCopy still waits",
       false,
       false,
       RC_OK,
       {{"BooksCopy", "Loading"}},
       false,
       zkui::kIdYes,
       1,
       {"Books log" + kInto + kStop},
       {kElsewhere}},
      {"BooksCopy still waits, the user says No",
       false,
       false,
       RC_OK,
       {{"BooksCopy", "Standby"}},
       false,
       zkui::kIdNo,
       1,
       {},
       {kElsewhere}},
  };
  // What the database page's list shows beside each database now.
  auto keptShown = [this] {
    std::map<std::string, std::string> shown;
    for (int row = 0; row < db().page.list.itemCount(); ++row)
      shown[db().page.list.itemText(row, 0)] = db().page.list.itemText(row, 1);
    return shown;
  };
  using Shown = std::map<std::string, std::string>;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_states.rc = RC_SQL_API_FAILURE;
    booksChainIntoBooksCopy(kPoint, RC_STOP_NOT_REACHED);
    ASSERT_EQ(keptWith(DRESTORE_KEPT_STOP), 1u);
    EXPECT_EQ(m_questions, Texts{kElsewhere});
    m_questions.clear();
    // The database page lists what is kept beside Books.
    m_controller.cgLVUpdate(find(db(), {kServers, "SRV1"}));
    EXPECT_EQ(keptShown(), (Shown{{"Books", kShown}, {"Sales", ""}, {"Stock", ""}}));
    m_states.rc = c.sqlRc;
    m_states.states = c.states;
    m_answer = c.answer;

    if (c.groupsFilesFirst) {
      // Books' last log alone, checked on the other window's tree.
      m_controller.cgRefreshView(&gf().view, FRAME_RESTORE_GF);
      HTREEITEM gfBooks = open(gf(), "Books");
      HTREEITEM lastLog = child(gf(), gfBooks, 2);
      gf().ctrlP->setImage(lastLog, S_CHECK, S_CHECK);
      EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), 0);
      m_answer = zkui::kIdYes;
    }
    if (c.nameAgain) {
      db().page.rightClicked = child(db(), open(db(), "Books"), 0);
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    }
    db().page.wholeLogChosen = c.wholeLog;
    // Not finished again when the whole log is chosen: the point goes all the same.
    if (c.wholeLog) m_catcher.outcomes = {{"Books log", RC_SQL_REQUEST_FAILED}};
    for (int run = 0; run < c.runs; ++run) {
      click(db(), child(db(), open(db(), "Books"), 3));
      m_controller.cgLVUpdate(find(db(), {kServers, "SRV1"}));  // the kept column in sight
      int rc = m_controller.cgProcessRestore(&db().view);
      EXPECT_EQ(rc, m_answer == zkui::kIdYes ? 0 : RC_CANCELED_BY_USER);
      if (c.wholeLog) {
        EXPECT_EQ(keptWith(DRESTORE_KEPT_STOP), 0u);
      }
      if (rc != RC_CANCELED_BY_USER) continue;
      // Nothing sent keeps the checks for another try; the page shows what is kept now.
      EXPECT_EQ(keptShown()["Books"], m_controller.kept().describe({"SRV1", "Books"}));
      EXPECT_EQ(db().ctrlP->getImage(child(db(), open(db(), "Books"), 3)), S_CHECK);
      click(db(), child(db(), open(db(), "Books"), 3));  // unchecked: the next run checks it
      m_answer = zkui::kIdYes;
    }
    m_catcher.outcomes.clear();
    Texts lastLogs;
    for (size_t i = 1; i < m_catcher.sent.size(); ++i)
      lastLogs.push_back(m_catcher.sent[i].backups.back());
    EXPECT_EQ(lastLogs, c.sent);
    for (size_t i = 1; i < m_catcher.sent.size(); ++i) {
      bool stops = m_catcher.sent[i].backups.back().find(kStop) != std::string::npos;
      EXPECT_EQ(m_catcher.sent[i].stops.back(), stops ? sqlStop(kPoint) : "");
    }
    EXPECT_EQ(m_questions, c.asked);
    m_questions.clear();
    m_controller.kept().records().clear();
    m_answer = zkui::kIdYes;
  }
  EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

// What is kept for a database goes in one step from the pop-up menu of its row in the server's
// list, on either page; its next restore goes into itself, to the end of its logs.
TEST_F(RestoreRun, WhatIsKeptForADatabaseGoesInOneStep) {
  HTREEITEM booksItem = standbyForBooks();
  giveBooksSettings(child(db(), booksItem, 0));
  m_controller.kept().at({"SRV1", "Books"}).stop = SqlStopPoint{1, 0, 0, 0, "20010405 11:42:30"};
  gf().page.rightClicked = child(gf(), open(gf(), "Books"), 0);
  EXPECT_EQ(m_controller.keptFor(&gf().view), nullptr);  // a backup's row
  gf().page.rightClicked = find(gf(), {kServers, "SRV1", "Books"});
  ASSERT_NE(m_controller.keptFor(&gf().view), nullptr);
  EXPECT_EQ(m_controller.cgForgetKept(&gf().view), 0);
  EXPECT_EQ(m_controller.kept().records().size(), 0u);
  EXPECT_STREQ(m_controller.getName(), "");
  click(db(), child(db(), booksItem, 3));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups.back(), "Books log");
  EXPECT_TRUE(m_questions.empty());
}

// A query of the files that fails is told with the storage server's reason, opens no empty
// relocation list, and is made again at the next choice, which then shows every file.
TEST_F(RestoreRun, AFailedFileQueryIsToldAndMadeAgainNextTime) {
  books();
  HTREEITEM booksItem = open(db(), "Books");
  db().page.rightClicked = child(db(), booksItem, 0);
  armFault("pelkGetObj code=PELK_RC_OBJ_UNAVAILABLE");
  EXPECT_NE(m_controller.cgProcessRelocate(&db().view), 0);
  clearFaults();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("The files of database Books could not be read"), std::string::npos)
      << m_boxes[0];
  EXPECT_GT(m_boxes[0].size(), messageText(zmsg::GUI_RELOCATE_FILES_UNREADABLE, "Books", "").size())
      << "no reason: " << m_boxes[0];
  EXPECT_TRUE(m_dialogs.shown.empty());
  EXPECT_EQ(keptWith(DRESTORE_SETTING_RELOCATE), 0u);

  EXPECT_EQ(m_controller.cgProcessRelocate(&db().view), 0);
  EXPECT_EQ(m_dialogs.shown.size(), 4u);
  EXPECT_EQ(m_boxes.size(), 1u);
}

// An empty or blank name takes the into setting away, as an empty or blank undo file takes the
// standby away: the backups go into their own database again.
TEST_F(RestoreRun, NoNameTakesTheIntoSettingAway) {
  books();
  for (const char* none : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + none + "'");
    m_catcher.sent.clear();
    HTREEITEM booksItem = open(db(), "Books");
    db().page.rightClicked = child(db(), booksItem, 0);
    m_dialogs.into = "other_y";
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    m_dialogs.undo = "/undo/books.und";
    EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    m_dialogs.into = none;
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    m_dialogs.undo = none;
    EXPECT_EQ(m_controller.cgProcessStandby(&db().view), 0);
    EXPECT_EQ(keptWith(DRESTORE_SETTING_INTO) + keptWith(DRESTORE_SETTING_STANDBY), 0u);
    EXPECT_STREQ(m_controller.getName(), "");
    m_dialogs.shownInto.clear();
    m_dialogs.confirm = false;
    EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    m_dialogs.confirm = true;
    EXPECT_EQ(m_dialogs.shownInto, (std::vector<std::string>{""}));
    click(db(), child(db(), booksItem, 0));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
    ASSERT_EQ(m_catcher.sent.size(), 1u);
    EXPECT_EQ(m_catcher.sent[0].backups, (std::vector<std::string>{"Books full"}));
    EXPECT_EQ(m_catcher.sent[0].bInto + m_catcher.sent[0].bStandby, 0u);
  }
}

// The name of a backup of the tree's list as the messages give it: the database's backup of
// the type whose time the list shows as `time`.
std::string listedName(DRestoreTreeBase& view, const char* db, uint32_t type, const char* time) {
  for (MoxtarMetaInfo* eP = view.m_backupList.getFirst(); eP != nullptr;
       eP = view.m_backupList.getNext(eP)) {
    uint32_t t = BACKUP_TYPE_INVALID;
    extractBackupType(eP->objName.ll, &t);
    std::string name = listBackupName(*eP);
    if (eP->hublorDbElemP != nullptr && std::string(eP->hublorDbElemP->szSqlDatabaseName) == db &&
        t == type && name.find(time) != std::string::npos) {
      return name;
    }
  }
  ADD_FAILURE() << "no " << db << " backup at " << time;
  return "";
}

// A time of the fixture's day (04/05/2001) as the messages show a backup's recorded end.
std::string endedText(int hour, int minute, int second) {
  agentNativeDateTime native{2001,
                             4,
                             5,
                             static_cast<uint8_t>(hour),
                             static_cast<uint8_t>(minute),
                             static_cast<uint8_t>(second)};
  agentDateTime at{};
  dateFromNative(&native, &at);
  char text[DATE_TIME_TEXT_SIZE];
  dateFormat(&at, text);
  return text;
}

// Before a restore to the page's point in time is sent, each checked database's chain is placed
// against the point. Books (full 11:00:02, differential 11:01:02, its last log 11:03:02) and
// Sales in place (its listed full 11:04:02, whose data ended at 11:04:22, its last log 11:05:02)
// are checked, each with its whole chain; by case, Books goes into BooksCopy. A database whose
// chain begins after the point, or whose chain's first backup had not ended by then (the point
// at that backup's second, or while it ran), is named with why and what would reach it: Yes
// restores the others and nothing of it, No nothing; when no other is checked, nothing is sent.
// A point after every log, or a mark (no listed backup places one), is SQL Server's to tell in a
// new database and named in place. What is sent is what it was before; a database left out keeps
// no point in time.
TEST_F(RestoreRun, ADatabaseWhoseChainCannotReachThePointIsNamedAndNothingOfItRestored) {
  books();
  using Texts = std::vector<std::string>;
  open(db(), "Books");
  const std::string booksDiff = listedName(db().view, "Books", BACKUP_TYPE_DIFFFULL, "11:01:02");
  const std::string salesFull = listedName(db().view, "Sales", BACKUP_TYPE_FULL, "11:04:02");
  auto before = [](const char* database, const char* point, const std::string& full,
                   int endedMinute, int endedSecond) {
    return messageText(zmsg::GUI_STOP_BEFORE_START, database, point, full.c_str(),
                       endedText(11, endedMinute, endedSecond).c_str());
  };
  auto salesBefore = [&](const char* point) {
    return before("SRV1\\Sales", point, salesFull, 4, 22);
  };
  const std::string beforeSales = salesBefore("04/05/2001 11:03:30");
  const std::string atSales = salesBefore("04/05/2001 11:04:02");
  const std::string whileSales = salesBefore("04/05/2001 11:04:15");
  const std::string booksLastLog = listedName(db().view, "Books", BACKUP_TYPE_LOG, "11:03:02");
  const std::string salesLastLog = listedName(db().view, "Sales", BACKUP_TYPE_LOG, "11:05:02");
  const std::string afterBooks =
      messageText(zmsg::GUI_STOP_AFTER_LAST_LOG, "SRV1\\Books", "04/05/2001 11:42:30",
                  booksLastLog.c_str(), endedText(11, 3, 2).c_str());
  const std::string afterSales =
      messageText(zmsg::GUI_STOP_AFTER_LAST_LOG, "SRV1\\Sales", "04/05/2001 11:42:30",
                  salesLastLog.c_str(), endedText(11, 5, 2).c_str());
  const std::string elsewhere =
      messageText(zmsg::GUI_RESTORE_GOES_ELSEWHERE,
                  messageText(zmsg::GUI_STATUS_ROW_INTO, "Books", "BooksCopy").c_str());
  const std::string markBooks =
      messageText(zmsg::GUI_STOP_MARK_UNPLACED, "SRV1\\Books", "lot_closed");
  const std::string markSales =
      messageText(zmsg::GUI_STOP_MARK_UNPLACED, "SRV1\\Sales", "lot_closed");
  struct Case {
    const char* what;
    const char* point;
    bool booksInto;  // Books into BooksCopy, else in place
    int answer;
    int rc;
    Texts sent;       // the databases of the backups sent
    Texts questions;  // the Yes/No boxes
    Texts boxes;      // the other boxes
    size_t keptStops;
    const char* mark;  // the mark the run stops at, in place of the point
  };
  const Case kCases[] = {
      {"before Sales' listed full: Sales named, Yes restores Books",
       "20010405 11:03:30",
       true,
       zkui::kIdYes,
       0,
       {"Books"},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, beforeSales.c_str()), elsewhere},
       {},
       1,
       ""},
      {"before Sales' listed full, No: nothing sent",
       "20010405 11:03:30",
       true,
       zkui::kIdNo,
       RC_CANCELED_BY_USER,
       {},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, beforeSales.c_str())},
       {},
       0,
       ""},
      {"before the backups both chains begin from: nothing sent",
       "20010405 10:59:00",
       false,
       zkui::kIdYes,
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT,
                    (before("SRV1\\Books", "04/05/2001 10:59:00", booksDiff, 1, 2) + "\n\n" +
                     salesBefore("04/05/2001 10:59:00"))
                        .c_str())},
       0,
       ""},
      {"at the second of Sales' listed full: Sales named, Yes restores Books",
       "20010405 11:04:02",
       true,
       zkui::kIdYes,
       0,
       {"Books"},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, atSales.c_str()), elsewhere},
       {},
       1,
       ""},
      {"while Sales' listed full ran: Sales named, Yes restores Books",
       "20010405 11:04:15",
       true,
       zkui::kIdYes,
       0,
       {"Books"},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, whileSales.c_str()), elsewhere},
       {},
       1,
       ""},
      {"at the second of Books' differential: nothing sent",
       "20010405 11:01:02",
       false,
       zkui::kIdYes,
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT,
                    (before("SRV1\\Books", "04/05/2001 11:01:02", booksDiff, 1, 2) + "\n\n" +
                     salesBefore("04/05/2001 11:01:02"))
                        .c_str())},
       0,
       ""},
      {"inside Sales' last log: both go",
       "20010405 11:04:30",
       true,
       zkui::kIdYes,
       0,
       {"Books", "Sales"},
       {elsewhere},
       {},
       2,
       ""},
      {"after every log, both in place: both named, nothing sent",
       "20010405 11:42:30",
       false,
       zkui::kIdYes,
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, (afterBooks + "\n\n" + afterSales).c_str())},
       0,
       ""},
      {"after every log, Books into a new BooksCopy: SQL Server tells there, Sales named",
       "20010405 11:42:30",
       true,
       zkui::kIdYes,
       0,
       {"Books"},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, afterSales.c_str()), elsewhere},
       {},
       1,
       ""},
      {"at a mark, both in place: both named, nothing sent",
       "",
       false,
       zkui::kIdYes,
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, (markBooks + "\n\n" + markSales).c_str())},
       0,
       "lot_closed"},
      {"at a mark, Books into a new BooksCopy: SQL Server finds it there, Sales named",
       "",
       true,
       zkui::kIdYes,
       0,
       {"Books"},
       {messageText(zmsg::GUI_RESTORE_LEFT_OUT, markSales.c_str()), elsewhere},
       {},
       1,
       "lot_closed"},
  };
  m_states.rc = RC_OK;  // SQL Server has Books and Sales, not BooksCopy
  m_states.states = {{"Books", ""}, {"Sales", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_questions.clear();
    m_boxes.clear();
    m_controller.kept().records().clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM booksItem = open(db(), "Books");
    HTREEITEM salesItem = open(db(), "Sales");
    if (c.booksInto) {
      db().page.rightClicked = child(db(), booksItem, 0);
      m_dialogs.into = "BooksCopy";
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    }
    click(db(), child(db(), booksItem, 3));
    HTREEITEM salesLastLog = nullptr;  // its last child
    for (HTREEITEM item = db().ctrlP->getChild(salesItem); item != nullptr;
         item = db().ctrlP->getNextSibling(item)) {
      salesLastLog = item;
    }
    click(db(), salesLastLog);
    OptionsInfo& o = guiOptions();
    uint32_t& stops = c.mark[0] != '\0' ? o.bStopAtMark : o.bStopAt;
    stops = 1;
    std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", c.point);
    std::snprintf(o.szMarkName, sizeof o.szMarkName, "%s", c.mark);
    m_answer = c.answer;
    // SQL Server refuses a log that cannot reach its point; neither reaches it here.
    m_catcher.outcomes = {{"Books log", RC_STOP_NOT_REACHED}, {"Sales log", RC_SQL_REQUEST_FAILED}};
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), c.rc);
    m_catcher.outcomes.clear();
    m_answer = zkui::kIdYes;
    Texts sent;
    for (const Sent& run : m_catcher.sent) {
      for (const std::string& backup : run.backups) {
        std::string database = backup.substr(0, backup.find(' '));
        if (std::find(sent.begin(), sent.end(), database) == sent.end()) sent.push_back(database);
      }
      EXPECT_EQ(run.stopAt, c.point);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(m_questions, c.questions);
    EXPECT_EQ(m_boxes, c.boxes);
    EXPECT_EQ(keptWith(DRESTORE_KEPT_STOP), c.keptStops);
    EXPECT_EQ(m_controller.kept().find({"SRV1", "Sales"}) != nullptr &&
                  m_controller.kept().find({"SRV1", "Sales"})->stop.has_value(),
              c.keptStops == 2);
    // Nothing sent keeps the checks and the page's point for another try.
    EXPECT_EQ(db().ctrlP->getImage(salesLastLog), m_catcher.sent.empty() ? S_CHECK : S_CLEAR);
    EXPECT_EQ(stops, m_catcher.sent.empty() ? 1u : 0u);
    stops = 0;
    o.szStopAt[0] = '\0';
    o.szMarkName[0] = '\0';
  }
}

// The end of the backup a chain starts from is the time the agent's machine recorded, whatever
// the storage server's clock said when it took the backup in. Clock4 and Clock15: a full at
// 11:04:02 whose data ended at 11:04:22, stored by a storage server whose clock stood 4 and 15
// seconds behind, then a log at 11:05:02. Checked whole, in place or into a new database: a
// point while the full ran is named; one inside the log goes; one after the log's end is named
// in place and goes into a new database, where SQL Server tells.
TEST_F(RestoreRun, ThePointIsPlacedByTheEndsTheAgentRecorded) {
  books();
  for (const char* name : {"Clock4", "Clock15"}) {
    for (uint32_t type : {BACKUP_TYPE_FULL, BACKUP_TYPE_LOG}) {
      StoredBackup b;
      b.db = name;
      b.type = type;
      b.time.minute = type == BACKUP_TYPE_FULL ? 4 : 5;
      b.ranSeconds = type == BACKUP_TYPE_FULL ? 20 : 0;
      b.storageClockAhead = std::string(name) == "Clock4" ? -4 : -15;
      b.groups = {group("PRIMARY", 1, true), group("LOG", 1, false, true)};
      b.files = {file("clock_data"), file("clock_log", true)};
      storeBackup(b);
    }
  }
  m_states.rc = RC_OK;
  m_states.states = {{"Clock4", ""}, {"Clock15", ""}};
  struct Case {
    const char* db;
    const char* point;
    const char* into;   // "": in place
    const char* named;  // 'B' before the full's end, 'A' after the last log's end, "": sent
  } kCases[] = {
      {"Clock4", "20010405 11:04:20", "", "B"},   // stored at 11:04:18 by the storage clock
      {"Clock15", "20010405 11:04:10", "", "B"},  // stored at 11:04:07
      {"Clock15", "20010405 11:04:10", "ClockCopy", "B"}, {"Clock4", "20010405 11:04:30", "", ""},
      {"Clock15", "20010405 11:04:23", "", ""},           {"Clock4", "20010405 11:06:00", "", "A"},
      {"Clock4", "20010405 11:06:00", "ClockCopy", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.db) + " " + c.point + " into " + c.into);
    const std::string shown = checkForPoint(c.db, 1, c.into, c.point);
    OptionsInfo& o = guiOptions();
    const std::string database = std::string("SRV1\\") + c.db;
    std::string row;
    if (c.named[0] == 'B') {
      row = messageText(zmsg::GUI_STOP_BEFORE_START, database.c_str(), shown.c_str(),
                        listedName(db().view, c.db, BACKUP_TYPE_FULL, "11:04:02").c_str(),
                        endedText(11, 4, 22).c_str());
    } else if (c.named[0] == 'A') {
      row = messageText(zmsg::GUI_STOP_AFTER_LAST_LOG, database.c_str(), shown.c_str(),
                        listedName(db().view, c.db, BACKUP_TYPE_LOG, "11:05:02").c_str(),
                        endedText(11, 5, 2).c_str());
    }
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), row.empty() ? 0 : RC_ALL_LEFT_OUT);
    EXPECT_EQ(m_catcher.sent.size(), row.empty() ? 1u : 0u);
    EXPECT_EQ(m_boxes, row.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{
                                         messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, row.c_str())});
    o.bStopAt = 0;
    o.szStopAt[0] = '\0';
  }
}

// Restore reads again what is listed for each checked database at the press. Books' whole chain
// checked, then, by case, a backup of Books stored: a group backup, which the database tree does
// not show, changes nothing and the chain is sent; a log is listed that was not shown; a full
// backup takes the place of the one shown (the storage server keeps one version active). Then
// nothing is sent, the box names each backup, and once the event has been handled the tree shows
// Books' rows as listed now, none checked.
TEST_F(RestoreRun, ABackupListedOrGoneAfterTheRowsWereShownIsNamedAndNothingSent) {
  books();
  struct Case {
    uint32_t type;
    uint8_t minute;
    std::vector<std::string> rowsAfter;  // empty: nothing changed, the chain is sent
  } kCases[] = {
      {BACKUP_TYPE_GROUP, 10, {}},
      {BACKUP_TYPE_LOG, 11, {"full", "difffull", "log", "log", "log"}},
      {BACKUP_TYPE_FULL, 12, {"difffull", "log", "log", "log", "full"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.minute);
    m_catcher.sent.clear();
    m_boxes.clear();
    m_posted.clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM booksItem = open(db(), "Books");
    click(db(), child(db(), booksItem, children(db(), booksItem).size() - 1));
    const std::string shownFull = listedName(db().view, "Books", BACKUP_TYPE_FULL, "11:00:02");
    if (c.type == BACKUP_TYPE_GROUP) {
      StoredBackup group;
      group.db = "Books";
      group.type = c.type;
      group.second = "G2";
      group.time.minute = c.minute;
      storeBackup(group);
    } else {
      storeBooks(c.type, c.minute);
    }
    int rc = m_controller.cgProcessRestore(&db().view);
    if (c.rowsAfter.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(m_catcher.sent.size(), 1u);
      EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
      continue;
    }
    EXPECT_EQ(rc, RC_LISTED_CHANGED);
    EXPECT_TRUE(m_catcher.sent.empty());
    runPosted();
    booksItem = find(db(), {kServers, "SRV1", "Books"});
    ASSERT_NE(booksItem, nullptr);
    std::vector<std::string> rows;
    for (const std::string& row : children(db(), booksItem))
      rows.push_back(row.substr(0, row.find(':')));
    EXPECT_EQ(rows, c.rowsAfter);
    EXPECT_EQ(db().ctrlP->getImage(booksItem), S_CLEAR);
    const std::string made = "11:" + std::to_string(c.minute) + ":02";
    std::string lines = messageText(zmsg::GUI_LISTED_SINCE_SHOWN,
                                    listedName(db().view, "Books", c.type, made.c_str()).c_str());
    if (c.type == BACKUP_TYPE_FULL)
      lines += "\n" + messageText(zmsg::GUI_LISTED_NO_LONGER, shownFull.c_str());
    EXPECT_EQ(m_boxes, std::vector<std::string>{
                           messageText(zmsg::GUI_RESTORE_LISTED_CHANGED, lines.c_str())});
  }
}

// A checked group backup whose stored group records are damaged: Restore on the groups/files page
// names it damaged, never a volume to be mounted, and sends nothing.
TEST_F(RestoreRun, ACheckedBackupWithDamagedGroupRecordsIsNamedDamaged) {
  books();
  storeBackup(damagedGroupBackup());
  HTREEITEM damaged = open(gf(), "Damaged");
  click(gf(), child(gf(), damaged, 0));
  EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), RC_CORRUPT_BACKUP);
  EXPECT_TRUE(m_catcher.sent.empty());
  const std::string name = listedName(gf().view, "Damaged", BACKUP_TYPE_GROUP, "11:41:02");
  EXPECT_EQ(m_boxes, std::vector<std::string>{
                         messageText(zmsg::GUI_RESTORE_FILEINFO_DAMAGED, name.c_str())});
}

// A point after the end of the last checked log: Books' full, differential and first log
// (11:02:02) checked, its second log (11:03:02) listed and not checked. A point that second log
// holds (up to its end) names it to be checked; a point after its end as well names the last
// checked log, which no listed log follows far enough. Nothing is sent either way.
TEST_F(RestoreRun, APointAfterTheLastCheckedLogNamesTheListedLogThatHoldsIt) {
  books();
  struct Case {
    const char* point;
    bool held;  // the second log holds it
  } kCases[] = {
      {"20010405 11:02:30", true},
      {"20010405 11:03:02", true},
      {"20010405 11:03:30", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.point);
    const std::string shown = checkForPoint("Books", 2, "", c.point);
    const std::string lastChecked = listedName(db().view, "Books", BACKUP_TYPE_LOG, "11:02:02");
    const std::string next = listedName(db().view, "Books", BACKUP_TYPE_LOG, "11:03:02");
    const std::string row =
        c.held ? messageText(zmsg::GUI_STOP_AFTER_LAST_CHECKED_LOG, "SRV1\\Books", shown.c_str(),
                             lastChecked.c_str(), endedText(11, 2, 2).c_str(), next.c_str(),
                             endedText(11, 3, 2).c_str())
               : messageText(zmsg::GUI_STOP_AFTER_LAST_LOG, "SRV1\\Books", shown.c_str(),
                             lastChecked.c_str(), endedText(11, 2, 2).c_str());
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), RC_ALL_LEFT_OUT);
    EXPECT_TRUE(m_catcher.sent.empty());
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, row.c_str())});
    OptionsInfo& o = guiOptions();
    o.bStopAt = 0;
    o.szStopAt[0] = '\0';
  }
}

// A point no listed backup holds, where a restore over the database forked its chain: Forked's
// full (11:00:02), differential (11:01:02) and logs 11:02:02 and 11:03:02, each keeping its link;
// then the database restored from the full and differential, changed, and a log made at 11:05:02
// that began on the path that restore left. In place, a point after the log of 11:03:02 lies
// between it and the restore, or after the restore inside the forked log: which, no backup
// records, so Forked is named with that log and nothing is sent. A point inside the log of
// 11:03:02 goes. Into a copy SQL Server lists as online the run replaces a database as well,
// and so it does where SQL Server's list cannot be read, which the row says; into a new
// database, or one an earlier run left waiting, SQL Server tells.
TEST_F(RestoreRun, APointInTheGapARestoreOverTheDatabaseLeftIsNamed) {
  books();
  storeLinked("Forked", {{BACKUP_TYPE_FULL, 0},
                         {BACKUP_TYPE_DIFFFULL, 1, -1, 0},
                         {BACKUP_TYPE_LOG, 2},
                         {BACKUP_TYPE_LOG, 3, 2},
                         {BACKUP_TYPE_LOG, 5, -1, -1, true}});
  // What SQL Server's list shows of ForkedCopy: not there, online, restoring; or the list
  // cannot be read, which proves nothing: the run is taken as one that replaces a database.
  enum Copy { kNew, kOnline, kWaiting, kUnread };
  struct Case {
    const char* point;
    const char* into;  // "": in place
    Copy copy;
    bool named;
  } kCases[] = {
      {"20010405 11:03:30", "", kNew, true},
      {"20010405 11:04:30", "", kNew, true},
      {"20010405 11:02:30", "", kNew, false},
      {"20010405 11:03:30", "ForkedCopy", kNew, false},
      {"20010405 11:03:30", "ForkedCopy", kOnline, true},
      {"20010405 11:03:30", "ForkedCopy", kWaiting, false},
      {"20010405 11:03:30", "ForkedCopy", kUnread, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.point) + " into " + c.into + " " + std::to_string(c.copy));
    m_states.rc = c.copy == kUnread ? RC_SQL_API_FAILURE : RC_OK;
    m_states.states = {{"Forked", ""}};
    if (c.copy == kOnline || c.copy == kWaiting)
      m_states.states.push_back({"ForkedCopy", c.copy == kWaiting ? "Loading" : ""});
    const std::string shown = checkForPoint("Forked", 4, c.into, c.point);
    OptionsInfo& o = guiOptions();
    std::string row =
        messageText(zmsg::GUI_STOP_AFTER_RESTORE, "SRV1\\Forked", shown.c_str(),
                    listedName(db().view, "Forked", BACKUP_TYPE_LOG, "11:05:02").c_str());
    if (c.copy == kUnread) row += " " + messageText(zmsg::GUI_INTO_STATE_UNREAD, c.into);
    expectRun(c.named, row);
    o.bStopAt = 0;
    o.szStopAt[0] = '\0';
  }
}

// Checked backups no restore of them applies: Gone's full backup (11:00:02) and a log (11:02:02)
// whose link names the log of 11:01:02, which is no longer listed; OffBase's full backup
// (11:00:02), a newer one (11:01:02) and a differential (11:02:02) made on the older one. The
// picture of the log or differential checks it with the nearest full backup before it. A run
// that restores that full backup over a database (in place, or into a copy SQL Server lists
// online or whose state its list cannot tell) would have SQL Server refuse the log or
// differential after it and leave the database restoring: with a point, at a mark or with none,
// the database is named with why and nothing of it is sent. Into a new database, or onto a copy a
// restore left waiting, nothing is replaced and the run goes; so does the log alone, which goes
// onto the database as SQL Server has it.
TEST_F(RestoreRun, ACheckedBackupNoRestoreOfTheCheckedAppliesIsNamedAndNothingOfItSent) {
  books();
  storeLinked("Gone", {{BACKUP_TYPE_FULL, 0}, {BACKUP_TYPE_LOG, 2, -1, -1, false, true}});
  storeLinked("OffBase",
              {{BACKUP_TYPE_FULL, 0}, {BACKUP_TYPE_FULL, 1}, {BACKUP_TYPE_DIFFFULL, 2, -1, 0}});
  enum Copy { kInPlace, kNew, kOnline, kWaiting, kUnread };
  enum Stop { kNone, kPoint, kMark };
  struct Case {
    const char* what;
    const char* db;
    Copy copy;
    Stop stop;
    bool named;
    bool logAlone = false;  // the log checked without the full backup
  } kCases[] = {
      {"in place, no point", "Gone", kInPlace, kNone, true},
      {"in place, a point inside the log", "Gone", kInPlace, kPoint, true},
      {"in place, at a mark", "Gone", kInPlace, kMark, true},
      {"into a copy SQL Server lists online", "Gone", kOnline, kNone, true},
      {"into a copy whose state SQL Server's list cannot tell", "Gone", kUnread, kNone, true},
      {"into a new database", "Gone", kNew, kPoint, false},
      {"onto a copy a restore left waiting", "Gone", kWaiting, kNone, false},
      {"the log alone, in place", "Gone", kInPlace, kNone, false, true},
      {"a differential made on the older full backup, in place", "OffBase", kInPlace, kNone, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string copy = std::string(c.db) + "Copy";
    m_states.rc = c.copy == kUnread ? RC_SQL_API_FAILURE : RC_OK;
    m_states.states = {{c.db, ""}};
    if (c.copy == kOnline || c.copy == kWaiting)
      m_states.states.push_back({copy, c.copy == kWaiting ? "Loading" : ""});
    const char* into = c.copy == kInPlace ? "" : copy.c_str();
    const std::string database = std::string("SRV1\\") + c.db;
    OptionsInfo& o = guiOptions();
    checkForPoint(c.db, 1, into, c.stop == kPoint ? "20010405 11:01:30" : "");
    if (c.stop != kPoint) o.bStopAt = 0;
    if (c.stop == kMark) {
      o.bStopAtMark = 1;
      std::snprintf(o.szMarkName, sizeof o.szMarkName, "%s", "lot_closed");
    }
    HTREEITEM item = find(db(), {kServers, "SRV1", c.db});
    if (c.logAlone) db().ctrlP->setImage(child(db(), item, 0), S_CLEAR, S_CLEAR);
    std::string row =
        std::string(c.db) == "Gone"
            ? messageText(zmsg::GUI_CHECKED_LOG_CUT, database.c_str(),
                          listedName(db().view, c.db, BACKUP_TYPE_LOG, "11:02:02").c_str())
            : messageText(zmsg::GUI_CHECKED_DIFF_CUT, database.c_str(),
                          listedName(db().view, c.db, BACKUP_TYPE_DIFFFULL, "11:02:02").c_str());
    if (c.copy == kUnread) row += " " + messageText(zmsg::GUI_INTO_STATE_UNREAD, into);
    expectRun(c.named, row);
    o.bStopAt = 0;
    o.bStopAtMark = 0;
    o.szStopAt[0] = '\0';
    o.szMarkName[0] = '\0';
  }
}

// A file group or file backup restored over its database, with no full backup checked, is
// rolled forward to the rest of the database only through every log made since it: Grp's full
// backup (11:00:02), group backup of G1 (11:01:02) and logs (11:02:02, 11:03:02); Gone's group
// backup and second log only, that log naming one of 11:02:02 no longer listed; Fil and FilGone
// the same with a backup of G1's file. The backup's picture checks it with the logs after it. In
// place, with the first log cleared, or gone, the database is named with the log to check and
// nothing of it is sent; the whole chain goes. Into a new database nothing is replaced, and SQL
// Server tells.
TEST_F(RestoreRun, AGroupRestoredOverItsDatabaseWithoutTheLogsToThePresentIsNamed) {
  books();
  // The databases, the type of their backup of G1 (the group, or its file) and whether their
  // first log after it is gone.
  const struct {
    std::string name;
    uint32_t type;
    bool gone;
  } kStored[] = {{"Grp", BACKUP_TYPE_GROUP, false},
                 {"Gone", BACKUP_TYPE_GROUP, true},
                 {"Fil", BACKUP_TYPE_FILE, false},
                 {"FilGone", BACKUP_TYPE_FILE, true}};
  std::map<std::string, uint32_t> typeOf;
  for (const auto& [name, type, gone] : kStored) {
    typeOf[name] = type;
    storeLinked(name, {{BACKUP_TYPE_FULL, 0}});
    StoredBackup g;
    g.db = name;
    g.type = type;
    g.second = type == BACKUP_TYPE_GROUP ? "G1" : name + "_g1";
    g.time.minute = 1;
    g.groups = {group("PRIMARY", 1, true), group("G1", 1), group("LOG", 1, false, true)};
    g.files = {file((name + "_data").c_str()), file((name + "_g1").c_str()),
               file((name + "_log").c_str(), true)};
    storeBackup(g);
    if (gone)
      storeLinked(name, {{BACKUP_TYPE_LOG, 3, -1, -1, false, true}});
    else
      storeLinked(name, {{BACKUP_TYPE_LOG, 2}, {BACKUP_TYPE_LOG, 3, 0}});
  }
  enum Row { kNone, kUnchecked, kBroken };
  struct Case {
    const char* what;
    const char* db;
    bool clearFirstLog;
    const char* into;  // "": in place
    Row row;
  } kCases[] = {
      {"the whole chain, in place", "Grp", false, "", kNone},
      {"the first log cleared, in place", "Grp", true, "", kUnchecked},
      {"the first log inactivated, in place", "Gone", false, "", kBroken},
      {"the first log cleared, into a new database", "Grp", true, "GrpNew", kNone},
      {"the first log inactivated, into a new database", "Gone", false, "GoneNew", kNone},
      {"a file, the whole chain, in place", "Fil", false, "", kNone},
      {"a file, the first log cleared, in place", "Fil", true, "", kUnchecked},
      {"a file, the first log inactivated, in place", "FilGone", false, "", kBroken},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_questions.clear();
    m_boxes.clear();
    m_states.rc = RC_OK;
    m_states.states = {{c.db, ""}};
    m_controller.kept().records().clear();
    m_controller.cgRefreshView(&gf().view, FRAME_RESTORE_GF);
    HTREEITEM dbItem = open(gf(), c.db);
    auto itemOf = [&](uint32_t type, const char* time) {
      const std::string name = listedName(gf().view, c.db, type, time);
      for (MoxtarMetaInfo* eP = gf().view.m_backupList.getFirst(); eP != nullptr;
           eP = gf().view.m_backupList.getNext(eP))
        if (listBackupName(*eP) == name) return gf().view.itemOf(eP);
      return HTREEITEM{};
    };
    HTREEITEM groupItem = itemOf(typeOf[c.db], "11:01:02");
    ASSERT_NE(groupItem, HTREEITEM{});
    if (c.into[0] != '\0') {
      gf().page.rightClicked = groupItem;
      m_dialogs.into = c.into;
      gf().ctrlP->selectItem(dbItem);
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&gf().view), 0);
    }
    click(gf(), groupItem);
    if (c.clearFirstLog)
      gf().ctrlP->setImage(itemOf(BACKUP_TYPE_LOG, "11:02:02"), S_CLEAR, S_CLEAR);
    const std::string database = std::string("SRV1\\") + c.db;
    const std::string files = listedName(gf().view, c.db, typeOf[c.db], "11:01:02");
    std::string row;
    if (c.row == kUnchecked)
      row = messageText(zmsg::GUI_FILES_LOG_UNCHECKED, database.c_str(), files.c_str(),
                        listedName(gf().view, c.db, BACKUP_TYPE_LOG, "11:02:02").c_str());
    if (c.row == kBroken)
      row = messageText(zmsg::GUI_FILES_LOG_BROKEN, database.c_str(),
                        listedName(gf().view, c.db, BACKUP_TYPE_LOG, "11:03:02").c_str(),
                        files.c_str());
    EXPECT_EQ(m_controller.cgProcessRestore(&gf().view), c.row != kNone ? RC_ALL_LEFT_OUT : 0);
    EXPECT_EQ(m_catcher.sent.size(), c.row != kNone ? 0u : 1u);
    EXPECT_EQ(m_boxes, c.row != kNone ? std::vector<std::string>{messageText(
                                            zmsg::GUI_RESTORE_ALL_LEFT_OUT, row.c_str())}
                                      : std::vector<std::string>{});
  }
}

// A point before the newer full backup's end, followed as the row advises: Across's full backup
// (11:00:02) and log (11:01:02), then a newer full backup (11:02:02, which names that log as its
// link) and a log (11:04:02) made when the first log was no longer listed, so that it names none.
// In place, the listed chain to 11:01:30 is named for the newer full's end, advising the older
// full with its logs up to one that holds the point: with the inactive backups shown, the older
// full and its log to 11:00:30, inside that log, go and stop there, in place or into a new
// database. The older full with both logs
// to 11:01:30 would pass over the first log and have SQL Server refuse the second: named, with
// what it reaches.
TEST_F(RestoreRun, AnOlderFullWithItsLogsReachesAPointBeforeANewerFull) {
  books();
  storeLinked("Across", {{BACKUP_TYPE_FULL, 0},
                         {BACKUP_TYPE_LOG, 1},
                         {BACKUP_TYPE_FULL, 2, 1},
                         {BACKUP_TYPE_LOG, 4}});
  // The newer log made with the older one no longer listed names it, as the newer full does.
  storeLinked("Linked", {{BACKUP_TYPE_FULL, 0},
                         {BACKUP_TYPE_LOG, 1},
                         {BACKUP_TYPE_FULL, 2, 1},
                         {BACKUP_TYPE_LOG, 4, 1}});
  // The newer full backup restored over the database, then a log: it goes on from that full.
  storeLinked("Forked", {{BACKUP_TYPE_FULL, 0},
                         {BACKUP_TYPE_LOG, 1},
                         {BACKUP_TYPE_FULL, 2, 1},
                         {BACKUP_TYPE_LOG, 4, -1, -1, true}});
  m_states.rc = RC_OK;
  m_states.states = {{"Across", ""}, {"Linked", ""}, {"Forked", ""}};
  db().page.inactive = 1;
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  open(db(), "Across");
  const std::string olderLog = listedName(db().view, "Across", BACKUP_TYPE_LOG, "11:01:02");
  const std::string newerFull = listedName(db().view, "Across", BACKUP_TYPE_FULL, "11:02:02");
  const std::string olderFull = listedName(db().view, "Across", BACKUP_TYPE_FULL, "11:00:02");
  struct Case {
    const char* what;
    const char* point;
    std::vector<size_t> checked;  // the children of Across checked, in the order made
    std::string row;              // "": sent
    const char* into = "";        // "": in place
    const char* db = "Across";
  } kCases[] = {
      {"the listed chain",
       "20010405 11:01:30",
       {2, 3},
       messageText(zmsg::GUI_STOP_BEFORE_START, "SRV1\\Across", "04/05/2001 11:01:30",
                   newerFull.c_str(), endedText(11, 2, 2).c_str())},
      {"as advised", "20010405 11:00:30", {0, 1}, ""},
      {"as advised, into a new database", "20010405 11:00:30", {0, 1}, "", "AcrossCopy"},
      {"the older full with both logs",
       "20010405 11:01:30",
       {0, 1, 3},
       messageText(zmsg::GUI_STOP_LOG_OFF_CHAIN, "SRV1\\Across", olderLog.c_str(),
                   "04/05/2001 11:01:30", olderLog.c_str(), endedText(11, 1, 2).c_str())},
      {"the older full with both logs, the newer naming the older",
       "20010405 11:01:30",
       {0, 1, 3},
       "",
       "",
       "Linked"},
      {"the same into a new database", "20010405 11:01:30", {0, 1, 3}, "", "LinkedCopy", "Linked"},
      // The full backup alone: the database would stand at its end, not at the point.
      {"the older full alone",
       "20010405 11:00:30",
       {0},
       messageText(zmsg::GUI_STOP_NO_LOG, "SRV1\\Across", "04/05/2001 11:00:30", olderFull.c_str(),
                   endedText(11, 0, 2).c_str())},
      {"the older full alone, into a new database", "20010405 11:00:30", {0}, "", "AcrossCopy"},
  };
  // The pictures: the older log's checks the older full with it, the newer log's then goes on
  // from them across the newer full; not where that log began after a restore over the database.
  for (const char* database : {"Linked", "Forked"}) {
    SCOPED_TRACE(database);
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM item = open(db(), database);
    click(db(), child(db(), item, 1));
    click(db(), child(db(), item, 3));
    std::string pictures;
    for (size_t index = 0; index < 4; index++)
      pictures += db().ctrlP->getImage(child(db(), item, index)) == S_CHECK ? 'x' : '.';
    EXPECT_EQ(pictures, std::string(database) == "Linked" ? "xx.x" : "..xx");
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_controller.kept().records().clear();
    m_catcher.sent.clear();
    m_boxes.clear();
    m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
    HTREEITEM item = open(db(), c.db);
    for (size_t index : c.checked) db().ctrlP->setImage(child(db(), item, index), S_CHECK, S_CHECK);
    if (c.into[0] != '\0') {
      db().page.rightClicked = child(db(), item, 0);
      m_dialogs.into = c.into;
      EXPECT_EQ(m_controller.cgProcessRestoreInto(&db().view), 0);
    }
    OptionsInfo& o = guiOptions();
    o.bStopAt = 1;
    std::snprintf(o.szStopAt, sizeof o.szStopAt, "%s", c.point);
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), c.row.empty() ? 0 : RC_ALL_LEFT_OUT);
    EXPECT_EQ(m_boxes, c.row.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{messageText(
                                           zmsg::GUI_RESTORE_ALL_LEFT_OUT, c.row.c_str())});
    if (c.row.empty()) {
      ASSERT_EQ(m_catcher.sent.size(), 1u);
      const std::string into = c.into[0] != '\0' ? std::string(" into=") + c.into : "";
      std::vector<std::string> backups;
      for (size_t index : c.checked)
        backups.push_back(std::string(c.db) + (index % 2 == 0 ? " full" : " log") + into);
      EXPECT_EQ(m_catcher.sent[0].backups, backups);
      // A full backup's statement names no point: only a log stops.
      EXPECT_EQ(m_catcher.sent[0].stops.back(), c.checked.size() > 1 ? sqlStop(c.point) : "");
    }
    o.bStopAt = 0;
    o.szStopAt[0] = '\0';
  }
  db().page.inactive = 0;
}

// What a restore left waiting on one SQL Server is checked there, also once the configuration
// names another: Books' chain went into BooksCopy on VM to a point after its last log (BooksCopy
// waits at it); then the configuration named VM\INST2, where BooksCopy is not. By case, VM
// answers: while BooksCopy waits there, or VM cannot tell, what is kept stays whole and Books
// is named and not restored (the run goes to VM\INST2); once BooksCopy is online there, the
// kept parts go as ever. Configured back to VM, Books' next restore goes into BooksCopy.
TEST_F(RestoreRun, WhatWaitsIsCheckedOnTheSqlServerItWaitsOn) {
  books();
  using Texts = std::vector<std::string>;
  using States = ScriptedStates::States;
  const std::string kPoint = "20010405 11:42:30";
  const std::string waitsOnVm =
      messageText(zmsg::GUI_WAITS_ON_OTHER, "SRV1\\Books", "BooksCopy", "VM", "VM\\INST2", "VM");
  const std::string kShown = messageText(zmsg::GUI_KEPT_INTO, "BooksCopy") + "; " +
                             messageText(zmsg::GUI_KEPT_STOP_AT, "04/05/2001 11:42:30");
  const std::string onlineOnVm = messageText(
      zmsg::GUI_RESTORE_WAIT_ENDED,
      messageText(zmsg::GUI_WAIT_ENDED_ROW, "BooksCopy",
                  messageText(zmsg::GUI_WAIT_ENDED_ONLINE).c_str(), "Books", kShown.c_str(),
                  "Books", messageText(zmsg::GUI_WAIT_ENDED_ITSELF, "Books").c_str())
          .c_str());
  struct Case {
    const char* what;
    bool vmTells;
    States vm;
    int rc;
    Texts sent;       // the last backup of each run after the chain's
    Texts questions;  // after the chain's
    Texts boxes;
    size_t keptStops;
  };
  const Case kCases[] = {
      {"BooksCopy still waits on VM",
       true,
       {{"Books", ""}, {"BooksCopy", "Loading"}},
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, waitsOnVm.c_str())},
       1},
      {"VM cannot tell",
       false,
       {},
       RC_ALL_LEFT_OUT,
       {},
       {},
       {messageText(zmsg::GUI_RESTORE_ALL_LEFT_OUT, waitsOnVm.c_str())},
       1},
      {"BooksCopy online on VM", true, {{"BooksCopy", ""}}, 0, {"Books log"}, {onlineOnVm}, {}, 0},
  };
  OptionsInfo& o = guiOptions();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    m_catcher.sent.clear();
    m_boxes.clear();
    m_controller.kept().records().clear();
    std::snprintf(o.szSqlServer, sizeof o.szSqlServer, "%s", "VM");
    m_states.rc = RC_SQL_API_FAILURE;
    booksChainIntoBooksCopy(kPoint, RC_STOP_NOT_REACHED);
    ASSERT_EQ(keptWith(DRESTORE_KEPT_STOP), 1u);
    m_questions.clear();

    std::snprintf(o.szSqlServer, sizeof o.szSqlServer, "%s", "VM\\INST2");
    m_states.rc = RC_OK;
    m_states.states = {{"Books", ""}};  // VM\INST2 has no BooksCopy
    m_states.others.clear();
    if (c.vmTells) m_states.others["VM"] = c.vm;
    m_states.asked.clear();
    click(db(), child(db(), open(db(), "Books"), 3));
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), c.rc);
    EXPECT_EQ(m_states.asked.empty() ? "" : m_states.asked.front(), "VM");
    Texts lastLogs;
    for (size_t i = 1; i < m_catcher.sent.size(); ++i)
      lastLogs.push_back(m_catcher.sent[i].backups.back());
    EXPECT_EQ(lastLogs, c.sent);
    EXPECT_EQ(m_questions, c.questions);
    EXPECT_EQ(m_boxes, c.boxes);
    EXPECT_EQ(keptWith(DRESTORE_KEPT_STOP), c.keptStops);
    m_questions.clear();
    if (c.keptStops == 0) continue;
    // Configured back to VM, where BooksCopy waits, Books' next log goes there.
    std::snprintf(o.szSqlServer, sizeof o.szSqlServer, "%s", "VM");
    m_states.states = {{"Books", ""}, {"BooksCopy", "Loading"}};
    m_catcher.sent.clear();
    EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);  // still checked
    ASSERT_EQ(m_catcher.sent.size(), 1u);
    EXPECT_EQ(m_catcher.sent[0].backups.back(), "Books log into=BooksCopy stop=" + kPoint);
    m_questions.clear();
  }
}

// A copy the window left restoring at its point is restored on against the chain it continues:
// Books' chain went into BooksCopy to 11:03:30, after its last log (11:03:02), and BooksCopy
// waits there; then a newer full backup of Books (11:04:02) is listed, and a log (11:05:02) that
// holds the point. Books' newest log checked alone goes into BooksCopy and stops at the point, as
// `zarnaksqlc restore Books log /into=BooksCopy` restores it: the listed full backup is not
// restored by that run, so nothing is named for being made after the point.
TEST_F(RestoreRun, ACopyLeftWaitingGoesOnAtItsPointAfterANewerFullIsListed) {
  books();
  const std::string kPoint = "20010405 11:03:30";
  booksChainIntoBooksCopy(kPoint, RC_STOP_NOT_REACHED);
  ASSERT_EQ(keptWith(DRESTORE_KEPT_STOP), 1u);
  storeBooks(BACKUP_TYPE_FULL, 4);
  storeBooks(BACKUP_TYPE_LOG, 5);
  m_catcher.sent.clear();
  m_questions.clear();
  m_states.rc = RC_OK;
  m_states.states = {{"Books", ""}, {"BooksCopy", "Loading"}};
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  HTREEITEM booksItem = open(db(), "Books");
  HTREEITEM newestLog = nullptr;  // its last child, checked alone
  for (HTREEITEM item = db().ctrlP->getChild(booksItem); item != nullptr;
       item = db().ctrlP->getNextSibling(item)) {
    newestLog = item;
  }
  db().ctrlP->setImage(newestLog, S_CHECK, S_CHECK);
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  const std::string elsewhere =
      messageText(zmsg::GUI_RESTORE_GOES_ELSEWHERE,
                  messageText(zmsg::GUI_STATUS_ROW_INTO, "Books", "BooksCopy").c_str());
  EXPECT_EQ(m_questions, std::vector<std::string>{elsewhere});
  EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups,
            (std::vector<std::string>{"Books log into=BooksCopy stop=" + kPoint}));
}

// A copy that a failed run left waiting at an older full backup keeps the run's point while the
// chain it continues reaches it: Books' chain, shown with the inactive backups beside a newer full
// backup (11:04:02), went into BooksCopy to 11:02:30, between its logs, and its logs failed. The
// newer full backup, made after the point, is not what BooksCopy goes on from: Books' newest log
// checked alone next goes into BooksCopy and stops at the point.
TEST_F(RestoreRun, ACopyAFailedRunLeftAtAnOlderFullKeepsItsPoint) {
  books();
  storeBooks(BACKUP_TYPE_FULL, 4);
  db().page.inactive = 1;
  const std::string kPoint = "20010405 11:02:30";
  booksChainIntoBooksCopy(kPoint, RC_SQL_REQUEST_FAILED);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups.front().substr(0, 10), "Books full")
      << ::testing::PrintToString(m_catcher.sent[0].backups);
  EXPECT_EQ(keptWith(DRESTORE_KEPT_STOP), 1u);
  m_catcher.sent.clear();
  m_states.rc = RC_OK;
  m_states.states = {{"Books", ""}, {"BooksCopy", "Loading"}};
  m_controller.cgRefreshView(&db().view, FRAME_RESTORE);
  click(db(), child(db(), open(db(), "Books"), 3));
  EXPECT_EQ(m_controller.cgProcessRestore(&db().view), 0);
  ASSERT_EQ(m_catcher.sent.size(), 1u);
  EXPECT_EQ(m_catcher.sent[0].backups.back(), "Books log into=BooksCopy stop=" + kPoint)
      << ::testing::PrintToString(m_catcher.sent[0].backups);
}

}  // namespace
