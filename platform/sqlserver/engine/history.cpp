#include "history.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "backup_restore.h"
#include "bstr.h"
#include "recovery_path.h"
#include "sqltime.h"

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
constexpr const char* kRestoredQuery =
    "SELECT TOP 1 b.description~,~b.type FROM msdb.dbo.restorehistory h JOIN msdb.dbo.backupset b "
    "ON b.backup_set_id~=~h.backup_set_id WHERE h.destination_database_name~=~N@ "
    "ORDER BY h.restore_history_id DESC";
// The sets from the first whose DESCRIPTION ends with one of the texts on: '&' stands for one or
// more "description LIKE N'%text'" joined by OR.
constexpr const char* kSetsFromQuery =
    "SELECT description~,~type~,~first_lsn~,~last_lsn~,~first_recovery_fork_guid~,~"
    "last_recovery_fork_guid~,~fork_point_lsn FROM msdb.dbo.backupset WHERE database_name~=~N@ "
    "AND backup_set_id~>=~(~SELECT MIN~(~backup_set_id~)~FROM msdb.dbo.backupset WHERE "
    "database_name~=~N@ AND~(~&~)~)~ORDER BY backup_set_id";
constexpr const char* kDescribedTerm = "description LIKE N@";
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

bool matchAt(std::string_view query, std::size_t& at, std::string_view pattern,
             std::vector<std::string>& quoted);

// One or more terms of kDescribedTerm joined by OR, from at.
bool matchTerms(std::string_view query, std::size_t& at, std::vector<std::string>& quoted) {
  if (!matchAt(query, at, kDescribedTerm, quoted)) return false;
  for (;;) {
    std::size_t next = at;
    if (!matchAt(query, next, " OR ", quoted) || !matchAt(query, next, kDescribedTerm, quoted))
      return true;
    at = next;
  }
}

// Whether the query from at goes on as the pattern; at moves past it, and each quoted text is
// added to `quoted`, its quotes single again.
bool matchAt(std::string_view query, std::size_t& at, std::string_view pattern,
             std::vector<std::string>& quoted) {
  for (char p : pattern) {
    if (p == '~' || p == ' ') {
      std::size_t past = skipBlanks(query, at);
      if (p == ' ' && past == at) return false;
      at = past;
    } else if (p == '&') {
      if (!matchTerms(query, at, quoted)) return false;
    } else if (p == '@') {
      if (at == query.size() || query[at++] != '\'') return false;
      std::string& text = quoted.emplace_back();
      for (;; ++at) {
        if (at == query.size()) return false;
        if (query[at] != '\'') {
          text += query[at];
        } else if (at + 1 < query.size() && query[at + 1] == '\'') {
          text += query[++at];  // '' stands for one quote
        } else {
          break;
        }
      }
      ++at;  // the closing quote
    } else if (at == query.size() || lowerAscii(query[at++]) != lowerAscii(p)) {
      return false;
    }
  }
  return true;
}

// Whether the query is the pattern; its quoted texts in `quoted`, in their order.
bool matchQuery(std::string_view query, std::string_view pattern,
                std::vector<std::string>& quoted) {
  quoted.clear();
  std::size_t at = skipBlanks(query, 0);
  if (!matchAt(query, at, pattern, quoted)) return false;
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

// A database's sets in the order they were made: "backupset.order.<database>.<number>" holds
// the id of its set of that number (from 1, 20 digits, so that the keys sort as the numbers),
// then, a line each, the fields of the set's row (orderedFields), "backupset.count.<database>"
// the last number given, and each set its own number ("seq").
std::string orderKey(const std::string& db, std::uint64_t seq) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(seq));
  return "backupset.order." + db + "." + digits;
}

std::string endKey(const std::string& fork, std::uint64_t lsn) {
  return "backupset.end." + fork + "." + std::to_string(lsn);
}

std::string lsnText(std::uint64_t lsn) {
  return lsn == 0 ? std::string() : std::to_string(lsn);
}

}  // namespace

