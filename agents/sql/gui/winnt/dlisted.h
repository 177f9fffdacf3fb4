// What the storage server lists at the press of Restore or Inactivate, against the rows the
// window showed. Between the rows shown and the press a schedule or another agent may have made
// a backup of a checked database, or inactivated one of its rows: acting on the rows would then
// pass over a backup the user never saw (a log the inactivation leaves behind without its
// chain) or act on one no longer there. So the restore and inactivate controllers read each
// checked database's backups again at the press, compare them with the rows shown, and act only
// where they match; otherwise they send nothing and show the rows again.
//
// The comparison is by the stored object's number: a backup is the same row while its meta-data
// object is the same. Which backups count is the window's to say (a tree shows some types only).
// User-interface thread only (the read runs under the wait cursor).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dtreeview.h"

struct MoxtarMetaInfo;

// Whether a window shows the backup as a row.
using DShownRow = std::function<bool(const MoxtarMetaInfo&)>;

// One database with checked rows: the SQL Server and database its tree item names, and the
// backups the tree showed for it.
struct DListedDatabase {
  std::string server;
  std::string database;
  std::vector<const MoxtarMetaInfo*> shown;
};

// Whether two entries are the same stored backup: the same meta-data object.
bool sameStoredBackup(const MoxtarMetaInfo& a, const MoxtarMetaInfo& b);

// The databases of the checked backups' items, each once in the order met: the labels of its
// item and of its server's item, and the backups of its item's record (first, count), as the
// restore and inactivate trees install them.
std::vector<DListedDatabase> listedDatabasesOf(DTreeView* viewP,
                                               const std::vector<HTREEITEM>& backupItems);

// What changed between the rows shown and the backups listed, one line a backup, each named as
// the messages name a backup (listBackupName): first the backups listed now that were not shown,
// then those shown that are no longer listed. Only backups that `row` accepts count, on both
// sides. Empty when they match.
std::vector<std::string> listedChanges(const std::vector<const MoxtarMetaInfo*>& shown,
                                       const std::vector<const MoxtarMetaInfo*>& listed,
                                       const DShownRow& row);

// Reads each database's backups as the storage server lists them now (active ones, and with
// `all` the inactive ones too) and gives the lines of listedChanges for all of them in *linesP.
// 0, or the code of a read that failed (*textP then holds its message, the lines are partial).
int readListedChanges(const std::vector<DListedDatabase>& databases, bool all, const DShownRow& row,
                      std::vector<std::string>* linesP, std::string* textP);

// The lines as one text for a message: each on a line of its own.
std::string listedChangesText(const std::vector<std::string>& lines);

// Shows the databases' rows again in a tree built anew: walks down to each database from the
// SQL servers' item, expanding every item on the way (which lists a server's backups anew) and
// the database's own; the last one is left selected.
void showDatabasesAgain(DTreeView* viewP, const std::vector<DListedDatabase>& databases);
