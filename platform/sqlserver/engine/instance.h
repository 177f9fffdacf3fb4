// One emulated SQL Server instance kept on disk: its catalogue (server facts, logins,
// databases, file groups, files, faults) and its databases' files. This is the engine's
// storage API: the object model reads it, `sqlsim` writes it, and BACKUP and RESTORE read and
// write pages and log records through it.
//
// Processes and threads: every call takes the instance lock (flock on instance.lock: shared to
// read, exclusive to change) and changes the catalogue in one SQLite transaction, so two
// processes using one instance never see or leave a half-made change. A caller that needs
// several calls to appear as one (a restore) holds the lock with hold(); calls inside nest.
// An Instance object may be used from any thread, one thread at a time (calls serialise).
//
// Every call returns a SqlError: number 0 on success, else the server's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_identity.h"
#include "filelock.h"
#include "model.h"
#include "pagefile.h"
#include "sqlerror.h"
#include "sqlite.h"

namespace sqlengine {

class Instance {
 public:
  // Creates the instance folder with its catalogue and the system databases master, model,
  // msdb and tempdb, for a server of the given major version (7, 8 or 9).
  static SqlError create(const std::string& name, int versionMajor);
  // Removes the instance with every database file inside its folder (files placed elsewhere
  // are removed too).
  static SqlError remove(const std::string& name);
  // Opens an existing instance; null with the error when it does not exist.
  static std::unique_ptr<Instance> open(const std::string& name, SqlError& error);

  ~Instance();
  const std::string& name() const { return m_name; }
  const std::filesystem::path& dir() const { return m_dir; }

  // Holds the instance lock until destroyed. A shared hold cannot be raised to exclusive:
  // calls that change the instance inside it fail.
  class Hold {
   public:
    Hold(Hold&& other) noexcept;
    ~Hold();
    bool ok() const { return m_ok; }

   private:
    friend class Instance;
    Hold(Instance& instance, bool exclusive);
    Instance* m_instance;
    std::unique_lock<std::recursive_mutex> m_use;
    bool m_ok = false;
  };
  Hold hold(bool exclusive);

  // Server facts.
  SqlError facts(ServerFacts& out);
  SqlError setFacts(const ServerFacts& facts);

  // Logins, names case-insensitive.
  SqlError logins(std::vector<Login>& out);
  SqlError findLogin(const std::string& name, std::optional<Login>& out);
  SqlError setLogin(const Login& login);
  SqlError removeLogin(const std::string& name);

  // Databases, in creation order; names case-insensitive. A missing one gives message 911.
  SqlError databases(std::vector<Database>& out);
  // The same list, shared instead of copied. It is read from the catalogue once and kept while
  // the catalogue is unchanged (by this object or by any other connection, in any process), so
  // a caller that walks the databases one by one does not read the catalogue for each.
  using DatabaseList = std::shared_ptr<const std::vector<Database>>;
  SqlError databaseList(DatabaseList& out);
  SqlError database(const std::string& name, Database& out);
  // Creates the database and its files (zero-filled). definition.groups must start with PRIMARY
  // holding at least one file, and definition.logFiles must hold at least one; empty physical names
  // get a place under data/<database>/. A file named in `reuse` may exist already: it is kept
  // and sized, its bytes left for the caller to overwrite (a restore over a replaced database).
  // Any other file that exists already is refused (message 5170), unless `overwrite` is set
  // and no database owns it (a restore WITH REPLACE): then it is made anew. The files are made
  // before the catalogue holds the database, and removed again when it does not.
  // The record comes back as stored.
  SqlError createDatabase(Database& definition,
                          const std::vector<std::filesystem::path>& reuse = {},
                          bool overwrite = false);
  // Drops the database and deletes its files, except those named in `keep`.
  SqlError removeDatabase(const std::string& name,
                          const std::vector<std::filesystem::path>& keep = {});
  // Drops the database `name` and creates `definition` in its place as one change of the
  // catalogue: a failure, or an end of the process, on the way leaves the database `name` in it
  // with its files untouched. The files of the dropped database named in `reuse` are kept for
  // the new one with their bytes; its other files that the new one names are made anew, and
  // those it does not name deleted, once that change is committed. `overwrite` as for
  // createDatabase.
  SqlError replaceDatabase(const std::string& name, Database& definition,
                           const std::vector<std::filesystem::path>& reuse, bool overwrite);
  SqlError setStatus(const std::string& name, int status);
  SqlError setOptions(const std::string& name, const DbOptions& options);
  SqlError setLevels(const std::string& name, int compatibilityLevel, int version, bool system);