namespace {

// Adds the ids (blank-separated, in their order) after those the index holds.
SqlError addToIndex(Instance& instance, const std::string& key, const std::string& added) {
  std::string ids;
  if (SqlError e = instance.property(kHistoryDb, key, ids); !e.ok()) return e;
  return instance.setProperty(kHistoryDb, key, ids.empty() ? added : ids + " " + added);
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
  return recordSets(instance, {{h, description}});
}

SqlError recordSets(Instance& instance, const std::vector<RecordedSet>& sets) {
  Instance::Hold held = instance.hold(true);
  if (!held.ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock instance", instance.name()});
  std::map<std::string, std::string> added;  // index key: the ids it takes, in their order
  auto index = [&](const std::string& key, const std::string& id) {
    std::string& ids = added[key];
    ids += (ids.empty() ? "" : " ") + id;
  };
  std::map<std::string, std::uint64_t> counts;  // database: the last number given
  std::string finished = std::to_string(sqlTimeNow());
  for (const auto& [h, description] : sets) {
    std::string id = std::to_string(h.setId);
    auto [count, first] = counts.try_emplace(h.database, 0);
    if (first)
      if (SqlError e =
              instance.numberProperty(kHistoryDb, "backupset.count." + h.database, count->second);
          !e.ok())
        return e;
    std::uint64_t seq = ++count->second;
    // Its sequence numbers and last path, one line: first, last, fork point, last path.
    std::string lsns = std::to_string(h.firstLsn) + " " + std::to_string(h.lastLsn) + " " +
                       std::to_string(h.forkLsn) + " " + h.lastFork;
    const std::pair<const char*, std::string> fields[] = {
        {"description", description}, {"database", h.database}, {"type", typeLetter(h.kind)},
        {"firstfork", h.firstFork},   {"lsns", lsns},           {"seq", std::to_string(seq)},
        {"finished", finished}};
    for (const auto& [field, value] : fields)
      if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, field), value); !e.ok())
        return e;
    // The row's fields beside the id, in the order orderedFields reads them: a read of the
    // sets in order is one read along the keys, where a look-up of each field cost several times
    // as much. The description last, as it may hold a line's end.
    std::string ordered =
        id + "\n" + typeLetter(h.kind) + "\n" + h.firstFork + "\n" + lsns + "\n" + description;
    if (SqlError e = instance.setProperty(kHistoryDb, orderKey(h.database, seq), ordered); !e.ok())
      return e;
    // The sets that end at a point of a path, for the fork point of a database's path; the
    // sets by the last word of their description, for the sets a description's end names; and
    // the full and differential sets taken on a path, in the order they were made.
    index(endKey(h.lastFork, h.lastLsn), id);
    index("backupset.word." + description.substr(description.rfind(' ') + 1), id);
    if (h.kind == BackupKind::kFull || h.kind == BackupKind::kDifferential)
      index("backupset.path." + h.firstFork, id);
  }
  for (const auto& [key, ids] : added)
    if (SqlError e = addToIndex(instance, key, ids); !e.ok()) return e;
  for (const auto& [db, count] : counts)
    if (SqlError e =
            instance.setProperty(kHistoryDb, "backupset.count." + db, std::to_string(count));
        !e.ok())
      return e;
  return {};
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
  out.addRow({setDb, description});
  return {};
}

// The description and type of the set restored last into the database, where this server's
// history holds that set.
SqlError restoredSet(Instance& instance, const std::string& db, QueryRows& out) {
  out.columns = {"description", "type"};
  std::string set;
  if (!instance.property(db, kPropRestoredSet, set).ok() || set.empty()) return {};
  const char* const fields[] = {"database", "description", "type"};
  std::vector<std::string> keys, values;
  for (const char* field : fields) keys.push_back(setKey(set, field));
  if (SqlError e = instance.properties(kHistoryDb, keys, values); !e.ok()) return e;
  if (values[0].empty()) return {};
  out.addRow({values[1], values[2]});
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
    out.addRow({path.first, path.last});
    for (std::size_t field = 0; field < std::size(fields); ++field)
      out.add(values[i * std::size(fields) + field]);
  }
  if (out.rowCount() == 0) out.addRow({path.first, path.last, "", "", "", ""});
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
  out.addRow({path.last, path.first, lsnText(path.forkLsn), begin});
  return {};
}

const char* const kSetColumns[] = {"description",
                                   "type",
                                   "first_lsn",
                                   "last_lsn",
                                   "first_recovery_fork_guid",
                                   "last_recovery_fork_guid",
                                   "fork_point_lsn"};
