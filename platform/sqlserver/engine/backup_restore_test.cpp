// BACKUP and RESTORE through virtual devices, with a small backup application in the test
// serving the devices from memory.
#include "backup_restore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "media.h"
#include "media_client_testutil.h"
#include "recovery_path.h"
#include "root.h"
#include "sqltime.h"

namespace {

using namespace sqlengine;
using enginetest::MediaClient;
using enginetest::Medium;
using enginetest::run;

// "VIRTUAL_DEVICE=N'set', VIRTUAL_DEVICE=N'set-B', ..." as the client names them.
std::string devicesOf(const std::u16string& setName, DWORD count) {
  std::string text;
  for (const std::u16string& name : vditest::deviceNames(setName, count)) {
    text += (text.empty() ? "" : ", ") + std::string("VIRTUAL_DEVICE=N'") +
            std::string(name.begin(), name.end()) + "'";
  }
  return text;
}

// The medium as a store that damaged it would give it back: the line `key=...` of each of its
// headers (the body's and the trailer's) reads `key=value`.
Medium withHeaderLine(Medium m, const std::string& key, const std::string& value) {
  MediaHeader h;
  EXPECT_TRUE(decodeMediaHeader(reinterpret_cast<const std::byte*>(m.data()), m.size(), h));
  for (std::uint64_t at : {std::uint64_t{0}, h.familyBytes}) {
    char* header = reinterpret_cast<char*>(m.data() + at);
    std::string text(header, strnlen(header, kMediaHeaderSize));
    std::size_t line = text.find("\n" + key + "=") + 1;
    EXPECT_NE(line, 0u) << key;
    text = text.substr(0, line) + key + "=" + value + text.substr(text.find('\n', line));
    std::memset(header, 0, kMediaHeaderSize);
    std::memcpy(header, text.data(), text.size());
  }
  return m;
}

class BackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override { open(serverVersion()); }
  void TearDown() override { fixSqlTime(0); }
  virtual int serverVersion() const { return 8; }
  void open(int version) {
    ASSERT_TRUE(Instance::create(kDefaultInstance, version).ok());
    SqlError e;
    m_instance = Instance::open(kDefaultInstance, e);
    ASSERT_TRUE(m_instance) << e.text;
    Database db;
    db.name = "sales";
    db.groups = {{kPrimaryGroup, {{0, "sales_data", "", 1024}, {0, "sales_data2", "", 256}}},
                 {"G2", {{0, "sales_g2", "", 512}}}};
    db.logFiles = {{0, "sales_log", "", 64}};
    ASSERT_TRUE(m_instance->createDatabase(db).ok());
    writePages("sales_data", 0, 100, 1);
    writePages("sales_data", 120, 7, 2);
    writePages("sales_data2", 3, 20, 3);
    writePages("sales_g2", 10, 40, 4);
    appendLog({1000, 2000}, "");
  }
  void writePages(const std::string& file, std::uint64_t first, std::uint64_t count, int seed) {
    ASSERT_TRUE(
        m_instance->writeTestPages("sales", file, first, count, {true, std::uint64_t(seed), ""})
            .ok());
  }
  // Writes pages as another process would, through an instance object of its own (the
  // backup's reads and this write share no lock of the process).
  void writeElsewhere(const std::string& file, std::uint64_t first, std::uint64_t count, int seed) {
    SqlError e;
    std::unique_ptr<Instance> other = Instance::open(kDefaultInstance, e);
    ASSERT_TRUE(other) << e.text;
    e = other->writeTestPages("sales", file, first, count, {true, std::uint64_t(seed), ""});
    ASSERT_TRUE(e.ok()) << e.text;
  }
  void appendLog(std::vector<std::int64_t> times, const std::string& markOnLast) {
    std::vector<LogRecord> records;
    for (std::int64_t t : times) records.push_back(LogRecord{0, kBase + t, ""});
    records.back().mark = markOnLast;
    ASSERT_TRUE(m_instance->appendLog("sales", records).ok());
  }
  // The database "clock", whose log holds page writes only, stamped by the server's clock.
  void makeClock() {
    Database clock;
    clock.name = "clock";
    clock.groups = {{kPrimaryGroup, {{0, "clock_data", "", 256}}}};
    clock.logFiles = {{0, "clock_log", "", 64}};
    ASSERT_TRUE(m_instance->createDatabase(clock).ok());
  }
  void changeClock(int seed) {
    SqlError e = m_instance->writeTestPages("clock", "clock_data", 0, 8,
                                            {true, static_cast<std::uint64_t>(seed), ""});
    ASSERT_TRUE(e.ok()) << e.text;
  }
  // A device set's name of its own: letters, as many runs of a test as it takes.
  std::u16string setSuffix() {
    std::u16string suffix;
    for (int n = m_sets++;; n = n / 26 - 1) {
      suffix.insert(suffix.begin(), char16_t(u'a' + n % 26));
      if (n < 26) return suffix;
    }
  }
  // Backs the database up through count devices; the media come back in family order.
  // duringCopy, when set, runs when device 0 is handed its third write, before it is answered.
  std::vector<Medium> backup(const std::string& kind, DWORD count, const std::string& with = "",
                             const std::function<void()>& duringCopy = {}) {
    std::u16string set = u"bk" + setSuffix();
    MediaClient client(set, count, 0);
    int writes = 0;  // device 0's, on its thread
    if (duringCopy) {
      client.onCommand = [&](std::size_t device, VDC_Command* c) {
        if (device == 0 && c->commandCode == VDC_Write && ++writes == 3) duringCopy();
        return true;
      };
    }
    client.start();
    // kind is DATABASE or LOG, or the whole target with its files.
    std::string target = kind.find('[') == std::string::npos ? kind + " [sales]" : kind;
    std::string text = "BACKUP " + target + " TO " + devicesOf(set, count);
    if (!with.empty()) text += " WITH " + with;
    SqlError e = run(*m_instance, text);
    EXPECT_TRUE(e.ok()) << text << ": " << e.text;
    client.join();
    return client.allWritten();
  }
  // Restores from the media, device i reading perDevice[i] in order. duringRead, when set,
  // runs when device 0 is asked for its first read, before it is answered.
  SqlError restore(const std::string& what, const std::vector<std::vector<Medium>>& perDevice,
                   const std::string& with = "", const std::function<void()>& duringRead = {}) {
    std::u16string set = u"rs" + setSuffix();
    DWORD count = static_cast<DWORD>(perDevice.size());
    MediaClient client(set, count, VDF_Removable);
    for (std::size_t i = 0; i < perDevice.size(); ++i)
      for (const Medium& m : perDevice[i]) client.queue(i, m);
    int reads = 0;  // device 0's, on its thread
    if (duringRead) {
      client.onCommand = [&](std::size_t device, VDC_Command* c) {
        if (device == 0 && c->commandCode == VDC_Read && ++reads == 1) duringRead();
        return true;
      };
    }
    client.start();
    std::string text = "RESTORE " + what + " FROM " + devicesOf(set, count);
    if (!with.empty()) text += " WITH " + with;
    SqlError e = run(*m_instance, text);
    client.join();
    return e;
  }
  // MOVE clauses for sales_data, sales_data2, sales_g2 and sales_log, in that order.
  static std::string moveTo(const std::vector<std::string>& paths) {
    const char* files[] = {"sales_data", "sales_data2", "sales_g2", "sales_log"};
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i)
      text += std::string(i == 0 ? "" : ", ") + "MOVE N'" + files[i] + "' TO N'" + paths[i] + "'";
    return text;
  }
  // A restore of the full set with these moves, as a new database or over sales, is refused as
  // two files of the set on one file, and changes nothing (sales's checksums stay `before`).
  void expectTwoFilesOnOne(const std::vector<Medium>& full, const std::string& moves,
                           const std::vector<std::uint64_t>& before, const char* what) {
    SqlError e = restore("DATABASE [fresh]", {full}, moves);
    EXPECT_EQ(e.number, kMsgFileClaimedTwice) << what << ": " << e.text;
    EXPECT_NE(e.text.find("is claimed by"), std::string::npos) << e.text;
    Database fresh;
    EXPECT_EQ(m_instance->database("fresh", fresh).number, kMsgDatabaseNotFound) << what;
    e = restore("DATABASE [sales]", {full}, "REPLACE, " + moves);
    EXPECT_EQ(e.number, kMsgFileClaimedTwice) << what << ": " << e.text;
    EXPECT_EQ(sums("sales"), before) << what;
    EXPECT_EQ(status("sales"), kStatusNormal) << what;
  }
  // Moves into the folder moved/<to>, made first: the server makes no folder for a target.
  std::string moves(const std::string& to) {
    std::string dir = (zkroot::rootDir() / "moved" / to).string();
    std::filesystem::create_directories(dir);
    return "MOVE N'sales_data' TO N'" + dir + "/a.mdf', MOVE N'sales_data2' TO N'" + dir +
           "/b.ndf', MOVE N'sales_g2' TO N'" + dir + "/c.ndf', MOVE N'sales_log' TO N'" + dir +
           "/d.ldf'";
  }
  std::vector<std::uint64_t> sums(const std::string& db) {
    std::vector<Instance::FileChecksum> files;
    EXPECT_TRUE(m_instance->checksums(db, files).ok());
    std::vector<std::uint64_t> out;
    for (const auto& f : files) out.push_back(f.checksum);
    return out;
  }
  // The catalogue's count of used pages of each data file.
  std::vector<std::int64_t> usedPages(const std::string& db) {
    Database d;
    EXPECT_TRUE(m_instance->database(db, d).ok());
    std::vector<std::int64_t> out;
    for (const FileGroup& g : d.groups)
      for (const DbFile& f : g.files) out.push_back(f.usedPages);
    return out;
  }
  // The times of the log's plain records (page writes carry the time they were made).
  std::vector<std::int64_t> logTimes(const std::string& db) {
    std::vector<LogRecord> log;
    EXPECT_TRUE(m_instance->readLog(db, log).ok());
    std::vector<std::int64_t> out;
    for (const LogRecord& r : log)
      if (!r.pages) out.push_back(r.timeMs - kBase);
    return out;
  }
  int status(const std::string& db) {
    Database d;
    EXPECT_TRUE(m_instance->database(db, d).ok());
    return d.status;
  }
  static std::string timeText(std::int64_t t) { return formatSqlTime(kBase + t); }

  // The log records the tests write are a day ahead of the server's clock, so that each comes
  // after the backups taken before it, as on a server.
  static inline const std::int64_t kBase = sqlTimeNow() + 24 * 3600 * 1000;
  zkroot::ScopedRoot m_root;
  std::unique_ptr<Instance> m_instance;
  int m_sets = 0;
};

