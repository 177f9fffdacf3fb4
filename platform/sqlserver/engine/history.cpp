#include "history.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "backup_restore.h"
#include "bstr.h"
#include "recovery_path.h"

namespace sqlengine {

namespace {

constexpr const char* kHistoryDb = "msdb";

// The history queries the engine answers, written as patterns: a blank stands for one or more
// blanks of the query, '~' for any number, '@' for a quoted text (a quote inside written twice);
// every other character is itself, in any case, and a query may end with a semicolon. A
// pattern is matched character by character: compiling regular expressions for them cost a
// process more than the queries themselves.
constexpr const char* kBaseQuery =
    "SELECT database_name~,~description FROM msdb.dbo.backupset WHERE backup_set_uuid~=~(~"
    "SELECT differential_base_guid FROM sys.master_files WHERE database_id~=~DB_ID~(~N@~) AND "
    "file_id~=~1~)";
constexpr const char* kForkQuery =
    "SELECT r.first_recovery_fork_guid~,~r.recovery_fork_guid~,~b.description~,~"
    "b.database_name~,~b.type~,~b.first_recovery_fork_guid FROM sys.database_recovery_status r "
    "LEFT JOIN msdb.dbo.backupset b ON~(~b.last_recovery_fork_guid~=~r.first_recovery_fork_guid "
    "AND b.last_lsn~=~r.fork_point_lsn~) OR~(~b.first_recovery_fork_guid~=~r.recovery_fork_guid "
    "AND b.type IN~(~'D'~,~'I'~)~) WHERE r.database_id~=~DB_ID~(~N@~) "
    "ORDER BY b.backup_finish_date DESC";
constexpr const char* kRecoveryStatusQuery =
    "SELECT recovery_fork_guid~,~first_recovery_fork_guid~,~fork_point_lsn~,~last_log_backup_lsn "
    "FROM sys.database_recovery_status WHERE database_id~=~DB_ID~(~N@~)";
constexpr const char* kSetsQuery =
    "SELECT description~,~type~,~first_lsn~,~last_lsn~,~first_recovery_fork_guid~,~"
    "last_recovery_fork_guid~,~fork_point_lsn FROM msdb.dbo.backupset WHERE database_name~=~N@ "
    "ORDER BY backup_finish_date";

// SQL Server's blanks between words: ASCII white space, whatever the locale.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// Whether the query is the pattern; the quoted text in `quoted`, its quotes single again.
bool matchQuery(std::string_view query, std::string_view pattern, std::string& quoted) {
  std::size_t at = skipBlanks(query, 0);
  for (char p : pattern) {
    if (p == '~' || p == ' ') {
      std::size_t past = skipBlanks(query, at);
      if (p == ' ' && past == at) return false;
      at = past;
    } else if (p == '@') {
      if (at == query.size() || query[at++] != '\'') return false;
      quoted.clear();
      for (;; ++at) {
        if (at == query.size()) return false;
        if (query[at] != '\'') {
          quoted += query[at];
        } else if (at + 1 < query.size() && query[at + 1] == '\'') {
          quoted += query[++at];  // '' stands for one quote
        } else {
          break;
        }
      }
      ++at;  // the closing quote
    } else if (at == query.size() || lowerAscii(query[at++]) != lowerAscii(p)) {
      return false;
    }
  }
  at = skipBlanks(query, at);
  if (at < query.size() && query[at] == ';') at = skipBlanks(query, at + 1);
  return at == query.size();
}

std::string setKey(const std::string& setId, const char* field) {
  return "backupset." + setId + "." + field;
}

// msdb's letter for a kind of backup set.
const char* typeLetter(BackupKind kind) {
  switch (kind) {
    case BackupKind::kFull:
      return "D";
    case BackupKind::kDifferential:
      return "I";
    case BackupKind::kLog:
      return "L";
    case BackupKind::kFiles:
      return "F";
  }
  return "";
}

std::string endKey(const std::string& fork, std::uint64_t lsn) {
  return "backupset.end." + fork + "." + std::to_string(lsn);
}

std::string lsnText(std::uint64_t lsn) {
  return lsn == 0 ? std::string() : std::to_string(lsn);
}

}  // namespace

namespace {

SqlError addToIndex(Instance& instance, const std::string& key, const std::string& id) {
  std::string ids;
  if (SqlError e = instance.property(kHistoryDb, key, ids); !e.ok()) return e;
  return instance.setProperty(kHistoryDb, key, ids.empty() ? id : ids + " " + id);
}

// The ids an index holds, the latest first.
SqlError indexed(Instance& instance, const std::string& key, std::vector<std::string>& out) {
  std::string ids;
  if (SqlError e = instance.property(kHistoryDb, key, ids); !e.ok()) return e;
  std::istringstream words(ids);
  std::vector<std::string> read;
  for (std::string id; words >> id;) read.push_back(id);
  out.insert(out.end(), read.rbegin(), read.rend());
  return {};
}

}  // namespace

SqlError recordSet(Instance& instance, const MediaHeader& h, const std::string& description) {
  std::string id = std::to_string(h.setId);
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "description"), description);
      !e.ok())
    return e;
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "database"), h.database); !e.ok())
    return e;
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "type"), typeLetter(h.kind));
      !e.ok())
    return e;
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "firstfork"), h.firstFork); !e.ok())
    return e;
  // Its sequence numbers and last path, one line: first, last, fork point, last path.
  std::string lsns = std::to_string(h.firstLsn) + " " + std::to_string(h.lastLsn) + " " +
                     std::to_string(h.forkLsn) + " " + h.lastFork;
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "lsns"), lsns); !e.ok()) return e;
  if (SqlError e = addToIndex(instance, "backupset.database." + h.database, id); !e.ok()) return e;
  // The sets that end at a point of a path, for the fork point of a database's path, and the
  // full and differential sets taken on a path, in the order they were made.
  if (SqlError e = addToIndex(instance, endKey(h.lastFork, h.lastLsn), id); !e.ok()) return e;
  if (h.kind != BackupKind::kFull && h.kind != BackupKind::kDifferential) return {};
  return addToIndex(instance, "backupset.path." + h.firstFork, id);
}