// msdb's fields of a set that make its row, in the order of the value of the set's order key.
const char* const kRowFields[] = {"type", "firstfork", "lsns", "description"};

// The value of a set's order key: "<id>\n<type>\n<firstfork>\n<lsns>\n<description>", or in a
// catalogue recorded before the order kept the row, "<id>" alone.
bool keepsRow(std::string_view value) {
  return value.find('\n') != std::string_view::npos;
}

std::string_view idOf(std::string_view value) {
  return value.substr(0, value.find('\n'));
}

// Appends the set's row, from its order key's value that keeps the row.
void addSetRow(QueryRows& out, std::string_view value) {
  std::string_view fields[std::size(kRowFields)];
  value.remove_prefix(value.find('\n') + 1);
  for (std::size_t i = 0; i + 1 < std::size(fields); ++i) {
    std::size_t end = std::min(value.find('\n'), value.size());
    fields[i] = value.substr(0, end);
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  fields[std::size(fields) - 1] = value;
  // lsns: "first last fork lastFork": the three numbers as they are written ("0" for none), then
  // the path.
  std::string_view lsns = fields[2];
  std::string_view words[4];
  for (std::string_view& word : words) {
    std::size_t start = std::min(lsns.find_first_not_of(' '), lsns.size());
    std::size_t end = std::min(lsns.find(' ', start), lsns.size());
    word = lsns.substr(start, end - start);
    lsns.remove_prefix(end);
  }
  auto number = [](std::string_view word) { return word == "0" ? std::string_view() : word; };
  out.addRow({fields[3], fields[0], number(words[0]), number(words[1]), fields[1], words[3],
              number(words[2])});
}

// Calls visit with the value of the order key of each of the database's sets from the one
// numbered `from` on, in the order they were made: one read along msdb's keys of the database's
// order.
SqlError setsInOrder(Instance& instance, const std::string& db, std::uint64_t from,
                     const std::function<void(std::string_view value)>& visit) {
  std::string prefix = "backupset.order." + db + ".";
  return instance.propertiesBetween(
      kHistoryDb, orderKey(db, from), prefix + ":",
      [&](std::string_view key, std::string_view value) {
        // Another database's, whose name goes on from this one's with a dot and digits, has
        // more.
        std::string_view number = key.substr(prefix.size());
        if (number.size() == 20 && number.find_first_not_of("0123456789") == std::string_view::npos)
          visit(value);
      });
}

// The rows of the database's sets from the one numbered `from` on, in their order, each added
// as it is read. From the first set whose order keeps its id alone on, the sets wait for the
// fields msdb keeps of those, looked up in one read after.
SqlError setRows(Instance& instance, const std::string& db, std::uint64_t from, QueryRows& out) {
  out.columns.assign(std::begin(kSetColumns), std::end(kSetColumns));
  std::vector<std::string> waiting;
  SqlError e = setsInOrder(instance, db, from, [&](std::string_view value) {
    if (waiting.empty() && keepsRow(value))
      addSetRow(out, value);
    else
      waiting.emplace_back(value);
  });
  if (!e.ok() || waiting.empty()) return e;
  std::vector<std::string> keys, values;
  for (const std::string& value : waiting)
    if (!keepsRow(value))
      for (const char* field : kRowFields) keys.push_back(setKey(value, field));
  if (e = instance.properties(kHistoryDb, keys, values); !e.ok()) return e;
  auto looked = values.begin();
  for (const std::string& value : waiting) {
    if (keepsRow(value)) {
      addSetRow(out, value);
      continue;
    }
    std::string row = value;
    for (std::size_t field = 0; field < std::size(kRowFields); ++field) row += '\n' + *looked++;
    addSetRow(out, row);
  }
  return {};
}

// One row per set of the database (as its name was spelt when the set was made), in the order
// they finished; the numbers a set has none of are empty (NULL).
SqlError setsOf(Instance& instance, const std::string& db, QueryRows& out) {
  return setRows(instance, db, 0, out);
}

// The least number of the database's sets whose description ends with the text (*firstP
// unchanged when none does), found by the last word of the descriptions (msdb's index of them)
// when the text holds a blank, else among every set of the database.
SqlError firstDescribed(Instance& instance, const std::string& db, const std::string& ending,
                        std::uint64_t* firstP) {
  std::vector<std::string> ids;
  std::size_t blank = ending.rfind(' ');
  if (blank == std::string::npos) {
    SqlError e = setsInOrder(instance, db, 0,
                             [&](std::string_view value) { ids.emplace_back(idOf(value)); });
    if (!e.ok()) return e;
  } else if (SqlError e = indexed(instance, "backupset.word." + ending.substr(blank + 1), ids);
             !e.ok()) {
    return e;
  }
  const char* const fields[] = {"database", "description", "seq"};
  std::vector<std::string> keys, values;
  for (const std::string& id : ids)
    for (const char* field : fields) keys.push_back(setKey(id, field));
  if (SqlError e = instance.properties(kHistoryDb, keys, values); !e.ok()) return e;
  for (std::size_t at = 0; at < values.size(); at += std::size(fields)) {
    const std::string& description = values[at + 1];
    std::uint64_t seq = 0;
    if (values[at] != db || description.size() < ending.size() ||
        description.compare(description.size() - ending.size(), ending.size(), ending) != 0 ||
        !parseWhole(values[at + 2], seq))
      continue;
    *firstP = std::min(*firstP, seq);
  }
  return {};
}

// The rows of setsOf from the first set whose description ends with one of the endings on;
// none when no set's does. What is read grows with the sets returned, not with the history.
SqlError setsFrom(Instance& instance, const std::string& db,
                  const std::vector<std::string>& endings, QueryRows& out) {
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  for (const std::string& ending : endings)
    if (SqlError e = firstDescribed(instance, db, ending, &first); !e.ok()) return e;
  if (first == std::numeric_limits<std::uint64_t>::max()) {
    out.columns.assign(std::begin(kSetColumns), std::end(kSetColumns));
    return {};
  }
  return setRows(instance, db, first, out);
}

// Every field msdb keeps of a set under its id (setKey), in the order KeptSet reads them.
const char* const kSetFields[] = {"description", "database", "type",    "firstfork",
                                  "lsns",        "seq",      "finished"};

// A set as the history keeps it: its listing and what its deletion takes out of the indexes.
struct KeptSet {
  std::string id;
  HistorySet set;
  std::string firstFork;
  std::string lsns;  // "first last fork lastFork"
};

// The databases whose sets the history has numbered, dropped ones too, in the order of their
// names.
SqlError historyDatabases(Instance& instance, std::vector<std::string>& out) {
  const std::string prefix = "backupset.count.";
  return instance.propertiesBetween(
      kHistoryDb, prefix, "backupset.count/",
      [&](std::string_view key, std::string_view) { out.emplace_back(key.substr(prefix.size())); });
}

SqlError keptSets(Instance& instance, const std::string& db, std::vector<KeptSet>& out) {
  std::vector<std::string> ids;
  SqlError e =
      setsInOrder(instance, db, 0, [&](std::string_view value) { ids.emplace_back(idOf(value)); });
  if (!e.ok()) return e;
  std::vector<std::string> keys, values;
  for (const std::string& id : ids)
    for (const char* field : kSetFields) keys.push_back(setKey(id, field));
  if (e = instance.properties(kHistoryDb, keys, values); !e.ok()) return e;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string* fields = &values[i * std::size(kSetFields)];
    KeptSet& kept = out.emplace_back();
    kept.id = ids[i];
    kept.set.database = db;
    kept.set.description = fields[0];
    kept.set.type = fields[2];
    kept.firstFork = fields[3];
    kept.lsns = fields[4];
    // A set recorded before its finish was kept finished before any time a clean-up names.
    if (!parseWhole(fields[5], kept.set.number) ||
        (!fields[6].empty() && !parseWhole(fields[6], kept.set.finishedMs)))
      return sqlMessage(kMsgEngineFailure, {"damaged history of set", ids[i]});
  }
  return {};
}