TEST_F(BackupRestoreTest, FamiliesCarryHeadersAndRestoreInAnyOrderOnFewerDevices) {
  std::vector<Medium> media = backup("DATABASE", 4, "MAXTRANSFERSIZE=65536, BLOCKSIZE=4096");
  ASSERT_EQ(media.size(), 4u);
  Database db;
  ASSERT_TRUE(m_instance->database("sales", db).ok());
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::byte* bytes = reinterpret_cast<const std::byte*>(media[i].data());
    MediaHeader h;
    ASSERT_TRUE(decodeMediaHeader(bytes, media[i].size(), h));
    EXPECT_EQ(h.family, i + 1);
    EXPECT_EQ(h.familyCount, 4u);
    EXPECT_EQ(h.database, "sales");
    EXPECT_FALSE(h.trailer);
    EXPECT_EQ(h.familyBytes % 4096, 0u);
    // The body, then the trailer with the sequence number the copy ended at.
    MediaHeader t;
    ASSERT_LT(h.familyBytes, media[i].size());
    ASSERT_TRUE(decodeMediaHeader(bytes + h.familyBytes, media[i].size() - h.familyBytes, t));
    EXPECT_TRUE(t.trailer);
    EXPECT_EQ(t.setId, h.setId);
    EXPECT_EQ(t.family, i + 1);
    EXPECT_EQ(t.lastLsn, db.nextLsn);
    EXPECT_EQ(h.familyBytes + t.familyBytes, media[i].size());
    EXPECT_EQ(t.familyBytes % 4096, 0u);
  }
  std::vector<std::uint64_t> source = sums("sales");

  SqlError e =
      restore("DATABASE [two]", {{media[2], media[0]}, {media[3], media[1]}}, moves("two"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("two"), source);
  EXPECT_EQ(usedPages("two"), usedPages("sales"));
  EXPECT_EQ(status("two"), kStatusNormal);

  e = restore("DATABASE [one]", {{media[1], media[3], media[0], media[2]}}, moves("one"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("one"), source);
  EXPECT_EQ(usedPages("one"), usedPages("sales"));

  // Over the source itself: only with REPLACE once it is online... unless it is the same
  // database on a server before 2005, which takes it back.
  e = restore("DATABASE [two]", {{media[0], media[1], media[2], media[3]}}, moves("two2"));
  EXPECT_EQ(e.number, kMsgOtherDatabase) << e.text;
  e = restore("DATABASE [two]", {{media[0], media[1], media[2], media[3]}},
              "REPLACE, " + moves("two3"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("two"), source);
}

// REPLACE over the database writes over its files in place: pages changed since the backup
// come back, and pages the set does not hold, used since, become zero again.
TEST_F(BackupRestoreTest, AReplaceOverTheDatabaseLeavesNoPageOfItsOwn) {
  std::vector<Medium> media = backup("DATABASE", 2);
  std::vector<std::uint64_t> source = sums("sales");
  std::vector<std::int64_t> used = usedPages("sales");
  writePages("sales_data", 0, 10, 8);   // backed-up pages changed
  writePages("sales_data", 105, 5, 9);  // pages between backed-up ones
  writePages("sales_data2", 0, 3, 10);  // before them
  writePages("sales_g2", 60, 4, 11);    // after them, to the file's end
  ASSERT_NE(sums("sales"), source);

  SqlError e = restore("DATABASE [sales]", {{media[1]}, {media[0]}}, "REPLACE");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("sales"), source);
  EXPECT_EQ(usedPages("sales"), used);
  EXPECT_EQ(status("sales"), kStatusNormal);
}

TEST_F(BackupRestoreTest, FamiliesMissingTwiceOrFromAnotherSetFailTheRestore) {
  std::vector<Medium> media = backup("DATABASE", 2);
  std::vector<Medium> other = backup("DATABASE", 2);
  struct Case {
    const char* what;
    std::vector<std::vector<Medium>> perDevice;
    int message;
  };
  const Case cases[] = {
      {"one family missing", {{media[1]}}, kMsgFamilyMissing},
      {"a family twice", {{media[0], media[0], media[1]}}, kMsgDuplicateFamily},
      {"a family of another set", {{media[0], other[1]}}, kMsgFamilyMalformed},
      {"no media at all", {{}}, kMsgFamilyMissing},
      {"a truncated family",
       {{media[0], Medium(media[1].begin(), media[1].end() - 512)}},
       kMsgFamilyMalformed},
      {"a lineage's point that is no number",
       {{media[0], withHeaderLine(media[1], "lineage", "0A1B-C2:12x")}},
       kMsgFamilyMalformed},
      {"a lineage's point past the largest sequence number",
       {{withHeaderLine(media[0], "lineage", "0A1B-C2:18446744073709551616"), media[1]}},
       kMsgFamilyMalformed},
      {"a path that is no path's id",
       {{withHeaderLine(media[0], "last-fork", "0A1B C2"), media[1]}},
       kMsgFamilyMalformed},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "bad" + std::to_string(n++);
    SqlError e = restore("DATABASE [" + name + "]", c.perDevice, moves(name));
    EXPECT_EQ(e.number, c.message) << c.what << ": " << e.text;
    EXPECT_NE(e.text.find("RESTORE DATABASE is terminating abnormally."), std::string::npos);
  }
}

// Full, differential and three logs (a mark in the second); restored step by step and to a
// point in time inside the second log.
TEST_F(BackupRestoreTest, ChainRestoresToAPointInTimeAndRefusesTheNextLog) {
  std::vector<Medium> full = backup("DATABASE", 1);
  writePages("sales_g2", 50, 5, 9);
  writePages("sales_data", 90, 20, 10);  // ten pages used before, ten new
  std::vector<Medium> diff = backup("DATABASE", 2, "DIFFERENTIAL");
  appendLog({3000, 3100, 3200}, "");
  std::vector<Medium> log1 = backup("LOG", 1);
  appendLog({4000, 4100, 4200}, "");
  appendLog({4300}, "m1");
  appendLog({4400}, "");
  std::vector<Medium> log2 = backup("LOG", 1);
  appendLog({5000}, "");
  std::vector<Medium> log3 = backup("LOG", 1);

  // Each step of the sequence, and the faults on the way.
  std::string m = moves("chain");
  EXPECT_EQ(restore("DATABASE [chain]", {diff}, m).number, kMsgDatabaseNotFound);
  ASSERT_TRUE(restore("DATABASE [chain]", {full}, "NORECOVERY, " + m).ok());
  EXPECT_EQ(status("chain"), kStatusLoading);
  EXPECT_EQ(restore("LOG [chain]", {log2}, "NORECOVERY").number, kMsgLogTooLate);
  ASSERT_TRUE(restore("DATABASE [chain]", {{diff[1], diff[0]}}, "NORECOVERY").ok());
  std::filesystem::path undo = zkroot::rootDir() / "undo.dat";
  ASSERT_TRUE(restore("LOG [chain]", {log1}, "STANDBY = N'" + undo.string() + "'").ok());
  EXPECT_EQ(status("chain"), kStatusStandby);
  EXPECT_TRUE(std::filesystem::exists(undo));
  EXPECT_EQ(restore("LOG [chain]", {log1}, "NORECOVERY").number, kMsgLogTooEarly);
  SqlError e = restore("LOG [chain]", {log2}, "RECOVERY, STOPAT = N'" + timeText(4150) + "'");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(logTimes("chain"),
            (std::vector<std::int64_t>{1000, 2000, 3000, 3100, 3200, 4000, 4100}));
  EXPECT_EQ(status("chain"), kStatusNormal);
  e = restore("LOG [chain]", {log3}, "RECOVERY");
  EXPECT_EQ(e.number, kMsgRestoreSequenceEnded) << e.text;

  // The pages of the differential came in: the data files equal the source's.
  std::vector<std::uint64_t> source = sums("sales");
  std::vector<std::uint64_t> chain = sums("chain");
  source.pop_back();  // the logs differ: the source's was truncated by its log backups
  chain.pop_back();
  EXPECT_EQ(chain, source);
  EXPECT_EQ(usedPages("chain"), usedPages("sales"));

  // A differential on a database that is not waiting for it.
  EXPECT_EQ(restore("DATABASE [chain]", {diff}, "NORECOVERY").number, kMsgDiffWithoutBase);
}

// Page writes are logged: a chain restored with every log and without the differential gives
// the same files as one restored through the differential, pages written twice across the logs
// included.
TEST_F(BackupRestoreTest, LogsCarryPageWritesSoEveryRoadGivesTheSameFiles) {
  std::vector<Medium> full = backup("DATABASE", 1);
  writePages("sales_data", 5, 10, 20);
  writePages("sales_g2", 55, 3, 21);  // pages never used before
  appendLog({3000}, "");
  std::vector<Medium> log1 = backup("LOG", 1);
  writePages("sales_data", 8, 4, 22);  // over pages of the first log
  std::vector<Medium> diff = backup("DATABASE", 1, "DIFFERENTIAL");
  writePages("sales_data2", 0, 30, 23);
  std::vector<Medium> log2 = backup("LOG", 1);
  writePages("sales_data", 0, 12, 24);
  appendLog({4000}, "");
  std::vector<Medium> log3 = backup("LOG", 1);
  std::vector<std::uint64_t> source = sums("sales");
  source.pop_back();  // the log differs: the source's was truncated by its log backups

  const struct {
    const char* road;
    std::vector<const std::vector<Medium>*> steps;
  } roads[] = {
      {"every log", {&full, &log1, &log2, &log3}},
      {"the differential", {&full, &diff, &log2, &log3}},
      {"the differential after the first log", {&full, &log1, &diff, &log2, &log3}},
  };
  int n = 0;
  for (const auto& r : roads) {
    std::string name = "road" + std::to_string(n++);
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
      bool last = i + 1 == r.steps.size();
      bool log = r.steps[i] != &full && r.steps[i] != &diff;
      std::string with = last ? "RECOVERY" : "NORECOVERY";
      if (i == 0) with += ", " + moves(name);
      SqlError e = restore((log ? "LOG [" : "DATABASE [") + name + "]", {*r.steps[i]}, with);
      ASSERT_TRUE(e.ok()) << r.road << " step " << i << ": " << e.text;
    }
    std::vector<std::uint64_t> restored = sums(name);
    restored.pop_back();
    EXPECT_EQ(restored, source) << r.road;
    EXPECT_EQ(usedPages(name), usedPages("sales")) << r.road;
  }
}

