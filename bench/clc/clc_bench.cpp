// zarnaksqlc as a user runs it: every run a process of its own, timed from its start to its
// end (start-up, logon to the storage server and to SQL Server, the listing of databases, the
// backup or restore, the process's end), on a simulated machine set up as scripts/demo.sh sets
// one up, with a database "big" of the chosen size.
//   - backup and restore at 1, 2, 4 and 8 stripes, each run paired in turn with two references
//     of the same bytes: the durable copy (`cp` of the files, then a flush of every copy: what
//     a user would do instead) and the machine's ceiling for n parallel streams (n threads,
//     each writing 1/n of the bytes into a file of its own, starting the write-back in the
//     steps the store or the emulated server starts it, then flushing);
//   - the speed-up of 4 stripes over 1 over the same of 4 writers over 1;
//   - the CPU seconds of one single-database command on an instance of 200 databases beyond
//     the same command on an instance of 5, and how that grows from N to 2N databases (listing
//     in linear time: at most 2.1 times);
//   - the process's fixed cost: the backup of a one-page database with a clock that never makes
//     it wait for a time stamp of its own, beyond the same process doing nothing;
//   - the cancel latency, SIGINT to the process's end, of 4-stripe backups cancelled at random
//     instants after start-up; only runs that end with 415 and leave the store as it was count;
//   - the peak resident memory of the whole process in the 4-stripe backup and restore;
//   - a log backup of a database whose backup history holds 1,000 sets (its full backup and the
//     log backups after it, all listed), which reads the whole history and the listed backups
//     before SQL Server's statement, against the same log backup of a database whose history
//     holds little more than its full backup;
//   - a log backup of a database with 10 listed backups (its full backup and 9 logs) after
//     35,000 older sets in SQL Server's history (a year of logs every 15 minutes, none listed),
//     against the same of a database with the 10 listed backups alone, and the peak memory of
//     each: the log backup reads the history from the listed backups' oldest set on;
//   - a log backup of a database with 500 listed logs against the same with 10, and with
//     `--against` another build's zarnaksqlc, each count's log backup paired with that build's;
//   - a log and a full backup of a database whose store keeps 10,000 inactive log backups of it
//     (a year of hourly logs) against the same with 10, each database in a store of its own, and
//     with `--against` each paired with that build's;
//   - `q hublor DB /all` of the database with 10,000 inactive backups against the same of one
//     with 1,000 (the listing's growth with what it lists), and with `--against` each paired
//     with that build's.
// Before every timed run the store has removed the data earlier runs discarded and the machine's
// dirty data is written out. The data of versions a backup made inactive is dropped from the
// store, so repeated runs keep it at its size.
//   clc_bench [--mb N] [--stripes 1,2,4,8] [--cancels N] [--listing N] [--history N]
//             [--older N] [--listed N] [--inactive N] [--against PATH] [--repeats N] [--header]
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchsys.h"
#include "catalog.h"
#include "facts.h"
#include "history.h"
#include "hublorapi.h"
#include "instance.h"
#include "pairbench.h"
#include "recovery_path.h"
#include "root.h"
#include "runprogram.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBuffers = 3;
constexpr int kBufferKb = 1024;
constexpr int kManyDatabases = 200;  // with the 4 system databases
constexpr int kFewDatabases = 5;
constexpr int kSystemDatabases = 4;
// The exit status of zarnaksqlc when a command was cancelled: its return code 415, as a process's
// status keeps it.
constexpr int kCancelExit = 415 & 0xFF;

void fail(const std::string& what) {
  std::fprintf(stderr, "clc_bench: %s\n", what.c_str());
  std::exit(1);
}

void tool(const char* program, const std::vector<std::string>& args) {
  zkrun::ProgramRun run = zkrun::runProgram(program, args);
  if (run.exitCode != 0) fail(std::string(program) + ": " + run.err);
}

std::string sqlsimOut(const std::vector<std::string>& args) {
  zkrun::ProgramRun run = zkrun::runProgram(SQLSIM_PATH, args);
  if (run.exitCode != 0) fail("sqlsim: " + run.err);
  return run.out;
}

// The name the agent finds for the computer: the emulated SQL Server is the machine's own.
std::string computerName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string name(host, std::strcspn(host, "."));
  name = name.substr(0, 15);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// zarnaksqlc (this build's, or the one at programP) run with the stepping clock preloaded: no
// backup waits for a time stamp of its own.
BenchProcess steppingRun(const std::vector<std::string>& args,
                         const char* programP = ZARNAKSQLC_PATH) {
  ::setenv("LD_PRELOAD", STEPPING_CLOCK_PATH, 1);
  BenchProcess done = benchRunProcess(programP, args);
  ::unsetenv("LD_PRELOAD");
  return done;
}

std::string stripesText(int n) {
  return std::to_string(n) + " stripe" + (n > 1 ? "s" : "");
}

