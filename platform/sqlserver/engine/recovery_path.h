// A database's recovery path, as SQL Server keeps it: the line of log records that brought the
// database to where it stands. A restore sequence that began with a full backup and recovers
// the database (at the end of its backups or at a stop point) starts a new path there, a
// recovery fork with an id of its own, since the sequence numbers written from then on repeat
// those of the path the database leaves. A backup set records the path it was taken on; a log
// backup whose log chain began on the path before (its first log after such a recovery) records
// both and the fork point, and restores only onto a database that stands on its path (message
// 4330 otherwise).
//
// Kept as properties of the database (a replaced or dropped database takes them with it):
//   recovery.fork        the path the database is on (made on first use for a database that
//                        has none yet, as one created before paths were kept)
//   recovery.chain-fork  the path the next log backup begins on, when it is another one
//   recovery.fork-lsn    where the database's path forked from that one
//   recovery.lineage     the paths the database's path forked from, the oldest first, each with
//                        the point the line left it (MediaHeader::lineage)
//   restore.fork         in a restore sequence: the path of the point restored
//   restore.lineage      in a restore sequence: the lineage of that path
// A log whose records lie on paths the database's path forked from, no later than the points the
// line left them, holds records the database's path shares: it restores as any log that ends
// too early does (message 4326), not as a log of another path, also where it began on the path
// before a fork and ended on the next.
#pragma once

#include <cstdint>
#include <string>

#include "instance.h"
#include "media.h"
#include "sqlerror.h"

namespace sqlengine {

inline constexpr const char* kPropFork = "recovery.fork";
inline constexpr const char* kPropChainFork = "recovery.chain-fork";
inline constexpr const char* kPropForkLsn = "recovery.fork-lsn";
inline constexpr const char* kPropRestoreFork = "restore.fork";
inline constexpr const char* kPropLineage = "recovery.lineage";
inline constexpr const char* kPropRestoreLineage = "restore.lineage";

// The database's path: the first and last path of a backup taken now, and the fork point
// between them (0 when they are one).
struct RecoveryPath {
  std::string first;
  std::string last;
  std::uint64_t forkLsn = 0;
  std::string lineage;  // of the last path
};

// The path the database is on and, for a log backup, the one its log chain begins on.
SqlError recoveryPath(Instance& instance, const std::string& db, bool log, RecoveryPath& out);
// A log backup was taken: the next one begins on the database's path.
SqlError logChainOnPath(Instance& instance, const std::string& db);
// The restore sequence recovers the database at restoredLsn: a new path starts there, forked
// from the path of the point restored.
SqlError startRecoveryFork(Instance& instance, const std::string& db, std::uint64_t restoredLsn);
// The restore sequence stands at lsn on the path of the set restored: its last path, or its
// first where the restore stopped no later than the fork point.
SqlError restoredOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn);
// Whether the database holds the log set's records already on the line that brought it to the
// path restored: the set ends on a path the database's path forked from, no later than the
// point the line left it, and began on that path or on the one it forked from (then no later
// than the point the line left that one). Such a log ends too early (4326) before any path is
// checked, whether it stayed on one path or crossed a fork.
SqlError heldOnLine(Instance& instance, const std::string& db, const MediaHeader& set, bool& held);
// A log set that would add records restores onto a database restored to lsn only if the
// database stands on its path: the set's last path, or its first path no later than the fork
// point (message 4330 otherwise). Sets and restores of media without paths pass.
SqlError checkLogOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn);

}  // namespace sqlengine
