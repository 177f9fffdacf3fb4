// msdb's history clean-up: which sets each kind of deletion takes, and that every query of the
// history then answers as if the deleted sets had never been recorded.
#include "history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backup_restore.h"
#include "root.h"
#include "sqltime.h"

namespace {

using namespace sqlengine;

constexpr std::int64_t kMinute = 60'000;
const std::int64_t kStart = *parseSqlTime("2026-12-01 10:00:00");

class HistoryCleanUpTest : public ::testing::Test {
 protected:
  // sales: full 1, log 2, differential 3, log 4, a minute apart from kStart on; other: a full
  // between sales' log 2 and differential 3. sales' differentials are based on its full.
  void SetUp() override { build("INST1"); }
  void build(const std::string& name) {
    m_instance.reset();
    m_setId = 0;
    ASSERT_TRUE(Instance::create(name, 8).ok());
    SqlError e;
    m_instance = Instance::open(name, e);
    ASSERT_TRUE(m_instance) << e.text;
    Database sales;
    sales.name = "sales";
    sales.groups = {{kPrimaryGroup, {{0, "sales_data", "", 64}}}};
    sales.logFiles = {{0, "sales_log", "", 8}};
    ASSERT_TRUE(m_instance->createDatabase(sales).ok());
    m_path = query(
        "SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, "
        "last_log_backup_lsn FROM sys.database_recovery_status WHERE database_id = "
        "DB_ID(N'sales')")[0];
    m_path.resize(m_path.find('|'));
    record("sales", BackupKind::kFull, 0, 10, "sales full A1", 0);
    record("sales", BackupKind::kLog, 10, 20, "sales log A2", 1);
    record("other", BackupKind::kFull, 0, 5, "other full B1", 2);
    record("sales", BackupKind::kDifferential, 0, 30, "sales diff A3", 3);
    record("sales", BackupKind::kLog, 20, 40, "sales log A4", 4);
    fixSqlTime(0);
    ASSERT_TRUE(m_instance->setProperty("sales", kPropDiffBaseSet, "1").ok());
  }
  void TearDown() override { fixSqlTime(0); }

  void record(const std::string& db, BackupKind kind, std::uint64_t first, std::uint64_t last,
              const std::string& description, int minute) {
    MediaHeader h;
    h.setId = ++m_setId;
    h.database = db;
    h.kind = kind;
    h.firstLsn = first;
    h.lastLsn = last;
    h.firstFork = h.lastFork = db == "sales" ? m_path : "PATH-OTHER";
    fixSqlTime(kStart + minute * kMinute);
    ASSERT_TRUE(recordSet(*m_instance, h, description).ok());
  }
  // The query's rows, each its cells joined by '|'.
  std::vector<std::string> query(const std::string& text) {
    QueryRows rows;
    SqlError e = runHistoryQuery(*m_instance, std::u16string(text.begin(), text.end()), rows);
    EXPECT_TRUE(e.ok()) << e.text;
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
      std::string row;
      for (std::size_t c = 0; c < rows.columns.size(); ++c)
        row += (c ? "|" : "") + std::string(rows.cell(r, c));
      out.push_back(row);
    }
    return out;
  }
  // The descriptions of the sets the history lists, every database's.
  std::vector<std::string> listed() {
    std::vector<HistorySet> sets;
    EXPECT_TRUE(historySets(*m_instance, "", sets).ok());
    std::vector<std::string> out;
    for (const HistorySet& set : sets) out.push_back(set.description);
    return out;
  }
  // The descriptions of sales' sets as the agent's query of them reads them.
  std::vector<std::string> salesSetsQueried() {
    std::vector<std::string> out;
    for (const std::string& row :
         query("SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
               "last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE "
               "database_name = N'sales' ORDER BY backup_finish_date"))
      out.push_back(row.substr(0, row.find('|')));
    return out;
  }
  // The description of the set sales' differentials are based on, none when its set is gone.
  std::vector<std::string> differentialBase() {
    return query(
        "SELECT database_name, description FROM msdb.dbo.backupset WHERE "
        "backup_set_uuid = (SELECT differential_base_guid FROM sys.master_files WHERE "
        "database_id = DB_ID(N'sales') AND file_id = 1)");
  }
  // The full and differential sets the fork query finds on sales' path, the latest first.
  std::vector<std::string> fullsAndDifferentialsOnThePath() {
    std::vector<std::string> out;
    for (const std::string& row :
         query("SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, "
               "b.database_name, b.type, b.first_recovery_fork_guid FROM "
               "sys.database_recovery_status r LEFT JOIN msdb.dbo.backupset b ON "
               "(b.last_recovery_fork_guid = r.first_recovery_fork_guid AND b.last_lsn = "
               "r.fork_point_lsn) OR (b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type "
               "IN ('D', 'I')) WHERE r.database_id = DB_ID(N'sales') ORDER BY "
               "b.backup_finish_date DESC")) {
      std::size_t begin = row.find('|', row.find('|') + 1) + 1;
      out.push_back(row.substr(begin, row.find('|', begin) - begin));
    }
    return out;
  }
  // The sets from the one whose description ends with the text on.
  std::vector<std::string> setsFrom(const std::string& ending) {
    return query(
        "SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
        "last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
        "N'sales' AND backup_set_id >= (SELECT MIN(backup_set_id) FROM msdb.dbo.backupset WHERE "
        "database_name = N'sales' AND (description LIKE N'%" +
        ending + "')) ORDER BY backup_set_id");
  }