TEST_F(BackupRestoreTest, MarksStopAtOrBeforeTheMarkedRecord) {
  std::vector<Medium> full = backup("DATABASE", 1);
  appendLog({3000}, "");
  appendLog({3100}, "m1");
  appendLog({3200}, "m1");  // the same mark again, later
  std::vector<Medium> log1 = backup("LOG", 1);
  struct Case {
    std::string stop;
    std::vector<std::int64_t> times;
  };
  const Case cases[] = {
      {"STOPATMARK = N'm1'", {1000, 2000, 3000, 3100}},
      {"STOPBEFOREMARK = N'm1'", {1000, 2000, 3000}},
      {"STOPATMARK = N'm1' AFTER N'" + timeText(3150) + "'", {1000, 2000, 3000, 3100, 3200}},
      {"STOPAT = N'" + timeText(9000) + "'", {1000, 2000, 3000, 3100, 3200}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "mark" + std::to_string(n++);
    ASSERT_TRUE(restore("DATABASE [" + name + "]", {full}, "NORECOVERY, " + moves(name)).ok());
    SqlError e = restore("LOG [" + name + "]", {log1}, "RECOVERY, " + c.stop);
    ASSERT_TRUE(e.ok()) << c.stop << ": " << e.text;
    EXPECT_EQ(logTimes(name), c.times) << c.stop;
  }
}

TEST_F(BackupRestoreTest, AStopPointPastALogsEndWaitsForTheNextLog) {
  std::vector<Medium> full = backup("DATABASE", 1);
  appendLog({3000, 3100}, "");
  std::vector<Medium> log1 = backup("LOG", 1);
  appendLog({4000, 4100}, "m1");
  appendLog({4200}, "");
  std::vector<Medium> log2 = backup("LOG", 1);
  const struct {
    std::string stop;
    std::vector<std::int64_t> times;
  } cases[] = {
      {"STOPAT = N'" + timeText(4050) + "'", {1000, 2000, 3000, 3100, 4000}},
      {"STOPATMARK = N'm1'", {1000, 2000, 3000, 3100, 4000, 4100}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "pit" + std::to_string(n++);
    ASSERT_TRUE(restore("DATABASE [" + name + "]", {full}, "NORECOVERY, " + moves(name)).ok());
    SqlError e = restore("LOG [" + name + "]", {log1}, "RECOVERY, " + c.stop);
    ASSERT_TRUE(e.ok()) << c.stop << ": " << e.text;
    EXPECT_EQ(status(name), kStatusLoading) << c.stop;  // the point lies in the next log
    e = restore("LOG [" + name + "]", {log2}, "RECOVERY, " + c.stop);
    ASSERT_TRUE(e.ok()) << c.stop << ": " << e.text;
    EXPECT_EQ(status(name), kStatusNormal) << c.stop;
    EXPECT_EQ(logTimes(name), c.times) << c.stop;
  }
}

// A log backup holds the log up to when it was taken: a stop point after the point restored and
// no later than that lies in it, though no record of it comes after the point. The restore stops
// there and recovers the database as it stood then; a later log is refused, the sequence ended.
TEST_F(BackupRestoreTest, AStopPointBeforeALogBackupWasTakenStopsInThatLog) {
  makeClock();
  auto change = [&](int seed) { changeClock(seed); };
  auto dataSum = [&] { return sums("clock").front(); };
  // The server's clock stands where the test sets it, each step at a millisecond of its own:
  // the stop point comes after the writes before it and before the log backup is taken,
  // however fast the machine runs them.
  const std::int64_t start = sqlTimeNow();
  auto at = [&](std::int64_t ms) { fixSqlTime(start + ms); };
  at(0);
  change(1);
  at(10);
  std::vector<Medium> full = backup("DATABASE [clock]", 1);
  at(20);
  change(2);
  std::uint64_t atStop = dataSum();
  std::string stop = "RECOVERY, STOPAT = N'" + formatSqlTime(start + 30) + "'";
  at(40);
  std::vector<Medium> log1 = backup("LOG [clock]", 1);
  at(50);
  change(3);
  at(60);
  std::vector<Medium> log2 = backup("LOG [clock]", 1);
  ASSERT_TRUE(restore("DATABASE [clock]", {full}, "REPLACE, NORECOVERY").ok());
  SqlError e = restore("LOG [clock]", {log1}, stop);
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("clock"), kStatusNormal);
  EXPECT_EQ(dataSum(), atStop);
  e = restore("LOG [clock]", {log2}, stop);
  EXPECT_EQ(e.number, kMsgRestoreSequenceEnded) << e.text;
  EXPECT_EQ(dataSum(), atStop);
}

// A log holds the time from when its log began: the first log after a restore that recovered
// the database began at that recovery. A stop point before it is refused as too early (4338),
// though the database stands at an earlier point (the full backup restored), and the database
// waits; the log before the restore places the same point, and a point after the recovery
// stops in the later log, records or none before it.
TEST_F(BackupRestoreTest, AStopPointBeforeALogBeganIsRefusedAsTooEarly) {
  makeClock();
  auto change = [&](int seed) { changeClock(seed); };
  auto dataSum = [&] { return sums("clock").front(); };
  const std::int64_t start = sqlTimeNow();
  auto at = [&](std::int64_t ms) { fixSqlTime(start + ms); };
  at(0);
  change(1);
  at(10);
  std::vector<Medium> full = backup("DATABASE [clock]", 1);
  std::uint64_t atFull = dataSum();
  at(20);
  change(2);
  std::uint64_t atT = dataSum();
  at(40);
  std::vector<Medium> before = backup("LOG [clock]", 1);  // holds T = 30
  at(50);
  change(3);
  at(60);
  ASSERT_TRUE(restore("DATABASE [clock]", {full}, "REPLACE, RECOVERY").ok());
  at(70);
  change(4);
  std::uint64_t at75 = dataSum();
  at(80);
  std::vector<Medium> after = backup("LOG [clock]", 1);  // began at the recovery, at 60
  at(90);
  auto stopAt = [&](std::int64_t ms) {
    return "RECOVERY, STOPAT = N'" + formatSqlTime(start + ms) + "'";
  };

  ASSERT_TRUE(restore("DATABASE [clock]", {full}, "REPLACE, NORECOVERY").ok());
  SqlError e = restore("LOG [clock]", {after}, stopAt(30));
  EXPECT_EQ(e.number, kMsgStopTooEarly) << e.text;
  EXPECT_NE(e.text.find("The STOPAT clause specifies a point too early"), std::string::npos);
  EXPECT_NE(e.text.find("RESTORE LOG is terminating abnormally."), std::string::npos);
  EXPECT_EQ(status("clock"), kStatusLoading);
  e = restore("LOG [clock]", {before}, stopAt(30));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(dataSum(), atT);

  const struct {
    std::int64_t stop;
    std::uint64_t sum;
  } held[] = {{65, atFull}, {75, at75}};
  for (const auto& c : held) {
    ASSERT_TRUE(restore("DATABASE [clock]", {full}, "REPLACE, NORECOVERY").ok());
    e = restore("LOG [clock]", {after}, stopAt(c.stop));
    ASSERT_TRUE(e.ok()) << c.stop << ": " << e.text;
    EXPECT_EQ(status("clock"), kStatusNormal) << c.stop;
    EXPECT_EQ(dataSum(), c.sum) << c.stop;
  }
}

// A log restore killed after the database's log took the log backup's records but before its
// restored point moved on: running it again takes each record once, with or without a stop
// point, and the next log follows on.
TEST_F(BackupRestoreTest, ALogRestoreRunAgainAfterAKillTakesEachRecordOnce) {
  std::vector<Medium> full = backup("DATABASE", 1);
  appendLog({3000, 3100}, "");
  std::vector<Medium> log1 = backup("LOG", 1);
  appendLog({4000}, "");
  std::vector<Medium> log2 = backup("LOG", 1);
  const struct {
    std::string options;
    std::vector<std::int64_t> times;
  } cases[] = {
      {"NORECOVERY", {1000, 2000, 3000, 3100}},
      {"NORECOVERY, STOPAT = N'" + timeText(3050) + "'", {1000, 2000, 3000}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "again" + std::to_string(n++);
    ASSERT_TRUE(restore("DATABASE [" + name + "]", {full}, "NORECOVERY, " + moves(name)).ok());
    const char* const keys[] = {kPropRestoreLsn, kPropStopReached, kPropRestoreByLog};
    std::string before[3];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(m_instance->property(name, keys[k], before[k]).ok());
    ASSERT_TRUE(restore("LOG [" + name + "]", {log1}, c.options).ok()) << c.options;
    // What a kill right after the log was written leaves: the restored point where it was.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(m_instance->setProperty(name, keys[k], before[k]).ok());
    SqlError e = restore("LOG [" + name + "]", {log1}, c.options);
    ASSERT_TRUE(e.ok()) << c.options << ": " << e.text;
    EXPECT_EQ(logTimes(name), c.times) << c.options;
  }
  SqlError e = restore("LOG [again0]", {log2}, "RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(logTimes("again0"), (std::vector<std::int64_t>{1000, 2000, 3000, 3100, 4000}));
}

// A chain of more log records than the log files hold (a 64 KB log: 128 records; twelve logs
// of twenty records and a page write) restores as on the server: the records already in the
// pages make room, on standby and to a stop point in the last log alike, and the database
// recovered takes new records and a log backup.
TEST_F(BackupRestoreTest, AChainLongerThanTheLogFilesRestores) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::vector<Medium>> logs;
  std::vector<std::int64_t> times;
  for (int i = 0; i < 12; ++i) {
    for (int r = 0; r < 20; ++r) times.push_back(10000 + i * 100 + r);
    appendLog(std::vector<std::int64_t>(times.end() - 20, times.end()), "");
    writePages("sales_g2", 50 + i, 1, 40 + i);
    logs.push_back(backup("LOG", 1));
  }
  std::vector<std::uint64_t> source = sums("sales");
  source.pop_back();  // the log differs: the source's was truncated by its log backups
  std::filesystem::path undo = zkroot::rootDir() / "undo.dat";
  const struct {
    const char* what;
    std::string last;  // how the last log is restored
    std::int64_t lastTime;
    bool whole;  // the last page write, after the last log's records, is restored
  } cases[] = {
      {"to the end", "RECOVERY", times.back(), true},
      {"to a stop point in the last log",
       "RECOVERY, STOPAT = N'" + timeText(times.back() - 10) + "'", times.back() - 10, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "long" + std::to_string(n++);
    ASSERT_TRUE(restore("DATABASE [" + name + "]", {full}, "NORECOVERY, " + moves(name)).ok());
    for (std::size_t i = 0; i + 1 < logs.size(); ++i) {
      std::string with = i % 2 == 0 ? "NORECOVERY" : "STANDBY = N'" + undo.string() + "'";
      SqlError e = restore("LOG [" + name + "]", {logs[i]}, with);
      ASSERT_TRUE(e.ok()) << c.what << ", log " << i << ": " << e.text;
    }
    SqlError e = restore("LOG [" + name + "]", {logs.back()}, c.last);
    ASSERT_TRUE(e.ok()) << c.what << ": " << e.text;
    EXPECT_EQ(status(name), kStatusNormal) << c.what;
    EXPECT_EQ(logTimes(name).back(), c.lastTime) << c.what;
    std::vector<std::uint64_t> restored = sums(name);
    restored.pop_back();
    EXPECT_EQ(restored == source, c.whole) << c.what;
  }
  std::vector<LogRecord> more(100);
  SqlError e = m_instance->appendLog("long0", more);
  ASSERT_TRUE(e.ok()) << e.text;
  backup("LOG [long0]", 1);
}

// A stop point before the point already restored (before the full backup ended, before a
// record it holds, between the full and the differential restored) is refused, whether the
// database recorded that point or only the log's records before it tell: the database stays
// restoring, and the same log then restores to a stop point it holds.
TEST_F(BackupRestoreTest, AStopPointBeforeThePointRestoredIsRefusedAndTheDatabaseWaits) {
  std::vector<Medium> full = backup("DATABASE", 1);  // records at 1000 and 2000
  appendLog({2500}, "");
  std::vector<Medium> diff = backup("DATABASE", 1, "DIFFERENTIAL");
  appendLog({2600}, "");
  std::vector<Medium> full2 = backup("DATABASE", 1);
  appendLog({3000, 3100}, "");
  std::vector<Medium> log1 = backup("LOG", 1);  // from the first full's end: 2500 to 3100
  const struct {
    const char* what;
    std::vector<const std::vector<Medium>*> restored;
    std::string stop;
    bool forget;  // the database was restored without recording the point's time
  } cases[] = {
      {"yesterday", {&full}, formatSqlTime(sqlTimeNow() - 24 * 3600 * 1000), false},
      {"before a record of the full", {&full}, timeText(1500), false},
      {"between the full and the differential", {&full, &diff}, timeText(2200), false},
      {"before a record of the log's restored part", {&full2}, timeText(2550), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "early" + std::to_string(n++);
    std::string with = "NORECOVERY, " + moves(name);
    for (const std::vector<Medium>* step : c.restored) {
      ASSERT_TRUE(restore("DATABASE [" + name + "]", {*step}, with).ok()) << c.what;
      with = "NORECOVERY";
    }
    if (c.forget) {
      ASSERT_TRUE(m_instance->setProperty(name, kPropRestoreTime, "").ok());
    }
    std::vector<std::int64_t> before = logTimes(name);
    SqlError e = restore("LOG [" + name + "]", {log1}, "RECOVERY, STOPAT = N'" + c.stop + "'");
    EXPECT_EQ(e.number, kMsgStopTooEarly) << c.what << ": " << e.text;
    EXPECT_NE(e.text.find("The STOPAT clause specifies a point too early"), std::string::npos);
    EXPECT_EQ(status(name), kStatusLoading) << c.what;
    EXPECT_EQ(logTimes(name), before) << c.what;
    e = restore("LOG [" + name + "]", {log1}, "RECOVERY, STOPAT = N'" + timeText(3050) + "'");
    ASSERT_TRUE(e.ok()) << c.what << ": " << e.text;
    EXPECT_EQ(status(name), kStatusNormal) << c.what;
    EXPECT_EQ(logTimes(name).back(), 3000) << c.what;
  }
}

TEST_F(BackupRestoreTest, UnreadableStopTimesAreRefusedAndChangeNothing) {
  std::vector<Medium> full = backup("DATABASE", 1);
  ASSERT_TRUE(restore("DATABASE [copy]", {full}, "NORECOVERY, " + moves("copy")).ok());
  const std::string withs[] = {"STOPAT = N'tomorrow'", "STOPATMARK = N'm1' AFTER N'2001-13-40'"};
  for (const std::string& with : withs) {
    SqlError e = run(*m_instance, "RESTORE LOG [copy] FROM VIRTUAL_DEVICE=N'x' WITH " + with);
    EXPECT_EQ(e.number, kMsgBadDateTime) << with << ": " << e.text;
    EXPECT_EQ(status("copy"), kStatusLoading);
  }
}

TEST_F(BackupRestoreTest, ARefusedReplaceLeavesTheDatabaseItWouldReplace) {
  std::vector<Medium> full = backup("DATABASE", 1);
  Database other;
  other.name = "other";
  other.groups = {{kPrimaryGroup, {{0, "other_data", "", 64}}}};
  other.logFiles = {{0, "other_log", "", 64}};
  ASSERT_TRUE(m_instance->createDatabase(other).ok());
  std::vector<std::uint64_t> before = sums("sales");
  std::string inUse = m_instance->filePath(other.groups[0].files[0]).string();
  SqlError e =
      restore("DATABASE [sales]", {full}, "REPLACE, MOVE N'sales_data' TO N'" + inUse + "'");
  EXPECT_EQ(e.number, kMsgFileInUse) << e.text;
  EXPECT_EQ(sums("sales"), before);
  EXPECT_EQ(status("sales"), kStatusNormal);
  EXPECT_EQ(restore("DATABASE [fresh]", {full}, "MOVE N'sales_data' TO N'" + inUse + "'").number,
            kMsgFileInUse);
}

// A file of the set that cannot be made where it is to go (below a regular file, or in a folder
// that is not there, which the server does not make) is refused before the database is touched,
// over it or into a new one: the database stays online with every file as it was, and no file
// or folder of the set is made.
TEST_F(BackupRestoreTest, ATargetThatCannotBeMadeIsRefusedBeforeTheDatabaseIsTouched) {
  std::vector<Medium> full = backup("DATABASE", 1);
  writePages("sales_data", 0, 10, 8);
  std::vector<std::uint64_t> before = sums("sales");
  std::filesystem::path blocker = zkroot::rootDir() / "blocker";
  std::ofstream(blocker) << "a file where a folder would be";
  std::string bad = (blocker / "sub" / "x.ldf").string();
  std::filesystem::path fresh = zkroot::rootDir() / "moved" / "fresh";
  std::filesystem::create_directories(fresh);
  std::string dir = fresh.string();
  std::filesystem::path nowhere = zkroot::rootDir() / "nowhere";
  std::string missing = (nowhere / "deeper" / "x.ldf").string();
  const struct {
    const char* what;
    std::string target, with, cause, refused;
  } cases[] = {
      {"over the database", "DATABASE [sales]", "REPLACE, MOVE N'sales_log' TO N'" + bad + "'",
       "Not a directory", bad},
      {"into a new database", "DATABASE [fresh]",
       moveTo({dir + "/a.mdf", dir + "/b.ndf", bad, dir + "/d.ldf"}), "Not a directory", bad},
      {"in a folder that is not there, over the database", "DATABASE [sales]",
       "REPLACE, MOVE N'sales_log' TO N'" + missing + "'",
       "3(The system cannot find the path specified.)", missing},
      {"in a folder that is not there, into a new database", "DATABASE [fresh]",
       moveTo({dir + "/a.mdf", dir + "/b.ndf", dir + "/c.ndf", missing}),
       "3(The system cannot find the path specified.)", missing},
  };
  for (const auto& c : cases) {
    SqlError e = restore(c.target, {full}, c.with);
    EXPECT_EQ(e.number, kMsgFileCannotBeRestored) << c.what << ": " << e.text;
    for (const std::string& text :
         {std::string("Directory lookup for the file"), c.cause,
          "cannot be restored to '" + c.refused + "'", std::string("planning for the RESTORE")})
      EXPECT_NE(e.text.find(text), std::string::npos) << c.what << ": " << e.text;
    EXPECT_EQ(status("sales"), kStatusNormal) << c.what;
    EXPECT_EQ(sums("sales"), before) << c.what;
    Database made;
    EXPECT_EQ(m_instance->database("fresh", made).number, kMsgDatabaseNotFound) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(fresh)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(nowhere)) << c.what;
  }
}

// A replace that fails once the old database was taken apart (a medium cut short, as a
// process ended in a read would leave it) leaves the database in the catalogue, restoring, with
// every file there, and the same restore then restores it; files that no database owns are
// written over by REPLACE and refused without it.
TEST_F(BackupRestoreTest, AReplaceEndedOnTheWayLeavesTheDatabaseToRestoreAgain) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::uint64_t> backedUp = sums("sales");
  writePages("sales_data", 0, 10, 8);
  Medium cut(full[0].begin(), full[0].begin() + full[0].size() / 2);
  SqlError e = restore("DATABASE [sales]", {{cut}}, "REPLACE");
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(status("sales"), kStatusLoading);
  EXPECT_EQ(sums("sales").size(), backedUp.size());  // every file is there to read
  e = restore("DATABASE [sales]", {full}, "REPLACE");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("sales"), kStatusNormal);
  EXPECT_EQ(sums("sales"), backedUp);

  std::filesystem::path dir = zkroot::rootDir() / "moved" / "orphan";
  std::filesystem::create_directories(dir);
  for (const char* name : {"a.mdf", "d.ldf"}) std::ofstream(dir / name) << "no database's file";
  e = restore("DATABASE [orphan]", {full}, moves("orphan"));
  EXPECT_EQ(e.number, 5170) << e.text;
  e = restore("DATABASE [orphan]", {full}, "REPLACE, " + moves("orphan"));
  ASSERT_TRUE(e.ok()) << e.text;
  std::vector<std::uint64_t> orphan = sums("orphan");
  EXPECT_EQ(std::vector<std::uint64_t>(orphan.begin(), orphan.end() - 1),
            std::vector<std::uint64_t>(backedUp.begin(), backedUp.end() - 1));
}

// A file of a database of another instance of the machine is in use, as another server holds
// its files open: a restore with REPLACE onto it, over a database or into a new one, is refused
// before anything is written, and that file keeps its bytes.
TEST_F(BackupRestoreTest, AFileOfAnotherInstancesDatabaseIsNotWrittenOver) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::uint64_t> before = sums("sales");
  ASSERT_TRUE(Instance::create("OTHER", 8).ok());
  SqlError e;
  std::unique_ptr<Instance> other = Instance::open("OTHER", e);
  ASSERT_TRUE(other) << e.text;
  std::string dir = (zkroot::rootDir() / "theirs").string();
  std::string fresh = (zkroot::rootDir() / "fresh").string();
  Database theirs;
  theirs.name = "theirs";
  theirs.groups = {{kPrimaryGroup, {{0, "theirs_data", dir + "/t.mdf", 64}}}};
  theirs.logFiles = {{0, "theirs_log", dir + "/t.ldf", 64}};
  ASSERT_TRUE(other->createDatabase(theirs).ok());
  ASSERT_TRUE(other->writeTestPages("theirs", "theirs_data", 0, 8, {true, 7, ""}).ok());
  auto theirSums = [&] {
    std::vector<Instance::FileChecksum> files;
    EXPECT_TRUE(other->checksums("theirs", files).ok());
    std::vector<std::uint64_t> out;
    for (const auto& f : files) out.push_back(f.checksum);
    return out;
  };
  std::vector<std::uint64_t> theirsBefore = theirSums();
  const struct {
    const char* what;
    std::string target, with;
  } cases[] = {
      {"over the database", "DATABASE [sales]", "REPLACE, " + moveTo({dir + "/t.mdf"})},
      {"into a new database", "DATABASE [fresh]",
       "REPLACE, " + moveTo({fresh + "/a", fresh + "/b", fresh + "/c", dir + "/t.ldf"})},
  };
  for (const auto& c : cases) {
    e = restore(c.target, {full}, c.with);
    EXPECT_EQ(e.number, kMsgFileCannotBeRestored) << c.what << ": " << e.text;
    EXPECT_NE(e.text.find("being used by another process"), std::string::npos) << e.text;
    EXPECT_EQ(theirSums(), theirsBefore) << c.what;
    EXPECT_EQ(sums("sales"), before) << c.what;
    EXPECT_EQ(status("sales"), kStatusNormal) << c.what;
    Database made;
    EXPECT_EQ(m_instance->database("fresh", made).number, kMsgDatabaseNotFound) << c.what;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.what;
  }
}

