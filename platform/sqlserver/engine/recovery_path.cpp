#include "recovery_path.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace sqlengine {

namespace {

// A new path's id, in the form of a GUID.
std::string newForkId() {
  std::random_device random;
  unsigned part[8];
  for (unsigned& p : part) p = random() & 0xFFFF;
  char text[40];
  std::snprintf(text, sizeof text, "%04X%04X-%04X-%04X-%04X-%04X%04X%04X", part[0], part[1],
                part[2], part[3], part[4], part[5], part[6], part[7]);
  return text;
}

// The lineage of the path a lineage's last entry names: the lineage without that entry.
std::string parentLineage(const std::string& lineage) {
  std::size_t space = lineage.rfind(' ');
  return space == std::string::npos ? std::string() : lineage.substr(0, space);
}

// The database's lineage property; a damaged one fails with a message.
SqlError lineageOf(Instance& instance, const std::string& db, const char* key,
                   std::vector<ForkPoint>& out) {
  std::string lineage;
  if (SqlError e = instance.property(db, key, lineage); !e.ok()) return e;
  return parseLineage(lineage, out) ? SqlError{} : damagedProperty(db, key, lineage);
}

// The database's property that names a path, empty or a path's id.
SqlError forkOf(Instance& instance, const std::string& db, const char* key, std::string& out) {
  if (SqlError e = instance.property(db, key, out); !e.ok()) return e;
  return out.empty() || validForkId(out) ? SqlError{} : damagedProperty(db, key, out);
}

// Whether the lineage holds the path with a point the line left it at or after lsn.
bool leftAtOrAfter(const std::vector<ForkPoint>& lineage, const std::string& path,
                   std::uint64_t lsn) {
  return std::any_of(lineage.begin(), lineage.end(),
                     [&](const ForkPoint& p) { return p.fork == path && lsn <= p.lsn; });
}

}  // namespace

// What a backup writes into its header is checked here, so that no backup ends with a header
// that cannot be read back.
SqlError recoveryPath(Instance& instance, const std::string& db, bool log, RecoveryPath& out) {
  out = RecoveryPath{};
  if (SqlError e = forkOf(instance, db, kPropFork, out.last); !e.ok()) return e;
  if (out.last.empty()) {
    out.last = newForkId();
    if (SqlError e = instance.setProperty(db, kPropFork, out.last); !e.ok()) return e;
  }
  out.first = out.last;
  std::vector<ForkPoint> lineage;
  if (SqlError e = lineageOf(instance, db, kPropLineage, lineage); !e.ok()) return e;
  if (SqlError e = instance.property(db, kPropLineage, out.lineage); !e.ok()) return e;
  if (!log) return {};
  std::string chain;
  if (SqlError e = forkOf(instance, db, kPropChainFork, chain); !e.ok()) return e;
  if (chain.empty() || chain == out.last) return {};
  out.first = chain;
  return instance.numberProperty(db, kPropForkLsn, out.forkLsn);
}

SqlError logChainOnPath(Instance& instance, const std::string& db) {
  if (SqlError e = instance.setProperty(db, kPropChainFork, ""); !e.ok()) return e;
  return instance.setProperty(db, kPropForkLsn, "");
}

SqlError startRecoveryFork(Instance& instance, const std::string& db, std::uint64_t restoredLsn) {
  std::string restored;
  if (SqlError e = instance.property(db, kPropRestoreFork, restored); !e.ok()) return e;
  std::string lineage;
  if (SqlError e = instance.property(db, kPropRestoreLineage, lineage); !e.ok()) return e;
  if (!restored.empty())
    lineage += (lineage.empty() ? "" : " ") + restored + ":" + std::to_string(restoredLsn);
  if (SqlError e = instance.setProperty(db, kPropLineage, lineage); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropRestoreLineage, ""); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropFork, newForkId()); !e.ok()) return e;
  // A set without a path (written before paths were kept) leaves the chain's path unknown.
  if (SqlError e = instance.setProperty(db, kPropChainFork, restored); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropForkLsn, std::to_string(restoredLsn)); !e.ok())
    return e;
  return instance.setProperty(db, kPropRestoreFork, "");
}

SqlError restoredOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn) {
  // A set restored to its end stands on its last path, even a log that ends at its fork point.
  bool before =
      !set.firstFork.empty() && set.forkLsn != 0 && lsn <= set.forkLsn && lsn < set.lastLsn;
  if (SqlError e = instance.setProperty(db, kPropRestoreLineage,
                                        before ? parentLineage(set.lineage) : set.lineage);
      !e.ok())
    return e;
  return instance.setProperty(db, kPropRestoreFork, before ? set.firstFork : set.lastFork);
}

SqlError heldOnLine(Instance& instance, const std::string& db, const MediaHeader& set, bool& held) {
  held = false;
  if (set.lastFork.empty()) return {};
  std::vector<ForkPoint> lineage;
  if (SqlError e = lineageOf(instance, db, kPropRestoreLineage, lineage); !e.ok()) return e;
  held = leftAtOrAfter(lineage, set.lastFork, set.lastLsn) &&
         (set.firstFork == set.lastFork || leftAtOrAfter(lineage, set.firstFork, set.forkLsn));
  return {};
}

SqlError checkLogOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn) {
  std::string restored;
  if (SqlError e = instance.property(db, kPropRestoreFork, restored); !e.ok()) return e;
  if (restored.empty() || set.lastFork.empty() || restored == set.lastFork) return {};
  if (restored == set.firstFork && lsn <= set.forkLsn) return {};
  return sqlMessage(kMsgInconsistentRecoveryPath);
}

}  // namespace sqlengine