class Machine {
 public:
  explicit Machine(std::int64_t mb) {
    fs::path agent = m_root.path() / "agent";
    fs::create_directories(agent);
    fs::copy_file(ZK_MESSAGE_REPOSITORY, agent / "sqlAMENG.txt");
    const std::string key = "HKLM\\SOFTWARE\\Orbenix\\Moxtar\\CurrentVersion\\";
    tool(REGTOOL_PATH, {"set", key + "ZARNAKSQL", "Path", "REG_SZ", agent.string() + "/"});
    tool(REGTOOL_PATH, {"set", key + "Api", "Path", "REG_SZ", HUBLORAPI_DIR});
    tool(HUBLORSIM_PATH, {"node", "add", "ZARNAKNODE", "secret"});
    std::ofstream(agent / "pelk.opt") << "NODENAME ZARNAKNODE\n";
    m_host = computerName();
    tool(SQLSIM_PATH, {"machine", "name=" + m_host});
    tool(SQLSIM_PATH, {"create", "MSSQLSERVER"});
    std::string kb = std::to_string(mb * 1024);
    tool(SQLSIM_PATH, {"database", "MSSQLSERVER", "big", "--file", "PRIMARY:big_data:" + kb,
                       "--log", "big_log:1024"});
    tool(SQLSIM_PATH,
         {"pages", "MSSQLSERVER", "big", "big_data", "0", std::to_string(mb * 128), "--seed", "1"});
    m_source = dataSums("big");
    m_files = filesOf("big");
    if (::chdir(m_root.path().c_str()) != 0) fail("cannot enter the machine's folder");
  }

  const std::vector<fs::path>& files() const { return m_files; }
  const fs::path& dir() const { return m_root.path(); }
  const std::string& host() const { return m_host; }

  // An instance of `count` databases with the system ones, each of the others with a data file
  // and a log of 64 KiB; t1 has pages. Made in this process: thousands of sqlsim runs would
  // take minutes.
  void makeInstance(const std::string& name, int count) {
    if (!sqlengine::Instance::create(name, 8).ok()) fail("cannot create instance " + name);
    sqlengine::SqlError e;
    auto instance = sqlengine::Instance::open(name, e);
    if (!instance) fail(e.text);
    for (int i = 1; i <= count - kSystemDatabases; ++i) {
      std::string db = "t" + std::to_string(i);
      sqlengine::Database definition;
      definition.name = db;
      definition.compatibilityLevel = 80;
      definition.version = sqlengine::databaseVersionFor(8);
      definition.groups.push_back({sqlengine::kPrimaryGroup, {{0, db + "_data", "", 64}}});
      definition.logFiles.push_back({0, db + "_log", "", 64});
      if (sqlengine::SqlError made = instance->createDatabase(definition); !made.ok())
        fail(made.text);
    }
    tool(SQLSIM_PATH, {"pages", name, "t1", "t1_data", "0", "8", "--seed", "1"});
  }

  // The database of one page whose backup shows the process's fixed cost.
  void makeOnePage() {
    tool(SQLSIM_PATH, {"database", "MSSQLSERVER", "one", "--file", "PRIMARY:one_data:64", "--log",
                       "one_log:64"});
    tool(SQLSIM_PATH, {"pages", "MSSQLSERVER", "one", "one_data", "0", "1", "--seed", "1"});
  }

  // A database of 128 pages in a data file of 1 MiB, with a log of 1 MiB.
  void makeSmallDatabase(const std::string& db) {
    tool(SQLSIM_PATH, {"database", "MSSQLSERVER", db, "--file", "PRIMARY:" + db + "_data:1024",
                       "--log", db + "_log:1024"});
    tool(SQLSIM_PATH, {"pages", "MSSQLSERVER", db, db + "_data", "0", "128", "--seed", "1"});
  }

  // Databases "hist", whose backup history holds `sets` sets (a full backup, then log backups,
  // each listed by the storage server), and "ref", whose history holds its full backup; both of
  // 128 pages. Made by zarnaksqlc's own backups, run with the stepping clock.
  void makeHistories(int sets) {
    for (const std::string db : {"hist", "ref"}) {
      makeSmallDatabase(db);
      historyBackup(db, "full");
    }
    for (int i = 1; i < sets; ++i) historyBackup("hist", "log");
  }

  // Databases "older", whose history holds `older` sets before its 10 listed backups (a full
  // backup and 9 logs, made by zarnaksqlc), and "recent", whose history holds its 10 listed
  // backups alone. The older sets are logs described as the agent describes its backups, with
  // identities the store does not list (expired ones), recorded in msdb in this process: tens of
  // thousands of backups would take hours.
  void makeOlderHistory(int older) {
    for (const std::string db : {"older", "recent"}) {
      makeSmallDatabase(db);
    }
    sqlengine::SqlError e;
    auto instance = sqlengine::Instance::open("MSSQLSERVER", e);
    if (!instance) fail(e.text);
    sqlengine::RecoveryPath path;
    if (e = sqlengine::recoveryPath(*instance, "older", false, path); !e.ok()) fail(e.text);
    std::vector<sqlengine::RecordedSet> sets(static_cast<std::size_t>(older));
    for (int i = 0; i < older; ++i) {
      sqlengine::MediaHeader& h = sets[static_cast<std::size_t>(i)].header;
      h.setId = static_cast<std::uint64_t>(i) + 1;
      h.database = "older";
      h.kind = sqlengine::BackupKind::kLog;
      h.firstLsn = h.setId;
      h.lastLsn = h.setId + 1;
      h.firstFork = h.lastFork = path.last;
      char id[32];
      std::snprintf(id, sizeof id, "2025%010d%08X", i, 0x1000u);
      sets[static_cast<std::size_t>(i)].description = "older (Zarnak MS SQL V2) " + std::string(id);
    }
    if (e = sqlengine::recordSets(*instance, sets); !e.ok()) fail(e.text);
    for (const std::string db : {"older", "recent"}) {
      historyBackup(db, "full");
      for (int i = 1; i < 10; ++i) historyBackup(db, "log");
    }
  }