// Two files of the set moved onto one file: refused before anything is written, whether the
// database is new or would be replaced.
TEST_F(BackupRestoreTest, TwoFilesMovedOntoOneFileAreRefusedBeforeAnythingIsWritten) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::uint64_t> before = sums("sales");
  std::string dir = (zkroot::rootDir() / "same").string();
  const struct {
    const char* what;
    std::string moves;
  } cases[] = {
      {"two data files", moveTo({dir + "/x.dat", dir + "/x.dat", dir + "/c", dir + "/d"})},
      {"a data file and the log",
       moveTo({dir + "/a", dir + "/b", dir + "/y.dat", dir + "/./y.dat"})},
      {"three files", moveTo({dir + "/z.dat", dir + "/b", dir + "/z.dat", dir + "/z.dat"})},
  };
  for (const auto& c : cases) {
    expectTwoFilesOnOne(full, c.moves, before, c.what);
    EXPECT_FALSE(std::filesystem::exists(dir)) << c.what;
  }
}

// One file named by two paths, through a link to its folder, a hard link or a link to a file
// not there yet, is refused as two files moved onto one; another database's file named through
// a link is in use; the replaced database's own file named through a link is written over.
TEST_F(BackupRestoreTest, OneFileNamedTwiceThroughLinksIsRefusedBeforeAnythingIsWritten) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::uint64_t> before = sums("sales");
  std::vector<std::int64_t> usedBefore = usedPages("sales");
  std::filesystem::path dir = zkroot::rootDir() / "linked";
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directory_symlink(dir, dir / "link");
  std::ofstream(dir / "old.dat").put('x');
  std::filesystem::create_hard_link(dir / "old.dat", dir / "hard.dat");
  std::filesystem::create_symlink(dir / "later.dat", dir / "dangling");
  std::string d = dir.string();
  const struct {
    const char* what;
    std::string moves;
  } cases[] = {
      {"a link to the folder", moveTo({d + "/a.dat", d + "/link/a.dat", d + "/c", d + "/e"})},
      {"links in a row and a folder left by ..",
       moveTo({d + "/a", d + "/b", d + "/link/link/sub/../y.dat", d + "/y.dat"})},
      {"a hard link", moveTo({d + "/old.dat", d + "/b", d + "/hard.dat", d + "/e"})},
      {"a link to a file not there yet",
       moveTo({d + "/a", d + "/later.dat", d + "/c", d + "/dangling"})},
  };
  for (const auto& c : cases) expectTwoFilesOnOne(full, c.moves, before, c.what);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "later.dat"));
  EXPECT_EQ(std::filesystem::file_size(dir / "old.dat"), 1u);

  // sales's own data file, named through a link: another database may not take it, and the
  // replace writes over it in place.
  Database sales;
  ASSERT_TRUE(m_instance->database("sales", sales).ok());
  std::filesystem::path own = m_instance->filePath(sales.groups[0].files[0]);
  std::filesystem::create_directory_symlink(own.parent_path(), dir / "own");
  std::string throughLink = (dir / "own" / own.filename()).string();
  SqlError e = restore("DATABASE [fresh]", {full}, moveTo({throughLink}));
  EXPECT_EQ(e.number, kMsgFileInUse) << e.text;
  writePages("sales_data", 0, 8, 40);
  e = restore("DATABASE [sales]", {full}, "REPLACE, " + moveTo({throughLink}));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("sales"), before);
  EXPECT_EQ(usedPages("sales"), usedBefore);
}

