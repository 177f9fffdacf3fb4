// The check-box trees of the two restore windows: DRestoreTreeView (whole databases) and
// DRestoreGFTreeView (file groups and files). Each fills itself lazily through the controller
// that the wiring gave it (DRestoreTreeFiller below, which the restore controller of drestctl.h
// implements), the first time a branch is expanded, and keeps the query results
// whose items it shows in lists of its own. A click on an item's check picture toggles it and
// applies the tree's smart selection, which keeps the checked backups of one database a
// restore chain; after a click and after the expansion of the selected item the controller
// refreshes the restore page's list.
//
// Result lists (the view owns them; the controller fills and empties them): the servers'
// filespaces, one summary per database, the backups, the backups' database records, their file
// groups and their files. The engine's records carry no word for the tree: the view keeps the
// marks of each record (its item; for a database record its loaded groups) beside them.
//
// The expansion answers: a failed server list shows zmsg::GUI_NO_STORED_SERVERS (113, no server has
// backups; the expand button goes), zmsg::GUI_STORAGE_LOGON_FAILED (418) or the code's message; a
// failed backup list the message of 418, or zmsg::GUI_NO_BACKUPS_OF_SERVER for any other code (the
// expand button goes). User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "dappctl.h"
#include "drestkept.h"
#include "dtreeview.h"
#include "eriqryparms.h"
#include "moxtarutil.h"
#include "sqloprec.h"

// Node kinds of the restore trees: the kind word of each item's record.
enum DRestoreNodeKind : int32_t {
  RNODE_TOP = 0,       // the first root item
  RNODE_SERVERS = 1,   // the SQL servers known to the storage server
  RNODE_SERVER = 2,    // one SQL server
  RNODE_DATABASE = 3,  // one database
  RNODE_GROUP = 4,     // a file group inside a backup
  RNODE_FILE = 5,      // a file inside a file group
  RNODE_FULL = 6,
  RNODE_DIFF = 7,
  RNODE_LOG = 8,
  RNODE_GROUP_BACKUP = 9,
  RNODE_FILE_BACKUP = 10,
  RNODE_SET_BACKUP = 11,
  RNODE_NO_ITEM = 13,  // a backup of a type the tree does not show
};

// Whether the kind is a backup's (6 to 11).
inline bool isBackupNode(int32_t kind) {
  return kind >= RNODE_FULL && kind <= RNODE_SET_BACKUP;
}

class DRestoreTreeBase;

// What a restore tree asks of the controller that fills it. The restore controller
// (drestctl.h) implements it; the tree, below the controller, knows it by this interface only.
class DRestoreTreeFiller {
 public:
  virtual ~DRestoreTreeFiller() = default;
  // The SQL servers under the servers item: 0 or the query's code.
  virtual int cgGetAndInstallSqlServerList(HTREEITEM item, DRestoreTreeBase* viewP) = 0;
  // A server's databases and backups in the database tree and in the groups/files tree: 0 or
  // the query's code.
  virtual int cgGetAndInstallSqlBackupList(HTREEITEM item, DRestoreTreeBase* viewP) = 0;
  virtual int cgGetAndInstallSqlBackupGFList(HTREEITEM item, DRestoreTreeBase* viewP) = 0;
  // A backup's file groups and files: 0, or the query's code.
  virtual int cgGetAndInstallSqlFileinfo(HTREEITEM item, DRestoreTreeBase* viewP) = 0;
  // Shows the item's rows in the page's list of the database and of the groups/files window.
  virtual void cgLVUpdate(HTREEITEM item) = 0;
  virtual void cgGFLVUpdate(HTREEITEM item) = 0;
};

// What the view keeps beside one query record. The per-database settings of a restore are
// the restore controller's (drestkept.h), shared by both trees.
struct DRestoreMarks {
  HTREEITEM item = nullptr;                 // the record's item; null when it has none
  SqlMetaGroupInfo* firstGroupP = nullptr;  // a database record: its first loaded group
  uint32_t groupCount = 0;                  // and how many
};