  // Databases "<prefix>listed<n>" for each n of counts, each with a full backup and n log
  // backups after it, all listed; of 128 pages. Made by the backups of zarnaksqlc (this build's,
  // or the one at programP: what one build stores another may not read), with the stepping clock.
  void makeListedLogs(const std::vector<int>& counts, const std::string& prefix = "",
                      const char* programP = ZARNAKSQLC_PATH) {
    for (int n : counts) {
      std::string db = prefix + "listed" + std::to_string(n);
      makeSmallDatabase(db);
      historyBackup(db, "full", {}, programP);
      for (int i = 0; i < n; ++i) historyBackup(db, "log", {}, programP);
    }
  }

  // Databases "kept<n>" for each n of counts, each with a full backup and a log backup listed
  // (made by zarnaksqlc, with the stepping clock) and n inactive log backups of earlier
  // identities, a year of hourly logs from 2025 on: copies of its log's meta-data and data
  // objects in the store's catalogue, made in this process (thousands of backups and an
  // inactivation would take an hour). Nothing lists them; their data is the log's. Each database
  // is backed up by a node of its own in a store of its own (keptArgs, keptStore), so that
  // neither what the storage server reads for a node's filespace nor what each process reads of
  // the store as it opens it holds another database's copies.
  void makeKeptBackups(const std::vector<int>& counts) {
    for (int n : counts) {
      std::string db = "kept" + std::to_string(n);
      std::string node = "KEPT" + std::to_string(n);
      tool(HUBLORSIM_PATH, {"--store", keptStore(db).string(), "node", "add", node, "secret"});
      std::ofstream(m_root.path() / "agent" / (db + ".opt"))
          << "NODENAME " << node << "\nSTORE " << keptStore(db).string() << "\n";
      makeSmallDatabase(db);
      historyBackup(db, "full", keptArgs(db));
      historyBackup(db, "log", keptArgs(db));
      copyInactiveLogs(db, n);
    }
  }

  // The store of "kept<n>".
  fs::path keptStore(const std::string& db) const { return m_root.path() / "stores" / db; }

  // The options of a backup of "kept<n>": its node's option file.
  std::vector<std::string> keptArgs(const std::string& db) const {
    return {"/hubloroptfile=" + (m_root.path() / "agent" / (db + ".opt")).string()};
  }

  // zarnaksqlc with the storage server's password and the ring's shape.
  static std::vector<std::string> command(std::vector<std::string> args) {
    args.push_back("/buffers=" + std::to_string(kBuffers));
    args.push_back("/buffersize=" + std::to_string(kBufferKb));
    args.push_back("/hublorpassword=secret");
    return args;
  }

  // Before a timed run: the store's removal of the data that earlier runs discarded (which goes
  // on after their process ended) has finished, and the machine's dirty data is written out.
  void settle() const {
    benchWaitForDiscards(m_root.path() / "hublor");
    ::sync();
  }
  // The same for a database of its own store.
  void settle(const std::string& db) const {
    benchWaitForDiscards(keptStore(db));
    settle();
  }

  BenchProcess backup(int stripes) {
    dropInactive();
    settle();
    return benchRunProcess(
        ZARNAKSQLC_PATH, command({"backup", "big", "full", "/stripes=" + std::to_string(stripes)}));
  }

  // A restore of the active backup over "big", checked against the source the first time.
  BenchProcess restore(int stripes) {
    settle();
    BenchProcess run = benchRunProcess(
        ZARNAKSQLC_PATH,
        command({"restore", "big", "full", "/replace", "/stripes=" + std::to_string(stripes)}));
    if (run.exitCode == 0 && !m_checked[stripes]) {
      m_checked[stripes] = true;
      if (dataSums("big") != m_source) {
        std::fprintf(stderr, "clc_bench: the restored database differs\n");
        run.exitCode = -1;
      }
    }
    return run;
  }

  // Every object of the store with its state, one a line.
  static std::string storeObjects() {
    zkrun::ProgramRun list = zkrun::runProgram(HUBLORSIM_PATH, {"objects", "--state", "any"});
    if (list.exitCode != 0) fail("hublorsim objects: " + list.err);
    return list.out;
  }