namespace {

SqlError differentialBase(Instance& instance, const std::string& db, QueryRows& out) {
  out.columns = {"database_name", "description"};
  std::string base;
  if (!instance.property(db, kPropDiffBaseSet, base).ok() || base.empty()) return {};
  std::string setDb;
  if (SqlError e = instance.property(kHistoryDb, setKey(base, "database"), setDb); !e.ok())
    return e;
  if (setDb.empty()) return {};
  std::string description;
  if (SqlError e = instance.property(kHistoryDb, setKey(base, "description"), description); !e.ok())
    return e;
  out.rows.push_back({setDb, description});
  return {};
}

// One row per full or differential set taken on the database's path, the latest first, then
// per set that ends at the fork point (taken before it), or one with an empty description when
// there is none.
SqlError forkPointSets(Instance& instance, const std::string& db, QueryRows& out) {
  out.columns = {
      "first_recovery_fork_guid", "recovery_fork_guid", "description", "database_name", "type",
      "first_recovery_fork_guid"};
  Database found;
  if (!instance.database(db, found).ok()) return {};
  RecoveryPath path;
  if (SqlError e = recoveryPath(instance, found.name, true, path); !e.ok()) return e;
  std::vector<std::string> ids;
  if (SqlError e = indexed(instance, "backupset.path." + path.last, ids); !e.ok()) return e;
  if (path.first != path.last)
    if (SqlError e = indexed(instance, endKey(path.first, path.forkLsn), ids); !e.ok()) return e;
  // Every field of every row in one read of msdb's properties.
  const char* const fields[] = {"description", "database", "type", "firstfork"};
  std::vector<std::string> keys;
  for (const std::string& id : ids)
    for (const char* field : fields) keys.push_back(setKey(id, field));
  std::vector<std::string> values;
  if (SqlError e = instance.properties(kHistoryDb, keys, values); !e.ok()) return e;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::vector<std::string> row = {path.first, path.last};
    auto fieldValues = values.begin() + static_cast<std::ptrdiff_t>(i * std::size(fields));
    row.insert(row.end(), fieldValues, fieldValues + std::size(fields));
    out.rows.push_back(std::move(row));
  }
  if (out.rows.empty()) out.rows.push_back({path.first, path.last, "", "", "", ""});
  return {};
}