// A log backup of an idle database ends where the database stands: restored anywhere in the
// chain it changes nothing, and the next log follows it. A log already applied is still refused.
TEST_F(BackupRestoreTest, IdleLogBackupsAnywhereInTheChainRestoreAsStepsThatChangeNothing) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<Medium> idleFirst = backup("LOG", 1);
  appendLog({3000}, "");
  std::vector<Medium> log1 = backup("LOG", 1);
  std::vector<Medium> idle1 = backup("LOG", 1);
  std::vector<Medium> idle2 = backup("LOG", 1);
  appendLog({4000, 4100}, "");
  std::vector<Medium> log2 = backup("LOG", 1);
  std::vector<Medium> idleLast = backup("LOG", 1);
  std::vector<std::int64_t> times = {1000, 2000, 3000, 4000, 4100};

  ASSERT_TRUE(restore("DATABASE [idle]", {full}, "NORECOVERY, " + moves("idle")).ok());
  for (const auto* log : {&idleFirst, &log1, &idle1, &idle2, &log2}) {
    SqlError e = restore("LOG [idle]", {*log}, "NORECOVERY");
    ASSERT_TRUE(e.ok()) << e.text;
  }
  EXPECT_EQ(restore("LOG [idle]", {log2}, "NORECOVERY").number, kMsgLogTooEarly);
  EXPECT_EQ(restore("LOG [idle]", {log1}, "NORECOVERY").number, kMsgLogTooEarly);
  EXPECT_EQ(restore("LOG [idle]", {idle1}, "NORECOVERY").number, kMsgLogTooEarly);
  SqlError e = restore("LOG [idle]", {idleLast}, "RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("idle"), kStatusNormal);
  EXPECT_EQ(logTimes("idle"), times);

  // A full backup taken where the chain's next log will end: that log follows its restore.
  appendLog({5000}, "");
  std::vector<Medium> full2 = backup("DATABASE", 1);
  std::vector<Medium> log3 = backup("LOG", 1);
  ASSERT_TRUE(restore("DATABASE [idle2]", {full2}, "NORECOVERY, " + moves("idle2")).ok());
  e = restore("LOG [idle2]", {log3}, "RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("idle2"), kStatusNormal);
}

TEST_F(BackupRestoreTest, LogBackupsTakenAfterAFileBackupApplyToItsRestore) {
  backup("DATABASE", 1);
  for (const char* item : {"FILEGROUP = N'G2'", "FILE = N'sales_data2'"}) {
    std::vector<Medium> files = backup(std::string("DATABASE [sales] ") + item, 1);
    appendLog({6000}, "");
    std::vector<Medium> log = backup("LOG", 1);
    ASSERT_TRUE(restore(std::string("DATABASE [sales] ") + item, {files}, "NORECOVERY").ok());
    EXPECT_EQ(status("sales"), kStatusLoading);
    SqlError e = restore("LOG [sales]", {log}, "RECOVERY");
    ASSERT_TRUE(e.ok()) << item << ": " << e.text;
    EXPECT_EQ(status("sales"), kStatusNormal);
  }
}

// A file or file group restored over the database must be rolled forward to the rest of it:
// recovering the database with the file behind (a log left out) is refused with 4333 and the
// database waits; with every log since the file's backup it recovers, also when a log refused
// on the way (4305) was restored after all.
TEST_F(BackupRestoreTest, AFileNotRolledForwardToTheRestOfTheDatabaseIsNotRecovered) {
  backup("DATABASE", 1);
  for (const char* item : {"FILEGROUP = N'G2'", "FILE = N'sales_data2'"}) {
    SCOPED_TRACE(item);
    std::vector<Medium> files = backup(std::string("DATABASE [sales] ") + item, 1);
    appendLog({7000}, "");
    std::vector<Medium> log1 = backup("LOG", 1);
    appendLog({7100}, "");
    std::vector<Medium> log2 = backup("LOG", 1);
    ASSERT_TRUE(restore(std::string("DATABASE [sales] ") + item, {files}, "NORECOVERY").ok());
    EXPECT_EQ(restore("LOG [sales]", {log2}, "NORECOVERY").number, kMsgLogTooLate);
    SqlError e = run(*m_instance, "RESTORE DATABASE [sales] WITH RECOVERY");
    EXPECT_EQ(e.number, kMsgLogNotRestored) << e.text;
    EXPECT_EQ(status("sales"), kStatusLoading);
    ASSERT_TRUE(restore("LOG [sales]", {log1}, "NORECOVERY").ok());
    EXPECT_EQ(run(*m_instance, "RESTORE DATABASE [sales] WITH RECOVERY").number,
              kMsgLogNotRestored);
    ASSERT_TRUE(restore("LOG [sales]", {log2}, "NORECOVERY").ok());
    e = run(*m_instance, "RESTORE DATABASE [sales] WITH RECOVERY");
    ASSERT_TRUE(e.ok()) << e.text;
    EXPECT_EQ(status("sales"), kStatusNormal);
  }
}

TEST_F(BackupRestoreTest, LogBackupWhileTruncatingAndBackupOfAnOfflineDatabaseAreRefused) {
  backup("DATABASE", 1);
  Database db;
  ASSERT_TRUE(m_instance->database("sales", db).ok());
  db.options.truncateLogOnCheckpoint = true;
  ASSERT_TRUE(m_instance->setOptions("sales", db.options).ok());
  SqlError e = run(*m_instance, "BACKUP LOG [sales] TO VIRTUAL_DEVICE=N'x'");
  EXPECT_EQ(e.number, kMsgLogBackupWhileTruncating) << e.text;
  ASSERT_TRUE(m_instance->setStatus("sales", kStatusOffline).ok());
  e = run(*m_instance, "BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'x'");
  EXPECT_EQ(e.number, kMsgDatabaseOffline) << e.text;
}

TEST_F(BackupRestoreTest, BackupsNeedTheirBase) {
  std::u16string set = u"nobase";
  MediaClient client(set, 1, 0);
  client.start();
  SqlError e =
      run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(set, 1) + " WITH DIFFERENTIAL");
  EXPECT_EQ(e.number, kMsgNoCurrentBackup) << e.text;
  e = run(*m_instance, "BACKUP LOG [sales] TO " + devicesOf(set, 1));
  EXPECT_EQ(e.number, kMsgNoLogChain) << e.text;
  e = run(*m_instance, "BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'nobody'");
  EXPECT_EQ(e.number, kMsgCannotOpenDevice) << e.text;
  client.abort();
}

