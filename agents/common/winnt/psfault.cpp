/*
 * Keeps one Fault record per point in a fixed table. Arming writes the record under gFaultMutex. A
 * check first reads the armed count without the lock, so a disarmed point costs one load. Only
 * then does it lock, pass over other subjects, spend the skips, and take one from the count for
 * each call it fails.
 */
#include "psfault.h"

#include <atomic>
#include <mutex>

namespace {

struct Fault {
  std::atomic<uint32_t> armed{0};  // calls still to fail; read without the lock on every check
  uint32_t skip = 0;               // guarded by gFaultMutex
  int error = 0;                   // guarded by gFaultMutex
  const void* subjectP = nullptr;  // guarded by gFaultMutex; null: every call
};

Fault gFaults[PS_FAULT_POINTS];
std::mutex gFaultMutex;

}  // namespace

void psFaultArm(psFaultPoint point, uint32_t skip, uint32_t count, int error) {
  psFaultArmFor(point, nullptr, skip, count, error);
}

void psFaultArmFor(psFaultPoint point, const void* subjectP, uint32_t skip, uint32_t count,
                   int error) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFaults[point].subjectP = subjectP;
  gFaults[point].skip = skip;
  gFaults[point].error = error;
  gFaults[point].armed.store(count);
}

void psFaultDisarmAll() {
  for (int point = 0; point < PS_FAULT_POINTS; point++) psFaultArm(psFaultPoint(point), 0, 0, 0);
}

int psFaultCheck(psFaultPoint point) {
  return psFaultCheckFor(point, nullptr);
}

int psFaultCheckFor(psFaultPoint point, const void* subjectP) {
  if (point == PS_FAULT_NONE || gFaults[point].armed.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(gFaultMutex);
  Fault& fault = gFaults[point];
  // The count is read again under the lock, because another thread may have taken the last armed
  // call since the unlocked load.
  if (fault.armed.load() == 0) return 0;
  if (fault.subjectP != nullptr && fault.subjectP != subjectP) return 0;
  // With skip 1 and count 1: the first matching call returns 0, the second returns the error, and
  // the third stops at the unlocked check.
  if (fault.skip > 0) {
    fault.skip--;
    return 0;
  }
  fault.armed.store(fault.armed.load() - 1);
  return fault.error;
}
