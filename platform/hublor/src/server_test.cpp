#include "server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <tuple>

#include "hublorapi.h"
#include "store.h"
#include "wildcard.h"

namespace fs = std::filesystem;

namespace hublor {
namespace {

class QueryVersions : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(testing::TempDir()) / ("server_test-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    m_store = Store::open(m_dir);
    m_catalog = m_store->connect();
  }
  void TearDown() override {
    m_catalog.reset();
    m_store.reset();
    fs::remove_all(m_dir);
  }

  void add(const std::string& hl, const std::string& ll, int state) {
    m_catalog
        ->prepare(
            "INSERT INTO versions(node, fs, hl, ll, type, owner, state, mc, dest, copy_group, "
            "ins_time, active_seq, size, size_estimate, compressed, info) VALUES "
            "('N', 'F', ?, ?, 1, '', ?, 'M', 'D', 1, 0, 1, 0, 0, 0, x'')")
        .bind(1, hl)
        .bind(2, ll)
        .bind(3, int64_t{state})
        .run();
  }

  std::vector<Version> query(const std::string& hl, const std::string& ll, int state) {
    VersionFilter filter;
    filter.node = "N";
    filter.fs = "F";
    filter.hlPattern = hl;
    filter.llPattern = ll;
    filter.state = state;
    return queryVersions(*m_catalog, filter);
  }

  // The catalogue's steps for the query.
  int64_t cost(const std::string& hl, const std::string& ll, int state) {
    int64_t steps = 0;
    m_catalog->countSteps(&steps);
    query(hl, ll, state);
    m_catalog->countSteps(nullptr);
    return steps;
  }

  fs::path m_dir;
  std::shared_ptr<Store> m_store;
  std::unique_ptr<Catalog> m_catalog;
};

// A pattern finds the names it matches, whatever the names next to its text before the first
// wildcard: the name just above that text, a shorter one, bytes 0xFF at its end.
TEST_F(QueryVersions, PatternsFindTheNamesTheyMatch) {
  const std::string names[] = {"\\db\\log", "\\db\\full", "\\db]x",  "\\db",    "\\dc\\log",
                               "\\da\\z",   "\\",         "db\\log", "\\d\xff", "\\d\xff\xff",
                               "\\e",       "\xff",       "\xff\xff"};
  for (const std::string& name : names) {
    add(name, "\\log", PELK_ACTIVE);
    add(name, "\\log.x", PELK_INACTIVE);
  }
  const std::string patterns[] = {"\\db\\*", "\\db*", "\\d?\\*", "*",    "\\db\\l?g",   "\\d\xff*",
                                  "\xff*",   "?db*",  "\\db\\",  "\\db", "\\d\xff\xff*"};
  for (const std::string& hl : patterns) {
    for (const std::string ll : {"\\log", "\\log*", "\\lo?.*", "*"}) {
      for (int state : {PELK_ACTIVE, PELK_ANYMATCH}) {
        std::vector<std::string> expected, found;
        for (const std::string& name : names) {
          if (!wildcardMatch(hl, name)) continue;
          for (const std::string stored : {"\\log", "\\log.x"}) {
            bool stateOk = state == PELK_ANYMATCH || stored == "\\log";
            if (stateOk && wildcardMatch(ll, stored)) expected.push_back(name + stored);
          }
        }
        for (const Version& v : query(hl, ll, state)) found.push_back(v.hl + v.ll);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << hl << " " << ll << " " << state;
      }
    }
  }
}

// An active-only query, and one whose low-level name or pattern has a text of its own, cost the
// same with 2,000 other versions under the database's name as with 20: what a backup asks
// before it runs does not grow with the backups kept.
TEST_F(QueryVersions, CostDoesNotGrowWithTheVersionsPassedOver) {
  struct Case {
    const char *hl, *ll;
    int state;
    size_t found;
  } cases[] = {
      {"\\db\\*", "\\log", PELK_ACTIVE, 1},        // the active logs of the database
      {"\\db\\log", "\\log.*", PELK_ANYMATCH, 1},  // the left-overs under temporary names
      {"\\db\\*", "\\*", PELK_ACTIVE, 2},          // the database's active objects
      {"\\db\\*", "\\log.*", PELK_ANYMATCH, 1},    // the left-overs of any identity
      {"\\db\\*", "\\group", PELK_ANYMATCH, 0},    // the group backups of any group
  };
  add("\\db\\log", "\\log", PELK_ACTIVE);
  add("\\db\\log", "\\log.0001", PELK_ACTIVE);
  auto addInactive = [&](int count) {
    WriteTxn txn(*m_catalog);
    for (int i = 0; i < count; i++) add("\\db\\log", "\\log", PELK_INACTIVE);
    txn.commit();
  };
  addInactive(20);
  std::vector<int64_t> few;
  for (const Case& c : cases) few.push_back(cost(c.hl, c.ll, c.state));
  addInactive(1980);
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    EXPECT_EQ(query(c.hl, c.ll, c.state).size(), c.found) << c.hl << " " << c.ll;
    EXPECT_LE(cost(c.hl, c.ll, c.state), few[i] + 100) << c.hl << " " << c.ll;
  }
}

// Every query answers in the order of filespace, names, type and id, whichever index reads it:
// versions of several keys stored in turn, some of them inactive.
TEST_F(QueryVersions, VersionsComeByNameAndThenInTheOrderStored) {
  for (int round = 0; round < 3; round++) {
    for (const char* hl : {"\\db\\b", "\\db\\a", "\\db\\c"}) {
      add(hl, "\\log", PELK_ACTIVE);
      add(hl, "\\log", PELK_INACTIVE);
      add(hl, "\\full", PELK_ACTIVE);
    }
  }
  struct Case {
    const char *hl, *ll;
    int state;
    size_t found;
  } cases[] = {
      {"\\db\\*", "\\log", PELK_ACTIVE, 9},     // by state
      {"\\db\\a", "*", PELK_ANYMATCH, 9},       // by exact name
      {"\\db\\*", "\\log", PELK_ANYMATCH, 18},  // by low-level name
      {"\\db\\*", "\\l*", PELK_ANYMATCH, 18},   // over a range of low-level names, sorted
      {"*", "*", PELK_ANYMATCH, 27},
  };
  for (const Case& c : cases) {
    std::vector<Version> found = query(c.hl, c.ll, c.state);
    EXPECT_EQ(found.size(), c.found) << c.hl << " " << c.ll;
    for (size_t i = 1; i < found.size(); i++) {
      const Version &a = found[i - 1], &b = found[i];
      EXPECT_LT(std::tie(a.hl, a.ll, a.id), std::tie(b.hl, b.ll, b.id)) << c.hl << " " << c.ll;
    }
  }
}

}  // namespace
}  // namespace hublor