// The sets of the database, or of every database when db is empty.
SqlError keptSetsOf(Instance& instance, const std::string& db, std::vector<KeptSet>& out) {
  std::vector<std::string> dbs;
  if (!db.empty()) {
    dbs.push_back(db);
  } else if (SqlError e = historyDatabases(instance, dbs); !e.ok()) {
    return e;
  }
  for (const std::string& name : dbs)
    if (SqlError e = keptSets(instance, name, out); !e.ok()) return e;
  return {};
}

// Takes the id out of the index (blank-separated ids); an index left empty goes.
SqlError removeFromIndex(Instance& instance, const std::string& key, const std::string& id) {
  std::string ids;
  if (SqlError e = instance.property(kHistoryDb, key, ids); !e.ok()) return e;
  std::istringstream words(ids);
  std::string kept;
  for (std::string word; words >> word;)
    if (word != id) kept += (kept.empty() ? "" : " ") + word;
  return instance.setProperty(kHistoryDb, key, kept);
}

// Every key of the set: its fields, its place in its database's order, its entries in the
// indexes recordSets adds it to.
SqlError forgetSet(Instance& instance, const KeptSet& kept) {
  for (const char* field : kSetFields)
    if (SqlError e = instance.setProperty(kHistoryDb, setKey(kept.id, field), ""); !e.ok())
      return e;
  if (SqlError e =
          instance.setProperty(kHistoryDb, orderKey(kept.set.database, kept.set.number), "");
      !e.ok())
    return e;
  std::istringstream lsns(kept.lsns);
  std::string first, last, fork, lastFork;
  lsns >> first >> last >> fork >> lastFork;
  const std::string& description = kept.set.description;
  std::vector<std::string> indexes = {
      "backupset.end." + lastFork + "." + last,
      "backupset.word." + description.substr(description.rfind(' ') + 1)};
  if (kept.set.type == "D" || kept.set.type == "I")
    indexes.push_back("backupset.path." + kept.firstFork);
  for (const std::string& index : indexes)
    if (SqlError e = removeFromIndex(instance, index, kept.id); !e.ok()) return e;
  return {};
}

