#include "recovery_path.h"

#include <cstdio>
#include <random>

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

}  // namespace

SqlError recoveryPath(Instance& instance, const std::string& db, bool log, RecoveryPath& out) {
  out = RecoveryPath{};
  if (SqlError e = instance.property(db, kPropFork, out.last); !e.ok()) return e;
  if (out.last.empty()) {
    out.last = newForkId();
    if (SqlError e = instance.setProperty(db, kPropFork, out.last); !e.ok()) return e;
  }
  out.first = out.last;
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
  if (SqlError e = instance.setProperty(db, kPropFork, newForkId()); !e.ok()) return e;
  // A set without a path (written before paths were kept) leaves the chain's path unknown.
  if (SqlError e = instance.setProperty(db, kPropChainFork, restored); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropForkLsn, std::to_string(restoredLsn)); !e.ok())
    return e;
  return instance.setProperty(db, kPropRestoreFork, "");
}

SqlError restoredOnPath(Instance& instance, const std::string& db, const MediaHeader& set,
                        std::uint64_t lsn) {
  bool before = !set.firstFork.empty() && set.forkLsn != 0 && lsn <= set.forkLsn;
  return instance.setProperty(db, kPropRestoreFork, before ? set.firstFork : set.lastFork);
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
