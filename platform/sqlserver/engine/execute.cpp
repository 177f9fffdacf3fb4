/*
 * Sends a parsed statement to its runner: a backup to runBackup, a restore naming no devices to
 * runRecoverOnly, any other restore to runRestore.
 */
#include "execute.h"

#include "backup_restore.h"

namespace sqlengine {

SqlError executeStatement(Instance& instance, const Statement& statement) {
  if (const auto* backup = std::get_if<BackupStatement>(&statement))
    return runBackup(instance, *backup);
  const auto& restore = std::get<RestoreStatement>(statement);
  if (restore.devices.empty()) return runRecoverOnly(instance, restore);
  return runRestore(instance, restore);
}

}  // namespace sqlengine