// A value kept with the database that was damaged (a number that is no number or too large for
// its kind, a path or lineage that is not one) fails the statement that reads it with a message,
// never an exception, and no backup is written with a header it could not read back.
TEST_F(BackupRestoreTest, ADamagedValueKeptWithTheDatabaseFailsTheStatementThatReadsIt) {
  std::vector<Medium> full = backup("DATABASE", 1);
  appendLog({3000}, "");
  std::vector<Medium> log = backup("LOG", 1);
  struct Case {
    const char* key;
    const char* value;
    const char* statement;  // "LOG": a restore of the log onto the full backup restored
    // A path set with it, so that the damaged value is read: the path a log's chain begins on,
    // or the path restored, where it is another than the backup's.
    const char* pathKey = nullptr;
  } cases[] = {
      {kPropRestoreLsn, "12x", "LOG"},
      {kPropRestoreLsn, "18446744073709551616", "LOG"},
      {kPropRestoreTime, "-", "LOG"},
      {kPropRestoreByLog, "1.0", "LOG"},
      {kPropRestoreLineage, "0A1B-C2:x", "LOG", kPropRestoreFork},
      {kPropLogChainLsn, "99999999999999999999", "BACKUP LOG [sales] TO DISK='l.bak'"},
      {kPropFullLsn, "0x10", "BACKUP DATABASE [sales] TO DISK='d.bak' WITH DIFFERENTIAL"},
      {kPropLineage, "0A1B-C2:1 x", "BACKUP DATABASE [sales] TO DISK='f.bak'"},
      {kPropFork, "a fork", "BACKUP DATABASE [sales] TO DISK='f.bak'"},
      {kPropChainFork, "0A1B:C2", "BACKUP LOG [sales] TO DISK='l.bak'"},
      {kPropForkLsn, "4 0", "BACKUP LOG [sales] TO DISK='l.bak'", kPropChainFork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    bool logRestore = std::string(c.statement) == "LOG";
    std::string db = logRestore ? "damaged" : "sales";
    if (logRestore) {
      ASSERT_TRUE(restore("DATABASE [damaged]", {full}, "REPLACE, NORECOVERY, " + moves(db)).ok());
    }
    std::string before, path;
    ASSERT_TRUE(m_instance->property(db, c.key, before).ok());
    ASSERT_TRUE(m_instance->setProperty(db, c.key, c.value).ok());
    if (c.pathKey != nullptr) {
      ASSERT_TRUE(m_instance->property(db, c.pathKey, path).ok());
      ASSERT_TRUE(m_instance->setProperty(db, c.pathKey, "0A1B-C3").ok());
    }
    SqlError e =
        logRestore ? restore("LOG [damaged]", {log}, "NORECOVERY") : run(*m_instance, c.statement);
    EXPECT_EQ(e.number, kMsgEngineFailure) << e.text;
    EXPECT_NE(e.text.find("damaged value"), std::string::npos) << e.text;
    EXPECT_NE(e.text.find("terminating abnormally"), std::string::npos) << e.text;
    ASSERT_TRUE(m_instance->setProperty(db, c.key, before).ok());
    if (c.pathKey != nullptr) {
      ASSERT_TRUE(m_instance->setProperty(db, c.pathKey, path).ok());
    }
  }
}

// The ordinary restore of everything listed after restores over the database: a log whose
// records the database holds already, along the paths its own forked from, ends too early (4326)
// before any path is checked, also where it began on the path before a fork and ended on the
// next; a log that goes on past the point the database's line left its path is of another path
// (4330), whether it crossed a fork or not.
TEST_F(BackupRestoreTest, ALogTheDatabaseHoldsOnItsLineEndsTooEarlyBeforeAnyPathCheck) {
  struct Step {
    char op;                // 'c' a change (with the mark `name`, if any), 'b' a backup,
                            // 'r' a restore
    std::string what = "";  // b, r: what is backed up or restored
    std::string name = "";  // the backup (a disk file) taken or restored
    std::string with = "";  // the options
    int refusal = 0;        // r: the message it ends with
  };
  const std::string copy = "NORECOVERY, " + moves("copy");
  const std::string marked = "NORECOVERY, " + moves("marked");
  const Step steps[] = {
      {'b', "DATABASE [sales]", "F"},
      {'c'},
      {'b', "LOG [sales]", "L1"},
      {'c'},
      {'b', "DATABASE [sales]", "D1", "DIFFERENTIAL"},
      {'c'},
      {'b', "LOG [sales]", "L2"},
      // The full backup and the differential restored: the path forks at D1's end.
      {'r', "DATABASE [sales]", "F", "REPLACE, NORECOVERY"},
      {'r', "DATABASE [sales]", "D1", "RECOVERY"},
      {'c', "", "m3"},
      {'b', "LOG [sales]", "L3"},  // began on the first path, ends on the second
      {'c'},
      {'b', "LOG [sales]", "L4"},
      // The ordinary restore over the database: a fork at L4's end.
      {'r', "DATABASE [sales]", "F", "REPLACE, NORECOVERY"},
      {'r', "DATABASE [sales]", "D1", "NORECOVERY"},
      {'r', "LOG [sales]", "L1", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [sales]", "L3", "NORECOVERY"},  // L2 went on along the path D1 left
      {'r', "LOG [sales]", "L4", "RECOVERY"},
      {'c'},
      {'b', "LOG [sales]", "L5"},  // began on the second path, ends on the third
      {'c'},
      {'b', "DATABASE [sales]", "D2", "DIFFERENTIAL"},
      {'c'},
      {'b', "LOG [sales]", "L6"},
      // The same into a copy, through the differential taken on the third path.
      {'r', "DATABASE [copy]", "F", copy},
      {'r', "DATABASE [copy]", "D2", "NORECOVERY"},
      {'r', "LOG [copy]", "L1", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [copy]", "L2", "NORECOVERY", kMsgInconsistentRecoveryPath},
      {'r', "LOG [copy]", "L3", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [copy]", "L4", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [copy]", "L5", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [copy]", "L6", "RECOVERY"},
      // A line that left the second path inside L3: L3 goes on past that point.
      {'r', "DATABASE [marked]", "F", marked},
      {'r', "DATABASE [marked]", "D1", "NORECOVERY"},
      {'r', "LOG [marked]", "L3", "RECOVERY, STOPBEFOREMARK = N'm3'"},
      {'b', "DATABASE [marked]", "D3", "DIFFERENTIAL"},
      {'r', "DATABASE [marked]", "F", "REPLACE, " + marked},
      {'r', "DATABASE [marked]", "D3", "NORECOVERY"},
      {'r', "LOG [marked]", "L1", "NORECOVERY", kMsgLogTooEarly},
      {'r', "LOG [marked]", "L3", "NORECOVERY", kMsgInconsistentRecoveryPath},
  };
  std::int64_t time = 3000;
  std::uint64_t page = 100;  // pages 100 to 119 of sales_data are unused
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(1, step.op) + " " + step.what + " " + step.name + " " + step.with);
    if (step.op == 'c') {
      writePages("sales_data", page, 1, static_cast<int>(page));
      ++page;
      appendLog({time += 100}, step.name);
      continue;
    }
    std::string text = step.op == 'b'
                           ? "BACKUP " + step.what + " TO DISK='" + step.name + ".bak'"
                           : "RESTORE " + step.what + " FROM DISK='" + step.name + ".bak'";
    if (!step.with.empty()) text += " WITH " + step.with;
    SqlError e = run(*m_instance, text);
    EXPECT_EQ(e.number, step.refusal) << e.text;
  }
  // The copy holds the database's bytes: every log it needed was taken, none twice.
  std::vector<std::uint64_t> source = sums("sales");
  std::vector<std::uint64_t> restored = sums("copy");
  source.pop_back();  // the logs differ: the source's was truncated by its log backups
  restored.pop_back();
  EXPECT_EQ(restored, source);
}

// RESTORE without FROM reads no backup: a database a restore sequence left restoring is left on
// standby or recovered as it stands, when the last log of the sequence holds nothing it needs;
// its full backup is then the base of differentials. A database that is not restoring is refused.
TEST_F(BackupRestoreTest, ARestoreWithoutABackupEndsTheSequenceWhereItStands) {
  std::vector<Medium> full = backup("DATABASE", 1);
  appendLog({3000}, "");
  std::vector<Medium> log = backup("LOG", 1);
  writePages("sales_data", 90, 20, 10);
  std::vector<Medium> diff = backup("DATABASE", 1, "DIFFERENTIAL");
  EXPECT_EQ(run(*m_instance, "RESTORE DATABASE [sales] WITH RECOVERY").number,
            kMsgAlreadyRecovered);
  EXPECT_EQ(run(*m_instance, "RESTORE DATABASE [none] WITH RECOVERY").number, kMsgDatabaseNotFound);
  ASSERT_TRUE(restore("DATABASE [ends]", {full}, "NORECOVERY, " + moves("ends")).ok());
  ASSERT_TRUE(restore("DATABASE [ends]", {diff}, "NORECOVERY").ok());
  EXPECT_EQ(restore("LOG [ends]", {log}, "RECOVERY").number, kMsgLogTooEarly);
  EXPECT_EQ(status("ends"), kStatusLoading);
  std::filesystem::path undo = zkroot::rootDir() / "ends.undo";
  SqlError e = run(*m_instance, "RESTORE DATABASE [ends] WITH STANDBY = N'" + undo.string() + "'");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("ends"), kStatusStandby);
  EXPECT_TRUE(std::filesystem::exists(undo));
  e = run(*m_instance, "RESTORE DATABASE [ends] WITH RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(status("ends"), kStatusNormal);
  std::vector<std::uint64_t> source = sums("sales");
  std::vector<std::uint64_t> ends = sums("ends");
  source.pop_back();  // the logs differ: the source's was truncated by its log backup
  ends.pop_back();
  EXPECT_EQ(ends, source);
  backup("DATABASE [ends]", 1, "DIFFERENTIAL");
}

TEST_F(BackupRestoreTest, FileBackupAndPartialRestoreTakeTheNamedFilesOnly) {
  std::vector<Medium> files = backup("DATABASE", 1, "");
  std::vector<Medium> g2 = {};
  {
    std::u16string set = u"fileset";
    MediaClient client(set, 1, 0);
    client.start();
    SqlError e =
        run(*m_instance, "BACKUP DATABASE [sales] FILEGROUP = N'G2' TO " + devicesOf(set, 1));
    ASSERT_TRUE(e.ok()) << e.text;
    client.join();
    g2 = client.allWritten();
  }
  ASSERT_TRUE(restore("DATABASE [part]", {files}, "PARTIAL, " + moves("part")).ok());
  std::vector<std::uint64_t> source = sums("sales");
  std::vector<std::uint64_t> part = sums("part");
  EXPECT_EQ(part[0], source[0]);  // PRIMARY
  EXPECT_EQ(part[1], source[1]);
  EXPECT_NE(part[2], source[2]);  // G2 left out
  ASSERT_TRUE(restore("DATABASE [part] FILEGROUP = N'G2'", {g2}).ok());
  EXPECT_EQ(sums("part")[2], source[2]);
  Database restored;
  ASSERT_TRUE(m_instance->database("part", restored).ok());
  EXPECT_FALSE(restored.groups[1].files[0].offline);  // restored: online again
}

// The file group a partial restore left out stays offline, not restored: the differential and
// the log go into the restored files only, and its pages can be neither read, written nor
// backed up.
TEST_F(BackupRestoreTest, AFileGroupAPartialRestoreLeftOutStaysOffline) {
  std::vector<Medium> full = backup("DATABASE", 1);
  writePages("sales_g2", 10, 5, 30);
  writePages("sales_data", 0, 5, 31);
  std::vector<Medium> diff = backup("DATABASE", 1, "DIFFERENTIAL");
  writePages("sales_g2", 20, 5, 32);
  writePages("sales_data2", 0, 5, 33);
  std::vector<Medium> log = backup("LOG", 1);
  std::vector<std::uint64_t> source = sums("sales");

  ASSERT_TRUE(restore("DATABASE [part]", {full}, "PARTIAL, NORECOVERY, " + moves("part")).ok());
  std::uint64_t leftOut = sums("part")[2];
  ASSERT_TRUE(restore("DATABASE [part]", {diff}, "NORECOVERY").ok());
  SqlError e = restore("LOG [part]", {log}, "RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  std::vector<std::uint64_t> part = sums("part");
  EXPECT_EQ(part[0], source[0]);
  EXPECT_EQ(part[1], source[1]);
  EXPECT_EQ(part[2], leftOut);
  Database db;
  ASSERT_TRUE(m_instance->database("part", db).ok());
  EXPECT_EQ(db.status, kStatusNormal);
  EXPECT_FALSE(db.groups[0].files[0].offline);
  EXPECT_TRUE(db.groups[1].files[0].offline);

  std::vector<std::byte> page(kPageSize);
  EXPECT_EQ(m_instance->readPages("part", "sales_g2", 10, 1, page.data()).number, kMsgFileOffline);
  EXPECT_EQ(m_instance->writeTestPages("part", "sales_g2", 0, 1, {true, 5, ""}).number,
            kMsgFileOffline);
  e = run(*m_instance, "BACKUP DATABASE [part] TO VIRTUAL_DEVICE=N'x'");
  EXPECT_EQ(e.number, kMsgBackupFileOffline) << e.text;
  EXPECT_NE(e.text.find("\"sales_g2\" is not permitted because it is not online"),
            std::string::npos)
      << e.text;
}

// ---- A database in use ----

// Pages written while a backup copies them, behind the copy, ahead of it and where nothing was
// used: the set restores the database as it stood when the copy ended, for each kind of
// backup that copies pages.
TEST_F(BackupRestoreTest, ABackupOfADatabaseInUseRestoresToTheStateItsCopyEndedIn) {
  const std::string small = "MAXTRANSFERSIZE=65536";
  auto duringCopy = [&] {
    writeElsewhere("sales_data", 0, 128, 20);
    writeElsewhere("sales_g2", 0, 64, 21);
  };
  std::vector<Medium> full = backup("DATABASE", 2, small, duringCopy);
  std::vector<std::uint64_t> atEnd = sums("sales");
  std::vector<std::int64_t> usedAtEnd = usedPages("sales");
  writePages("sales_data", 0, 16, 22);
  SqlError e = restore("DATABASE [full]", {{full[1]}, {full[0]}}, moves("full"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("full"), atEnd);
  EXPECT_EQ(usedPages("full"), usedAtEnd);

  std::vector<Medium> base = backup("DATABASE", 1);
  writePages("sales_data", 0, 64, 23);
  std::vector<Medium> diff = backup("DATABASE", 1, "DIFFERENTIAL, " + small, duringCopy);
  atEnd = sums("sales");
  usedAtEnd = usedPages("sales");
  ASSERT_TRUE(restore("DATABASE [diff]", {base}, "NORECOVERY, " + moves("diff")).ok());
  e = restore("DATABASE [diff]", {diff}, "RECOVERY");
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("diff"), atEnd);
  EXPECT_EQ(usedPages("diff"), usedAtEnd);

  writePages("sales_g2", 0, 64, 24);
  std::vector<Medium> g2 = backup("DATABASE [sales] FILEGROUP = N'G2'", 1, small,
                                  [&] { writeElsewhere("sales_g2", 8, 56, 25); });
  std::uint64_t g2AtEnd = sums("sales")[2];
  e = restore("DATABASE [full] FILEGROUP = N'G2'", {g2});
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("full")[2], g2AtEnd);
}

// A restore of a database that a backup is reading is refused, and so is a second backup of
// it; a backup of a database being restored is refused: each before it writes anything (the
// devices named are never opened), and the statement it met ends as if alone.
TEST_F(BackupRestoreTest, ABackupAndARestoreOfOneDatabaseRefuseEachOther) {
  std::vector<Medium> full = backup("DATABASE", 1);
  std::vector<std::uint64_t> before = sums("sales");
  SqlError e;
  std::unique_ptr<Instance> other = Instance::open(kDefaultInstance, e);
  ASSERT_TRUE(other) << e.text;
  std::vector<SqlError> refused;
  auto tryAll = [&](const std::vector<std::string>& statements) {
    refused.clear();
    for (const std::string& text : statements) refused.push_back(run(*other, text));
  };
  std::vector<Medium> taken = backup("DATABASE", 1, "MAXTRANSFERSIZE=65536", [&] {
    tryAll({"RESTORE DATABASE [sales] FROM VIRTUAL_DEVICE=N'nobody' WITH REPLACE",
            "RESTORE LOG [sales] FROM VIRTUAL_DEVICE=N'nobody'",
            "BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'nobody'",
            "BACKUP LOG [sales] TO VIRTUAL_DEVICE=N'nobody'"});
  });
  ASSERT_EQ(refused.size(), 4u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(refused[i].number, kMsgDatabaseInUse) << refused[i].text;
    EXPECT_NE(refused[i].text.find("is terminating abnormally"), std::string::npos);
  }
  for (std::size_t i = 2; i < 4; ++i)
    EXPECT_EQ(refused[i].number, kMsgBackupsSerialized) << refused[i].text;
  EXPECT_EQ(sums("sales"), before);
  e = restore("DATABASE [copy]", {taken}, moves("copy"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("copy"), before);

  writePages("sales_data", 0, 8, 30);
  e = restore("DATABASE [sales]", {full}, "REPLACE", [&] {
    tryAll({"BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'nobody'",
            "BACKUP LOG [sales] TO VIRTUAL_DEVICE=N'nobody'",
            "RESTORE DATABASE [sales] FROM VIRTUAL_DEVICE=N'nobody' WITH REPLACE"});
  });
  ASSERT_TRUE(e.ok()) << e.text;
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].number, kMsgDatabaseInRestore) << refused[0].text;
  EXPECT_EQ(refused[1].number, kMsgDatabaseInRestore) << refused[1].text;
  EXPECT_EQ(refused[2].number, kMsgDatabaseInUse) << refused[2].text;
  EXPECT_EQ(sums("sales"), before);
  // Once the statements end, the database is free again.
  backup("DATABASE", 1);
}

// ---- The conversation with the devices ----

TEST_F(BackupRestoreTest, EveryDeviceIsFlushedBeforeAnyFlushIsAwaited) {
  std::u16string set = u"flushes";
  MediaClient client(set, 2, 0);
  std::mutex mutex;
  std::condition_variable changed;
  bool secondFlushed = false;
  bool firstWaitedForSecond = false;
  client.onCommand = [&](std::size_t device, VDC_Command* c) {
    if (c->commandCode != VDC_Flush) return true;
    std::unique_lock lock(mutex);
    if (device == 1) {
      secondFlushed = true;
      changed.notify_all();
    } else {
      firstWaitedForSecond =
          changed.wait_for(lock, std::chrono::seconds(20), [&] { return secondFlushed; });
    }
    return true;
  };
  client.start();
  SqlError e = run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(set, 2));
  client.join();
  EXPECT_TRUE(e.ok()) << e.text;
  EXPECT_TRUE(firstWaitedForSecond);
}

