#include "chainhistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Row = CSqlApi::SqlHistorySet;

Row row(const char* id, char type = 'L', const char* first = "1", const char* last = "2") {
  Row r{};
  std::strcpy(r.id, id);
  r.type = type;
  std::strcpy(r.firstLsn, first);
  std::strcpy(r.lastLsn, last);
  std::strcpy(r.firstPath, "P");
  std::strcpy(r.lastPath, "P");
  std::strcpy(r.forkLsn, "");
  return r;
}

std::string idsOf(const std::vector<Row>& rows) {
  std::string ids;
  for (const Row& r : rows) ids += std::string(ids.empty() ? "" : " ") + r.id;
  return ids;
}

// Each read holds every set from its first on, in the order SQL Server made them: the sets a
// later read adds come after those kept, and a read from an older set on replaces them.
TEST(ChainHistory, AReadOfTheLackedSetsJoinsTheKeptOnesInTheOrderMade) {
  const struct {
    const char* what;
    std::vector<Row> kept, fresh;
    const char* joined;
  } cases[] = {
      {"sets made since", {row("a"), row("b")}, {row("c"), row("d")}, "a b c d"},
      {"nothing kept", {}, {row("c")}, "c"},
      {"nothing new", {row("a"), row("b")}, {}, "a b"},
      {"from a set older than those kept",
       {row("b"), row("c")},
       {row("a"), row("b"), row("c"), row("d")},
       "a b c d"},
      {"from a kept set on",
       {row("a"), row("b"), row("c")},
       {row("b"), row("c"), row("d")},
       "a b c d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(idsOf(historyJoined(c.kept, c.fresh)), c.joined);
  }
}

TEST(ChainHistory, TheIdentitiesAHistoryLacksKeepTheirOrder) {
  std::vector<Row> history = {row("b"), row("d")};
  EXPECT_EQ(idsNotIn(history, {"a", "b", "c", "d", "e"}),
            (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_TRUE(idsNotIn(history, {"d", "b"}).empty());
}

// Numbers go onto a listed set only where one row alone carries its identity, of its kind.
TEST(ChainHistory, NumbersGoOntoTheSetsOneRowOfTheirKindDescribes) {
  std::vector<Row> history = {row("full", 'D', "1", "5"), row("twice"), row("twice"),
                              row("log", 'L', "5", "9"), row("kind", 'I')};
  std::vector<std::string> ids = {"full", "twice", "log", "kind", "absent"};
  std::vector<ChainSet> sets(ids.size());
  sets[0].kind = ChainKind::Full;
  for (std::size_t i = 1; i < sets.size(); i++) sets[i].kind = ChainKind::Log;
  attachNumbers(history, ids, &sets);
  ASSERT_TRUE(sets[0].numbers.has_value());
  ASSERT_TRUE(sets[2].numbers.has_value());
  EXPECT_EQ(sets[2].numbers->firstLsn, ChainLsn{"5"});
  EXPECT_FALSE(sets[1].numbers.has_value());
  EXPECT_FALSE(sets[3].numbers.has_value());
  EXPECT_FALSE(sets[4].numbers.has_value());
}

}  // namespace
