// BACKUP and RESTORE through virtual devices, as the executor runs them; media.h holds the
// format, vdevices.h the devices.
#pragma once

#include <cstdint>
#include <string>

#include "instance.h"
#include "sqlerror.h"
#include "statement.h"
#include "vdevices.h"

namespace sqlengine {

// The database's backup history, kept as its properties.
inline constexpr const char* kPropFullLsn = "backup.full-lsn";           // the last full backup
inline constexpr const char* kPropLogChainLsn = "backup.log-chain-lsn";  // next log backup's start
// When the next log backup's log began (ms since 1970): no record of it is older.
inline constexpr const char* kPropLogChainTime = "backup.log-chain-time";
// The id of the full backup set the database's differentials are based on (history.h): set by
// a full backup and by the restore of a full backup, which keeps it through its sequence.
inline constexpr const char* kPropDiffBaseSet = "backup.diff-base-set";
// A restore sequence in progress.
inline constexpr const char* kPropRestoreLsn = "restore.lsn";            // restored up to here
inline constexpr const char* kPropRestoreFullLsn = "restore.full-lsn";   // the full it began with
inline constexpr const char* kPropStopReached = "restore.stop-reached";  // "1": a stop point hit
inline constexpr const char* kPropRestoreByLog = "restore.by-log";  // "1": it stands at a log's end
// The time of the point restored (ms since 1970): a stop point before it is too early.
inline constexpr const char* kPropRestoreTime = "restore.time";
// The id of the last backup set restored into the database (msdb's restore history of it).
inline constexpr const char* kPropRestoredSet = "restore.last-set";
// Where the rest of the database stood (the next log backup's start) when a restore of files
// over it began a sequence: the restored files are rolled forward to it before the database
// is recovered (message 4333 otherwise). Empty: no such sequence.
inline constexpr const char* kPropRollForwardLsn = "restore.roll-forward-lsn";

// The next log backup begins at lsn, its log at timeMs.
SqlError logChainBegins(Instance& instance, const std::string& db, std::uint64_t lsn,
                        std::int64_t timeMs);

SqlError runBackup(Instance& instance, const BackupStatement& statement);
SqlError runRestore(Instance& instance, const RestoreStatement& statement);
// RESTORE without a backup (recover_exec.cpp): a database a restore sequence left restoring is
// recovered as it stands (RECOVERY) or left on standby (STANDBY); 3153 when it is not restoring.
SqlError runRecoverOnly(Instance& instance, const RestoreStatement& statement);
// The end of a restore step as the statement asks: restoring (NORECOVERY), on standby with its
// undo file (STANDBY), or recovered, with fullLsn (when not empty) as the base of differentials.
SqlError finishRestore(Instance& instance, const RestoreStatement& statement, const std::string& db,
                       const std::string& fullLsn);

// Waits for device i's next completion; a failed call or a refused command is the device's
// fault (a read may end with ERROR_HANDLE_EOF).
SqlError awaitCompletion(StatementDevices& devices, std::size_t i, bool write,
                         vdi::VDServerCompletion* completion = nullptr);

// Names compare without regard to case, as the server's catalogue does.
bool sameName(const std::string& a, const std::string& b);

}  // namespace sqlengine
