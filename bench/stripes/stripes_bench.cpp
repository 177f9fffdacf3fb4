// The striped path end to end: the emulated engine's BACKUP and RESTORE through virtual
// devices, the agent's transfers (one per stripe, each with its ring) and the storage-manager
// stand-in (one session and one object per stripe), for 1, 2, 4 and 8 stripes, each run paired
// in turn with two references of the same bytes in the same run: a durable copy of the database
// files (`cp`, then a flush of every copy: what a user would do instead) and the machine's
// ceiling, n writers of 1/n of the bytes each that start the write-back as they write, in the
// steps of the store (backup) or of the server's restore writes. Then the speed-up of 4 stripes
// over 1, also over the writers' own, and each part of the path alone at 4 streams against 1 (the
// machine's writers, the store's sessions sending from memory, the engine and the transfers into
// sinks that drop the data), which shows where the speed-up stops. Before every timed run the
// machine's dirty data is written out, so no run pays for the one before. A restore is checked
// once per stripe count against the source's checksums.
//   stripes_bench [--mb N] [--repeats N] [--header]
// Also the peak resident memory of a 4-stripe backup, in a process of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "benchstore.h"
#include "benchsys.h"
#include "pairbench.h"
#include "root.h"
#include "vdi_stripes.h"

namespace {

using namespace sqlengine;
namespace fs = std::filesystem;

constexpr const char* kWith = "BUFFERCOUNT=3, MAXTRANSFERSIZE=1048576, BLOCKSIZE=65536";
constexpr stripes::RingShape kRing{3, 1024};
constexpr std::size_t kMaxStripes = 8;

void fail(const std::string& what) {
  std::fprintf(stderr, "stripes_bench: %s\n", what.c_str());
  std::exit(1);
}

class StripesBench {
 public:
  explicit StripesBench(std::int64_t mb) : m_mb(mb) {
    if (!Instance::create(kDefaultInstance, 9).ok()) fail("cannot create the instance");
    SqlError e;
    m_instance = Instance::open(kDefaultInstance, e);
    if (!m_instance) fail(e.text);
    if (SqlError made = stripes::makeDatabase(*m_instance, "big", mb); !made.ok()) fail(made.text);
    m_source = stripes::checksums(*m_instance, "big");
    Database db;
    if (!m_instance->database("big", db).ok()) fail("the database is gone");
    for (const FileGroup& g : db.groups)
      for (const DbFile& f : g.files) m_files.push_back(m_instance->filePath(f));
    for (const DbFile& f : db.logFiles) m_files.push_back(m_instance->filePath(f));
    fs::create_directories(m_root.path() / "store");
    m_store = std::make_unique<BenchStore>(m_root.path() / "store");
    for (std::size_t i = 0; i < kMaxStripes; ++i) m_sessions.push_back(m_store->openSession());
    m_ids.assign(kMaxStripes + 1, {});
  }
  ~StripesBench() {
    for (uint32_t s : m_sessions) m_store->closeSession(s);
  }

  // A backup into `count` objects; the objects of the run before are removed first.
  double backup(std::size_t count) {
    removeVersions(count);
    benchWaitForDiscards(m_root.path() / "store" / "store");
    ::sync();
    std::vector<std::unique_ptr<BenchSend>> sends(count);
    std::vector<uint64_t>& ids = m_ids[count];
    ids.assign(count, 0);
    double start = benchNow();
    stripes::Outcome o = stripes::backupToSinks(
        *m_instance, "big", count,
        [&](std::size_t i) -> CVdevTestTransfer::Sink {
          sends[i] = std::make_unique<BenchSend>(m_sessions[i], "\\stripe" + std::to_string(i));
          return [s = sends[i].get()](const uint8_t* dataP, uint32_t size) {
            s->data(reinterpret_cast<const char*>(dataP), size);
            return 0;
          };
        },
        kWith, kRing, [&](std::size_t i) { ids[i] = sends[i]->commit(); });
    double seconds = benchNow() - start;
    return o.statement.ok() && allZero(o.transferRcs) ? seconds : -1;
  }

  // The engine and the agent's transfers alone: a backup into `count` sinks that drop what
  // they are given, so that the store plays no part.
  double backupDiscarded(std::size_t count) {
    ::sync();
    double start = benchNow();
    stripes::Outcome o = stripes::backupToSinks(
        *m_instance, "big", count,
        [](std::size_t) -> CVdevTestTransfer::Sink {
          return [](const uint8_t* dataP, uint32_t size) {
            asm volatile("" : : "r"(dataP), "r"(size) : "memory");
            return 0;
          };
        },
        kWith, kRing, [](std::size_t) {});
    double seconds = benchNow() - start;
    return o.statement.ok() && allZero(o.transferRcs) ? seconds : -1;
  }

