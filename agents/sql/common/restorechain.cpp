/*
 * Turns stored meta-data entries into a restore chain. Each full, differential or log backup whose
 * attributes can be read becomes a ChainEntry, ordered by the number of its meta-data object.
 * gatherRestoreChain filters the entries with chainEntryOf and the caller's passedOver. When what
 * is left holds only logs, it adds the full and differential backups chooseChainStart picks from
 * the listed ones, narrowed to heldId when that is given.
 */
#include "restorechain.h"

#include <algorithm>
#include <optional>

#include "agtrc.h"
#include "dateutil.h"
#include "moxtarutil.h"
#include "objname.h"

bool chainEntryOf(MoxtarMetaInfo* entryP, ChainEntry* chainP) {
  uint32_t type = 0;
  objInfo info;
  if (extractBackupType(entryP->objName.ll, &type) != RC_OK ||
      objInfoFromResp(*entryP, OBJINFO_META_SIZE, &info) != RC_OK) {
    return false;
  }
  // Group, file and any other backup types are not part of a chain.
  if (type != BACKUP_TYPE_FULL && type != BACKUP_TYPE_DIFFFULL && type != BACKUP_TYPE_LOG)
    return false;
  *chainP = ChainEntry{objIdNumber(*entryP), chainSetOf(type, info), entryP};
  return true;
}

std::vector<ChainSet> chainSetsOf(const std::vector<ChainEntry>& entries) {
  std::vector<ChainSet> sets;
  sets.reserve(entries.size());
  for (const ChainEntry& e : entries) sets.push_back(e.set);
  chainNumbersOfStored(&sets);
  return sets;
}

std::string chainEndText(const ChainSet& set) {
  char text[DATE_TIME_TEXT_SIZE];
  dateFormat(&set.ended, text);
  return text;
}

void sortAsMade(std::vector<ChainEntry>* entriesP) {
  // A stable sort keeps entries with equal numbers in the order given.
  std::stable_sort(entriesP->begin(), entriesP->end(),
                   [](const ChainEntry& a, const ChainEntry& b) { return a.made < b.made; });
}

std::vector<ChainEntry> gatherRestoreChain(const std::vector<MoxtarMetaInfo*>& entries,
                                           const std::function<bool(MoxtarMetaInfo*)>& passedOver,
                                           const ListedStarts& listedStarts, bool* startsReadP,
                                           const std::optional<std::string>& heldId) {
  std::vector<ChainEntry> chain;
  bool starts = false;
  if (startsReadP != nullptr) *startsReadP = true;
  for (MoxtarMetaInfo* entryP : entries) {
    ChainEntry entry;
    if (!chainEntryOf(entryP, &entry) || passedOver(entryP)) continue;
    starts = starts || entry.set.kind != ChainKind::Log;
    chain.push_back(entry);
  }
  std::vector<ChainEntry> listed;
  // The listed starts are asked for only when every gathered entry is a log.
  if (!chain.empty() && !starts) {
    bool read = listedStarts(&listed);
    if (read && heldId) {
      auto held = std::find_if(listed.begin(), listed.end(), [&](const ChainEntry& e) {
        char id[ZARNAK_OBJ_ID_TEXT_SIZE];
        zarnakObjIdText(e.set.id, id);
        return *heldId == id;
      });
      if (held != listed.end()) {
        held->set.inDestination = true;
      } else {
        // When no listed backup has heldId, none is added and *startsReadP reports false.
        listed.clear();
        read = false;
      }
    }
    if (startsReadP != nullptr) *startsReadP = read;
    ChainStart start = chooseChainStart(chainSetsOf(listed));
    // The indices point into listed. The full backup and then the differential are appended when
    // present, and the sort below puts them in place.
    for (std::optional<std::size_t> i : {start.full, start.diff})
      if (i) chain.push_back(listed[*i]);
  }
  sortAsMade(&chain);
  return chain;
}