  // The store keeps every version a backup made inactive; their data goes, so that the store
  // keeps its size however many runs there are.
  static void dropInactive() {
    zkrun::ProgramRun list = zkrun::runProgram(HUBLORSIM_PATH, {"objects", "--state", "inactive"});
    std::istringstream in(list.out);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::string id = line.substr(0, line.find(' '));
      if (!id.empty()) zkrun::runProgram(HUBLORSIM_PATH, {"lose", id});
    }
  }

 private:
  void historyBackup(const std::string& db, const std::string& type,
                     const std::vector<std::string>& more = {},
                     const char* programP = ZARNAKSQLC_PATH) {
    std::vector<std::string> args{"backup", db, type};
    args.insert(args.end(), more.begin(), more.end());
    BenchProcess run = steppingRun(command(args), programP);
    if (run.exitCode != 0)
      fail("the " + type + " backup of " + db + " ended " + std::to_string(run.exitCode));
  }

  // n inactive copies of the objects of the database's one log backup, each under the high-level
  // name of an identity an hour after the one before, from 2025-01-01 on.
  void copyInactiveLogs(const std::string& db, int n) {
    hublor::Catalog catalog(keptStore(db) / "catalog.db");
    hublor::WriteTxn txn(catalog);
    std::vector<std::int64_t> logIds;
    hublor::Stmt logs = catalog.prepare("SELECT id FROM versions WHERE hl LIKE ? AND ll = ?");
    logs.bind(1, "\\" + db + "\\%").bind(2, "\\log");
    while (logs.step()) logIds.push_back(logs.integer(0));
    if (logIds.size() != 2)
      fail("the log backup of " + db + " is not one meta-data, one data object");
    hublor::Stmt copy = catalog.prepare(
        "INSERT INTO versions(node, fs, hl, ll, type, owner, state, mc, dest, copy_group, "
        "ins_time, deact_time, active_seq, inactive_seq, size, size_estimate, compressed, info, "
        "file, checksum) SELECT node, fs, ?, ll, type, owner, ?, mc, dest, copy_group, ins_time, "
        "ins_time, active_seq, active_seq, size, size_estimate, compressed, info, file, checksum "
        "FROM versions WHERE id = ?");
    std::time_t first = 1735689600;  // 2025-01-01 00:00:00 UTC
    for (int i = 0; i < n; ++i) {
      std::time_t made = first + static_cast<std::time_t>(i) * 3600;
      std::tm t{};
      ::gmtime_r(&made, &t);
      char hl[64];
      std::snprintf(hl, sizeof hl, "\\%s\\%04d%02d%02d%02d%02d%02d\\%08X", db.c_str(),
                    t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                    0x1000u);
      for (std::int64_t id : logIds) {
        copy.reset();
        copy.bind(1, std::string(hl)).bind(2, std::int64_t{PELK_INACTIVE}).bind(3, id).run();
      }
    }
    txn.commit();
  }

  // The checksum lines of the database's data files.
  std::string dataSums(const std::string& db) {
    std::istringstream in(sqlsimOut({"checksum", "MSSQLSERVER", db}));
    std::string line, sums;
    while (std::getline(in, line))
      if (line.find("_log") == std::string::npos) sums += line + "\n";
    return sums;
  }
  std::vector<fs::path> filesOf(const std::string& db) {
    std::istringstream in(sqlsimOut({"checksum", "MSSQLSERVER", db}));
    std::string sum, size, logical, path;
    std::vector<fs::path> files;
    while (in >> sum >> size >> logical >> path) files.emplace_back(path);
    if (files.empty()) fail("no files of " + db);
    return files;
  }

  zkroot::ScopedRoot m_root;
  std::string m_host;
  std::string m_source;
  std::vector<fs::path> m_files;
  bool m_checked[65] = {};
};

double wallOf(const BenchProcess& run) {
  return run.exitCode == 0 ? run.wallSeconds : -1;
}

// Every row of one stripe count; the peak memory of its runs goes to peakKb. Returns the
// backup's row against the writers.
BenchRow stripeRows(Machine& m, int n, const std::string& size, int repeats, long peakKb[2]) {
  BenchRow backupVsWriters;
  auto copy = [&] { return benchDurableCopy(m.files(), m.dir() / "reference"); };
  const char* kinds[] = {"backup", "restore"};
  for (int kind = 0; kind < 2; ++kind) {
    // The writers start their write-back in the steps of the path's writer: the store's for a
    // backup, the server's for the database files of a restore.
    std::uint64_t step = kind == 0 ? kBenchStoreWriteBackStep : kBenchServerWriteBackStep;
    auto writers = [&] { return benchParallelWriters(m.files(), n, step, m.dir() / "reference"); };
    std::string writersName = benchWritersName(n, step);
    auto measured = [&] {
      BenchProcess run = kind == 0 ? m.backup(n) : m.restore(n);
      peakKb[kind] = std::max(peakKb[kind], run.peakKb);
      return wallOf(run);
    };
    std::string writersGoal = kind == 0 && n == 4 ? ">= 0.85" : ">= 0.9";
    BenchTwoRows rows = benchTripleRun(
        std::string("zarnaksqlc ") + kinds[kind] + " " + size + ", " + stripesText(n), "cp+flush",
        n == 4 || (kind == 0 && n == 1) ? ">= 1.0" : "", writersName, writersGoal, repeats,
        measured, copy, writers);
    benchPrintRow(rows.first);
    benchPrintRow(rows.second);
    if (kind == 0) backupVsWriters = rows.second;
  }
  return backupVsWriters;
}

// Skipped, saying why, when the stripe counts asked for leave out 4.
void printMemoryRows(const long peakKb[2], bool fourStripes) {
  double limitMb = 4.0 * kBuffers * kBufferKb / 1024 + 32;
  const char* kinds[] = {"backup", "restore"};
  for (int kind = 0; kind < 2; ++kind) {
    std::string what = std::string("zarnaksqlc peak MiB, whole process, ") + kinds[kind] +
                       " 4 stripes vs 4 x 3 x 1 MiB + 32";
    if (!fourStripes) {
      std::printf("%-64s skipped: --stripes has no 4\n", what.c_str());
      continue;
    }
    if (peakKb[kind] <= 0) {
      std::printf("%-64s FAILED: no run's peak was read\n", what.c_str());
      continue;
    }
    double peakMb = static_cast<double>(peakKb[kind]) / 1024;
    std::printf("%-64s %10.1f %10.1f %7s %7.2f %7s  %s\n", what.c_str(), peakMb, limitMb, "",
                limitMb / peakMb, "", ">= 1.0 (limit / peak)");
  }
}

// The CPU seconds of one single-database command (the backup of a tiny database) on an
// instance; -1 when it failed.
double commandCpu(Machine& m, const std::string& instance) {
  BenchProcess run = benchRunProcess(
      ZARNAKSQLC_PATH,
      Machine::command({"backup", "t1", "full", "/sqlserver=" + m.host() + "\\" + instance}));
  return run.exitCode == 0 ? run.cpuSeconds : -1;
}