// The client holds the first writes of each device unanswered: BUFFERCOUNT of them arrive (2
// without it), and no more until one is answered.
TEST_F(BackupRestoreTest, EachDeviceHasBufferCountWritesInFlight) {
  const struct {
    const char* with;
    std::size_t inFlight;
  } rows[] = {{"BUFFERCOUNT=3, MAXTRANSFERSIZE=65536", 3}, {"MAXTRANSFERSIZE=65536", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.with);
    std::u16string set = u"depth" + setSuffix();
    MediaClient client(set, 2, 0);
    std::mutex mutex;
    std::vector<std::size_t> held(2, 0);  // guarded by mutex
    std::vector<bool> gathered(2, false);
    client.onCommand = [&](std::size_t device, VDC_Command* c) {
      if (c->commandCode != VDC_Write || gathered[device]) return true;
      gathered[device] = true;
      std::vector<VDC_Command*> commands{c};
      VDC_Command* next = nullptr;
      while (commands.size() < row.inFlight &&
             client.device(device)->GetCommand(20000, &next) == S_OK)
        commands.push_back(next);
      if (client.device(device)->GetCommand(200, &next) == S_OK) commands.push_back(next);
      {
        std::lock_guard lock(mutex);
        held[device] = commands.size();
      }
      for (VDC_Command* command : commands)
        client.device(device)->CompleteCommand(command, ERROR_SUCCESS, command->size, 0);
      return false;
    };
    client.start();
    resetDeviceBufferPeak();
    SqlError e =
        run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(set, 2) + " WITH " + row.with);
    client.join();
    EXPECT_TRUE(e.ok()) << e.text;
    EXPECT_EQ(held, std::vector<std::size_t>(2, row.inFlight));
    // A buffer per command in flight, counted for the memory figures, none held afterwards.
    EXPECT_EQ(deviceBufferPeakBytes(), 2 * row.inFlight * 65536);
    EXPECT_EQ(deviceBufferBytes(), 0u);
  }
}

