// Which statement uses a database, seen by every process of the machine: a backup shares the
// database with the server's other readers and writers but not with a restore, and one backup
// of a database runs at a time; a restore takes the database alone. A claim holds locks on two
// files of the instance (locks/<key>.use and locks/<key>.backup, the key made from the
// database's name), so that it ends with its statement, or with its process.
#pragma once

#include <memory>
#include <string>

#include "filelock.h"
#include "instance.h"
#include "sqlerror.h"

namespace sqlengine {

class DatabaseUse {
 public:
  enum Kind { kBackup, kRestore };
  // Claims the database for the statement, or gives the server's message: a restore finds the
  // database in use (3101); a backup finds it being restored (927) or backed up already (3023).
  SqlError claim(const Instance& instance, const std::string& db, Kind kind);

 private:
  std::unique_ptr<FileLock> m_use;
  std::unique_ptr<FileLock> m_backup;
};

}  // namespace sqlengine
