// The log backups a restore leaves out as they lie on a recovery path that a restore of their
// database left. A log that is the first on a new path names the stored backup at whose end
// the path forked (objInfo::forkId); the logs of its database made after that backup and
// before it went on along the path left, with the same sequence numbers as the new one, and
// would restore changes the database lost in place of its own. Going from the newest log to
// the oldest, each log kept that names its fork leaves out those made between its fork and
// itself; a log left out names no fork that counts. Logs of earlier versions name none and are
// kept, as before.
//
// A plain function without state.
#pragma once

#include <cstddef>
#include <vector>

#include "objname.h"

// One log of a restore list, in the list's order (the order the backups were made).
struct LogPathEntry {
  std::size_t destination;  // the same number for the logs restored into one database
  zarnakObjId id;
  zarnakObjId forkId;  // zeros: it names none
  bool mayLeaveOut;    // false for a log the user named: SQL Server says why it cannot restore
};

// For each entry, true when the restore leaves it out.
std::vector<bool> logsOffPath(const std::vector<LogPathEntry>& entries);

// The identities' texts order as the backups were made: a < b.
bool madeBefore(const zarnakObjId& a, const zarnakObjId& b);
