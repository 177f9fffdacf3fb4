// The backup history that SQL Server keeps in msdb, as far as a client reads it with a query:
// the description of the last full backup that SQL Server finished for a database, the one its
// differential backups are based on. The history is the database's record of its backups
// (backup_restore.h); a restore adds nothing to it.
#pragma once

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

// Runs the one query of the history that the engine answers:
//   SELECT TOP 1 description FROM msdb.dbo.backupset WHERE database_name = N'name'
//     AND type = 'D' ORDER BY backup_finish_date DESC
// (keywords in any case, blanks between words). No row when SQL Server finished no full backup
// of the database (or none it knows); an empty description when that backup had none. Any
// other text fails with message 102.
SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out);

}  // namespace sqlengine