  // The store alone: `count` sessions at once, each sending 1/count of the database's bytes
  // from memory in the ring's buffer size and committing, one thread each.
  double sendsAlone(std::size_t count) {
    std::uint64_t total = 0;
    for (const fs::path& f : m_files) total += fs::file_size(f);
    removeVersions(0);
    benchWaitForDiscards(m_root.path() / "store" / "store");
    ::sync();
    std::vector<char> block(std::size_t{kRing.bufferKb} << 10, 'z');
    std::vector<uint64_t> ids(count, 0);
    double start = benchNow();
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < count; ++i) {
      senders.emplace_back([&, i] {
        BenchSend send(m_sessions[i], "\\alone" + std::to_string(i));
        std::uint64_t bytes = total * (i + 1) / count - total * i / count;
        for (std::uint64_t done = 0; done < bytes;) {
          auto n = static_cast<uint32_t>(std::min<std::uint64_t>(block.size(), bytes - done));
          send.data(block.data(), n);
          done += n;
        }
        ids[i] = send.commit();
      });
    }
    for (std::thread& t : senders) t.join();
    double seconds = benchNow() - start;
    m_ids[0] = ids;
    return seconds;
  }

  // The machine's own streams: `count` writers of 1/count of the database files each, starting
  // the write-back every `step` bytes.
  double writers(std::size_t count, std::uint64_t step) {
    return benchParallelWriters(m_files, static_cast<int>(count), step,
                                m_root.path() / "reference");
  }

  // A restore of the last backup into `count` objects as database [copy], checked the first
  // time; the copy is dropped afterwards.
  double restore(std::size_t count) {
    ::sync();
    const std::vector<uint64_t>& ids = m_ids[count];
    if (ids.size() != count) return -1;
    double start = benchNow();
    stripes::Outcome o = stripes::restoreFromSources(
        *m_instance, "DATABASE [copy]", count,
        [&](std::size_t i, std::size_t k) -> CVdevTestTransfer::Source {
          if (k > 0) return nullptr;
          auto fetch = std::make_shared<BenchFetch>(m_sessions[i], ids[i]);
          return [fetch](uint8_t* dataP, uint32_t size) {
            return fetch->read(reinterpret_cast<char*>(dataP), size);
          };
        },
        "REPLACE, " + stripes::movesTo("big", m_root.path() / "copy") + ", " + kWith, kRing);
    double seconds = benchNow() - start;
    bool ok = o.statement.ok() && allZero(o.transferRcs);
    if (ok && !m_checked[count]) {
      ok = stripes::checksums(*m_instance, "copy") == m_source;
      if (!ok) std::fprintf(stderr, "stripes_bench: the restored copy differs\n");
      m_checked[count] = true;
    }
    m_instance->removeDatabase("copy");
    return ok ? seconds : -1;
  }

  // The reference: `cp` of the database files, then a flush of every copy.
  double durableCopy() { return benchDurableCopy(m_files, m_root.path() / "reference"); }

 private:
  static bool allZero(const std::vector<int>& rcs) {
    for (int rc : rcs)
      if (rc != 0) return false;
    return !rcs.empty();
  }
  void removeVersions(std::size_t count) {
    for (std::size_t i = 0; i < m_ids[count].size(); ++i)
      if (m_ids[count][i] != 0) benchRemoveVersion(m_sessions[i], m_ids[count][i]);
    m_ids[count].clear();
  }

  std::int64_t m_mb;
  zkroot::ScopedRoot m_root;
  std::unique_ptr<Instance> m_instance;
  std::vector<std::uint64_t> m_source;
  std::vector<fs::path> m_files;
  std::unique_ptr<BenchStore> m_store;
  std::vector<uint32_t> m_sessions;
  std::vector<std::vector<uint64_t>> m_ids;  // per stripe count: the objects of its last backup
  bool m_checked[kMaxStripes + 1] = {};
};

// The derived row: the pairs' measured times of `slow` over those of `fast`, pair by pair.
BenchRow speedup(const std::string& name, const std::string& goal, const BenchRow& slow,
                 const BenchRow& fast) {
  BenchRow row{name, goal, fast.measuredSeconds, slow.measuredSeconds, {}, {}};
  std::size_t n = std::min(slow.measuredSeconds.size(), fast.measuredSeconds.size());
  for (std::size_t k = 0; k < n; ++k)
    row.ratios.push_back(slow.measuredSeconds[k] / fast.measuredSeconds[k]);
  if (n == 0) row.failure = "a run failed";
  return row;
}

