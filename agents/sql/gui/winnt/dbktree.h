// The check-box trees of the two backup windows: DBackupTreeView (servers and databases) and
// DBackupGFTreeView (down to file groups and files). Each fills itself through the controller that
// the wiring gave it (DBackupTreeFiller below, which the backup controller of dbkctl.h
// implements) the first time a branch is expanded, and keeps the SQL Server's answers
// whose items it shows in four lists of its own: servers, databases, groups and files. The
// engine's records carry no word for the tree: the view keeps each record's item beside it.
//
// A click on an item's check picture: S_CLEAR becomes S_CHECK, S_CHECK S_CLEAR, S_PARTIAL
// S_CHECK; S_NOSELECT and S_DISABLED stay. The subtree and the ancestors follow; in the
// groups/files tree with a group backup chosen, a file takes its siblings and its group along.
// A click on the picture or the label then shows the item's list in the page.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "dappctl.h"
#include "dtreeview.h"
#include "sqltypes.h"

// Node kinds of the backup trees: the kind word of each item's record.
enum DBackupNodeKind : int32_t {
  BNODE_TOP = 0,       // the first root item
  BNODE_SERVERS = 1,   // the root of the SQL servers
  BNODE_SERVER = 2,    // one SQL server
  BNODE_DATABASE = 3,  // one database
  BNODE_GROUP = 4,     // a file group (groups/files window)
  BNODE_FILE = 5,      // a file (groups/files window)
};

// The backup types of the pages, as the controller takes them.
enum DBackupType : int {
  BACKUP_FULL = 0,
  BACKUP_DIFF = 1,
  BACKUP_LOG = 2,
  BACKUP_GROUP = 3,
  BACKUP_FILE = 4,
  BACKUP_SET = 5,
};

// The page types of the groups/files page (its radio buttons).
enum DBackupGFType : int { GF_GROUP = 0, GF_FILE = 1, GF_SET = 2 };

class DBackupTreeBase;

// What a backup tree asks of the controller that fills it. The backup controller (dbkctl.h)
// implements it; the tree, below the controller, knows it by this interface only.
class DBackupTreeFiller {
 public:
  virtual ~DBackupTreeFiller() = default;
  // Expanding an item of kind 1, 2 or 3: the servers, a server's databases (expandFlag: the
  // database items show an expand button), a database's groups and files.
  virtual void cgGetAndInstallSqlServerList(HTREEITEM root, DBackupTreeBase* viewP) = 0;
  virtual void cgGetAndInstallSqlDbList(HTREEITEM server, DBackupTreeBase* viewP,
                                        int expandFlag) = 0;
  virtual void cgGetAndInstallSqlFileinfo(HTREEITEM database, DBackupTreeBase* viewP) = 0;
  // Shows the item's rows in the page's list of the database and of the groups/files window.
  virtual void cgLVUpdate(HTREEITEM item) = 0;
  virtual void cgGFLVUpdate(HTREEITEM item) = 0;
  // The backup type of the page of window `which` (DBackupType, DBackupGFType); -1 without a
  // page.
  virtual int cgPageBackupType(int which) = 0;
  // Refreshes the state pictures of the rows of the list of window `which`'s page from the
  // tree; nothing without a page.
  virtual void cgUpdatePageListState(int which, DBackupTreeBase* viewP) = 0;
};

class DBackupTreeBase : public DTreeView, public DControlledView {
 public:
  // Adds the start entries: zmsg::GUI_BACKUP_TREE_TOP (picture 6, kind 0), then
  // zmsg::GUI_SQL_SERVER_LABEL (picture 8, kind 1).
  explicit DBackupTreeBase(int frameKind);
  ~DBackupTreeBase() override;

  DController* setController(DController* controllerP) override;
  DController* getController() const { return DTreeView::getController(); }
  // The controller that fills the tree, as the wiring gave it; null for none.
  DBackupTreeFiller* treeFiller() const;
  // FRAME_BACKUP or FRAME_BACKUP_GF.
  int frameKind() const { return m_frameKind; }
  bool groupsFiles() const { return m_frameKind == FRAME_BACKUP_GF; }
  int getContextHelpId() override { return groupsFiles() ? 11 : 10; }

  // The first update of the window: the first items, check pictures as item pictures.
  void OnInitialUpdate();

  // The item of a record; null for none.
  HTREEITEM itemOf(const void* recordP) const;
  void setItemOf(const void* recordP, HTREEITEM item) { m_items[recordP] = item; }
  // The check picture of a record's item (0 when it has none).
  int imageOf(const void* recordP);
  // Empties every result list and the items kept (the tree's items are the caller's).
  void freeResults() override;

  CLinkedList<SqlServerElement> m_serverList;
  CLinkedList<SqlDatabaseElement> m_dbList;
  CLinkedList<SqlGroupElement> m_groupList;
  CLinkedList<SqlFileElement> m_fileList;

 protected:
  bool OnItemexpanding(HTREEITEM item, bool expand) override;
  void OnLButtonDown(HTREEITEM item, DTreeHit hit) override;
  // The page's list follows the selection, whatever moved it (a click, a key, a collapse that
  // hid the selected item).
  void OnSelchanged(HTREEITEM item) override;
  // The picture after a click's own, before the item's subtree and ancestors follow; the
  // groups/files tree spreads a group backup's file over its group.
  virtual void spreadClick(HTREEITEM, DTreeNodeData*, int) {}

 private:
  void refreshList(HTREEITEM item);

  int m_frameKind;
  std::unordered_map<const void*, HTREEITEM> m_items;
};

class DBackupTreeView : public DBackupTreeBase {
 public:
  DBackupTreeView() : DBackupTreeBase(FRAME_BACKUP) {}
  // Gives every database the picture of the backup type: S_DISABLED when it cannot be read or
  // has a status, S_NOSELECT for a log backup of a truncate-log-on-checkpoint database, checked
  // ones stay checked, the rest S_CLEAR; then the ancestors and the list follow.
  void ciUpdateImages(int backupType);
};

class DBackupGFTreeView : public DBackupTreeBase {
 public:
  DBackupGFTreeView() : DBackupTreeBase(FRAME_BACKUP_GF) {}

 protected:
  void spreadClick(HTREEITEM item, DTreeNodeData* nodeP, int picture) override;
};

// The tree view of a backup window as its parts give it; null for another view.
DBackupTreeBase* asBackupTree(DControlledView* viewP);
