// Before the restore controller sends a restore: where each checked database's point in time
// lies against the chain its backups restore, by the engine's one rule (logchain.h,
// placeStopInChain). A database whose chain cannot reach its point (the point lies before the
// end of the backup its logs go on from, after its last log's end, where a restore over the
// database may lie, where an end is not recorded, past a checked log the later ones do not go on
// from, or where the chain cannot place it) would get its full backup restored, over the
// database SQL Server has when in place, and a log refused: left restoring with none of the data
// asked for. So would one, with a point or without, whose checked backups the rule cuts. Such a
// database is named with why and what would reach its point or those backups, and the caller
// sends nothing of it.
//
// The chain of a database is the one the engine's restore of the run takes (restorechain.h): the
// run's own backups of it, in the order made, and where the run holds no full or differential
// backup of it, the ones the ordinary restore begins from among those the tree lists as active,
// which the run does not restore (its logs go onto the database as SQL Server has it: a copy a
// restore left waiting at its point goes on from where it stands).
//
// User-interface thread; reads the tree's records, which the caller holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drestkept.h"
#include "sqloprec.h"

struct CRestoreBackupsParms;
class DRestoreTreeBase;
struct SqlHublorDbElement;

// A checked database a run leaves out, and the row that says why.
struct DRestoreLeftOut {
  DRestoreKept::Key key;
  std::string why;
};

// The point in time a database copy of the record stops at: its own (pStopPoint), else the
// record's.
SqlStopPoint restoreStopOf(const CRestoreBackupsParms& parms, const SqlHublorDbElement* copyP);

// What SQL Server's list of databases proves of the database a run goes into by name. Only a
// list read proves that a run replaces nothing: where the list cannot be read, the run is taken
// as one over a database SQL Server has.
enum class DRestoreTarget {
  Absent,   // SQL Server lists no database of that name: the run makes a new one
  Waiting,  // listed restoring or on standby: an earlier run left it waiting, nothing of it live
  Live,     // listed in any other state: the run replaces it
  Unread,   // the list could not be read
};
using DRestoreDatabaseThere = std::function<DRestoreTarget(const std::string&)>;

// The databases of the record whose point in time their chain cannot reach, each once, in the
// record's order. A run in place, into a database SQL Server has, or into one whose state
// SQL Server's list cannot tell (the row says so) replaces it: it goes only
// where a log it applies holds the point by the backups' recorded ends; into a new database SQL
// Server tells, unless the point lies before the chain's start or cannot be placed. A mark is
// never placed (no backup records which log holds it): a run that replaces a database to a mark
// is left out; into a new database SQL Server finds it. A run that replaces a database with the
// full or differential backup its chain goes on from is left out as well, with a point, a mark
// or none, where the engine's one rule cuts checked backups of that chain (no restore of them
// applies them: a log that goes on from a log not checked, a differential made on another full
// backup): SQL Server would refuse the first of them after that restore. A run that replaces a
// database with file groups or files and no full backup of it is left out where its logs do not
// roll them forward to the rest of the database (rollforward.h): a log it needs not checked, a
// checked log off that chain, or one that goes on from a log neither checked nor listed.
std::vector<DRestoreLeftOut> restoreStopsUnreached(DRestoreTreeBase* viewP,
                                                   const CRestoreBackupsParms& parms,
                                                   const DRestoreDatabaseThere& there);

// Whether the point lies before the end of the backup the chain of the database's next restore
// begins from: a point that restore can never reach, which its record does not keep. A copy the
// run left waiting (continued) goes on from what the run restored into it; otherwise the next
// restore begins from what is listed (the full and differential backups the tree lists as
// active).
bool restoreStopBeforeListed(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                             const CRestoreBackupsParms& parms, const SqlStopPoint& stop,
                             bool continued);
