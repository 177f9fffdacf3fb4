// qryDataObjects: the data objects of one stored backup, one per stripe. Each stripe's data
// filespace is queried for objects with the meta-data object's high-level and low-level names;
// only those that carry the meta-data object's identity count, and each stripe must have
// exactly one. When they cannot all be found the backup is corrupt (503); that verdict is
// checked once more over objects of any state (an inactive data object under an active
// meta-data object) before it stands.
//
// The meta-data object's and the data objects' attributes are read with their lengths and
// limits checked: attributes of another length or a stripe count over 64 make the backup
// corrupt.
//
// Codes: 0 (numStripes elements appended to the list, in stripe order); 503 corrupt; 419 the
// list shrank during a walk; 1305 the meta-data object's filespace is not one of the agent's;
// 1315 a stripe's filespace name too long; a code of the storage query (415 cancelled, 418
// with the interface's text in moxtarErrorMsg, of at least MOXTAR_ERROR_TEXT_SIZE bytes).
// Elements in the list before the call are never touched; after a failure of the first pass
// those it appended are removed; a failing second pass leaves its elements in the list.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "moxtarutil.h"
#include "objinfo.h"

int qryDataObjects(DPelkApiStatus* apiStatusP, MoxtarMetaInfo* moxtarMetaInfo, uint32_t* cancelled,
                   pelkUint32_t pelkHandle, MoxtarBackupList* moxtarInfoList, char* moxtarErrorMsg);

// One listed backup: its type, its meta-data object's attributes, and the number the storage
// server gave that object (objIdNumber), which orders a database's backups as they were made.
struct ListedBackup {
  uint32_t type = 0;
  objInfo info;
  uint64_t made = 0;
  pelkDate stored{};  // when the storage server took its meta-data object in
};

// What the storage server lists of a database: the attributes of its active backups of the
// given types (their meta-data objects in the filespace fsNameP, as `delimiter` makes their
// names), all types together in the order they were made; those whose attributes cannot be read
// are left out. The one read of what is listed that the backup's checks and the restore's chain
// take. 0, or a code of the storage query (the interface's text in moxtarErrorMsg) with an empty
// list; none listed is 0 with an empty list.
int qryListedBackups(DPelkApiStatus* apiStatusP, pelkUint32_t pelkHandle, char delimiter,
                     const char* fsNameP, const char* databaseNameP,
                     std::initializer_list<uint32_t> backupTypes, uint32_t* cancelled,
                     std::vector<ListedBackup>* listedP, char* moxtarErrorMsg);

// The one reader of what is listed that a conclusion rests on: the look after a backup's commit,
// the inactivation's look after its last commit and its clean-up of data objects no backup
// lists, a full backup's list of the older backups it inactivates. A storage server may answer
// a query "no match" or end its list early, and a read so cut short looks like a listing another
// run took backups out of. readOnce reads what is listed afresh (not 0: it could not be read);
// settled says whether the read it made last can be concluded on alone (it holds what the run
// found); agrees (null: always) whether that read says what the read before it said. A read not
// settled is read again, up to `reads` reads in all, until one is settled or two in a row agree:
// then what both lack is no longer listed. 0; the code of a read that failed; or 402 where no
// read settled and no two agreed (what is listed was not read whole).
int readListingWhole(int reads, const std::function<int()>& readOnce,
                     const std::function<bool()>& settled, const std::function<bool()>& agrees);