// The command on the instance of many databases and on the one of few, in turn: the CPU
// seconds of the first beyond the second.
void listingRow(Machine& m, int repeats) {
  std::vector<double> many, few, beyond;
  for (int k = 0; k < repeats; ++k) {
    double a = k % 2 == 0 ? commandCpu(m, "MANY") : -2;
    double b = commandCpu(m, "FEW");
    if (a == -2) a = commandCpu(m, "MANY");
    if (a < 0 || b < 0) {
      std::printf("%-64s FAILED: a backup failed\n", "zarnaksqlc CPU s, 1 database");
      return;
    }
    many.push_back(a);
    few.push_back(b);
    beyond.push_back(a - b);
  }
  std::string what = "zarnaksqlc CPU s of a 1-db backup, " + std::to_string(kManyDatabases) +
                     " dbs beyond " + std::to_string(kFewDatabases);
  std::printf("%-64s %10.3f %10.3f %7.3f %7.3f %7.3f  %s\n", what.c_str(), benchMedian(many),
              benchMedian(few), benchMin(beyond), benchMedian(beyond), benchMax(beyond),
              "<= 0.1 s (beyond: measured - reference)");
}

// The same command on instances of 2n and n databases and on the one of few, in an order that
// rotates from run to run: the CPU seconds of 2n beyond few over those of n beyond few.
void listingGrowthRow(Machine& m, int n, int repeats) {
  std::string names[3] = {"L" + std::to_string(2 * n), "L" + std::to_string(n), "FEW"};
  BenchRow row{"zarnaksqlc CPU s beyond " + std::to_string(kFewDatabases) + " dbs, " +
                   std::to_string(2 * n) + " vs " + std::to_string(n) + " dbs (growth)",
               "<= 2.1 (ratio: measured / reference)",
               {},
               {},
               {},
               {}};
  for (int k = 0; k < repeats; ++k) {
    double cpu[3] = {};
    for (int i = 0; i < 3; ++i) {
      int which = (i + k) % 3;
      cpu[which] = commandCpu(m, names[which]);
      if (cpu[which] < 0) row.failure = "a backup failed";
    }
    if (!row.failure.empty()) break;
    row.measuredSeconds.push_back(cpu[0] - cpu[2]);
    row.referenceSeconds.push_back(cpu[1] - cpu[2]);
    row.ratios.push_back((cpu[0] - cpu[2]) / (cpu[1] - cpu[2]));
  }
  benchPrintRow(row);
}

// A row of the measured path against its reference with the seconds of the first beyond the
// second on a line of its own.
void printWithBeyond(const BenchRow& row, const char* beyondWhat) {
  benchPrintRow(row);
  if (!row.failure.empty()) return;
  std::vector<double> beyond;
  for (std::size_t k = 0; k < row.ratios.size(); ++k)
    beyond.push_back(row.measuredSeconds[k] - row.referenceSeconds[k]);
  std::printf("%-64s %10s %10s %7.3f %7.3f %7.3f  %s\n", beyondWhat, "", "", benchMin(beyond),
              benchMedian(beyond), benchMax(beyond), "(s: measured - reference)");
}

// The process's fixed cost: the backup of a one-page database with the stepping clock preloaded
// (no time-stamp wait) against zarnaksqlc doing nothing (its usage), the same way. Then what the
// pruning of the activity log costs a run on a machine without a configuration file, where it
// is pruned at every start: doing nothing against doing nothing with /logprune=no.
void fixedCostRows(int repeats) {
  // The usage ends with a status of its own: any run that ended normally counts.
  auto ended = [](const BenchProcess& run) { return run.exitCode >= 0 ? run.wallSeconds : -1; };
  auto backup = [&] { return wallOf(steppingRun(Machine::command({"backup", "one", "full"}))); };
  auto nothing = [&] { return ended(steppingRun({"?"})); };
  printWithBeyond(benchPairRun("zarnaksqlc 1-page backup, no time-stamp wait, vs doing nothing",
                               "(the fixed cost)", repeats, backup, nothing),
                  "  the same: s of the backup beyond doing nothing");
  printWithBeyond(benchPairRun("zarnaksqlc doing nothing vs the same with /logprune=no",
                               "(the pruning)", repeats, nothing,
                               [&] {
                                 return ended(steppingRun({"?", "/logprune=no"}));
                               }),
                  "  the same: s of the pruning");
}

// The log backup of "hist" (`sets` sets in its history) against that of "ref", with the stepping
// clock; each run adds a set to its database's history.
void historyRow(Machine& m, int sets, int repeats) {
  auto logBackup = [&](const std::string& db) {
    m.settle();
    return wallOf(steppingRun(Machine::command({"backup", db, "log"})));
  };
  std::string what = "zarnaksqlc log backup, " + std::to_string(sets) + " sets in the history";
  printWithBeyond(benchPairRun(
                      what + ", vs 1 set", "(the history's cost)", repeats,
                      [&] { return logBackup("hist"); }, [&] { return logBackup("ref"); }),
                  "  the same: s of the log backup beyond that of 1 set");
}

// The log backup of "older" (`older` sets before its 10 listed backups) against that of
// "recent" (the 10 alone), with the stepping clock, then the peak memory of each; each run adds
// a set to its database's history.
void olderHistoryRow(Machine& m, int older, int repeats) {
  long peakKb[2] = {0, 0};
  auto logBackup = [&](const std::string& db, long& peak) {
    m.settle();
    BenchProcess run = steppingRun(Machine::command({"backup", db, "log"}));
    peak = std::max(peak, run.peakKb);
    return wallOf(run);
  };
  std::string what = "zarnaksqlc log backup, 10 listed after " + std::to_string(older) +
                     " older sets, vs after none";
  printWithBeyond(benchPairRun(
                      what, ">= 0.9", repeats, [&] { return logBackup("older", peakKb[0]); },
                      [&] { return logBackup("recent", peakKb[1]); }),
                  "  the same: s of the log backup beyond that after none");
  std::printf("%-64s %10.1f %10.1f\n", "  the same: peak MiB, after the older sets / after none",
              static_cast<double>(peakKb[0]) / 1024, static_cast<double>(peakKb[1]) / 1024);
}

