// The chain one destination's restore of a list places its logs and its stop point against,
// gathered once for the engine's restore of the list (restorelist.cpp) and for the restore
// window's check before it sends a restore (drestreach.cpp): what the window decides of a
// database's chain is decided on the backups the engine's restore takes. The chain is the
// destination's backups of the list, in the order made, and where the list holds no full or
// differential backup of it, the full backup and differential the ordinary restore begins from
// among those the storage server lists (chooseChainStart), which the restore does not restore:
// its logs go onto the database as SQL Server has it (a copy a restore left waiting at its
// point, for one).
//
// Plain functions without state; the entries stay the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logchain.h"
#include "objinfo.h"

// One backup of a chain with the number that orders it as made (the storage server's number of
// its meta-data object) and its entry of the list (null: listed, not in the list).
struct ChainEntry {
  uint64_t made = 0;
  ChainSet set;
  MoxtarMetaInfo* entryP = nullptr;
};

// A stored backup as the chain takes it; false for a backup of no chain (a group or a file) or
// one whose attributes cannot be read.
bool chainEntryOf(MoxtarMetaInfo* entryP, ChainEntry* chainP);

std::vector<ChainSet> chainSetsOf(const std::vector<ChainEntry>& entries);
// When the backup's data ended by the agent's machine's clock (ChainSet::ended), as messages show
// it.
std::string chainEndText(const ChainSet& set);
void sortAsMade(std::vector<ChainEntry>* entriesP);

// The full and differential backups the storage server lists of the destination's database, in
// the order made, with inList false; false when they cannot be told (none are added then).
using ListedStarts = std::function<bool(std::vector<ChainEntry>*)>;

// The destination's chain in the order made: its entries of a chain, less those passedOver
// names, and when they hold no full or differential backup, the ones the ordinary restore
// begins from among listedStarts' (asked only then). Empty when the entries hold none of a
// chain.
// *startsReadP (when given): false where the entries hold no full or differential backup and
// listedStarts could not tell the listed ones.
// heldId: the identity of the backup SQL Server names as restored last into the destination,
// which waits for more (none: not known). The logs go on from it: where the entries hold no
// full or differential backup, it is the start (held, with the full backup a differential was
// made on), not the newest listed; where none of the listed ones has that identity (an inactive
// backup, a log, another program's), none is added and the starts count as not read (SQL Server
// tells).
std::vector<ChainEntry> gatherRestoreChain(const std::vector<MoxtarMetaInfo*>& entries,
                                           const std::function<bool(MoxtarMetaInfo*)>& passedOver,
                                           const ListedStarts& listedStarts,
                                           bool* startsReadP = nullptr,
                                           const std::optional<std::string>& heldId = {});