// The path the database is on, the one its next log backup begins on with the point the first
// forked from it, and where the next log backup begins.
SqlError recoveryStatus(Instance& instance, const std::string& db, QueryRows& out) {
  out.columns = {"recovery_fork_guid", "first_recovery_fork_guid", "fork_point_lsn",
                 "last_log_backup_lsn"};
  Database found;
  if (!instance.database(db, found).ok()) return {};
  RecoveryPath path;
  if (SqlError e = recoveryPath(instance, found.name, true, path); !e.ok()) return e;
  std::string begin;
  if (SqlError e = instance.property(found.name, kPropLogChainLsn, begin); !e.ok()) return e;
  out.rows.push_back({path.last, path.first, lsnText(path.forkLsn), begin});
  return {};
}

// One row per set of the database (as its name was spelt when the set was made), in the order
// they finished; the numbers a set has none of are empty (NULL).
SqlError setsOf(Instance& instance, const std::string& db, QueryRows& out) {
  out.columns = {"description",
                 "type",
                 "first_lsn",
                 "last_lsn",
                 "first_recovery_fork_guid",
                 "last_recovery_fork_guid",
                 "fork_point_lsn"};
  std::vector<std::string> ids;
  if (SqlError e = indexed(instance, "backupset.database." + db, ids); !e.ok()) return e;
  // Every field of every set in one read along msdb's properties: the keys of the sets' fields
  // begin with the set's number and lie together, apart from the indexes' keys, which go on
  // with a word. A look-up of each field cost as much as reading every set's.
  const char* const fields[] = {"description", "type", "firstfork", "lsns"};
  std::unordered_map<std::string, std::array<std::string, std::size(fields)>> sets;
  for (const std::string& id : ids) sets[id];
  std::vector<std::pair<std::string, std::string>> properties;
  if (SqlError e = instance.propertiesBetween(kHistoryDb, "backupset.0", "backupset.:", properties);
      !e.ok())
    return e;
  for (auto& [key, value] : properties) {
    std::string_view rest = std::string_view(key).substr(std::strlen("backupset."));
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    auto set = sets.find(std::string(rest.substr(0, dot)));
    if (set == sets.end()) continue;
    auto field = std::find(std::begin(fields), std::end(fields), rest.substr(dot + 1));
    if (field != std::end(fields)) set->second[field - std::begin(fields)] = std::move(value);
  }
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const auto& row = sets[*id];
    std::istringstream lsns(row[3]);
    std::uint64_t first = 0, last = 0, fork = 0;
    std::string lastFork;
    lsns >> first >> last >> fork >> lastFork;
    out.rows.push_back(
        {row[0], row[1], lsnText(first), lsnText(last), row[2], lastFork, lsnText(fork)});
  }
  return {};
}

}  // namespace

SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out) {
  out = QueryRows{};
  std::string utf8 = com::toUtf8(text);
  std::string db;
  if (matchQuery(utf8, kBaseQuery, db)) return differentialBase(instance, db, out);
  if (matchQuery(utf8, kForkQuery, db)) return forkPointSets(instance, db, out);
  if (matchQuery(utf8, kRecoveryStatusQuery, db)) return recoveryStatus(instance, db, out);
  if (matchQuery(utf8, kSetsQuery, db)) return setsOf(instance, db, out);
  return sqlMessage(kMsgIncorrectSyntax, {utf8.substr(0, 20)});
}

}  // namespace sqlengine
