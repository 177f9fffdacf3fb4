#include "recovery_path.h"

#include <cstdio>
#include <random>
#include <sstream>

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

std::uint64_t numberOf(const std::string& text) {
  return text.empty() ? 0 : std::stoull(text);
}

// The lineage of the path a lineage's last entry names: the lineage without that entry.
std::string parentLineage(const std::string& lineage) {
  std::size_t space = lineage.rfind(' ');
  return space == std::string::npos ? std::string() : lineage.substr(0, space);
}

// Whether the lineage holds the path with a point the line left it at or after lsn.
bool leftAtOrAfter(const std::string& lineage, const std::string& path, std::uint64_t lsn) {
  std::istringstream entries(lineage);
  for (std::string entry; entries >> entry;) {
    std::size_t colon = entry.rfind(':');
    if (colon != std::string::npos && entry.substr(0, colon) == path &&
        lsn <= numberOf(entry.substr(colon + 1)))
      return true;
  }
  return false;
}

}  // namespace

SqlError recoveryPath(Instance& instance, const std::string& db, bool log, RecoveryPath& out) {
  out = RecoveryPath{};
  if (SqlError e = instance.property(db, kPropFork, out.last); !e.ok()) return e;
  if (out.last.empty()) {
    out.last = newForkId();
    if (SqlError e = instance.setProperty(db, kPropFork, out.last); !e.ok()) return e;
  }
  out.first = out.last;
  if (SqlError e = instance.property(db, kPropLineage, out.lineage); !e.ok()) return e;
  if (!log) return {};
  std::string chain;
  if (SqlError e = instance.property(db, kPropChainFork, chain); !e.ok()) return e;
  if (chain.empty() || chain == out.last) return {};
  std::string lsn;
  if (SqlError e = instance.property(db, kPropForkLsn, lsn); !e.ok()) return e;
  out.first = chain;
  out.forkLsn = numberOf(lsn);
  return {};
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

SqlError checkLogOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn) {
  std::string restored;
  if (SqlError e = instance.property(db, kPropRestoreFork, restored); !e.ok()) return e;
  if (restored.empty() || set.lastFork.empty() || restored == set.lastFork) return {};
  if (restored == set.firstFork && lsn <= set.forkLsn) return {};
  std::string lineage;
  if (SqlError e = instance.property(db, kPropRestoreLineage, lineage); !e.ok()) return e;
  if (set.firstFork == set.lastFork && leftAtOrAfter(lineage, set.lastFork, set.lastLsn)) return {};
  return sqlMessage(kMsgInconsistentRecoveryPath);
}

}  // namespace sqlengine