// The log backup of "listed<many>" against that of "listed10", with the stepping clock: what the
// listed logs cost a log backup (the storage server's list, SQL Server's history from the oldest
// listed backup on). With another build's zarnaksqlc (`against`), each count's log backup by this
// build paired with the same by that one. Each run adds a listed log to its database.
void listedLogsRows(Machine& m, int many, const std::string& against, int repeats) {
  auto logBackup = [&](int listed, const char* programP) {
    m.settle();
    // The --against build backs up databases it made itself (againstlisted<n>).
    bool ours = std::strcmp(programP, ZARNAKSQLC_PATH) == 0;
    std::string db = (ours ? "" : "against") + std::string("listed") + std::to_string(listed);
    return wallOf(steppingRun(Machine::command({"backup", db, "log"}), programP));
  };
  std::string manyText = std::to_string(many);
  printWithBeyond(benchPairRun(
                      "zarnaksqlc log backup, from " + manyText + " listed logs, vs from 10",
                      ">= 0.83", repeats, [&] { return logBackup(many, ZARNAKSQLC_PATH); },
                      [&] { return logBackup(10, ZARNAKSQLC_PATH); }),
                  "  the same: s of the log backup beyond that from 10");
  if (against.empty()) return;
  // Against the previous commit's build: a log backup of this one costs at most 1.05 times that
  // one's where few logs are listed (it stores and reads its chain's numbers).
  for (int listed : {10, many}) {
    printWithBeyond(benchPairRun(
                        "zarnaksqlc log backup, from " + std::to_string(listed) +
                            " listed logs, vs the --against build's",
                        listed == 10 ? ">= 0.95" : ">= 0.9", repeats,
                        [&] { return logBackup(listed, ZARNAKSQLC_PATH); },
                        [&] { return logBackup(listed, against.c_str()); }),
                    "  the same: s of this build's beyond the --against build's");
  }
}

// Whether the process has blocked SIGINT, as zarnaksqlc does when it sets up its handling of
// console events (a thread then waits for the signal): from then on a SIGINT is a cancel, where
// before it would end the process by the signal's default action.
bool interruptHandled(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask >> (SIGINT - 1) & 1) != 0;
  }
  return false;
}

// 4-stripe backups cancelled with SIGINT at random instants of their run after start-up: the
// seconds from the signal to the process's end. Only runs that end with the cancel's return
// code and leave the store's objects as they were count; the others are discarded and counted.
// Runs go on until `cancels` count, at most four times as many.
void cancelRow(Machine& m, int cancels) {
  BenchProcess whole = m.backup(4);
  if (whole.exitCode != 0) fail("the backup failed");
  std::mt19937 random(20261211);
  std::uniform_real_distribution<double> share(0.0, 0.9);
  std::vector<double> latencies;
  int finished = 0, otherEnd = 0, leftObjects = 0, notStarted = 0;
  int runs = 0;
  for (; runs < 4 * cancels && static_cast<int>(latencies.size()) < cancels; ++runs) {
    m.dropInactive();
    std::string before = m.storeObjects();
    m.settle();
    double start = 0;
    pid_t pid = benchStartProcess(
        ZARNAKSQLC_PATH, Machine::command({"backup", "big", "full", "/stripes=4"}), &start);
    if (pid < 0) fail("cannot start zarnaksqlc");
    while (!interruptHandled(pid) && benchNow() - start < 10) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double startUp = benchNow() - start;
    if (!interruptHandled(pid)) {  // ended, or never set up its handling: not a cancel
      ::kill(pid, SIGINT);
      benchWaitProcess(pid, start);
      ++notStarted;
      continue;
    }
    double rest = std::max(0.0, whole.wallSeconds - startUp);
    std::this_thread::sleep_for(std::chrono::duration<double>(share(random) * rest));
    double signalled = benchNow();
    ::kill(pid, SIGINT);
    BenchProcess run = benchWaitProcess(pid, start);
    if (run.exitCode == 0) {
      ++finished;
    } else if (run.exitCode != kCancelExit) {
      ++otherEnd;
    } else if (m.storeObjects() != before) {
      ++leftObjects;
    } else {
      latencies.push_back(start + run.wallSeconds - signalled);
    }
  }
  const char* what = "zarnaksqlc cancel s, SIGINT to exit, p50 / p99 (min, max)";
  int discarded = finished + otherEnd + leftObjects + notStarted;
  char counts[256];
  std::snprintf(counts, sizeof counts,
                "  %zu of %d runs ended 415 with the store as before; %d discarded: %d finished "
                "first, %d ended otherwise, %d ended 415 leaving objects, %d never set up",
                latencies.size(), runs, discarded, finished, otherEnd, leftObjects, notStarted);
  if (latencies.empty()) {
    std::printf("%-64s FAILED: no run was cancelled\n%s\n", what, counts);
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  double p50 = latencies[latencies.size() / 2];
  double p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  std::printf("%-64s %10.3f %10.3f %7.3f %7s %7.3f  p50 <= 0.15, p99 <= 1.0\n%s\n", what, p50, p99,
              latencies.front(), "", latencies.back(), counts);
}

std::vector<int> stripeCounts(const std::string& list) {
  std::vector<int> counts;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    int n = std::atoi(item.c_str());
    if (n < 1 || n > 64) fail("--stripes needs counts from 1 to 64, as 1,2,4,8");
    counts.push_back(n);
  }
  return counts;
}

