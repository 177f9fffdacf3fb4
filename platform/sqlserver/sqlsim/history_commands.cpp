// Commands on msdb's backup history: the listing of its sets and their clean-up.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "history.h"
#include "sqltime.h"

namespace sqlsim {

using namespace sqlengine;

namespace {

// One line a set: database, number, type letter, when it finished, description.
void printSets(const std::vector<HistorySet>& sets) {
  // Tab-separated, one line per set, with finishedMs formatted by formatSqlTime.
  for (const HistorySet& set : sets)
    std::printf("%s\t%" PRIu64 "\t%s\t%s\t%s\n", set.database.c_str(), set.number, set.type.c_str(),
                formatSqlTime(set.finishedMs).c_str(), set.description.c_str());
}

}  // namespace

int cmdHistory(const Args& args) {
  auto instance = openInstance(args);
  if (!instance) return 1;
  std::vector<HistorySet> sets;
  // Without a database word, an empty name is passed.
  if (SqlError e = historySets(*instance, args.words.size() > 1 ? args.words[1] : "", sets);
      !e.ok())
    return report(e);
  printSets(sets);
  return 0;
}

int cmdHistoryDelete(const Args& args) {
  HistoryDeletion which;
  if (args.words.size() > 1) which.database = args.words[1];
  // --before must parse as a time, or the command exits with code 2.
  if (auto text = args.option("before")) {
    which.beforeMs = parseSqlTime(*text);
    if (!which.beforeMs)
      return usage("--before takes 'YYYY-MM-DD HH:MM[:SS]', not '" + *text + "'");
  }
  if (auto text = args.option("set")) {
    // A least of 1 refuses 0. A set belongs to one database, so --set needs the database word and
    // rejects --before.
    auto number = toNumber(*text, 1);
    if (!number) return usage("--set takes a set's number from 1, not '" + *text + "'");
    if (which.database.empty()) return usage("--set names a set of a database: name the database");
    if (which.beforeMs) return usage("--set deletes one set: --before does not go with it");
    which.number = static_cast<std::uint64_t>(*number);
  }
  // Without --set, the command needs a database, --before, or both.
  if (which.database.empty() && !which.beforeMs)
    return usage("name a database, or --before for the sets of every database");
  auto instance = openInstance(args);
  if (!instance) return 1;
  std::vector<HistorySet> deleted;
  if (SqlError e = deleteHistory(*instance, which, deleted); !e.ok()) return report(e);
  // A --set that matched nothing exits with code 1 and its own message; other deletions that
  // remove nothing print nothing and exit with 0.
  if (which.number != 0 && deleted.empty()) {
    std::fprintf(stderr, "sqlsim: the history holds no set %" PRIu64 " of %s\n", which.number,
                 which.database.c_str());
    return 1;
  }
  printSets(deleted);
  return 0;
}

}  // namespace sqlsim
