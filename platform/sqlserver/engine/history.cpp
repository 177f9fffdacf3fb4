#include "history.h"

#include <regex>

#include "backup_restore.h"
#include "bstr.h"

namespace sqlengine {

namespace {

// The database's name in group 1, its quotes doubled.
const std::regex& lastFullQuery() {
  static const std::regex query(
      R"(\s*SELECT\s+TOP\s+1\s+description\s+FROM\s+msdb\.dbo\.backupset\s+WHERE\s+)"
      R"(database_name\s*=\s*N'((?:[^']|'')*)'\s+AND\s+type\s*=\s*'D'\s+)"
      R"(ORDER\s+BY\s+backup_finish_date\s+DESC\s*;?\s*)",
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

}  // namespace

SqlError runHistoryQuery(Instance& instance, std::u16string_view text, QueryRows& out) {
  out = QueryRows{};
  std::string utf8 = com::toUtf8(text);
  std::smatch match;
  if (!std::regex_match(utf8, match, lastFullQuery())) {
    return sqlMessage(kMsgIncorrectSyntax, {utf8.substr(0, 20)});
  }
  std::string db = unquoted(match[1].str());
  out.columns = {"description"};
  std::string lsn;
  if (SqlError e = instance.property(db, kPropFullLsn, lsn); !e.ok() || lsn.empty()) return {};
  std::string description;
  if (SqlError e = instance.property(db, kPropFullDescription, description); !e.ok()) return e;
  out.rows.push_back({description});
  return {};
}

}  // namespace sqlengine