TEST_F(BackupRestoreTest, ARefusedWriteOrAnAbortFailsTheStatementAndAbortsTheSet) {
  for (bool abortByClient : {false, true}) {
    std::u16string set = abortByClient ? u"aborted" : u"refused";
    MediaClient client(set, 2, 0);
    if (abortByClient) {
      client.onCommand = [&](std::size_t, VDC_Command* c) {
        if (c->commandCode == VDC_Write) client.abort();
        return c->commandCode != VDC_Write;
      };
    } else {
      client.refuseWriteCode = ERROR_CAN_NOT_COMPLETE;
      client.refuseAfterWrites = 1;
    }
    client.start();
    SqlError e = run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(set, 2) +
                                      " WITH MAXTRANSFERSIZE=65536");
    client.join();
    EXPECT_EQ(e.number, kMsgWriteFailed) << e.text;
    EXPECT_NE(e.text.find("BACKUP DATABASE is terminating abnormally."), std::string::npos);
    for (HRESULT hr : client.lastAnswers()) EXPECT_EQ(hr, VD_E_ABORT) << abortByClient;
  }
  // Nothing was recorded: a differential still has no base.
  MediaClient client(u"after", 1, 0);
  client.start();
  EXPECT_EQ(run(*m_instance,
                "BACKUP DATABASE [sales] TO " + devicesOf(u"after", 1) + " WITH DIFFERENTIAL")
                .number,
            kMsgNoCurrentBackup);
  client.abort();
}

TEST_F(BackupRestoreTest, SecondSetWithTheSameNameFails) {
  MediaClient first(u"same", 1, 0);
  MediaClient second(u"same", 1, 0);
  EXPECT_EQ(first.createHr(), S_OK);
  EXPECT_EQ(second.createHr(), VD_E_BUSY);
}

TEST_F(BackupRestoreTest, DiskDevicesWriteAFileEachAndRestoreFromThemInAnyOrder) {
  std::filesystem::path dir = zkroot::rootDir() / "disks";
  std::filesystem::create_directories(dir);
  // A backslash separates folders as on the server; a relative path lies in the instance folder.
  std::string a = dir.string() + "\\a.bak";
  std::string b = (dir / "b.bak").string();
  SqlError e = run(*m_instance, "BACKUP DATABASE [sales] TO DISK='" + a + "', DISK=N'" + b +
                                    "', DISK='c.bak' WITH BUFFERCOUNT=3, MAXTRANSFERSIZE=65536");
  ASSERT_TRUE(e.ok()) << e.text;
  std::filesystem::path c = m_instance->dir() / "c.bak";
  for (const std::filesystem::path& file : {dir / "a.bak", dir / "b.bak", c})
    EXPECT_GT(std::filesystem::file_size(file), kMediaHeaderSize) << file;
  e = run(*m_instance, "RESTORE DATABASE [copy] FROM DISK='c.bak', DISK='" + b + "', DISK='" + a +
                           "' WITH " + moves("copy"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("copy"), sums("sales"));
  EXPECT_EQ(status("copy"), kStatusNormal);
  // A backup writes its file anew.
  ASSERT_TRUE(run(*m_instance, "BACKUP DATABASE [sales] TO DISK='" + b + "'").ok());
  ASSERT_TRUE(run(*m_instance,
                  "RESTORE DATABASE [copy] FROM DISK='" + b + "' WITH REPLACE, " + moves("copy"))
                  .ok());
}

TEST_F(BackupRestoreTest, DiskDevicesThatCannotBeOpenedOrMixedKindsFailTheStatement) {
  std::string missing = (zkroot::rootDir() / "no-such-folder" / "x.bak").string();
  std::filesystem::path link = zkroot::rootDir() / "instance-link";
  std::filesystem::create_directory_symlink(m_instance->dir(), link);
  struct Case {
    std::string text;
    int number;
  } cases[] = {
      {"BACKUP DATABASE [sales] TO DISK='" + missing + "'", kMsgCannotOpenDevice},
      {"RESTORE DATABASE [copy] FROM DISK='" + missing + "'", kMsgCannotOpenDevice},
      {"BACKUP DATABASE [sales] TO DISK='d.bak', VIRTUAL_DEVICE=N'v'", kMsgEngineFailure},
      {"BACKUP DATABASE [sales] TO DISK='d.bak', DISK='" + m_instance->dir().string() + "/d.bak'",
       kMsgEngineFailure},
      // One file through a link to its folder, or through a folder and "..".
      {"BACKUP DATABASE [sales] TO DISK='d.bak', DISK='" + link.string() + "/d.bak'",
       kMsgEngineFailure},
      {"BACKUP DATABASE [sales] TO DISK='d.bak', DISK='" + link.string() + "/data/../d.bak'",
       kMsgEngineFailure},
  };
  for (const Case& c : cases) {
    SqlError e = run(*m_instance, c.text);
    EXPECT_EQ(e.number, c.number) << c.text << ": " << e.text;
    EXPECT_NE(e.text.find("terminating abnormally"), std::string::npos) << e.text;
  }
  EXPECT_FALSE(std::filesystem::exists(m_instance->dir() / "d.bak"));
  Database copy;
  EXPECT_FALSE(m_instance->database("copy", copy).ok());
}

// A device's thread that cannot be started (a process short of threads or of memory for their
// stacks) fails the statement with the server's message once the threads started have ended,
// for virtual and DISK devices, backups and restores, whichever thread it is; then the database
// is free for the next statement.
TEST_F(BackupRestoreTest, ADeviceThreadThatCannotStartFailsTheStatement) {
  std::vector<Medium> full = backup("DATABASE", 4);
  std::string disks;
  for (const char* name : {"t1.bak", "t2.bak", "t3.bak", "t4.bak"})
    disks += std::string(disks.empty() ? "" : ", ") + "DISK='" + name + "'";
  auto refuseThread = [&](const char* kind, int skip) {
    ASSERT_TRUE(m_instance->clearFaults().ok());
    Fault fault{0, "thread", kind, 0, 0, "", skip, 1};
    ASSERT_TRUE(m_instance->addFault(fault).ok());
  };
  auto expectRefused = [&](const SqlError& e, const std::string& what) {
    EXPECT_EQ(e.number, kMsgOutOfMemory) << what << ": " << e.text;
    EXPECT_NE(e.text.find("is terminating abnormally"), std::string::npos) << what << e.text;
  };
  for (int skip : {0, 1, 3}) {
    std::string what = "thread " + std::to_string(skip + 1);
    refuseThread("backup", skip);
    {
      MediaClient client(u"nothread", 4, 0);
      client.start();
      expectRefused(run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(u"nothread", 4)),
                    "virtual backup, " + what);
    }
    refuseThread("restore", skip);
    {
      MediaClient client(u"nothread", 4, VDF_Removable);
      for (std::size_t i = 0; i < 4; ++i) client.queue(i, full[i]);
      client.start();
      expectRefused(run(*m_instance, "RESTORE DATABASE [copy] FROM " + devicesOf(u"nothread", 4) +
                                         " WITH " + moves("copy")),
                    "virtual restore, " + what);
    }
    // DISK devices start a thread each for their files first.
    for (int diskSkip : {skip, skip + 4}) {
      refuseThread("backup", diskSkip);
      expectRefused(run(*m_instance, "BACKUP DATABASE [sales] TO " + disks),
                    "disk backup, thread " + std::to_string(diskSkip + 1));
    }
  }
  ASSERT_TRUE(m_instance->clearFaults().ok());
  ASSERT_TRUE(run(*m_instance, "BACKUP DATABASE [sales] TO " + disks).ok());
  SqlError e = run(*m_instance,
                   "RESTORE DATABASE [copy] FROM " + disks + " WITH REPLACE, " + moves("copy2"));
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("copy"), sums("sales"));
}

class BackupRestoreSevenTest : public BackupRestoreTest {
 protected:
  int serverVersion() const override { return 7; }
};

TEST_F(BackupRestoreSevenTest, VersionSevenServerWithTheFirstInterface) {
  std::u16string set = u"seven";
  std::vector<Medium> media;
  {
    MediaClient client(set, 2, 0, 7);
    ASSERT_EQ(client.createHr(), S_OK);
    client.start();
    SqlError e = run(*m_instance, "BACKUP DATABASE [sales] TO " + devicesOf(set, 2), 7);
    ASSERT_TRUE(e.ok()) << e.text;
    client.join();
    media = client.allWritten();
  }
  MediaClient client(u"seven-r", 1, VDF_Removable, 7);
  client.queue(0, media[1]);
  client.queue(0, media[0]);
  client.start();
  SqlError e =
      run(*m_instance,
          "RESTORE DATABASE [s7] FROM " + devicesOf(u"seven-r", 1) + " WITH " + moves("s7"), 7);
  client.join();
  ASSERT_TRUE(e.ok()) << e.text;
  EXPECT_EQ(sums("s7"), sums("sales"));
  // A version 7 server knows no marks.
  EXPECT_EQ(
      run(*m_instance, "RESTORE LOG [s7] FROM VIRTUAL_DEVICE=N'x' WITH STOPATMARK=N'm'", 7).number,
      kMsgNotRecognizedOption);
}

}  // namespace
