// Throughput of the engine's page storage API: whole pages in blocks of the given size through
// Instance::readPages and writePages, each call taking the instance lock and finding the file
// in the catalogue (and a write reading the pages it replaces), against pread and pwrite of
// the same blocks on the same file, paired in one run. The storage must never be the
// bottleneck: the per-call cost should vanish beside the copy at blocks of 1 MiB and more.
//
// Then the backup history query an agent runs before a log backup (the sets on the database's
// recovery path), over a history of N/2 and N full backups of the database (N 10,000 unless
// --sets says otherwise), against one SELECT of the values msdb keeps for those sets from the
// instance's catalogue; and the growth from N/2 to N sets over the SELECT's growth, 1.0 where
// the query grows as linearly as the reading of its rows.
//   sqlengine_bench [--repeats N] [--header] [--sets N]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bstr.h"
#include "history.h"
#include "instance.h"
#include "pairbench.h"
#include "recovery_path.h"
#include "root.h"
#include "sqlite.h"

namespace {

using namespace sqlengine;

constexpr std::int64_t kFileKb = 64 * 1024;  // 64 MiB

struct Fixture {
  Fixture() {
    Instance::create("BENCH", 8);
    SqlError e;
    instance = Instance::open("BENCH", e);
    Database db;
    db.name = "big";
    db.groups = {{kPrimaryGroup, {{0, "big_data", "", kFileKb}}}};
    db.logFiles = {{0, "big_log", "", 1024}};
    instance->createDatabase(db);
    instance->writeTestPages("big", "big_data", 0, kFileKb / 8, {true, 1, ""});
  }
  zkroot::ScopedRoot root;
  std::unique_ptr<Instance> instance;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double throughInstance(bool write, std::uint64_t blockBytes) {
  Instance& instance = *fixture().instance;
  const std::uint64_t blockPages = blockBytes / kPageSize;
  const std::uint64_t filePages = kFileKb / 8;
  std::vector<std::byte> block(blockPages * kPageSize);
  if (!instance.readPages("big", "big_data", 0, blockPages, block.data()).ok()) return -1;
  double start = benchNow();
  for (std::uint64_t at = 0; at + blockPages <= filePages; at += blockPages) {
    SqlError e = write ? instance.writePages("big", "big_data", at, blockPages, block.data())
                       : instance.readPages("big", "big_data", at, blockPages, block.data());
    if (!e.ok()) return -1;
  }
  return benchNow() - start;
}

// The same blocks with plain positioned reads or writes on the file itself.
double plainFile(bool write, std::uint64_t blockBytes) {
  Instance& instance = *fixture().instance;
  Database db;
  if (!instance.database("big", db).ok()) return -1;
  std::filesystem::path path = instance.filePath(db.groups[0].files[0]);
  std::vector<std::byte> block(blockBytes);
  const std::uint64_t fileBytes = static_cast<std::uint64_t>(kFileKb) * 1024;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::pread(fd, block.data(), blockBytes, 0) < 0) return -1;
  double start = benchNow();
  bool ok = true;
  for (std::uint64_t at = 0; ok && at + blockBytes <= fileBytes; at += blockBytes) {
    ssize_t n = write ? ::pwrite(fd, block.data(), blockBytes, static_cast<off_t>(at))
                      : ::pread(fd, block.data(), blockBytes, static_cast<off_t>(at));
    ok = n == static_cast<ssize_t>(blockBytes);
  }
  double seconds = benchNow() - start;
  ::close(fd);
  return ok ? seconds : -1;
}

// An instance whose msdb holds a history of `sets` full backups of the database "db", recorded
// as the server records each set it finishes.
struct History {
  explicit History(int sets) : sets(sets) {
    fixture();  // the benchmark's own root, which the page fixture holds
    std::string name = "HIST" + std::to_string(sets);
    Instance::create(name, 8);
    SqlError e;
    instance = Instance::open(name, e);
    Database db;
    db.name = "db";
    db.groups = {{kPrimaryGroup, {{0, "db_data", "", 64}}}};
    db.logFiles = {{0, "db_log", "", 64}};
    instance->createDatabase(db);
    RecoveryPath path;
    recoveryPath(*instance, "db", false, path);
    for (int i = 0; i < sets; ++i) {
      MediaHeader h;
      h.setId = static_cast<std::uint64_t>(i) + 1;
      h.database = "db";
      h.firstFork = h.lastFork = path.last;
      h.lastLsn = h.setId;
      recordSet(*instance, h, "zarnaksql backup " + std::to_string(i));
    }
  }
  int sets;
  std::unique_ptr<Instance> instance;
};

// The histories, made at their first use and kept for the process.
History& history(int sets) {
  static std::map<int, std::unique_ptr<History>> made;
  std::unique_ptr<History>& h = made[sets];
  if (!h) h = std::make_unique<History>(sets);
  return *h;
}

double historyQuery(int sets) {
  History& h = history(sets);
  const std::u16string query =
      u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, b.database_name, "
      u"b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r LEFT JOIN "
      u"msdb.dbo.backupset b ON (b.last_recovery_fork_guid = r.first_recovery_fork_guid AND "
      u"b.last_lsn = r.fork_point_lsn) OR (b.first_recovery_fork_guid = r.recovery_fork_guid AND "
      u"b.type IN ('D', 'I')) WHERE r.database_id = DB_ID(N'db') ORDER BY b.backup_finish_date "
      u"DESC";
  QueryRows rows;
  double start = benchNow();
  SqlError e = runHistoryQuery(*h.instance, query, rows);
  double seconds = benchNow() - start;
  return e.ok() && rows.rowCount() == static_cast<std::size_t>(h.sets) ? seconds : -1;
}

// The values msdb keeps for the sets, read by one statement on the catalogue.
double historySelect(int sets) {
  History& h = history(sets);
  Sqlite catalogue;
  if (!catalogue.open(h.instance->dir() / "catalog.db", false)) return -1;
  std::vector<std::vector<SqlValue>> rows;
  double start = benchNow();
  bool ok = catalogue.run(
      "SELECT key, value FROM db_property WHERE key >= 'backupset.' AND key < 'backupset/'", {},
      &rows);
  double seconds = benchNow() - start;
  return ok && rows.size() >= static_cast<std::size_t>(h.sets) * 4 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = benchParseOptions(
      argc, argv,
      "usage: sqlengine_bench [--sets N]\n  The engine's page storage against plain file I/O, and "
      "the backup history query\n  over N/2 and N sets (default 10000) against one SELECT of "
      "their values.");
  int sets = 10000;
  if (options.rest.size() == 2 && options.rest[0] == "--sets") {
    sets = std::atoi(options.rest[1].c_str());
    options.rest.clear();
    if (sets < 2) {
      std::fprintf(stderr, "sqlengine_bench: --sets takes a number of at least 2\n");
      return 2;
    }
  }
  benchRefuseRest(options, argv[0]);
  if (options.header) benchPrintHeader();
  for (bool write : {false, true}) {
    for (std::uint64_t kb : {64, 1024, 4096}) {
      std::string name = std::string(write ? "engine writePages" : "engine readPages") +
                         ", 64 MiB in " + std::to_string(kb) + " KiB vs " +
                         (write ? "pwrite" : "pread");
      benchPrintRow(benchPairRun(
          name, "", options.repeats, [&] { return throughInstance(write, kb << 10); },
          [&] { return plainFile(write, kb << 10); }));
    }
  }
  auto historyRow = [&](int n) {
    return benchPairRun(
        "history query, " + std::to_string(n) + " sets vs one SELECT of them", "", options.repeats,
        [n] { return historyQuery(n); }, [n] { return historySelect(n); });
  };
  BenchRow half = historyRow(sets / 2);
  BenchRow whole = historyRow(sets);
  benchPrintRow(half);
  benchPrintRow(whole);
  benchPrintRow(benchRelativeSpeedup("history query growth from " + std::to_string(sets / 2) +
                                         " sets over the SELECT's (1.0: linear)",
                                     "", whole, half));
  return 0;
}