// The CPU seconds of each pair's runs: the ratio reference / measured per pair, as the rows give
// the wall time's; on a loaded machine the CPU time moves less with the load.
void printCpuRatios(const char* whatP, const std::vector<double>& measured,
                    const std::vector<double>& reference) {
  std::size_t pairs = std::min(measured.size(), reference.size());
  if (pairs == 0) return;
  std::vector<double> ratios;
  for (std::size_t k = 0; k < pairs; ++k) ratios.push_back(reference[k] / measured[k]);
  std::printf("%-64s %10.3f %10.3f %7.2f %7.2f %7.2f  %s\n", whatP, benchMedian(measured),
              benchMedian(reference), benchMin(ratios), benchMedian(ratios), benchMax(ratios),
              "(CPU s, ratio: reference / measured)");
}

// The log and the full backup of "kept<many>" (`many` inactive log backups kept in the store)
// against the same of "kept10", with the stepping clock: the identity check before SQL Server's
// statement asks only names that can hold the identity, so the inactive logs should cost little
// (goal: within 1.1 x, a ratio >= 0.91). With another build's zarnaksqlc (`against`), each count's
// backup by this build paired with that one's. Each row's CPU seconds follow it. Each log run
// adds a listed log, each full run makes the previous full inactive.
void keptBackupsRows(Machine& m, int many, const std::string& against, int repeats) {
  auto backup = [&](int kept, const char* typeP, const char* programP, std::vector<double>& cpu) {
    std::string db = "kept" + std::to_string(kept);
    m.settle(db);
    std::vector<std::string> args{"backup", db, typeP};
    for (const std::string& option : m.keptArgs(db)) args.push_back(option);
    BenchProcess run = steppingRun(Machine::command(args), programP);
    if (run.exitCode == 0) cpu.push_back(run.cpuSeconds);
    return wallOf(run);
  };
  auto pairRow = [&](const std::string& what, const char* goalP, int kept, const char* typeP,
                     int otherKept, const char* otherP, const char* beyondP) {
    std::vector<double> cpu[2];
    printWithBeyond(
        benchPairRun(
            what, goalP, repeats, [&] { return backup(kept, typeP, ZARNAKSQLC_PATH, cpu[0]); },
            [&] { return backup(otherKept, typeP, otherP, cpu[1]); }),
        beyondP);
    printCpuRatios("  the same: CPU s", cpu[0], cpu[1]);
  };
  std::string manyText = std::to_string(many);
  for (const char* typeP : {"log", "full"}) {
    std::string type = typeP;
    pairRow("zarnaksqlc " + type + " backup, " + manyText + " inactive logs kept, vs 10", ">= 0.91",
            many, typeP, 10, ZARNAKSQLC_PATH, "  the same: s beyond that with 10 kept");
    if (against.empty()) continue;
    for (int kept : {10, many}) {
      pairRow("zarnaksqlc " + type + " backup, " + std::to_string(kept) +
                  " inactive logs kept, vs the --against build's",
              "(the change)", kept, typeP, kept, against.c_str(),
              "  the same: s of this build's beyond the --against build's");
    }
  }
}

