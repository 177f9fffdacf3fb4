// The controller of the two restore windows: it fills their trees from the storage server (the
// SQL servers that have backups there, the databases and backups of one server, the file
// groups and files of one backup), fills the restore pages' lists from the tree, and rebuilds a
// tree when its results may be stale. Each fill is one synchronous query on the user-interface
// thread, made when an item is expanded for the first time; a refresh throws every result of a
// tree away.
//
// The windows: a restore window's tree view is a DRestoreTreeBase (drestree.h) and its page a
// DRestorePageView (below); the wiring of the application controller (dappctl.h) gives the
// controller both as the window's parts. Neither is owned.
//
// Codes: the fills return the request's code unchanged and show nothing themselves (the tree
// views report them), except a file-information load that fails with 402 or 503 (damaged).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dappctl.h"
#include "dlistctrl.h"
#include "drestree.h"
#include "dtreeview.h"

struct DRestoreLeftOut;
struct MoxtarMetaInfo;
struct SqlMetaGroupInfo;
struct SqlMetaFileInfo;

// What the restore controller uses of a restore page: its list, the tree item whose list it
// shows, its check boxes as they stand, and its list operations.
class DRestorePageView {
 public:
  virtual ~DRestorePageView() = default;
  virtual DListCtrl* listCtrl() = 0;
  // The tree item whose list the page shows; null for none.
  virtual HTREEITEM listNode() const = 0;
  virtual void setListNode(HTREEITEM item) = 0;
  // Show inactive backups (1040, 1117), partial restore (1085; 0 on the groups/files page) and
  // the queries' mount wait (1203, 1204), as the controls stand.
  virtual int showInactive() = 0;
  virtual int partial() = 0;
  virtual int queryMountWait() = 0;
  // Enables the partial-restore check box; disabling also clears it (database page only).
  virtual void enablePartial(bool enable) = 0;
  // Fills the list for the node by its kind through the controller's update operations.
  virtual void ciUpdateList(DTreeNodeData* nodeP) = 0;
  // Refreshes the rows' state pictures through cgUpdateListState.
  virtual void ciUpdateListState() = 0;
  // The tree item of the list row last right-clicked (the row the pop-up menu's per-database
  // settings apply to); null for none.
  virtual HTREEITEM selectedItemData() const = 0;
  // Clears the page's point-in-time summary back to zmsg::GUI_PIT_NONE and disables it, and
  // forgets a choice of the whole log.
  virtual void resetPointInTime() = 0;
  // Whether the user chose to restore the whole log (no point in time) in the point-in-time
  // dialog for the next restore; false on the groups/files page, which has no such dialog.
  virtual bool wholeLog() = 0;
};

// The dialogs of the per-database settings as the controller asks them: the program's are the
// windows of dinto.h, drelocate.h and dstandby.h (dsqlguiapp.cpp installs them), a test's
// answer without windows.
class DRestoreSettingsDialogs {
 public:
  virtual ~DRestoreSettingsDialogs() = default;
  // The database name to restore into (at most 128 characters) and the undo file (at most 260):
  // preset with *textP, true when the user confirmed, with the text as entered.
  virtual bool askIntoName(std::string* nameP) = 0;
  virtual bool askUndoFile(std::string* fileP) = 0;
  // Shows the relocate entries of firstP's database (the run that follows it in the list) and
  // edits their physical names in place; firstP may be null (nothing to show).
  virtual void editRelocations(CLinkedList<DRelocateEntry>* listP, DRelocateEntry* firstP) = 0;
};

// SQL Server's databases with their states, as the restore controller reads them before it
// uses what a restore left waiting in one of them: the program's own asks the SQL Server named
// (the one the program logs on to, or another one a restore left the database waiting on), a
// test's answers without one.
class DRestoreTargetStates {
 public:
  virtual ~DRestoreTargetStates() = default;
  // Each database of the SQL Server of that name with its state text ("Loading" while it
  // restores, "Standby"): 0, or the query's code (nothing is known then).
  virtual int read(const std::string& server,
                   std::vector<std::pair<std::string, std::string>>* statesP) = 0;
};