  // The path of a file of this instance.
  std::filesystem::path filePath(const DbFile& file) const;

  // Writes count pages of test data from page first of a data file: each page gets a header
  // with one new log sequence number (the same for the whole call) and data made by fill. The
  // write is a record of the log (a full log gives message 9002 and writes nothing).
  SqlError writeTestPages(const std::string& db, const std::string& logicalFile,
                          std::uint64_t first, std::uint64_t count, const PageFill& fill);
  // Makes a logged page write again, as a log restore does: each page whose last change is
  // older than the record is written; with overwrite, every page of the write is.
  SqlError redoPageWrite(const std::string& db, const LogRecord& record, bool overwrite = false);
  // Whole pages as stored, headers included: what a backup reads and a restore writes.
  SqlError readPages(const std::string& db, const std::string& logicalFile, std::uint64_t first,
                     std::uint64_t count, std::byte* out);
  SqlError writePages(const std::string& db, const std::string& logicalFile, std::uint64_t first,
                      std::uint64_t count, const std::byte* in);
  // Adds delta to the catalogue's count of used pages of a data file (a restore that wrote the
  // file's pages itself).
  SqlError addUsedPages(const std::string& db, const std::string& logicalFile, std::int64_t delta);
  // Hands out the next log sequence number of the database.
  SqlError nextLsn(const std::string& db, std::uint64_t& lsn);

  // The log. appendLog gives each record the next sequence number (written back into records),
  // and a record without a time the time it is written, under the lock a backup reads the log in;
  // when the log files cannot hold them all, the records before the point where the next log
  // backup begins make room, oldest first, and a log still full gives message 9002. truncateLog
  // drops the records below upToLsn; replaceLog puts in the records of a restore (in the order of
  // their sequence numbers) and sets the next sequence number, the oldest records below
  // reusableBelow making room when the log files cannot hold them all.
  SqlError appendLog(const std::string& db, std::vector<LogRecord>& records);
  SqlError readLog(const std::string& db, std::vector<LogRecord>& out);
  SqlError truncateLog(const std::string& db, std::uint64_t upToLsn);
  SqlError replaceLog(const std::string& db, std::vector<LogRecord> records, std::uint64_t nextLsn,
                      std::uint64_t reusableBelow = 0);

  // FNV-1a checksum of every file of the database: data files first, then log files.
  struct FileChecksum {
    DbFile file;
    std::uint64_t checksum = 0;
  };
  SqlError checksums(const std::string& db, std::vector<FileChecksum>& out);

  // Free-form values kept with a database for the backup and restore engine (for example the
  // sequence number a differential backup starts from). An empty value removes the key.
  SqlError property(const std::string& db, const std::string& key, std::string& value);
  SqlError setProperty(const std::string& db, const std::string& key, const std::string& value);
  // Several properties at once, the values in the order of the keys (empty where a key is not
  // there), with one look-up of the database for them all.
  SqlError properties(const std::string& db, const std::vector<std::string>& keys,
                      std::vector<std::string>& values);
  // The properties whose keys lie in [first, past), key and value, in the order of the keys:
  // one read along the table's index, where a look-up a key costs as much as that read's row.
  SqlError propertiesBetween(const std::string& db, const std::string& first,
                             const std::string& past,
                             std::vector<std::pair<std::string, std::string>>& out);
  // The same, each handed to `take` as it is read (the texts valid until it returns).
  SqlError propertiesBetween(
      const std::string& db, const std::string& first, const std::string& past,
      const std::function<void(std::string_view key, std::string_view value)>& take);
  // A property that holds a whole number: 0 when the key is not there; a value that is not a
  // number of the type's range (a damaged catalogue) fails with a message, never an exception.
  SqlError numberProperty(const std::string& db, const std::string& key, std::uint64_t& value);
  SqlError numberProperty(const std::string& db, const std::string& key, std::int64_t& value);
  // Marks a data file offline (DbFile::offline) or online again; kept as a property.
  SqlError setFileOffline(const std::string& db, const std::string& logicalFile, bool offline);