// `zarnaksqlc q hublor kept<many> /all` against the same of "kept<many/10>": the listing of
// every backup kept, inactive ones among them, grows with them in proportion (goal: ten times the
// backups within twice ten times the time, a ratio >= 0.05), in wall and CPU seconds. With
// another build's zarnaksqlc (`against`), each count's listing paired with that build's.
void keptListingRows(Machine& m, int many, const std::string& against, int repeats) {
  auto listing = [&](int kept, const char* programP, std::vector<double>& cpu) {
    std::string db = "kept" + std::to_string(kept);
    m.settle(db);
    std::vector<std::string> args{"q", "hublor", db, "/all"};
    for (const std::string& option : m.keptArgs(db)) args.push_back(option);
    BenchProcess run = benchRunProcess(programP, Machine::command(args));
    if (run.exitCode == 0) cpu.push_back(run.cpuSeconds);
    return wallOf(run);
  };
  auto pairRow = [&](const std::string& what, const char* goalP, int kept, int otherKept,
                     const char* otherP, const char* beyondP) {
    std::vector<double> cpu[2];
    printWithBeyond(
        benchPairRun(
            what, goalP, repeats, [&] { return listing(kept, ZARNAKSQLC_PATH, cpu[0]); },
            [&] { return listing(otherKept, otherP, cpu[1]); }),
        beyondP);
    printCpuRatios("  the same: CPU s", cpu[0], cpu[1]);
  };
  int few = many / 10;
  pairRow("zarnaksqlc q hublor DB /all, " + std::to_string(many) + " vs " + std::to_string(few) +
              " inactive backups",
          ">= 0.05 (2 x 10 times)", many, few, ZARNAKSQLC_PATH,
          "  the same: s beyond the listing of a tenth");
  if (against.empty()) return;
  for (int kept : {few, many}) {
    pairRow("zarnaksqlc q hublor DB /all, " + std::to_string(kept) +
                " inactive backups, vs the --against build's",
            "(the change)", kept, kept, against.c_str(),
            "  the same: s of this build's beyond the --against build's");
  }
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = benchParseOptions(
      argc, argv,
      "usage: clc_bench [--mb N] [--stripes LIST] [--cancels N] [--listing N] [--history N]\n"
      "  zarnaksqlc, process start to end, against a durable copy and n streaming writers.\n"
      "  --mb N        database size in MiB (default 1024)\n"
      "  --stripes L   stripe counts (default 1,2,4,8)\n"
      "  --cancels N   cancelled backups the cancel row counts (default 4 per repeat)\n"
      "  --listing N   the growth row's instances: N and 2N databases (default 1000; 0: no "
      "growth row)\n"
      "  --history N   the sets in the history of the log backup's row (default 1000; 0: no "
      "such row)\n"
      "  --older N     the older sets before the 10 listed backups of the log backup's row over an "
      "old history (default 35000; 0: no such row)\n"
      "  --listed N    the listed logs of the log backup's row against 10 listed logs (default "
      "500; 0: no such row)\n"
      "  --inactive N  the inactive log backups kept of the log and full backup's rows against "
      "10 kept, and of the listing's row against N/10 (default 10000; 0: no such rows)\n"
      "  --against P   another build's zarnaksqlc (the last commit's, say): the listed logs' and "
      "the kept backups' and the listing's rows pair this build's run with P's at each count",
      1024, 16);
  std::vector<int> stripes = {1, 2, 4, 8};
  int cancels = 4 * options.repeats;
  int listing = 1000;
  int history = 1000;
  int older = 35000;
  int listedLogs = 500;
  int inactive = 10000;
  std::string against;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    if (options.rest[i] == "--stripes" && i + 1 < options.rest.size()) {
      stripes = stripeCounts(options.rest[++i]);
    } else if (options.rest[i] == "--cancels" && i + 1 < options.rest.size()) {
      cancels = std::atoi(options.rest[++i].c_str());
      if (cancels < 1 || cancels > 1000) fail("--cancels needs a number from 1 to 1000");
    } else if (options.rest[i] == "--listing" && i + 1 < options.rest.size()) {
      listing = std::atoi(options.rest[++i].c_str());
      if (listing < 0 || listing > 5000) fail("--listing needs a number from 0 to 5000");
    } else if (options.rest[i] == "--history" && i + 1 < options.rest.size()) {
      history = std::atoi(options.rest[++i].c_str());
      if (history < 0 || history > 5000) fail("--history needs a number from 0 to 5000");
    } else if (options.rest[i] == "--older" && i + 1 < options.rest.size()) {
      older = std::atoi(options.rest[++i].c_str());
      if (older < 0 || older > 1000000) fail("--older needs a number from 0 to 1000000");
    } else if (options.rest[i] == "--listed" && i + 1 < options.rest.size()) {
      listedLogs = std::atoi(options.rest[++i].c_str());
      if (listedLogs < 0 || listedLogs > 5000) fail("--listed needs a number from 0 to 5000");
    } else if (options.rest[i] == "--inactive" && i + 1 < options.rest.size()) {
      inactive = std::atoi(options.rest[++i].c_str());
      if (inactive < 0 || inactive > 100000) fail("--inactive needs a number from 0 to 100000");
    } else if (options.rest[i] == "--against" && i + 1 < options.rest.size()) {
      against = options.rest[++i];
      if (::access(against.c_str(), X_OK) != 0) fail("--against: " + against + " is no program");
    } else {
      rest.push_back(options.rest[i]);
    }
  }
  options.rest = rest;
  benchRefuseRest(options, argv[0]);
  if (options.header) benchPrintHeader();
  Machine machine(options.mb);
  std::string size = std::to_string(options.mb) + " MiB";
  long peakKb[2] = {0, 0};
  BenchRow oneStripe, fourStripes;
  for (int n : stripes) {
    long peaks[2] = {0, 0};
    BenchRow backup = stripeRows(machine, n, size, options.repeats, peaks);
    if (n == 1) oneStripe = backup;
    if (n == 4) {
      std::copy(peaks, peaks + 2, peakKb);
      fourStripes = backup;
    }
  }
  if (!oneStripe.ratios.empty() && !fourStripes.ratios.empty()) {
    benchPrintRow(benchRelativeSpeedup("zarnaksqlc backup speed-up 4 vs 1 over the writers' 4 vs 1",
                                       ">= 0.9", oneStripe, fourStripes));
  }
  printMemoryRows(peakKb, std::find(stripes.begin(), stripes.end(), 4) != stripes.end());
  cancelRow(machine, cancels);
  machine.makeOnePage();
  fixedCostRows(options.repeats);
  if (history > 0) {
    machine.makeHistories(history);
    historyRow(machine, history, options.repeats);
  }
  if (older > 0) {
    machine.makeOlderHistory(older);
    olderHistoryRow(machine, older, options.repeats);
  }
  if (listedLogs > 0) {
    machine.makeListedLogs({10, listedLogs});
    if (!against.empty()) machine.makeListedLogs({10, listedLogs}, "against", against.c_str());
    listedLogsRows(machine, listedLogs, against, options.repeats);
  }
  if (inactive > 0) {
    std::vector<int> kept = {10, inactive};
    if (inactive >= 100 && inactive / 10 != 10) kept.push_back(inactive / 10);
    machine.makeKeptBackups(kept);
    keptBackupsRows(machine, inactive, against, options.repeats);
    if (inactive >= 100) keptListingRows(machine, inactive, against, options.repeats);
  }
  machine.makeInstance("MANY", kManyDatabases);
  machine.makeInstance("FEW", kFewDatabases);
  listingRow(machine, options.repeats);
  if (listing > 0) {
    machine.makeInstance("L" + std::to_string(listing), listing);
    machine.makeInstance("L" + std::to_string(2 * listing), 2 * listing);
    listingGrowthRow(machine, listing, options.repeats);
  }
  return 0;
}
