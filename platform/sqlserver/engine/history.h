// The backup history that SQL Server keeps in msdb, as far as a client reads it with a query:
// the backup set a database's differential backups are based on. msdb keeps each full backup
// set the server finished (its database and DESCRIPTION) whatever becomes of that database, as
// SQL Server's history outlives a database dropped or replaced by a restore; the database keeps
// the id of its differential base (kPropDiffBaseSet), which a full backup and the restore of a
// full backup set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instance.h"
#include "sqlerror.h"

namespace sqlengine {

struct QueryRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// Records a full backup set the server finished in msdb's history.
SqlError recordFullSet(Instance& instance, std::uint64_t setId, const std::string& db,
                       const std::string& description);

// Runs the one query of the history that the engine answers:
//   SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid =
//     (SELECT differential_base_guid FROM sys.master_files
//      WHERE database_id = DB_ID(N'name') AND file_id = 1)
// (keywords in any case, blanks between words): the database and the description of the set
// the database's differentials are based on. No row when the database is not there, has no
// base, or its base is a set this server's history does not hold (a backup made elsewhere); an
// empty description when that backup had none. Any other text fails with message 102.
SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out);

}  // namespace sqlengine