  zkroot::ScopedRoot m_root;
  std::unique_ptr<Instance> m_instance;
  std::string m_path;
  std::uint64_t m_setId = 0;
};

struct CleanUpCase {
  const char* name;
  HistoryDeletion which;
  std::vector<std::string> left;  // the descriptions still listed, in the listing's order
};

TEST_F(HistoryCleanUpTest, EachDeletionTakesItsSetsAndTheQueriesNoLongerSeeThem) {
  const std::int64_t beforeDifferential = kStart + 3 * kMinute;
  const CleanUpCase cases[] = {
      {"a database's whole history", {"sales", std::nullopt, 0}, {"other full B1"}},
      {"every database's sets before a time",
       {"", beforeDifferential, 0},
       {"sales diff A3", "sales log A4"}},
      {"a database's sets before a time",
       {"sales", beforeDifferential, 0},
       {"other full B1", "sales diff A3", "sales log A4"}},
      {"a set finished at the time stays",
       {"sales", kStart + kMinute, 0},
       {"other full B1", "sales log A2", "sales diff A3", "sales log A4"}},
      {"the full's set alone",
       {"sales", std::nullopt, 1},
       {"other full B1", "sales log A2", "sales diff A3", "sales log A4"}},
      {"a number no set has",
       {"sales", std::nullopt, 9},
       {"other full B1", "sales full A1", "sales log A2", "sales diff A3", "sales log A4"}},
  };
  for (const CleanUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    build("CASE" + std::to_string(&c - cases));
    std::vector<HistorySet> deleted;
    ASSERT_TRUE(deleteHistory(*m_instance, c.which, deleted).ok());
    EXPECT_EQ(deleted.size() + c.left.size(), 5u);
    EXPECT_EQ(listed(), c.left);
    std::vector<std::string> sales, fulls;
    for (const std::string& left : c.left)
      if (left.rfind("sales", 0) == 0) sales.push_back(left);
    EXPECT_EQ(salesSetsQueried(), sales);
    bool fullLeft = std::find(sales.begin(), sales.end(), "sales full A1") != sales.end();
    bool diffLeft = std::find(sales.begin(), sales.end(), "sales diff A3") != sales.end();
    EXPECT_EQ(differentialBase().size(), fullLeft ? 1u : 0u);
    if (diffLeft) fulls.push_back("sales diff A3");
    if (fullLeft) fulls.push_back("sales full A1");
    if (fulls.empty()) fulls.push_back("");  // the query's one row of empty cells
    EXPECT_EQ(fullsAndDifferentialsOnThePath(), fulls);
    // Looked up by the last word of its description: gone with its set.
    EXPECT_EQ(setsFrom("full A1").size(), fullLeft ? sales.size() : 0u);
  }
}

TEST_F(HistoryCleanUpTest, NumbersAreNeverGivenAgainAndAFinishTimeIsKept) {
  std::vector<HistorySet> deleted;
  ASSERT_TRUE(deleteHistory(*m_instance, {"sales", std::nullopt, 0}, deleted).ok());
  ASSERT_EQ(deleted.size(), 4u);
  EXPECT_EQ(deleted[3].number, 4u);
  EXPECT_EQ(deleted[3].type, "L");
  EXPECT_EQ(deleted[3].finishedMs, kStart + 4 * kMinute);
  record("sales", BackupKind::kFull, 0, 50, "sales full A5", 5);
  std::vector<HistorySet> sets;
  ASSERT_TRUE(historySets(*m_instance, "sales", sets).ok());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].number, 5u);
  EXPECT_EQ(salesSetsQueried(), std::vector<std::string>{"sales full A5"});
}

}  // namespace
