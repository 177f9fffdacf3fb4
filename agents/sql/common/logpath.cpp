#include "logpath.h"

#include <cstring>

bool madeBefore(const zarnakObjId& a, const zarnakObjId& b) {
  char left[ZARNAK_OBJ_ID_TEXT_SIZE];
  char right[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(a, left);
  zarnakObjIdText(b, right);
  return strcmp(left, right) < 0;
}

std::vector<bool> logsOffPath(const std::vector<LogPathEntry>& entries) {
  std::vector<bool> off(entries.size(), false);
  for (std::size_t i = entries.size(); i-- > 0;) {
    const LogPathEntry& e = entries[i];
    if (!e.mayLeaveOut) continue;
    for (std::size_t k = i + 1; k < entries.size() && !off[i]; k++) {
      const LogPathEntry& later = entries[k];
      off[i] = !off[k] && later.destination == e.destination && zarnakObjIdKnown(later.forkId) &&
               madeBefore(later.forkId, e.id) && madeBefore(e.id, later.id);
    }
  }
  return off;
}
