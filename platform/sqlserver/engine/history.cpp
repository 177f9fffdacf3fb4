#include "history.h"

#include <regex>

#include "backup_restore.h"
#include "bstr.h"

namespace sqlengine {

namespace {

constexpr const char* kHistoryDb = "msdb";

// The database's name in group 1, its quotes doubled.
const std::regex& baseQuery() {
  static const std::regex query(
      R"(\s*SELECT\s+database_name\s*,\s*description\s+FROM\s+msdb\.dbo\.backupset\s+WHERE\s+)"
      R"(backup_set_uuid\s*=\s*\(\s*SELECT\s+differential_base_guid\s+FROM\s+sys\.master_files\s+)"
      R"(WHERE\s+database_id\s*=\s*DB_ID\s*\(\s*N'((?:[^']|'')*)'\s*\)\s+AND\s+file_id\s*=\s*1\s*)"
      R"(\)\s*;?\s*)",
      std::regex::icase | std::regex::optimize);
  return query;
}

std::string unquoted(const std::string& quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); i++) {
    text += quoted[i];
    if (quoted[i] == '\'') i++;  // '' stands for one quote
  }
  return text;
}

std::string setKey(const std::string& setId, const char* field) {
  return "backupset." + setId + "." + field;
}

}  // namespace

SqlError recordFullSet(Instance& instance, std::uint64_t setId, const std::string& db,
                       const std::string& description) {
  std::string id = std::to_string(setId);
  if (SqlError e = instance.setProperty(kHistoryDb, setKey(id, "description"), description);
      !e.ok())
    return e;
  return instance.setProperty(kHistoryDb, setKey(id, "database"), db);
}

SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out) {
  out = QueryRows{};
  std::string utf8 = com::toUtf8(text);
  std::smatch match;
  if (!std::regex_match(utf8, match, baseQuery())) {
    return sqlMessage(kMsgIncorrectSyntax, {utf8.substr(0, 20)});
  }
  out.columns = {"database_name", "description"};
  std::string base;
  if (!instance.property(unquoted(match[1].str()), kPropDiffBaseSet, base).ok() || base.empty())
    return {};
  std::string db;
  if (SqlError e = instance.property(kHistoryDb, setKey(base, "database"), db); !e.ok()) return e;
  if (db.empty()) return {};
  std::string description;
  if (SqlError e = instance.property(kHistoryDb, setKey(base, "description"), description); !e.ok())
    return e;
  out.rows.push_back({db, description});
  return {};
}

}  // namespace sqlengine