class DRestoreTreeBase : public DTreeView, public DControlledView {
 public:
  // Adds the start entries: zmsg::GUI_RESTORE_TREE_TOP (picture 7, kind 0), then
  // zmsg::GUI_TREE_SQL_SERVERS (picture 9, kind 1).
  explicit DRestoreTreeBase(int frameKind);
  ~DRestoreTreeBase() override;

  DController* setController(DController* controllerP) override;
  DController* getController() const { return DTreeView::getController(); }
  // The controller that fills the tree, as the wiring gave it; null for none.
  DRestoreTreeFiller* treeFiller() const;
  // FRAME_RESTORE or FRAME_RESTORE_GF.
  int frameKind() const { return m_frameKind; }
  bool groupsFiles() const { return m_frameKind == FRAME_RESTORE_GF; }
  int getContextHelpId() override { return groupsFiles() ? 13 : 12; }

  // The first update of the window: the application's pictures are its image list (done by the
  // window), the first items, the first one expanded, check pictures as item pictures.
  void OnInitialUpdate();

  // Sets the picture after a click and adjusts the neighbours (smart selection).
  virtual void ciSmartSelect(HTREEITEM item, int picture) = 0;

  // The marks of a record (made on first use); the item of a record, null for none.
  DRestoreMarks& marks(const void* recordP) { return m_marks[recordP]; }
  HTREEITEM itemOf(const void* recordP) const;
  // Empties every result list and the marks (the tree's items are the caller's).
  void freeResults() override;
  // The name of the SQL server at or above the item, empty for none.
  std::string serverAbove(HTREEITEM item);

  MoxtarFilespaceList m_serverList;
  CLinkedList<DbSummaryElement> m_dbList;
  MoxtarMetaList m_backupList;
  CLinkedList<SqlHublorDbElement> m_dbInfoList;
  CLinkedList<SqlMetaGroupInfo> m_groupList;
  CLinkedList<SqlMetaFileInfo> m_fileList;

 protected:
  bool OnItemexpanding(HTREEITEM item, bool expand) override;
  void OnLButtonDown(HTREEITEM item, DTreeHit hit) override;
  // The page's list follows the selection, whatever moved it (a click, a key, a collapse that
  // hid the selected item).
  void OnSelchanged(HTREEITEM item) override;
  // A picture's walk over the siblings in one direction, setting the pictures of the items
  // (not their records) the rule gives; the rule sees each sibling's kind and returns the
  // picture, or 0 to leave it, and may end the walk.
  struct Step {
    int picture = 0;
    bool checkSubtree = false;  // the sibling's subtree gets the picture too
    bool stop = false;
  };
  template <class Rule>
  void walkSiblings(HTREEITEM item, bool forward, Rule rule);
  void setPicture(HTREEITEM item, int picture, bool subtree);
  int32_t kindOf(HTREEITEM item);

 private:
  int listServers(HTREEITEM item);
  int listBackups(HTREEITEM item);
  void refreshList(HTREEITEM item);

  int m_frameKind;
  std::unordered_map<const void*, DRestoreMarks> m_marks;
};

class DRestoreTreeView : public DRestoreTreeBase {
 public:
  DRestoreTreeView() : DRestoreTreeBase(FRAME_RESTORE) {}
  void ciSmartSelect(HTREEITEM item, int picture) override;
  void ciSetAndPropogate(HTREEITEM item, int picture);

 private:
  bool continuesChain(HTREEITEM log);
};

class DRestoreGFTreeView : public DRestoreTreeBase {
 public:
  DRestoreGFTreeView() : DRestoreTreeBase(FRAME_RESTORE_GF) {}
  void ciSmartSelect(HTREEITEM item, int picture) override;
};

// The tree view of a restore window as its parts give it; null for another view.
DRestoreTreeBase* asRestoreTree(DControlledView* viewP);