bool deletes(const HistoryDeletion& which, const HistorySet& set) {
  if (which.number != 0) return set.number == which.number;
  return !which.beforeMs || set.finishedMs < *which.beforeMs;
}

}  // namespace

SqlError historySets(Instance& instance, const std::string& db, std::vector<HistorySet>& out) {
  Instance::Hold held = instance.hold(false);
  if (!held.ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock instance", instance.name()});
  std::vector<KeptSet> kept;
  if (SqlError e = keptSetsOf(instance, db, kept); !e.ok()) return e;
  for (KeptSet& k : kept) out.push_back(std::move(k.set));
  return {};
}

SqlError deleteHistory(Instance& instance, const HistoryDeletion& which,
                       std::vector<HistorySet>& deleted) {
  Instance::Hold held = instance.hold(true);
  if (!held.ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock instance", instance.name()});
  std::vector<KeptSet> kept;
  if (SqlError e = keptSetsOf(instance, which.database, kept); !e.ok()) return e;
  for (const KeptSet& k : kept) {
    if (!deletes(which, k.set)) continue;
    if (SqlError e = forgetSet(instance, k); !e.ok()) return e;
    deleted.push_back(k.set);
  }
  return {};
}

SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out) {
  out = QueryRows{};
  std::string utf8 = com::toUtf8(text);
  std::vector<std::string> quoted;
  if (matchQuery(utf8, kBaseQuery, quoted)) return differentialBase(instance, quoted[0], out);
  if (matchQuery(utf8, kForkQuery, quoted)) return forkPointSets(instance, quoted[0], out);
  if (matchQuery(utf8, kRecoveryStatusQuery, quoted))
    return recoveryStatus(instance, quoted[0], out);
  if (matchQuery(utf8, kSetsQuery, quoted)) return setsOf(instance, quoted[0], out);
  if (matchQuery(utf8, kRestoredQuery, quoted)) return restoredSet(instance, quoted[0], out);
  // The engine answers the query whose inner database is the outer one, with patterns of an
  // ending ('%' then a text without wildcards).
  if (matchQuery(utf8, kSetsFromQuery, quoted) && quoted[0] == quoted[1]) {
    std::vector<std::string> endings;
    for (auto pattern = quoted.begin() + 2; pattern != quoted.end(); ++pattern) {
      if (pattern->empty() || (*pattern)[0] != '%' ||
          pattern->find_first_of("%_[", 1) != std::string::npos)
        return sqlMessage(kMsgIncorrectSyntax, {pattern->substr(0, 20)});
      endings.push_back(pattern->substr(1));
    }
    return setsFrom(instance, quoted[0], endings, out);
  }
  return sqlMessage(kMsgIncorrectSyntax, {utf8.substr(0, 20)});
}

}  // namespace sqlengine
