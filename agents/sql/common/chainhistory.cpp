/*
 * Turns rows of SQL Server's backup history into the chain rule's set facts and relates history
 * reads to the listed backups. historySetOf parses one row. attachNumbers lays parsed numbers onto
 * listed sets by identity and skips identities that appear in more than one row. idsNotIn and
 * madeAfter test membership and row order, and historyJoined splices a newer read onto an older
 * one.
 */
#include "chainhistory.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

ChainKind chainKindOfLetter(char type) {
  // Any letter other than 'D' or 'I', unknown ones included, is taken as a log.
  return type == 'D' ? ChainKind::Full : type == 'I' ? ChainKind::Diff : ChainKind::Log;
}

bool historySetOf(const CSqlApi::SqlHistorySet& row, const zarnakObjId& id, bool known,
                  HistorySet* setP) {
  setP->kind = chainKindOfLetter(row.type);
  setP->id = id;
  setP->known = known;
  // The last number must be present, while the first and fork numbers may stay unset. On false,
  // setP may already be partly written.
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
  // Each identity's row, and whether another row carries it too.
  std::unordered_map<std::string_view, std::pair<const CSqlApi::SqlHistorySet*, bool>> rows;
  for (const CSqlApi::SqlHistorySet& row : history) {
    // try_emplace keeps the first row seen for an identity, and a repeat only raises the flag.
    auto [at, first] = rows.try_emplace(row.id, &row, false);
    if (!first) at->second.second = true;
  }
  // Only positions present in both lists are visited, so extra sets or ids are ignored.
  for (std::size_t i = 0; i < setsP->size() && i < ids.size(); i++) {
    // The numbers it stored, unless a start's, which the history's end gives more closely.
    if ((*setsP)[i].numbers && !(*setsP)[i].startFromBegin) continue;
    auto row = rows.find(ids[i]);
    HistorySet set;
    // For example, an identity with two rows is skipped, and so is a row of type 'I' for a set
    // listed as a log. Either way the set keeps what it had.
    if (row == rows.end() || row->second.second ||
        chainKindOfLetter(row->second.first->type) != (*setsP)[i].kind ||
        !historySetOf(*row->second.first, {}, true, &set))
      continue;
    (*setsP)[i].numbers = static_cast<const ChainNumbers&>(set);
    (*setsP)[i].startFromBegin = false;
  }
}

std::vector<std::string> idsNotIn(const std::vector<CSqlApi::SqlHistorySet>& history,
                                  const std::vector<std::string>& ids) {
  std::unordered_set<std::string_view> held;
  for (const CSqlApi::SqlHistorySet& row : history) held.insert(row.id);
  std::vector<std::string> missing;
  for (const std::string& id : ids)
    if (held.count(id) == 0) missing.push_back(id);
  return missing;
}

std::vector<CSqlApi::SqlHistorySet> historyJoined(std::vector<CSqlApi::SqlHistorySet> kept,
                                                  std::vector<CSqlApi::SqlHistorySet> fresh) {
  std::unordered_set<std::string_view> again;
  for (const CSqlApi::SqlHistorySet& row : fresh) again.insert(row.id);
  // The first kept row that the fresh read repeats marks where the fresh read begins, and rows
  // with an empty identity never match. For example, kept a b c and fresh b c d cut at b, giving a
  // followed by b c d.
  auto firstAgain = std::find_if(kept.begin(), kept.end(), [&](const CSqlApi::SqlHistorySet& row) {
    return row.id[0] != '\0' && again.count(row.id) != 0;
  });
  kept.erase(firstAgain, kept.end());
  kept.insert(kept.end(), fresh.begin(), fresh.end());
  return kept;
}

bool madeAfter(const std::vector<CSqlApi::SqlHistorySet>& history, const std::string& earlier,
               const std::string& later) {
  auto at = [&](const std::string& id) {
    return std::find_if(history.begin(), history.end(),
                        [&](const CSqlApi::SqlHistorySet& row) { return id == row.id; });
  };
  // If earlier is absent its position is the end, which never comes before a found later, so the
  // answer is false. Equal identities also give false.
  return at(later) != history.end() && at(earlier) < at(later);
}
