#include "drestreach.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "agtrc.h"
#include "agttrc.h"
#include "dateutil.h"
#include "dlistcols.h"
#include "dlisted.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestree.h"
#include "logchain.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "nlstable.h"
#include "objinfo.h"
#include "objname.h"
#include "restorechain.h"
#include "rollforward.h"
#include "stoptime.h"

namespace {

// The full and differential backups the tree lists as active of the database, in the order
// made, as the chain takes backups the storage server lists (not in the run).
std::vector<ChainEntry> listedStartsOf(DRestoreTreeBase* viewP, const DRestoreKept::Key& key) {
  std::vector<ChainEntry> listed;
  MoxtarMetaList& tree = viewP->m_backupList;
  for (MoxtarMetaInfo* entryP = tree.getFirst(); entryP != nullptr; entryP = tree.getNext(entryP)) {
    ChainEntry entry;
    if (entryP->objState != PELK_ACTIVE || entryP->hublorDbElemP == nullptr ||
        DRestoreKept::keyOf(*entryP) != key || !chainEntryOf(entryP, &entry) ||
        entry.set.kind == ChainKind::Log) {
      continue;
    }
    entry.set.inList = false;
    listed.push_back(entry);
  }
  sortAsMade(&listed);
  return listed;
}

// The database's chain as the engine's restore of the run takes it (restorechain.h), the
// listed backups taken from the tree.
std::vector<ChainEntry> chainOfDatabase(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                                        const CRestoreBackupsParms& parms) {
  std::vector<MoxtarMetaInfo*> entries;
  MoxtarMetaList& run = *parms.qryBuListP;
  for (MoxtarMetaInfo* entryP = run.getFirst(); entryP != nullptr; entryP = run.getNext(entryP))
    if (DRestoreKept::keyOf(*entryP) == key) entries.push_back(entryP);
  return gatherRestoreChain(
      entries, [](MoxtarMetaInfo*) { return false; },
      [&](std::vector<ChainEntry>* listedP) {
        *listedP = listedStartsOf(viewP, key);
        return true;
      });
}

// Whether the entry is a backup of file groups or files.
bool filesBackup(const MoxtarMetaInfo& entry) {
  uint32_t type = 0;
  return extractBackupType(entry.objName.ll, &type) == RC_OK &&
         (type == BACKUP_TYPE_GROUP || type == BACKUP_TYPE_FILE);
}

// The row of a run that restores file groups or files of the database over it (no full backup
// of it checked), where the logs checked do not roll them forward to the rest of the database
// (rollforward.h): the log to check, the checked one to clear, or the one no restore applies.
// The backups are the run's and those the tree lists as active; the page that checks file groups
// and files sends no point in time. Empty when they do, or the run restores no file group or file
// without a full backup.
std::string rollForwardRow(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                           const CRestoreBackupsParms& parms, const std::string& database) {
  std::vector<ChainEntry> sets;
  const MoxtarMetaInfo* filesP = nullptr;
  MoxtarMetaList& run = *parms.qryBuListP;
  for (MoxtarMetaInfo* entryP = run.getFirst(); entryP != nullptr; entryP = run.getNext(entryP)) {
    if (DRestoreKept::keyOf(*entryP) != key) continue;
    ChainEntry entry;
    if (chainEntryOf(entryP, &entry)) {
      if (entry.set.kind == ChainKind::Full) return "";
      sets.push_back(entry);
    } else if (filesBackup(*entryP) &&
               (filesP == nullptr || objIdNumber(*entryP) < objIdNumber(*filesP))) {
      filesP = entryP;
    }
  }
  if (filesP == nullptr) return "";
  MoxtarMetaList& tree = viewP->m_backupList;
  for (MoxtarMetaInfo* entryP = tree.getFirst(); entryP != nullptr; entryP = tree.getNext(entryP)) {
    ChainEntry entry;
    if (entryP->objState != PELK_ACTIVE || entryP->hublorDbElemP == nullptr ||
        DRestoreKept::keyOf(*entryP) != key || !chainEntryOf(entryP, &entry) ||
        std::any_of(sets.begin(), sets.end(),
                    [&](const ChainEntry& e) { return sameStoredBackup(*e.entryP, *entryP); })) {
      continue;
    }
    entry.set.inList = false;
    sets.push_back(entry);
  }
  sortAsMade(&sets);
  uint64_t filesMade = objIdNumber(*filesP);
  std::size_t filesAt = static_cast<std::size_t>(std::count_if(
      sets.begin(), sets.end(), [&](const ChainEntry& e) { return e.made < filesMade; }));
  RollForward answer = rollForwardFiles(chainSetsOf(sets), filesAt, false);
  std::string files = listBackupName(*filesP);
  std::string named = answer.named ? listBackupName(*sets[*answer.named].entryP) : "";
  switch (answer.gap) {
    case RollForwardGap::None:
      return "";
    case RollForwardGap::Unchecked:
      return messageText(zmsg::GUI_FILES_LOG_UNCHECKED, database.c_str(), files.c_str(),
                         named.c_str());
    case RollForwardGap::NotApplied:
      return messageText(zmsg::GUI_FILES_LOG_OFF_CHAIN, database.c_str(), named.c_str(),
                         files.c_str());
    case RollForwardGap::Broken:
      return messageText(zmsg::GUI_FILES_LOG_BROKEN, database.c_str(), named.c_str(),
                         files.c_str());
    case RollForwardGap::Point:  // the groups/files page sends no point
      return "";
  }
  return "";
}

// Where the point lies against the chain; a text that names no time is placed nowhere.
StopPlace placeStop(const std::vector<ChainEntry>& chain, const SqlStopPoint& stop) {
  std::optional<ChainStop> at = readChainStop(stop.szDateTime);
  if (!at) return {StopReach::Unplaced, std::nullopt};
  return placeStopInChain(chainSetsOf(chain), *at);
}

// Whether a log whose data ended at `ended` (recorded) holds the point: it ended at or after it.
bool endsAtOrAfter(const agentDateTime& ended, const ChainStop& stop) {
  if (dateYear(&ended) == 0) return false;
  int c = dateCompare(&ended, &stop.at);
  return c > 0 || (c == 0 && stop.milliseconds == 0);
}

// The first log made of those the tree lists for the database, that the run does not hold (not
// checked) and whose recorded end holds the point, by the ends the rows show: the log to check
// where the point lies after the last checked log. None when no listed log holds it.
std::optional<ChainEntry> uncheckedLogHolding(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                                              const CRestoreBackupsParms& parms,
                                              const SqlStopPoint& stop) {
  std::optional<ChainStop> at = readChainStop(stop.szDateTime);
  if (!at) return std::nullopt;
  MoxtarMetaList& run = *parms.qryBuListP;
  auto checked = [&](const MoxtarMetaInfo& entry) {
    for (MoxtarMetaInfo* runP = run.getFirst(); runP != nullptr; runP = run.getNext(runP))
      if (sameStoredBackup(*runP, entry)) return true;
    return false;
  };
  std::vector<ChainEntry> holding;
  MoxtarMetaList& tree = viewP->m_backupList;
  for (MoxtarMetaInfo* entryP = tree.getFirst(); entryP != nullptr; entryP = tree.getNext(entryP)) {
    ChainEntry entry;
    if (viewP->itemOf(entryP) == nullptr || entryP->hublorDbElemP == nullptr ||
        DRestoreKept::keyOf(*entryP) != key || !chainEntryOf(entryP, &entry) ||
        entry.set.kind != ChainKind::Log || checked(*entryP) ||
        !endsAtOrAfter(entry.set.ended, *at)) {
      continue;
    }
    holding.push_back(entry);
  }
  if (holding.empty()) return std::nullopt;
  sortAsMade(&holding);
  return holding.front();
}

// The row of a run that restores the full or differential backup its database's chain goes on
// from (it replaces the database), where the one rule cuts checked backups of that chain (no
// restore of them applies them): the first of them is named, with why and what would reach it.
// SQL Server would refuse it after that restore, leaving the database restoring. Empty when the
// rule cuts none.
std::string cutRow(const std::vector<ChainEntry>& made, const std::optional<ChainStop>& stop,
                   const std::string& database) {
  std::vector<ChainSet> sets = chainSetsOf(made);
  std::optional<std::size_t> from = chooseChainStart(sets).from();
  if (!from || !sets[*from].inList) return "";
  ChainChoice choice = chooseRestoreChain(sets, stop);
  for (std::size_t i = 0; i < sets.size(); i++) {
    if (!choice.cut[i] || !sets[i].inList) continue;
    // A differential is cut for its full backup, a log for the log it goes on from.
    int message =
        sets[i].kind == ChainKind::Diff ? zmsg::GUI_CHECKED_DIFF_CUT : zmsg::GUI_CHECKED_LOG_CUT;
    return messageText(message, database.c_str(), listBackupName(*made[i].entryP).c_str());
  }
  return "";
}

// The row of a database whose chain does not reach its point; empty when it may. A run into a
// database SQL Server does not have replaces nothing: there SQL Server tells whether the logs
// reach the point, as with a time after the last log or one no backup's end places.
// After the last checked log, a listed log that is not checked and holds the point (holderP) is
// named to be checked; where none does, only a log not yet made holds it. A checked backup the
// rule cuts is named by the cut row (cutRow, empty unless the run replaces the database).
std::string unreachedRow(const std::vector<ChainEntry>& made, const StopPlace& place,
                         const char* pointP, const std::string& database, bool replaces,
                         const std::optional<ChainEntry>& holder, const std::string& cut) {
  std::string named = place.named ? listBackupName(*made[*place.named].entryP) : "";
  switch (place.reach) {
    case StopReach::Reachable:
      return "";
    case StopReach::Unplaced:
      return messageText(zmsg::GUI_STOP_UNPLACED, database.c_str(), pointP);
    case StopReach::BeforeStart:
      return messageText(zmsg::GUI_STOP_BEFORE_START, database.c_str(), pointP, named.c_str(),
                         chainEndText(made[*place.named].set).c_str());
    case StopReach::EndUnknown:
      return replaces
                 ? messageText(zmsg::GUI_STOP_END_UNKNOWN, database.c_str(), pointP, named.c_str())
                 : "";
    case StopReach::AfterRestore:
      return replaces ? messageText(zmsg::GUI_STOP_AFTER_RESTORE, database.c_str(), pointP,
                                    named.c_str())
                      : "";
    case StopReach::AfterLastLog:
      if (!replaces) return "";
      if (holder) {
        return messageText(zmsg::GUI_STOP_AFTER_LAST_CHECKED_LOG, database.c_str(), pointP,
                           named.c_str(), chainEndText(made[*place.named].set).c_str(),
                           listBackupName(*holder->entryP).c_str(),
                           chainEndText(holder->set).c_str());
      }
      return messageText(zmsg::GUI_STOP_AFTER_LAST_LOG, database.c_str(), pointP, named.c_str(),
                         chainEndText(made[*place.named].set).c_str());
    case StopReach::NoLog:
      return replaces ? messageText(zmsg::GUI_STOP_NO_LOG, database.c_str(), pointP, named.c_str(),
                                    chainEndText(made[*place.named].set).c_str())
                      : "";
    case StopReach::OffChain:
      return replaces
                 ? messageText(zmsg::GUI_STOP_LOG_OFF_CHAIN, database.c_str(), named.c_str(),
                               pointP, named.c_str(), chainEndText(made[*place.named].set).c_str())
                 : "";
    case StopReach::Cut:
      return cut;
  }
  return "";
}

// What SQL Server's list proved of a run's database, for the trace.
const char* targetProved(DRestoreTarget target) {
  switch (target) {
    case DRestoreTarget::Absent:
      return "SQL Server lists no database of that name, the run replaces none";
    case DRestoreTarget::Waiting:
      return "SQL Server lists it waiting for more backups, the run replaces nothing live";
    case DRestoreTarget::Live:
      return "the run replaces a database";
    case DRestoreTarget::Unread:
      return "SQL Server's list cannot be read, the run is taken as one that replaces a database";
  }
  return "";
}

}  // namespace