// Whether a restore tree (the groups/files tree, else the database tree) shows the backup as a
// row: a type it lists, and an inactive one only while inactive backups are shown.
bool restoreShowsBackup(const MoxtarMetaInfo& entry, bool groupsFiles, int showInactive);

// Where a backup of a restore record goes: its into name, else its own database.
std::string restoreDestinationOf(const MoxtarMetaInfo* entryP);

// The databases of a restore record whose last backup SQL Server restores without recovery
// although recovery is asked (a file group or file restored alone waits for its logs), as the
// statement plan decides it: {the source database, the database restored into}. Recovery goes
// to the last of consecutive backups into one database.
std::vector<std::pair<std::string, std::string>> restoreWaitingDatabases(
    const CRestoreBackupsParms& parms);
// The databases of a restore record that SQL Server recovers after their last backup, in the
// same form.
std::vector<std::pair<std::string, std::string>> restoreRecoveredDatabases(
    const CRestoreBackupsParms& parms);

class DRestoreController : public DTwoWindowController, public DRestoreTreeFiller {
 public:
  using DTwoWindowController::DTwoWindowController;

  // The two windows' parts, as the wiring gave them (null when not wired or of another kind).
  DRestoreTreeBase* restoreTree(int which) const;
  DRestorePageView* restorePage(int which) const;
  // The window (0 database, 1 groups/files) of a tree view; -1 for none of the controller's.
  int whichTree(const DTreeView* viewP) const;

  // What the restore windows keep for each database (drestkept.h).
  DRestoreKept& kept() { return m_kept; }

  // The database whose standby file was chosen last, empty for none (set and cleared by the
  // restore); never null.
  const char* getName() const { return m_szName.c_str(); }
  void setName(const std::string& name) { m_szName = name; }

  // --- Queries and tree.
  // The SQL servers under the servers item: 0 or the query's code (113: no server has backups).
  int cgGetAndInstallSqlServerList(HTREEITEM item, DRestoreTreeBase* viewP) override;
  // A server's databases and backups in the database tree (full, differential, log) and in the
  // groups/files tree (full, log, group, file, set): 0 or the query's code.
  int cgGetAndInstallSqlBackupList(HTREEITEM item, DRestoreTreeBase* viewP) override;
  int cgGetAndInstallSqlBackupGFList(HTREEITEM item, DRestoreTreeBase* viewP) override;
  // A backup's file groups and files: 0, or the query's code. With 402 (the backup's meta-data
  // could not be read) and the page's query mount wait off, zmsg::GUI_RESTORE_GROUPS_UNREADABLE is
  // shown and the view is refreshed once the current event has been handled (never while its items
  // are in use). With 503 (its group or file records are damaged) zmsg::STORED_BACKUP_DAMAGED is
  // shown whatever the mount wait, and the backup's item loses its expand button.
  int cgGetAndInstallSqlFileinfo(HTREEITEM item, DRestoreTreeBase* viewP) override;
  // The same without any message box: the caller tells the user (a restore names every backup
  // whose file groups could not be read in one message).
  int installFileinfoQuietly(HTREEITEM item, DRestoreTreeBase* viewP);
  // Shows (1) or takes away (0) the expand buttons of the full backups of the database tree;
  // taking them away removes their groups and files, so that a later expansion installs them
  // again.
  void cgUpdatePlusButtonForFulls(int partial);
  void cgRemoveChildren(DRestoreTreeBase* viewP, HTREEITEM item);
  void cgRemoveNode(DRestoreTreeBase* viewP, HTREEITEM item);