  // Faults armed by sqlsim.
  SqlError addFault(Fault& fault);
  SqlError faults(std::vector<Fault>& out);
  SqlError clearFaults();
  // The fault that fires for a call of this kind and target, if any; consumes one firing (or
  // one skip) of the first matching fault.
  SqlError takeFault(const std::string& kind, const std::string& target,
                     std::optional<Fault>& fired);
  // Whether the instance's marker of armed faults is there (or cannot be told): read without
  // the lock, so that a call with no fault armed takes neither the lock nor a catalogue read.
  bool faultsMayBeArmed() const;
  // As faultsMayBeArmed, for the instance of this name without opening it.
  static bool faultsMayBeArmedOn(const std::string& name);

 private:
  static std::filesystem::path faultsMarkerIn(const std::filesystem::path& dir);
  Instance(std::string name, std::filesystem::path dir);
  SqlError build(const std::filesystem::path& catalog, int versionMajor);
  bool lockFor(bool exclusive);
  void unlockOne();
  SqlError catalogError() const;
  // Whether the catalogue is as it was when *marks were taken (this connection's count of
  // changes, and the data version that moves on with the commits of every other connection);
  // *marks become the present ones. Called with a hold.
  struct ChangeMarks {
    std::int64_t changes = -1, version = -1;
  };
  SqlError catalogueUnchanged(ChangeMarks& marks, bool& unchanged);
  SqlError armedFaults(std::vector<Fault>& out);  // read once until the catalogue changes
  // Removes the marker when the table holds no fault. Called with an exclusive hold.
  SqlError removeMarkerWhenNoFault();
  SqlError loadDatabase(const std::vector<SqlValue>& row, Database& out);
  SqlError loadDatabases(std::vector<Database>& out);
  SqlError findDatabase(const std::string& name, Database& out);
  SqlError findFile(const std::string& db, const std::string& logicalFile, Database& database,
                    DbFile& file);
  // The data file and its database, when pages [first, first + count) lie inside the file.
  SqlError findDataPages(const std::string& db, const std::string& logicalFile, std::uint64_t first,
                         std::uint64_t count, Database& database, DbFile& file);
  struct FilePlan;
  SqlError planDatabase(Database& definition, const Database* replacedP,
                        const std::vector<std::filesystem::path>& reuse, bool overwrite,
                        FilePlan& plan);
  SqlError settleFiles(const FilePlan& plan, SqlError stored);
  SqlError storeDatabase(Database& definition);
  SqlError swapDatabase(const Database& replaced, Database& definition);
  void removeFiles(const Database& db, const std::vector<FileIdentity>& kept);
  // The files of the database, and of every database in the catalogue.
  void filesOf(const Database& db, std::vector<FileIdentity>& out) const;
  SqlError ownedFiles(std::vector<FileIdentity>& out);
  // Fills the pages of the write whose last change is older than lsn (every page with
  // overwrite), and counts those newly used in the catalogue.
  SqlError fillPages(const DbFile& file, const PageWrite& write, std::uint64_t lsn,
                     bool overwrite = false);
  SqlError logIo(const Database& db, std::uint64_t firstSlot, std::uint64_t slots, std::byte* data,
                 bool write);
  SqlError writeLogRecords(const Database& db, const std::vector<LogRecord>& records,
                           std::uint64_t oldCount);
  SqlError appendReusing(const Database& db, const std::vector<LogRecord>& records);

  const std::string m_name;
  const std::filesystem::path m_dir;
  FileLock m_fileLock;
  const std::filesystem::path m_faultsMarker;  // there while a fault may be armed
  Sqlite m_catalog;
  std::recursive_mutex m_use;  // serialises the threads of this process on this object
  int m_depth = 0;             // guarded by m_use: nested holds on this thread
  bool m_exclusive = false;    // guarded by m_use: the outermost hold is exclusive
  // Guarded by m_use: the list of databases and the faults armed as last read, and the
  // catalogue's state each was read in.
  DatabaseList m_databases;
  ChangeMarks m_databasesMarks;
  std::vector<Fault> m_faults;
  ChangeMarks m_faultsMarks;
};

// The failure for a property of the database whose value is damaged: not of the form the engine
// writes for that key.
SqlError damagedProperty(const std::string& db, const std::string& key, const std::string& value);

// The names `sqlsim` and the object model use for options and states, as data.
struct OptionName {
  const char* name;
  bool DbOptions::*member;
};
extern const OptionName kOptionNames[9];
struct StatusName {
  const char* name;
  int status;
};
extern const StatusName kStatusNames[9];
std::optional<int> statusByName(const std::string& name);
std::string statusName(int status);

}  // namespace sqlengine