SqlStopPoint restoreStopOf(const CRestoreBackupsParms& parms, const SqlHublorDbElement* copyP) {
  return copyP != nullptr && copyP->pStopPoint != nullptr ? *copyP->pStopPoint
                                                          : sqlStopPointOf(parms.sqlRestoreParms);
}

std::vector<DRestoreLeftOut> restoreStopsUnreached(DRestoreTreeBase* viewP,
                                                   const CRestoreBackupsParms& parms,
                                                   const DRestoreDatabaseThere& there) {
  std::vector<DRestoreLeftOut> rows;
  std::vector<DRestoreKept::Key> seen;
  MoxtarMetaList& run = *parms.qryBuListP;
  for (MoxtarMetaInfo* entryP = run.getFirst(); entryP != nullptr; entryP = run.getNext(entryP)) {
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    // Every backup of a database carries the same point (fillRestore).
    SqlStopPoint stop = restoreStopOf(parms, entryP->hublorDbElemP);
    bool atMark = stop.bStopAtMark == 1 || stop.bStopBeforeMark == 1;
    bool atPoint = stop.bStopAt == 1 && !atMark;
    const SqlHublorDbElement* copyP = entryP->hublorDbElemP;
    const char* intoP = copyP != nullptr ? copyP->szIntoDbName : "";
    DRestoreTarget target = intoP[0] == '\0' ? DRestoreTarget::Live : there(intoP);
    bool replaces = target == DRestoreTarget::Live || target == DRestoreTarget::Unread;
    TRACE_LINE(TRC_GUI, "%s\\%s goes %s%s: %s.\n", key.first.c_str(), key.second.c_str(),
               intoP[0] == '\0' ? "in place" : "into ", intoP, targetProved(target));
    const std::string database = key.first + "\\" + key.second;
    std::vector<ChainEntry> made = chainOfDatabase(viewP, key, parms);
    std::optional<ChainStop> at = atPoint ? readChainStop(stop.szDateTime) : std::nullopt;
    // Into a new database, or one a restore left waiting, nothing is replaced: SQL Server tells.
    std::string cut = replaces ? cutRow(made, at, database) : "";
    // File groups and files restored over the database go to the rest of it, to the present.
    std::string files = replaces ? rollForwardRow(viewP, key, parms, database) : "";
    std::string why = files.empty() ? cut : files;
    if (!files.empty()) {
      // Named above: no point is placed for a run that cannot roll its files forward.
    } else if (atMark && why.empty()) {
      // No listed backup records which log holds a mark: a run that replaces a database could
      // not finish one that no log reaches. Into a new database SQL Server finds the mark.
      if (replaces)
        why = messageText(zmsg::GUI_STOP_MARK_UNPLACED, database.c_str(), stop.szMarkName);
    } else if (atPoint) {
      char shown[SQL_DATE_TIME_SIZE];
      sqlShownStopTime(stop.szDateTime, shown, sizeof shown);
      StopPlace place = placeStop(made, stop);
      std::optional<ChainEntry> holder;
      if (place.reach == StopReach::AfterLastLog)
        holder = uncheckedLogHolding(viewP, key, parms, stop);
      why = unreachedRow(made, place, shown, database, replaces, holder, cut);
    }
    if (why.empty()) continue;
    if (target == DRestoreTarget::Unread)
      why += " " + messageText(zmsg::GUI_INTO_STATE_UNREAD, intoP);
    TRACE_LINE(TRC_GUI, "%s\\%s is left out: %s\n", key.first.c_str(), key.second.c_str(),
               why.c_str());
    rows.push_back({key, why});
  }
  return rows;
}

bool restoreStopBeforeListed(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                             const CRestoreBackupsParms& parms, const SqlStopPoint& stop,
                             bool continued) {
  if (stop.bStopAt != 1) return false;
  std::vector<ChainEntry> chain = chainOfDatabase(viewP, key, parms);
  if (continued) return placeStop(chain, stop).reach == StopReach::BeforeStart;
  // The next restore from what is listed restores the listed full and differential backups.
  // Each backup once: one the run holds as well is restored then too.
  for (ChainEntry listed : listedStartsOf(viewP, key)) {
    listed.set.inList = true;
    auto same = std::find_if(chain.begin(), chain.end(),
                             [&](const ChainEntry& e) { return e.made == listed.made; });
    if (same != chain.end())
      same->set.inList = true;
    else
      chain.push_back(listed);
  }
  sortAsMade(&chain);
  return placeStop(chain, stop).reach == StopReach::BeforeStart;
}
