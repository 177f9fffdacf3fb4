#include "chainhistory.h"

#include <algorithm>

ChainKind chainKindOfLetter(char type) {
  return type == 'D' ? ChainKind::Full : type == 'I' ? ChainKind::Diff : ChainKind::Log;
}

bool historySetOf(const CSqlApi::SqlHistorySet& row, const zarnakObjId& id, bool known,
                  HistorySet* setP) {
  setP->kind = chainKindOfLetter(row.type);
  setP->id = id;
  setP->known = known;
  std::optional<ChainLsn> last;
  if (!chainLsnFromText(row.firstLsn, &setP->firstLsn) || !chainLsnFromText(row.lastLsn, &last) ||
      !chainLsnFromText(row.forkLsn, &setP->forkLsn) || !last)
    return false;
  setP->lastLsn = *last;
  setP->firstPath = row.firstPath;
  setP->lastPath = row.lastPath;
  return true;
}

void attachNumbers(const std::vector<CSqlApi::SqlHistorySet>& history,
                   const std::vector<std::string>& ids, std::vector<ChainSet>* setsP) {
  for (std::size_t i = 0; i < setsP->size() && i < ids.size(); i++) {
    auto ofId = [&](const CSqlApi::SqlHistorySet& row) { return ids[i] == row.id; };
    auto row = std::find_if(history.begin(), history.end(), ofId);
    HistorySet set;
    if (row == history.end() || std::count_if(row, history.end(), ofId) != 1 ||
        chainKindOfLetter(row->type) != (*setsP)[i].kind || !historySetOf(*row, {}, true, &set))
      continue;
    (*setsP)[i].numbers = static_cast<const ChainNumbers&>(set);
  }
}

bool madeAfter(const std::vector<CSqlApi::SqlHistorySet>& history, const std::string& earlier,
               const std::string& later) {
  auto at = [&](const std::string& id) {
    return std::find_if(history.begin(), history.end(),
                        [&](const CSqlApi::SqlHistorySet& row) { return id == row.id; });
  };
  return at(later) != history.end() && at(earlier) < at(later);
}
