#include "drestreach.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "agtrc.h"
#include "agttrc.h"
#include "dateutil.h"
#include "dlistcols.h"
#include "dmsgbox.h"
#include "drestctl.h"
#include "drestree.h"
#include "logchain.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "nlstable.h"
#include "objinfo.h"
#include "objname.h"
#include "stoptime.h"

namespace {

// A backup of the chain, with the number that orders it as made and its entry.
struct MadeSet {
  uint64_t made = 0;
  ChainSet set;
  const MoxtarMetaInfo* entryP = nullptr;
};

// The backup as the chain sees it; false for a backup of no chain (a group or a file) or one
// whose attributes cannot be read.
bool chainSetOfEntry(const MoxtarMetaInfo& entry, ChainSet* setP) {
  uint32_t type = 0;
  objInfo info;
  if (extractBackupType(entry.objName.ll, &type) != RC_OK ||
      objInfoFromResp(entry, OBJINFO_META_SIZE, &info) != RC_OK) {
    return false;
  }
  if (type != BACKUP_TYPE_FULL && type != BACKUP_TYPE_DIFFFULL && type != BACKUP_TYPE_LOG)
    return false;
  *setP = chainSetOf(type, info);
  return true;
}

// The database's chain in the order made: the record's backups of it and, when the record has
// no full or differential backup of it or `listedStarts`, the full and differential backups
// the tree lists as active.
std::vector<MadeSet> chainOfDatabase(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                                     const CRestoreBackupsParms& parms, bool listedStarts) {
  std::vector<MadeSet> made;
  bool starts = false;
  MoxtarMetaList& run = *parms.qryBuListP;
  for (MoxtarMetaInfo* entryP = run.getFirst(); entryP != nullptr; entryP = run.getNext(entryP)) {
    ChainSet set;
    if (DRestoreKept::keyOf(*entryP) != key || !chainSetOfEntry(*entryP, &set)) continue;
    starts = starts || set.kind != ChainKind::Log;
    made.push_back({objIdNumber(*entryP), set, entryP});
  }
  if (starts && !listedStarts) return made;
  MoxtarMetaList& listed = viewP->m_backupList;
  for (MoxtarMetaInfo* entryP = listed.getFirst(); entryP != nullptr;
       entryP = listed.getNext(entryP)) {
    ChainSet set;
    if (entryP->objState != PELK_ACTIVE || entryP->hublorDbElemP == nullptr ||
        DRestoreKept::keyOf(*entryP) != key || !chainSetOfEntry(*entryP, &set) ||
        set.kind == ChainKind::Log) {
      continue;
    }
    set.inList = false;
    made.push_back({objIdNumber(*entryP), set, entryP});
  }
  std::stable_sort(made.begin(), made.end(),
                   [](const MadeSet& a, const MadeSet& b) { return a.made < b.made; });
  return made;
}

std::vector<ChainSet> setsOf(const std::vector<MadeSet>& made) {
  std::vector<ChainSet> sets;
  for (const MadeSet& m : made) sets.push_back(m.set);
  return sets;
}

// Where the point lies against the chain; a text that names no time is placed nowhere.
StopReach placeStop(const std::vector<MadeSet>& made, const SqlStopPoint& stop) {
  std::optional<ChainStop> at = readChainStop(stop.szDateTime);
  if (!at) return StopReach::Unplaced;
  return placeStopInChain(setsOf(made), *at);
}

// The row of a database whose chain does not reach its point; empty when it may.
std::string unreachedRow(const std::vector<MadeSet>& made, StopReach reach, const char* pointP,
                         const std::string& database) {
  if (reach == StopReach::Unplaced)
    return messageText(zmsg::GUI_STOP_UNPLACED, database.c_str(), pointP);
  if (reach != StopReach::BeforeStart) return "";
  std::optional<std::size_t> from = chooseChainStart(setsOf(made)).from();
  std::string start = from ? listBackupName(*made[*from].entryP) : "";
  return messageText(zmsg::GUI_STOP_BEFORE_START, database.c_str(), pointP, start.c_str());
}

}  // namespace

SqlStopPoint restoreStopOf(const CRestoreBackupsParms& parms, const SqlHublorDbElement* copyP) {
  return copyP != nullptr && copyP->pStopPoint != nullptr ? *copyP->pStopPoint
                                                          : sqlStopPointOf(parms.sqlRestoreParms);
}

std::vector<DRestoreLeftOut> restoreStopsUnreached(DRestoreTreeBase* viewP,
                                                   const CRestoreBackupsParms& parms) {
  std::vector<DRestoreLeftOut> rows;
  std::vector<DRestoreKept::Key> seen;
  MoxtarMetaList& run = *parms.qryBuListP;
  for (MoxtarMetaInfo* entryP = run.getFirst(); entryP != nullptr; entryP = run.getNext(entryP)) {
    DRestoreKept::Key key = DRestoreKept::keyOf(*entryP);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    // Every backup of a database carries the same point (fillRestore).
    SqlStopPoint stop = restoreStopOf(parms, entryP->hublorDbElemP);
    if (stop.bStopAt != 1) continue;
    std::vector<MadeSet> made = chainOfDatabase(viewP, key, parms, false);
    char shown[SQL_DATE_TIME_SIZE];
    sqlShownStopTime(stop.szDateTime, shown, sizeof shown);
    std::string why =
        unreachedRow(made, placeStop(made, stop), shown, key.first + "\\" + key.second);
    if (why.empty()) continue;
    TRACE_LINE(TRC_GUI, "The chain of %s\\%s does not reach its point %s: left out.\n",
               key.first.c_str(), key.second.c_str(), stop.szDateTime);
    rows.push_back({key, why});
  }
  return rows;
}

bool restoreStopBeforeListed(DRestoreTreeBase* viewP, const DRestoreKept::Key& key,
                             const CRestoreBackupsParms& parms, const SqlStopPoint& stop) {
  if (stop.bStopAt != 1) return false;
  return placeStop(chainOfDatabase(viewP, key, parms, true), stop) == StopReach::BeforeStart;
}
