// The backup history that SQL Server keeps in msdb, as far as a client reads it with a query:
// the backup set a database's differential backups are based on, and the sets that end where
// the database's recovery path forked. msdb keeps each backup set the server finished (its
// database, DESCRIPTION, type, path and where it ends) whatever becomes of that database, as SQL
// Server's history outlives a database dropped or replaced by a restore; the database keeps the id
// of its differential base (kPropDiffBaseSet), which a full backup and the restore of a full backup
// set, and its recovery path (recovery_path.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instance.h"
#include "media.h"
#include "sqlerror.h"

namespace sqlengine {

// A query's answer: its columns' names and its rows' cells, kept as one text (a history of
// thousands of sets is one allocation, not one a cell).
class QueryRows {
 public:
  std::vector<std::string> columns;

  std::size_t rowCount() const { return columns.empty() ? 0 : m_ends.size() / columns.size(); }
  std::string_view cell(std::size_t row, std::size_t column) const {
    std::size_t at = row * columns.size() + column;
    std::size_t begin = at == 0 ? 0 : m_ends[at - 1];
    return std::string_view(m_text).substr(begin, m_ends[at] - begin);
  }
  // Appends the next cell: the rows' cells one after another, each row's from its first column.
  void add(std::string_view cell) {
    m_text += cell;
    m_ends.push_back(m_text.size());
  }
  void addRow(std::initializer_list<std::string_view> cells) {
    for (std::string_view cell : cells) add(cell);
  }

 private:
  std::string m_text;
  std::vector<std::size_t> m_ends;  // where each cell's text ends in m_text
};

// Records a backup set the server finished in msdb's history: its database, DESCRIPTION and
// where it ends, its last path and sequence number.
SqlError recordSet(Instance& instance, const MediaHeader& h, const std::string& description);
// Records several, in their order, as one change of msdb (a history made at once).
struct RecordedSet {
  MediaHeader header;
  std::string description;
};
SqlError recordSets(Instance& instance, const std::vector<RecordedSet>& sets);

// A set of msdb's history as a listing names it: its database (as spelt when the set was made),
// its number among that database's sets (from 1 in the order made, never given again), msdb's
// type letter, when it finished (ms, server's wall clock; 0 for a set recorded before the
// history kept it) and its DESCRIPTION.
struct HistorySet {
  std::string database;
  std::uint64_t number = 0;
  std::string type;
  std::int64_t finishedMs = 0;
  std::string description;
};
// The sets of the database the history holds, in the order made; of every database (each
// database's in their order, the databases in the order of their names) when db is empty.
SqlError historySets(Instance& instance, const std::string& db, std::vector<HistorySet>& out);

// Which sets a clean-up of the history deletes, as msdb's procedures do:
// sp_delete_backuphistory @oldest_date (every set finished before a time) and
// sp_delete_database_backuphistory @database_name (every set of a database); the two together
// take a database's sets finished before the time, and a number one set of the database alone.
struct HistoryDeletion {
  std::string database;                  // empty: every database's sets
  std::optional<std::int64_t> beforeMs;  // only the sets finished before this time
  std::uint64_t number = 0;              // not 0: the database's set of that number alone
};
// Deletes the sets under one exclusive hold of the instance (no reader sees half a clean-up),
// each with every trace of it the queries read (a differential base or fork point whose set is
// gone then has no row, as on SQL Server); `deleted` gets them. Deleting no set is no fault.
SqlError deleteHistory(Instance& instance, const HistoryDeletion& which,
                       std::vector<HistorySet>& deleted);

// Runs one of the queries of the history that the engine answers (keywords in any case,
// blanks between words); any other text fails with message 102.
//   SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid =
//     (SELECT differential_base_guid FROM sys.master_files
//      WHERE database_id = DB_ID(N'name') AND file_id = 1)
// gives the database and the description of the set the database's differentials are based
// on. No row when the database is not there, has no base, or its base is a set this server's
// history does not hold (a backup made elsewhere); an empty description when that backup had
// none.
//   SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, b.database_name,
//     b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r LEFT JOIN
//     msdb.dbo.backupset b ON (b.last_recovery_fork_guid = r.first_recovery_fork_guid AND
//     b.last_lsn = r.fork_point_lsn) OR (b.first_recovery_fork_guid = r.recovery_fork_guid AND
//     b.type IN ('D', 'I')) WHERE r.database_id = DB_ID(N'name') ORDER BY b.backup_finish_date DESC
// gives the recovery path the database's next log backup begins on, the one it is on, and the
// description, database, type ('D' full, 'I' differential, 'L' log, 'F' files) and first path
// of each full and differential set taken on the database's path and of each set that ends at
// the fork point between the two paths (recovery_path.h), the latest first: one row with
// empty cells from the description on when there is none, no row when the database is not there.
//   SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, last_log_backup_lsn
//     FROM sys.database_recovery_status WHERE database_id = DB_ID(N'name')
// gives the path the database is on, the path its next log backup begins on, the point the
// first forked from that one (empty while they are one) and the sequence number the next log
// backup begins at (empty before the first full backup); no row when the database is not there.
//   SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid,
//     last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset
//     WHERE database_name = N'name' ORDER BY backup_finish_date
// gives every set of the database the history holds, in the order they finished: where its log
// begins (a log's) and where it ends, the paths at those points and the fork point between
// them (empty where the set has none).
//   SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid,
//     last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = N'name'
//     AND backup_set_id >= (SELECT MIN(backup_set_id) FROM msdb.dbo.backupset
//     WHERE database_name = N'name' AND (description LIKE N'%text' OR description LIKE ...))
//     ORDER BY backup_set_id
// gives the same rows from the first set of the database whose description ends with one of the
// texts on, in the order the sets were made (set ids rise in it); no row when none does. Both
// names are one, and each pattern is '%' and a text without wildcards ('%', '_', '['); other
// spellings of it fail with message 102.
//   SELECT TOP 1 b.description, b.type FROM msdb.dbo.restorehistory h JOIN msdb.dbo.backupset b
//     ON b.backup_set_id = h.backup_set_id WHERE h.destination_database_name = N'name'
//     ORDER BY h.restore_history_id DESC
// gives the description and type of the set restored last into the database; no row when the
// database is not there, no restore went into it, or this server's history does not hold that
// set (restored from a backup made elsewhere).
SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out);

}  // namespace sqlengine
