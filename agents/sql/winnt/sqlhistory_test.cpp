// SQL Server's backup history and recovery status as the agent reads them for a log chain:
// every set of the database, whatever its texts hold, and where the next log begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history.h"
#include "media.h"
#include "sqlapi.h"
#include "sqlapi_testenv.h"

namespace {

using sqlapitest::SqlApiObjectFixture;

class SqlHistoryTest : public SqlApiObjectFixture {
 protected:
  // A set of the history as the emulated server records one it finished.
  void record(const std::string& db, sqlengine::BackupKind kind, std::uint64_t first,
              std::uint64_t last, const std::string& description) {
    sqlengine::MediaHeader h;
    h.setId = ++m_SetId;
    h.database = db;
    h.kind = kind;
    h.firstLsn = first;
    h.lastLsn = last;
    h.firstFork = h.lastFork = "PATH-A";
    ASSERT_TRUE(sqlengine::recordSet(instance(), h, description).ok());
  }
  std::uint64_t m_SetId = 0;
};

// Descriptions over 255 bytes in UTF-8, with a NUL, of other programs and of the agent, in a
// history of more sets than a page of rows, of a database with a long name: each set is read,
// with its identity where the agent wrote one.
TEST_F(SqlHistoryTest, EverySetIsReadWholeWhateverItsTextsHold) {
  std::string db;
  for (int i = 0; i < 100; i++) db += "\xc3\xa9";  // 100 characters "é", 200 bytes
  createDatabase(db, "PRIMARY:d:1024");
  std::string e200;
  for (int i = 0; i < 200; i++) e200 += "\xc3\xa9";
  record(db, sqlengine::BackupKind::kFull, 0, 10,
         e200 + " (Zarnak MS SQL V2) 20261212213001000ABCDE");
  record(db, sqlengine::BackupKind::kLog, 10, 12,
         std::string("a") + '\0' + "b (Zarnak MS SQL V2) 20261212213002000ABCDE");
  for (std::uint64_t i = 0; i < 20; i++)
    record(db, sqlengine::BackupKind::kLog, 12 + i, 13 + i, e200 + e200);
  record("other", sqlengine::BackupKind::kFull, 0, 5,
         "other (Zarnak MS SQL V2) 20261212213003000ABCDE");
  std::vector<CSqlApi::SqlHistorySet> sets;
  ASSERT_EQ(m_Api->ReadHistorySets(db.c_str(), {"20261212213001000ABCDE"}, &sets, nullptr), 0)
      << m_Api->ErrorText();
  ASSERT_EQ(sets.size(), 22u);
  EXPECT_STREQ(sets[0].id, "20261212213001000ABCDE");
  EXPECT_EQ(sets[0].type, 'D');
  EXPECT_STREQ(sets[0].lastLsn, "10");
  EXPECT_STREQ(sets[0].lastPath, "PATH-A");
  EXPECT_STREQ(sets[1].id, "20261212213002000ABCDE");
  EXPECT_EQ(sets[1].type, 'L');
  EXPECT_STREQ(sets[1].firstLsn, "10");
  EXPECT_STREQ(sets[1].lastLsn, "12");
  EXPECT_STREQ(sets[21].id, "");
  EXPECT_STREQ(sets[21].lastLsn, "32");
  CSqlApi::SqlLogBegin begin;
  bool found = false;
  ASSERT_EQ(m_Api->ReadLogBegin(db.c_str(), &begin, &found, nullptr), 0) << m_Api->ErrorText();
  EXPECT_TRUE(found);
  EXPECT_STRNE(begin.path, "");
  EXPECT_STREQ(begin.path, begin.firstPath);
  EXPECT_STREQ(begin.forkLsn, "");
  EXPECT_STREQ(begin.beginLsn, "");  // no log chain before the first full backup it made
  ASSERT_EQ(m_Api->ReadLogBegin("nothere", &begin, &found, nullptr), 0);
  EXPECT_FALSE(found);
}

// The sets from that of the first identity asked for (the oldest listed backup) that the history
// holds on, in the order they were made, whatever else the history holds before it: another
// database's set naming the identity, a description that ends with the identity without the
// agent's mark before it, sets of others. Identities the history lacks (pruned, an earlier
// version's) are passed over, however many come first. None when no set names one, or none is
// asked for.
TEST_F(SqlHistoryTest, TheSetsAreReadFromTheFirstIdentityTheHistoryHoldsOn) {
  createDatabase("db", "PRIMARY:d:1024");
  const std::string mark = " (Zarnak MS SQL V2) ";
  record("db", sqlengine::BackupKind::kFull, 0, 5, "dev" + mark + "20261212213001000ABCDE");
  record("other", sqlengine::BackupKind::kFull, 0, 5, "dev" + mark + "20261212213003000ABCDE");
  record("db", sqlengine::BackupKind::kLog, 5, 6, "not the agent's 20261212213003000ABCDE");
  record("db", sqlengine::BackupKind::kLog, 6, 7, "another program's log");
  record("db", sqlengine::BackupKind::kLog, 7, 8, "dev" + mark + "20261212213003000ABCDE");
  record("db", sqlengine::BackupKind::kLog, 8, 9, "another program's log");
  record("db", sqlengine::BackupKind::kLog, 9, 10, "dev" + mark + "20261212213002000ABCDE");
  std::vector<std::string> lacked;
  for (int i = 0; i < 100; i++)
    lacked.push_back("2025121221" + std::to_string(3000 + i) + "000ABCDE");
  std::vector<std::string> lackedThen3 = lacked;
  lackedThen3.push_back("20261212213003000ABCDE");
  const struct {
    std::vector<std::string> ids;
    std::vector<std::string> lastLsns;
  } cases[] = {
      {{"20261212213003000ABCDE", "20261212213002000ABCDE"}, {"8", "9", "10"}},
      {{"20261212213002000ABCDE"}, {"10"}},
      {{"20261212213001000ABCDE", "20261212213009000ABCDE"}, {"5", "6", "7", "8", "9", "10"}},
      {{"20261212213009000ABCDE", "20261212213002000ABCDE"}, {"10"}},
      {lackedThen3, {"8", "9", "10"}},
      {lacked, {}},
      {{"20261212213009000ABCDE"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<CSqlApi::SqlHistorySet> sets;
    ASSERT_EQ(m_Api->ReadHistorySets("db", c.ids, &sets, nullptr), 0) << m_Api->ErrorText();
    std::vector<std::string> lastLsns;
    for (const CSqlApi::SqlHistorySet& set : sets) lastLsns.push_back(set.lastLsn);
    EXPECT_EQ(lastLsns, c.lastLsns) << c.ids.size();
  }
}

}  // namespace
