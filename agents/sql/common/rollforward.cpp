#include "rollforward.h"

RollForward rollForwardFiles(const std::vector<ChainSet>& sets, std::size_t filesAt, bool stops) {
  // The chain as the ordinary restore of every backup shown applies it, less the full and
  // differential backups made after the files' backup: the logs go on from the start before it.
  std::vector<ChainSet> chain;
  std::vector<std::size_t> of;
  for (std::size_t i = 0; i < sets.size(); i++) {
    if (i >= filesAt && sets[i].kind != ChainKind::Log) continue;
    chain.push_back(sets[i]);
    chain.back().inList = true;
    chain.back().named = false;
    of.push_back(i);
  }
  RollForward answer;
  auto gap = [&](RollForwardGap g, std::size_t i) {
    if (answer.gap != RollForwardGap::None) return;
    answer.gap = g;
    answer.named = i;
  };
  ChainChoice choice = chooseRestoreChain(chain, std::nullopt);
  for (std::size_t k = 0; k < chain.size(); k++) {
    std::size_t i = of[k];
    if (i < filesAt || sets[i].kind != ChainKind::Log) continue;
    if (choice.cut[k]) {
      gap(RollForwardGap::Broken, i);
    } else if (!choice.leftOut[k]) {
      answer.needed.push_back(i);
      if (!sets[i].inList) gap(RollForwardGap::Unchecked, i);
      if (sets[i].inList && answer.gap == RollForwardGap::Unchecked) answer.runGoesOn = true;
    } else if (sets[i].inList) {
      gap(RollForwardGap::NotApplied, i);
    }
  }
  if (answer.gap == RollForwardGap::None && stops) answer.gap = RollForwardGap::Point;
  return answer;
}
