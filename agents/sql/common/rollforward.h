// The logs a restore of file groups or files over their database needs. SQL Server brings a
// restored file online only once it is rolled forward to the rest of the database: through
// every log backed up since the file's backup, along the chain the one rule (logchain.h) applies
// to the newest listed backup. A file left behind would put the database online with that file
// older than the rest, or leave it restoring. One decision for the restore window's check
// before it sends a run (drestreach.cpp) and for the engine's restore of a list before it sends
// anything (restorelist.cpp).
//
// Plain function without state.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "logchain.h"

enum class RollForwardGap {
  None,
  Unchecked,   // named: a log the roll forward needs that the run does not restore
  NotApplied,  // named: a log of the run the rule does not apply after the file backup
  Broken,      // named: a log after the file backup that does not go on from the ones before
               // it (a log between them no longer listed, and not in the run): no restore of
               // the listed backups brings the files to the rest of the database
  Point,       // the run stops at a point in time or a mark: the files go to the present only
};

struct RollForward {
  RollForwardGap gap = RollForwardGap::None;
  std::optional<std::size_t> named;  // of the sets: the log the gap names
  std::vector<std::size_t> needed;   // of the sets: the logs the roll forward needs, in order
  // Unchecked: the run holds a log made after the named one, which cannot apply without it.
  bool runGoesOn = false;
};

// sets: the database's backups in the order made, those the storage server lists (inList
// false) and the run's own full, differential and log backups (inList true); filesAt: how many
// of them were made before the run's oldest file group or file backup; stops: the run names a
// point in time or a mark. A full or differential backup made after the files' backup does not
// break the log sequence, so the logs go on across it.
RollForward rollForwardFiles(const std::vector<ChainSet>& sets, std::size_t filesAt, bool stops);
