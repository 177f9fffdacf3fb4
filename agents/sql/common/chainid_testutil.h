// Test support for the chain's decisions: backup identities by the second of one day they were
// made, so that a table of cases reads as the backups' times.
#pragma once

#include <cstdint>

#include "dateutil.h"
#include "objname.h"

// The backup made at second s of one day (s > 0) by process pid; 0: none.
inline zarnakObjId madeAt(int s, uint32_t pid = 0x10) {
  zarnakObjId id{};
  if (s == 0) return id;
  id.processId = pid;
  agentNativeDateTime time = {2026,
                              12,
                              13,
                              static_cast<uint8_t>(s / 3600),
                              static_cast<uint8_t>(s / 60 % 60),
                              static_cast<uint8_t>(s % 60)};
  dateFromNative(&time, &id.backupTime);
  return id;
}

inline agentDateTime timeAt(int s) {
  return madeAt(s).backupTime;
}
