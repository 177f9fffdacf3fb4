// Test support for the requests on stored backups: backups stored on the storage stand-in as the
// agent stores them (a meta-data object in the server's meta filespace and one data object per
// stripe, all carrying the backup's identity), and the parameter lists the front ends fill.
#pragma once

#include <string>
#include <vector>

#include "eriqryparms.h"
#include "moxtar_testutil.h"

struct StoredBackup {
  std::string server = "SRV1";
  std::string db = "Sales";
  uint32_t type = BACKUP_TYPE_FULL;
  std::string second;  // group or logical file name of group and file backups
  std::string llWord;  // stored as the type word of the low-level name instead of the type's
  agentNativeDateTime time{2001, 4, 5, 11, 41, 2};
  // How long its data took: the storage server takes its meta-data object in that many seconds
  // after its time, by the server's clock, as the agent sends it once every stripe has ended.
  int ranSeconds = 0;
  // The agent records that second, by its own clock, as the time the backup's data ended
  // (objInfo::dataEnded); false: nothing recorded, as earlier versions store.
  bool endRecorded = true;
  // How far the storage server's clock stands ahead of the agent's (negative: behind).
  int storageClockAhead = 0;
  uint32_t pid = 0x4D2;
  zarnakObjId baseId{};  // a differential's full backup; zeros as earlier versions stored it
  // The link of its log chain as this version keeps it (objInfo::linkId, chainFacts 1): the log
  // it goes on from (zeros: none), and whether a log began on the path a restore left. False:
  // none kept, as earlier versions store.
  bool chainKnown = false;
  zarnakObjId linkId{};
  bool forked = false;
  uint32_t stripes = 1;
  uint32_t missingStripe = 0;     // a stripe (from 1) whose data object is not stored
  std::vector<std::string> data;  // each stripe's data, in stripe order; "data" when not given
  uint64_t backupSize = 0;        // the backup size the meta-data object carries
  uint32_t sqlVersionMajor = 8;
  // The file information the meta-data object carries: its group records, then its file
  // records (the log files' pseudo-group among the groups). None: the text "data".
  std::vector<SqlMetaGroupInfo> groups;
  std::vector<SqlMetaFileInfo> files;
};

class StoredBackupFixture : public MoxtarFixture {
 protected:
  // Registers the filespaces and stores the backup's objects (new versions when they exist).
  void storeBackup(const StoredBackup& backup);
  // Old on SRV2: a full backup of SQL Server 7, made 01/02/2001 00:00:00.
  void storeSqlServer7Backup() {
    StoredBackup seven;
    seven.server = "SRV2";
    seven.db = "Old";
    seven.sqlVersionMajor = 7;
    seven.time = {2001, 1, 2, 0, 0, 0};
    storeBackup(seven);
  }
  // Stores a new version of the backup's meta-data object whose attributes describe no backup
  // as damage leaves them: `stripes` stripes (0, or more than any backup has), `length` bytes
  // (OBJINFO_DATA_SIZE: a data object's).
  void damageMeta(const StoredBackup& backup, uint32_t stripes, size_t length);
  // The identity of a stored backup.
  static zarnakObjId idOf(const StoredBackup& backup);
  // The high-level name the backup is stored under.
  static std::string hlOf(const StoredBackup& backup);

  static EriNameList* names(EriNameList& list, const std::vector<std::string>& values);
  static EriObjectNameList* objectNames(EriObjectNameList& list,
                                        const std::vector<std::string>& values);
};

// "db hl-second-part ll" of every entry of the list, in list order.
std::vector<std::string> entryNames(MoxtarMetaList& list);
