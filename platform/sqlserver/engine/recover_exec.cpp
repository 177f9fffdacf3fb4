// RESTORE DATABASE name WITH RECOVERY (or STANDBY, NORECOVERY) without FROM: no backup is read;
// a restore sequence ends where it stands, as when the last backup it needed was restored.
#include <fstream>

#include "backup_restore.h"
#include "database_use.h"

namespace sqlengine {

namespace {

// Recovered: later backups take the restored state as their base, the full backup the sequence
// began with as the base of differentials.
SqlError recover(Instance& instance, const std::string& db) {
  std::string restored;
  if (SqlError e = instance.property(db, kPropRestoreLsn, restored); !e.ok()) return e;
  std::string full;
  if (SqlError e = instance.property(db, kPropRestoreFullLsn, full); !e.ok()) return e;
  if (!full.empty())
    if (SqlError e = instance.setProperty(db, kPropFullLsn, full); !e.ok()) return e;
  if (!restored.empty())
    if (SqlError e = instance.setProperty(db, kPropLogChainLsn, restored); !e.ok()) return e;
  return instance.setStatus(db, kStatusNormal);
}

SqlError finish(Instance& instance, const RestoreStatement& s, const std::string& db) {
  if (s.recovery == RestoreStatement::kNoRecovery) return instance.setStatus(db, kStatusLoading);
  if (s.recovery == RestoreStatement::kRecovery) return recover(instance, db);
  std::ofstream undo(s.standbyFile, std::ios::binary | std::ios::trunc);
  if (!undo) return sqlMessage(kMsgIoError, {"cannot create", "write", s.standbyFile});
  return instance.setStatus(db, kStatusStandby);
}

SqlError recoverOnly(Instance& instance, const RestoreStatement& s) {
  DatabaseUse use;
  if (SqlError e = use.claim(instance, s.database, DatabaseUse::kRestore); !e.ok()) return e;
  Database db;
  if (SqlError e = instance.database(s.database, db); !e.ok()) return e;
  if (db.status != kStatusLoading && db.status != kStatusStandby)
    return sqlMessage(kMsgAlreadyRecovered);
  return finish(instance, s, db.name);
}

}  // namespace

SqlError runRecoverOnly(Instance& instance, const RestoreStatement& s) {
  SqlError e = recoverOnly(instance, s);
  if (e.ok()) return e;
  e.text += "\n" + sqlMessage(kMsgRestoreTerminating, {"RESTORE DATABASE"}).text;
  return e;
}

}  // namespace sqlengine
