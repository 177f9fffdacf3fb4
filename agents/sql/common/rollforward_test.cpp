#include "rollforward.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chainid_testutil.h"

namespace {

// A backup of the database by the second it was made: 'F' full, 'L' log, with its link (the
// second of the log it goes on from), whether it began on a path a restore left, and whether
// the run restores it (a log checked) or the storage server only lists it.
struct Made {
  char kind;
  int at;
  int after = 0;
  bool inRun = true;
  bool forked = false;
};

std::vector<ChainSet> setsOf(const std::vector<Made>& made) {
  std::vector<ChainSet> sets;
  for (const Made& m : made) {
    ChainSet s;
    s.kind = m.kind == 'F' ? ChainKind::Full : ChainKind::Log;
    s.id = madeAt(m.at);
    s.known = true;
    s.after = madeAt(m.after);
    s.forked = m.forked;
    s.inList = m.inRun;
    sets.push_back(s);
  }
  return sets;
}

// The file group's backup is made at second 15, after the full backup at 10; its first log
// (20) names no log, as the first log after a full backup made with none listed.
struct Case {
  const char* what;
  std::vector<Made> made;
  bool stops;
  RollForwardGap gap;
  int named;  // the second of the log named; 0: none
  std::vector<int> needed;
  bool runGoesOn = false;
};

TEST(RollForwardTest, AFileRestoredInPlaceNeedsEveryLogFromItsBackupToThePresent) {
  const Case cases[] = {
      {"every log since checked",
       {{'F', 10, 0, false}, {'L', 20}, {'L', 30, 20}},
       false,
       RollForwardGap::None,
       0,
       {20, 30}},
      {"the earlier log cleared",
       {{'F', 10, 0, false}, {'L', 20, 0, false}, {'L', 30, 20}},
       false,
       RollForwardGap::Unchecked,
       20,
       {20, 30},
       true},
      {"the earlier log inactivated: the later one goes on from nothing listed",
       {{'F', 10, 0, false}, {'L', 30, 20}},
       false,
       RollForwardGap::Broken,
       30,
       {}},
      {"the earlier log inactivated and checked by its object",
       {{'F', 10, 0, false}, {'L', 20}, {'L', 30, 20}},
       false,
       RollForwardGap::None,
       0,
       {20, 30}},
      {"the files alone, the logs listed",
       {{'F', 10, 0, false}, {'L', 20, 0, false}, {'L', 30, 20, false}},
       false,
       RollForwardGap::Unchecked,
       20,
       {20, 30}},
      {"the last log cleared",
       {{'F', 10, 0, false}, {'L', 20}, {'L', 30, 20, false}},
       false,
       RollForwardGap::Unchecked,
       30,
       {20, 30}},
      {"no log made since", {{'F', 10, 0, false}}, false, RollForwardGap::None, 0, {}},
      {"a newer full backup does not break the logs",
       {{'F', 10, 0, false}, {'L', 20}, {'F', 25, 20, false}, {'L', 30, 20}},
       false,
       RollForwardGap::None,
       0,
       {20, 30}},
      {"a checked log of a path a restore left",
       {{'F', 10, 0, false}, {'L', 20}, {'L', 30, 20}, {'L', 40, 20, true, true}},
       false,
       RollForwardGap::NotApplied,
       30,
       {20, 40}},
      {"a point in time", {{'F', 10, 0, false}, {'L', 20}}, true, RollForwardGap::Point, 0, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ChainSet> sets = setsOf(c.made);
    RollForward answer = rollForwardFiles(sets, 1, c.stops);
    EXPECT_EQ(answer.gap, c.gap);
    EXPECT_EQ(answer.named ? c.made[*answer.named].at : 0, c.named);
    std::vector<int> needed;
    for (std::size_t i : answer.needed) needed.push_back(c.made[i].at);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(answer.runGoesOn, c.runGoesOn);
  }
}

}  // namespace
