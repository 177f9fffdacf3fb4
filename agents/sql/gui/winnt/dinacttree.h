// The check-box tree of the inactivate window: the storage server's SQL servers, their
// databases and their active backups. It fills itself through the controller that the wiring
// gave it (DInactivateTreeFiller below, which the inactivate controller of dinactctl.h
// implements) the first time a branch is expanded, and keeps the query results whose items it
// shows in lists of its own. A click on an item's check picture toggles it (partly checked
// becomes checked); its subtree and its ancestors follow; a click on the picture or the label
// shows the item in the page's list.
//
// Result lists (the view owns them; the controller fills and empties them): the servers'
// filespaces, one summary per database, the backups, and the backups' database records with
// their groups and files. The engine's records carry no word for the tree: the view keeps the
// marks of each record (its item, and for a backup's database record whether it is selected
// for the inactivation) beside them.
//
// The expansion answers: a failed server list shows zmsg::GUI_NO_STORED_SERVERS (113, no server has
// backups; the expand button goes), zmsg::GUI_STORAGE_LOGON_FAILED (418) or the code's message; a
// failed backup list the message of 418 (114 is told by the controller). User-interface thread
// only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "dappctl.h"
#include "dtreeview.h"
#include "eriqryparms.h"
#include "moxtarutil.h"

// Node kinds of the inactivate tree: the kind word of each item's record.
enum DInactivateNodeKind : int32_t {
  INODE_TOP = 0,       // the first root item
  INODE_SERVERS = 1,   // the storage server's SQL servers
  INODE_SERVER = 2,    // one SQL server with backups
  INODE_DATABASE = 3,  // one database of it
  INODE_FULL = 6,      // its active backups, by type
  INODE_DIFF = 7,
  INODE_LOG = 8,
  INODE_GROUP = 9,
  INODE_FILE = 10,
  INODE_SET = 11,
};

inline bool isInactivateBackupNode(int32_t kind) {
  return kind >= INODE_FULL && kind <= INODE_SET;
}

class DInactivateTreeView;

// What the tree asks of the controller that fills it. The inactivate controller (dinactctl.h)
// implements it; the tree, below the controller, knows it by this interface only.
class DInactivateTreeFiller {
 public:
  virtual ~DInactivateTreeFiller() = default;
  // The SQL servers under the servers item: 0, or the query's code.
  virtual int cgGetAndInstallSqlServerList(HTREEITEM item, DInactivateTreeView* treeP) = 0;
  // The server item's databases and their active backups: 0, or the query's code.
  virtual int cgGetAndInstallSqlBackupList(HTREEITEM item, DInactivateTreeView* treeP) = 0;
  // Shows the item's rows in the page's list.
  virtual int cgLVUpdate(HTREEITEM item) = 0;
};

struct DInactivateMarks {
  HTREEITEM item = nullptr;  // the record's item; null when it has none
  bool selected = false;     // a backup's database record: chosen for the inactivation
};

class DInactivateTreeView : public DTreeView, public DControlledView {
 public:
  // Adds the start entries: zmsg::GUI_INACTIVATE_TREE_TOP (picture 7, kind 0), then
  // zmsg::GUI_TREE_SQL_SERVERS (picture 9, kind 1).
  DInactivateTreeView();
  ~DInactivateTreeView() override;

  DController* setController(DController* controllerP) override;
  DController* getController() const { return DTreeView::getController(); }
  // The controller that fills the tree, as the wiring gave it; null for none.
  DInactivateTreeFiller* treeFiller() const;
  int getContextHelpId() override { return 14; }

  // The first update of the window: the first items, the first one expanded, check pictures
  // for the items added later.
  void OnInitialUpdate();

  DInactivateMarks& marks(const void* recordP) { return m_marks[recordP]; }
  HTREEITEM itemOf(const void* recordP) const;
  bool isSelected(const void* recordP) const;
  // Empties every result list and the marks (the tree's items are the caller's).
  void freeResults() override;

  MoxtarFilespaceList m_serverList;
  CLinkedList<DbSummaryElement> m_dbList;
  MoxtarMetaList m_backupList;
  CLinkedList<SqlMetaGroupInfo> m_groupList;
  CLinkedList<SqlMetaFileInfo> m_fileList;
  CLinkedList<SqlHublorDbElement> m_dbInfoList;

 protected:
  bool OnItemexpanding(HTREEITEM item, bool expand) override;
  void OnLButtonDown(HTREEITEM item, DTreeHit hit) override;
  // The page's list follows the selection, whatever moved it (a click, a key, a collapse that
  // hid the selected item).
  void OnSelchanged(HTREEITEM item) override;

 private:
  void updateList(HTREEITEM item);

  std::unordered_map<const void*, DInactivateMarks> m_marks;
};

// The tree view of the inactivate window as its parts give it; null for another view.
DInactivateTreeView* asInactivateTree(DControlledView* viewP);
