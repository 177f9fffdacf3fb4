// RESTORE DATABASE name WITH RECOVERY (or STANDBY, NORECOVERY) without FROM: no backup is read;
// a restore sequence ends where it stands, as when the last backup it needed was restored.

#include "backup_restore.h"
#include "database_use.h"
#include "newfile.h"
#include "recovery_path.h"
#include "sqltime.h"

namespace sqlengine {

SqlError finishRestore(Instance& instance, const RestoreStatement& s, const std::string& db,
                       const std::string& fullLsn) {
  if (s.recovery == RestoreStatement::kNoRecovery) return instance.setStatus(db, kStatusLoading);
  if (s.recovery == RestoreStatement::kStandby) {
    // Made new and renamed over the name the statement gives, never through a link there.
    if (zkroot::replaceFile(s.standbyFile, "", 0666, true) != zkroot::Replaced::Done)
      return sqlMessage(kMsgIoError, {"cannot create", "write", s.standbyFile});
    return instance.setStatus(db, kStatusStandby);
  }
  // Recovered: later backups take the restored state as their base.
  std::uint64_t restored = 0;
  if (SqlError e = instance.numberProperty(db, kPropRestoreLsn, restored); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropRollForwardLsn, ""); !e.ok()) return e;
  if (!fullLsn.empty()) {
    if (SqlError e = instance.setProperty(db, kPropFullLsn, fullLsn); !e.ok()) return e;
    // Spent: a later sequence of file restores leaves the base where backups put it.
    if (SqlError e = instance.setProperty(db, kPropRestoreFullLsn, ""); !e.ok()) return e;
  }
  if (restored != 0)
    if (SqlError e = logChainBegins(instance, db, restored, sqlTimeNow()); !e.ok()) return e;
  // A sequence that began with a full backup leaves the database on a new recovery path; one
  // of files rolls them forward onto the path the database is on.
  if (!fullLsn.empty() && restored != 0)
    if (SqlError e = startRecoveryFork(instance, db, restored); !e.ok()) return e;
  return instance.setStatus(db, kStatusNormal);
}

namespace {

SqlError recoverOnly(Instance& instance, const RestoreStatement& s) {
  DatabaseUse use;
  if (SqlError e = use.claim(instance, s.database, DatabaseUse::kRestore); !e.ok()) return e;
  Database db;
  if (SqlError e = instance.database(s.database, db); !e.ok()) return e;
  if (db.status != kStatusLoading && db.status != kStatusStandby)
    return sqlMessage(kMsgAlreadyRecovered);
  // Restored files not rolled forward to the rest of the database would put it online with
  // those files older than the rest: the database waits for the logs.
  std::uint64_t restored = 0;
  std::uint64_t rest = 0;
  if (SqlError e = instance.numberProperty(db.name, kPropRestoreLsn, restored); !e.ok()) return e;
  if (SqlError e = instance.numberProperty(db.name, kPropRollForwardLsn, rest); !e.ok()) return e;
  if (restored < rest) return sqlMessage(kMsgLogNotRestored);
  // The full backup the sequence began with becomes the base of differentials.
  std::string full;
  if (SqlError e = instance.property(db.name, kPropRestoreFullLsn, full); !e.ok()) return e;
  return finishRestore(instance, s, db.name, full);
}

}  // namespace

SqlError runRecoverOnly(Instance& instance, const RestoreStatement& s) {
  SqlError e = recoverOnly(instance, s);
  if (e.ok()) return e;
  e.text += "\n" + sqlMessage(kMsgRestoreTerminating, {"RESTORE DATABASE"}).text;
  return e;
}

}  // namespace sqlengine