// The 4-stripe backup alone in a process of its own: its peak resident memory (counted from
// its own start, where a resource count of a spawned child would count from its parent's peak).
void peakMemoryRow(std::int64_t mb) {
  std::vector<long> kb = benchChildNumbers({"--peak-memory-child", "--mb", std::to_string(mb)});
  double limitMb = 4.0 * kRing.buffers * kRing.bufferKb / 1024 + 64;
  if (kb.size() != 1 || kb[0] <= 0) {
    std::printf("%-64s FAILED: the backup failed\n", "in-process peak memory, 4-stripe backup");
    return;
  }
  double peakMb = static_cast<double>(kb[0]) / 1024;
  std::printf("%-64s %10.1f %10.1f %7s %7.2f %7s  %s\n",
              "in-process peak MiB, 4-stripe backup (engine and store inside)", peakMb, limitMb, "",
              limitMb / peakMb, "", ">= 1.0 (limit / peak)");
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = benchParseOptions(
      argc, argv,
      "usage: stripes_bench [--mb N]\n  The striped backup and restore path against a durable "
      "copy and n streaming writers, for 1, 2, 4 and 8 stripes.\n  --mb N        database size in "
      "MiB (default 1024)",
      1024, 16);
  std::int64_t mb = options.mb;
  bool peakChild = options.rest.size() == 1 && options.rest[0] == "--peak-memory-child";
  if (peakChild) options.rest.clear();
  benchRefuseRest(options, argv[0]);
  if (peakChild) {  // the process that measures its peak memory
    StripesBench bench(mb);
    if (bench.backup(4) <= 0) return 1;
    std::printf("%ld\n", benchPeakResidentKb());
    return 0;
  }
  if (options.header) benchPrintHeader();
  StripesBench bench(mb);
  std::string size = std::to_string(mb) + " MiB";
  // Per kind (backup, restore) and stripe count: the rows against cp+flush and the writers.
  BenchTwoRows rows[2][kMaxStripes + 1];
  const char* kinds[] = {"backup", "restore"};
  auto copy = [&] { return bench.durableCopy(); };
  for (std::size_t n : {1, 2, 4, 8}) {
    std::string what = size + ", " + std::to_string(n) + " stripe" + (n > 1 ? "s" : "");
    for (int kind = 0; kind < 2; ++kind) {
      // The writers start their write-back in the steps of the path's writer: the store's for
      // a backup, the server's for the database files of a restore.
      std::uint64_t step = kind == 0 ? kBenchStoreWriteBackStep : kBenchServerWriteBackStep;
      rows[kind][n] = benchTripleRun(
          std::string(kinds[kind]) + " " + what, "cp+flush", n == 4 ? ">= 1.0" : "",
          benchWritersName(static_cast<int>(n), step), ">= 0.9", options.repeats,
          [&] { return kind == 0 ? bench.backup(n) : bench.restore(n); }, copy,
          [&] { return bench.writers(n, step); });
      benchPrintRow(rows[kind][n].first);
      benchPrintRow(rows[kind][n].second);
    }
  }
  // More stripes are worth what more parallel writers are worth on this machine's disk: the
  // speed-up of 4 stripes over 1, and the same over the writers' own speed-up.
  for (int kind = 0; kind < 2; ++kind) {
    std::string name = kinds[kind];
    benchPrintRow(speedup(name + " 4 stripes vs 1 stripe (speed-up)", "", rows[kind][1].second,
                          rows[kind][4].second));
    benchPrintRow(benchRelativeSpeedup(name + " speed-up 4 vs 1 over the writers' 4 vs 1", ">= 0.9",
                                       rows[kind][1].second, rows[kind][4].second));
  }
  // Where the stripes' speed-up stops: each part of the path alone, 4 streams against 1.
  auto scaling = [&](const std::string& what, const std::function<double(std::size_t)>& path) {
    benchPrintRow(benchPairRun(
        what + ", 4 vs 1 (speed-up)", "", options.repeats, [&] { return path(4); },
        [&] { return path(1); }));
  };
  scaling("machine: writers, write-back every 1 MiB",
          [&](std::size_t n) { return bench.writers(n, kBenchStoreWriteBackStep); });
  scaling("store alone: sessions sending from memory",
          [&](std::size_t n) { return bench.sendsAlone(n); });
  scaling("engine and transfers alone: sinks drop the data",
          [&](std::size_t n) { return bench.backupDiscarded(n); });
  peakMemoryRow(mb);
  return 0;
}