  // --- List views.
  void cgLVUpdate(HTREEITEM item) override;
  void cgGFLVUpdate(HTREEITEM item) override;
  void cgLVDelete(DListCtrl* listP);
  void cgSetServerHeader(DListCtrl* listP);
  void cgSetDbHeader(DListCtrl* listP);
  void cgSetBuHeader(DListCtrl* listP, bool detail, bool sqlServer7);
  void cgSetGroupHeader(DListCtrl* listP);
  void cgSetFileHeader(DListCtrl* listP);
  void cgUpdateServerList(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgUpdateDbList(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgUpdateSqlBackupList(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgUpdateSqlBackup(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgInsertBackupRow(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, int row,
                         MoxtarMetaInfo* entryP, DListCtrl* listP, bool detail, int* skippedP);
  void cgUpdateSqlGroupList(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgUpdateSqlFileList(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  void cgUpdateSqlFile(DTreeNodeData* nodeP, DRestoreTreeBase* viewP, DListCtrl* listP);
  int cgUpdateListState(DListCtrl* listP, DRestoreTreeBase* viewP);

  // --- Restore and per-database settings.
  // The page's Restore button (after the page copied its options into the options record):
  // the checked backups of the tree (a checked server not yet expanded is loaded first), in
  // the order of the tree's backup list, with what the controller keeps for their databases
  // (kept()), as one restore (command 71) through the command worker. Before the run is built,
  // what a restore left waiting for a checked database goes when SQL Server no longer waits in
  // the database it left waiting (online, or gone), unless the user gave it again since; a run
  // that would restore into another database than the one checked asks first
  // (zmsg::GUI_RESTORE_GOES_ELSEWHERE). The database page's point in time goes with the
  // databases checked; "restore the whole log" chosen on it (DRestorePageView::wholeLog) drops
  // the points they kept; a point a database kept goes with it on either window. Afterwards,
  // whatever the result, every check of the tree is cleared and the records of the databases the
  // run finished are dropped; a database not finished (a failure, Stop, left restoring) keeps
  // its record and the point in time it was to stop at; the database page's point in time and
  // its summary are reset, and getName() is emptied unless an unfinished database has the
  // standby file.
  // Before anything else, the backups the storage server lists for each database with a checked
  // row are read again and compared with the rows the tree shows (dlisted.h): where a backup is
  // listed now that the tree did not show, or a row shown is no longer listed, nothing is sent,
  // zmsg::GUI_RESTORE_LISTED_CHANGED names each, and once the event in hand has been handled the
  // tree is built again with those databases' rows shown anew.
  // 0 once sent; 1500 when no backup is checked (zmsg::GUI_RESTORE_NOTHING_CHECKED); 1502 when
  // the rows shown no longer match what is listed, or the read's code when it failed (its
  // message shown); the load's
  // code when the file groups of a checked backup that needs them cannot be read (nothing is
  // sent; zmsg::GUI_RESTORE_FILEINFO_UNREADABLE names every such backup, and
  // zmsg::GUI_RESTORE_FILEINFO_DAMAGED those whose records are damaged); 421 when the record
  // cannot be built (its message shown); 419 for a view of another controller; 1501 when a
  // setting given for a checked backup's database could not be kept (nothing is sent;
  // zmsg::GUI_RESTORE_SETTING_FAILED names the databases; the checks stay); 415 when the user
  // did not confirm a restore into other databases (nothing is sent; the checks stay).
  int cgProcessRestore(DRestoreTreeBase* viewP);
  // The pop-up menu's settings of the backup of the page's remembered row (nothing for a row
  // that shows no backup). Into and standby: 0; an empty or blank name or undo file takes the
  // setting away (the backups go into their own database again; any database may have the
  // standby). Relocate: the backup's files are fetched from
  // the storage server the first time (the query's code is returned, the dialog shows what
  // was found). An entry that cannot be allocated stops the operation with 421 (shown); a name
  // longer than its entry holds (RESTORE_INTO_NAME_SIZE, RESTORE_PATH_SIZE) with 419
  // (zmsg::GUI_INTO_NAME_TOO_LONG, zmsg::GUI_UNDO_FILE_TOO_LONG): the database name's holds
  // SQL Server's 128 characters whole, the undo file's 260 bytes. Either marks the setting
  // failed: no restore of the database runs until the setting is given again.
  int cgProcessRestoreInto(DRestoreTreeBase* viewP);
  int cgProcessRelocate(DRestoreTreeBase* viewP);
  int cgProcessStandby(DRestoreTreeBase* viewP);
  // The record kept for the database of the page's remembered row when that row is a database
  // of a server's list; null for none. cgForgetKept drops it in one step (the into name, the
  // relocations, the standby file and the point in time), and both pages show that: 0.
  DRestoreKeptRecord* keptFor(DRestoreTreeBase* viewP);
  int cgForgetKept(DRestoreTreeBase* viewP);
  // The dialogs those operations show (null: none, the operations do nothing).
  static void setSettingsDialogs(DRestoreSettingsDialogs* dialogsP);
  // Where the restore reads SQL Server's databases (null: the program's SQL Server).
  static void setTargetStates(DRestoreTargetStates* statesP);
  // Shows a message of the repository in a message box with the restore windows' caption.
  static void restoreMessage(int msgNum, const char* insertP = "");

  // --- Refresh.
  // Empties the tree of the kind (FRAME_RESTORE or FRAME_RESTORE_GF) and its page's list,
  // builds its first level again and walks down to the item that was selected; the other
  // restore window goes back to its first level. 0. Asked for while a restore runs, it runs
  // once the restore has ended, and asked for while the tree is held (below), once the last
  // hold has ended, after the event in hand.
  int cgRefreshView(DTreeView* viewP, int kind);
  int cgTVDelete();
  int cgGFTVDelete();

  // Where the controller runs work after the current event: the windowing layer's queue, or
  // a test's (null: the layer's).
  using DPostRtn = std::function<void(std::function<void()>)>;
  static void setPoster(DPostRtn poster);

  // Held while code of the window's thread keeps pointers into a restore tree's items, records
  // or marks across anything that can run a nested event loop (a message box, a dialog, the
  // progress dialog of a command): a refresh, which frees all of them, waits meanwhile. Holds
  // nest.
  class DTreeHold {
   public:
    explicit DTreeHold(DRestoreController* controllerP);
    ~DTreeHold();
    DTreeHold(const DTreeHold&) = delete;
    DTreeHold& operator=(const DTreeHold&) = delete;

   private:
    DRestoreController* m_controllerP;
  };

 private:
  int installBackups(HTREEITEM item, DRestoreTreeBase* viewP, bool groupsFiles);
  void installFileinfo(HTREEITEM item, DRestoreTreeBase* viewP, MoxtarMetaInfo* entryP);
  int loadFileinfo(HTREEITEM item, DRestoreTreeBase* viewP, bool tell);
  void metadataUnreadable(HTREEITEM item, DRestoreTreeBase* viewP, bool damaged);
  // Rebuilds the view once the event in hand has been handled.
  void postRefresh(DTreeView* viewP, int kind);
  void lvUpdate(int which, HTREEITEM item);
  // The page's list for the item filled anew (its kept column too), also where it shows it.
  void listAgain(int which, HTREEITEM item);
  // Both pages' lists filled anew where they show them (what is kept changed).
  void listBothAgain();
  bool groupsNotLoaded(DTreeNodeData* nodeP, DRestoreTreeBase* viewP);
  int treeDelete(int which);
  void resetWindow(int which);
  void post(std::function<void()> work);
  void afterRestore(DRestoreTreeBase* viewP, bool groupsFiles,
                    const std::vector<DRestoreKept::Key>& notRestored);
  int fetchRelocations(DRestoreTreeBase* viewP, HTREEITEM item, const MoxtarMetaInfo& backup);

  int confirmListedAsShown(DRestoreTreeBase* viewP, const std::vector<MoxtarMetaInfo*>& checked);
  bool confirmWhatNoLongerWaits(const std::vector<MoxtarMetaInfo*>& checked,
                                std::vector<DRestoreLeftOut>* leftOutP);
  bool confirmOtherDatabases(const CRestoreBackupsParms& parms);

  DRestoreKept m_kept;
  std::string m_szName;
  // While the tree is held no refresh may free what it holds: one asked for meanwhile (from
  // posted work that a message box's or the progress dialog's loop runs) waits for the last
  // hold's end.
  int m_treeHolds = 0;
  DTreeView* m_deferredRefreshP = nullptr;
  int m_deferredRefreshKind = 0;
};

// Fills the page's list for the node by its kind, as both restore pages do: the servers, the
// databases of a server, the backups of a database, the files of a group, one file, and for a
// backup its file groups once they are installed (in the database tree only with partial
// restore on), else its details.
void restoreUpdateList(DRestoreController* controllerP, DRestoreTreeBase* viewP, DListCtrl* listP,
                       DTreeNodeData* nodeP, int partial);
