// What the restore windows keep for a database between its restores: the database name to
// restore into, the undo file of a standby restore, new physical names for its files (the
// pop-up menu's settings) and the point in time a restore of it did not reach. One record per
// database of a SQL server, kept by the restore controller and shared by both restore windows,
// so that a restore on either window finds, and finishes, what the other left waiting.
//
// A record lives from the first setting the user gives until a restore finishes the database
// (drestrun.cpp). The parts a restore left waiting (fromWait) hold only while SQL Server still
// waits in that database: the restore controller checks it, on the SQL Server the database is on,
// when it builds the next run and drops them when the database is online, in another state or
// gone (unless the user gave them again meanwhile), and asks the user before that run goes where
// the page now shows.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "linklist.h"
#include "sqlmetarec.h"
#include "sqloprec.h"

struct MoxtarMetaInfo;
struct SqlHublorDbElement;

// The longest texts the settings' edits take (the fields of the engine's record).
constexpr size_t RESTORE_INTO_NAME_SIZE = SQL_NAME_SIZE;  // 128 characters of up to 4 bytes
constexpr size_t RESTORE_PATH_SIZE = 261;                 // 260 characters

// One file of the database with the physical name it is restored to. The relocate dialog shows
// the entries from the first one on while dbInfoP stays the same; a record's list holds its
// own database's alone.
struct DRelocateEntry {
  const SqlHublorDbElement* dbInfoP;
  uint32_t changed;  // 1 while the physical name differs from the backup's own
  char szLogicalName[SQL_NAME_SIZE];
  char szPhysicalName[SQL_PHYSICAL_NAME_SIZE];        // as stored; edited to at most 260
  char szBackupPhysicalName[SQL_PHYSICAL_NAME_SIZE];  // the backup's own, as stored
};

// The parts of a record, as bits (failedSettings, fromWait).
constexpr uint32_t DRESTORE_SETTING_INTO = 1;
constexpr uint32_t DRESTORE_SETTING_STANDBY = 2;
constexpr uint32_t DRESTORE_SETTING_RELOCATE = 4;
constexpr uint32_t DRESTORE_KEPT_STOP = 8;

struct DRestoreKeptRecord {
  std::string into;        // empty: the database's own name
  std::string undoFile;    // empty: no standby
  bool relocated = false;  // the files were fetched into relocations
  CLinkedList<DRelocateEntry> relocations;
  // The settings the user gave that could not be kept: no restore of the database runs until
  // each is given again.
  uint32_t failedSettings = 0;
  // The point in time a restore of the database did not reach; its next restores stop there
  // until one finishes the database.
  std::optional<SqlStopPoint> stop;
  // The parts a restore that left the database waiting kept, the database it left waiting in
  // (the into name or its own) and the SQL Server that database is on (the one the
  // configuration named for that restore).
  uint32_t fromWait = 0;
  std::string waitingIn;
  std::string waitingOn;

  // Whether a file is restored to another physical name.
  bool moves();
  // Whether the record holds nothing to keep.
  bool empty();
};

class DRestoreKept {
 public:
  // A database by its SQL server and name, as the storage server lists them.
  using Key = std::pair<std::string, std::string>;
  static Key keyOf(const MoxtarMetaInfo& backup);

  // The record of the database, null for none; made on first use.
  DRestoreKeptRecord* find(const Key& key);
  DRestoreKeptRecord& at(const Key& key);
  // Drops the whole record; drops the parts (bits) and the record once nothing is left in it.
  void drop(const Key& key);
  void dropParts(const Key& key, uint32_t parts);
  // The records, for the checks and the tests.
  std::map<Key, DRestoreKeptRecord>& records() { return m_records; }
  // How many records hold the part (a DRESTORE_SETTING_ bit or DRESTORE_KEPT_STOP).
  size_t countWith(uint32_t part);
  // What the record keeps, as the page shows it in one line; empty for nothing. With parts
  // (bits), those parts alone.
  std::string describe(const Key& key, uint32_t parts = ~0u);

 private:
  std::map<Key, DRestoreKeptRecord> m_records;
};
