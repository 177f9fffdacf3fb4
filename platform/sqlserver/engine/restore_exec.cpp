// RESTORE through virtual devices: the families of a set in any order on as few as one device
// (the next medium asked for with Load), each device read by a thread of its own with up to
// BUFFERCOUNT reads in flight, each family read exactly to its end and applied as it comes,
// pages written straight from the device's buffers (one write at a time into each file, its
// write-back started in large steps, and the data files of a replaced database written over in
// place); then the files made durable, the log, the stop point and the database's state.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backup_restore.h"
#include "database_use.h"
#include "file_identity.h"
#include "machine.h"
#include "media.h"
#include "pagefile.h"
#include "recovery_path.h"
#include "sqltime.h"
#include "statement_files.h"
#include "vdevices.h"

namespace sqlengine {

namespace {

// Pages [first, first + count) of the file with this index in the set.
struct PageSpan {
  std::uint32_t fileIndex;
  std::uint64_t first;
  std::uint64_t count;
};

// The operating system's error when another process holds a file open.
constexpr const char* kSharingViolation =
    "32(The process cannot access the file because it is being used by another process.)";
// The operating system's error for a folder that is not there.
constexpr const char* kPathNotFound = "3(The system cannot find the path specified.)";

// What one restore knows of the set and the target database.
// The device threads share it: mutex guards set, claimed, complete, log, endLsn and endTimeMs
// and is held while the first header prepares the database (which fixes selected, reused, fresh
// and files); each device thread adds to its own usedDelta and written entries only.
struct RestoreRun {
  RestoreRun(Instance& i, const RestoreStatement& statement, StatementDevices& devices)
      : instance(i), s(statement), d(devices) {}

  Instance& instance;
  const RestoreStatement& s;
  StatementDevices& d;
  std::mutex mutex;
  std::optional<MediaHeader> set;  // the first header read
  std::vector<bool> claimed;       // a family's header was read
  std::vector<bool> complete;      // a family was read to its end
  std::vector<bool> selected;      // the files whose pages this restore applies
  std::vector<bool> reused;        // selected files kept from the replaced database
  bool fresh = false;              // the database was made by this restore: no page was used
  StatementFiles files;            // the selected files, opened for writing
  std::vector<LogRecord> log;      // the set's log records
  // From the families' trailers: the database's next sequence number when the backup's copy
  // ended (the header's last one is where it began) and the time it ended (in sets written
  // before trailers carried it, the time it began); unset for a set without trailers.
  std::optional<std::uint64_t> endLsn;
  std::optional<std::int64_t> endTimeMs;
  std::uint64_t copyLsn = 0;  // after the read: where the copy began
  // Per device: the change of each file's count of used pages (by index in the set).
  std::vector<std::map<std::uint32_t, std::int64_t>> usedDelta;
  // Per device: the pages it wrote into reused files, whose other pages are zeroed at the end.
  std::vector<std::vector<PageSpan>> written;
  bool stopPending = false;  // a stop point was named and this log did not reach it

  const std::string& target() const { return s.database; }
  bool allClaimed() const {
    return std::all_of(claimed.begin(), claimed.end(), [](bool b) { return b; });
  }
};

// Where the database's restore sequence stands.
struct SequencePoint {
  std::uint64_t lsn = 0;          // restored up to here
  std::uint64_t fullLsn = 0;      // the full backup it began with
  std::uint64_t stopReached = 0;  // 1: a stop point was reached
  std::uint64_t byLog = 0;        // 1: it stands at a log's end
};

SqlError sequencePoint(Instance& instance, const std::string& db, SequencePoint& out) {
  for (auto [key, member] : {std::pair{kPropRestoreLsn, &SequencePoint::lsn},
                             std::pair{kPropRestoreFullLsn, &SequencePoint::fullLsn},
                             std::pair{kPropStopReached, &SequencePoint::stopReached},
                             std::pair{kPropRestoreByLog, &SequencePoint::byLog}}) {
    if (SqlError e = instance.numberProperty(db, key, out.*member); !e.ok()) return e;
  }
  return {};
}

// ---- Preparing the database at the first header ----

bool itemNames(const std::vector<FileItem>& items, const MediaFile& f) {
  for (const FileItem& item : items) {
    if (sameName(item.name, item.kind == FileItem::kFile ? f.logicalName : f.group)) return true;
  }
  return false;
}

void selectFiles(RestoreRun& run) {
  const MediaHeader& h = *run.set;
  run.selected.assign(h.files.size(), false);
  run.reused.assign(h.files.size(), false);
  for (std::size_t i = 0; i < h.files.size(); ++i) {
    const MediaFile& f = h.files[i];
    bool wanted = run.s.items.empty() && !run.s.partial;
    if (!wanted) wanted = itemNames(run.s.items, f) || (run.s.partial && f.group == kPrimaryGroup);
    run.selected[i] = f.included && wanted;
  }
}

std::string physicalFor(const RestoreStatement& s, const MediaFile& f) {
  for (const MoveItem& m : s.moves) {
    if (sameName(m.logicalName, f.logicalName)) return m.physicalName;
  }
  return f.physicalName;
}

SqlError checkMoves(const RestoreRun& run) {
  for (const MoveItem& m : run.s.moves) {
    bool known = std::any_of(run.set->files.begin(), run.set->files.end(), [&](const MediaFile& f) {
      return sameName(m.logicalName, f.logicalName);
    });
    if (!known) return sqlMessage(kMsgLogicalFileUnknown, {m.logicalName, run.set->database});
  }
  return {};
}

// A file of a database of the machine: of this instance, or of another (elsewhere).
struct UsedFile {
  FileIdentity file;
  std::string database;
  bool elsewhere;
};

void addFiles(const Instance& instance, const Database& db, bool elsewhere,
              std::vector<UsedFile>& out) {
  auto add = [&](const DbFile& file) {
    out.push_back({fileIdentity(instance.filePath(file)), db.name, elsewhere});
  };
  std::for_each(db.logFiles.begin(), db.logFiles.end(), add);
  for (const FileGroup& g : db.groups) std::for_each(g.files.begin(), g.files.end(), add);
}

// The files of every database of the machine but the replaced one: another instance holds its
// databases' files open as this one does.
SqlError usedFiles(Instance& instance, const Database* replacedP, std::vector<UsedFile>& out) {
  std::vector<Database> all;
  if (SqlError e = instance.databases(all); !e.ok()) return e;
  for (const Database& db : all)
    if (replacedP == nullptr || !sameName(db.name, replacedP->name))
      addFiles(instance, db, false, out);
  for (const std::string& name : listInstances()) {
    if (canonicalInstanceName(name) == instance.name()) continue;
    SqlError error;
    std::unique_ptr<Instance> other = Instance::open(name, error);
    if (!other) continue;  // removed meanwhile
    if (SqlError e = other->databases(all); !e.ok()) return e;
    for (const Database& db : all) addFiles(*other, db, true, out);
  }
  return {};
}

// An operating system error as the server's messages give it: number and text.
std::string osError(int number) {
  return std::to_string(number) + "(" + std::strerror(number) + ")";
}

// True when path lies inside the folder dir, as its words spell it.
bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  std::filesystem::path relative =
      path.lexically_normal().lexically_relative(dir.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// Why no file can be made at path, or nothing: what is there is a file, or its folder is one the
// server may create in. The server makes no folder for a file (operating system error 3), but
// for the default places of databases inside its own folder `own`, which it keeps itself.
std::optional<std::string> cannotCreate(const std::filesystem::path& path,
                                        const std::filesystem::path& own) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(st)) return osError(EISDIR);
  if (std::filesystem::exists(st)) return std::nullopt;
  std::filesystem::path dir = path.parent_path();
  while (!std::filesystem::exists(st = std::filesystem::status(dir, ec)) && dir.has_relative_path())
    dir = dir.parent_path();
  if (!std::filesystem::is_directory(st)) return osError(ENOTDIR);
  if (dir != path.parent_path() && !inside(path, own)) return std::string(kPathNotFound);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return osError(errno);
  return std::nullopt;
}

// The server's refusal to restore a file to a target, after the cause.
SqlError cannotRestoreTo(const SqlError& cause, const MediaFile& f, const std::string& target) {
  SqlError e = sqlMessage(kMsgFileCannotBeRestored, {f.logicalName, target});
  e.text = cause.text + "\n" + e.text + "\n" + sqlMessage(kMsgRestorePlanFailed).text;
  return e;
}

// Every file the restore creates can be made, is free or the replaced database's own, and no
// two files of the set land on one file, however their paths spell it: checked before the
// replaced database is touched, so that a refused statement changes nothing.
SqlError checkTargets(RestoreRun& run, const Database* replacedP) {
  std::vector<UsedFile> used;
  if (SqlError e = usedFiles(run.instance, replacedP, used); !e.ok()) return e;
  std::vector<std::pair<FileIdentity, std::size_t>> claimed;  // file, index in the set
  // A target that cannot be made is told once every file was found free and claimed once.
  std::optional<SqlError> unmakeable;
  for (std::size_t i = 0; i < run.set->files.size(); ++i) {
    const MediaFile& f = run.set->files[i];
    DbFile target;
    target.physicalName = physicalFor(run.s, f);
    if (target.physicalName.empty()) continue;  // a default place under the new database
    std::filesystem::path path = run.instance.filePath(target);
    FileIdentity file = fileIdentity(path);
    auto other = std::find_if(claimed.begin(), claimed.end(),
                              [&](const auto& c) { return c.first == file; });
    if (other != claimed.end()) {
      const MediaFile& first = run.set->files[other->second];
      return sqlMessage(kMsgFileClaimedTwice,
                        {target.physicalName, f.logicalName, std::to_string(i + 1),
                         first.logicalName, std::to_string(other->second + 1)});
    }
    claimed.emplace_back(file, i);
    auto owner =
        std::find_if(used.begin(), used.end(), [&](const UsedFile& u) { return u.file == file; });
    if (owner != used.end() && !owner->elsewhere)
      return sqlMessage(kMsgFileInUse, {target.physicalName, owner->database});
    if (owner != used.end())
      return cannotRestoreTo(sqlMessage(kMsgCreateFileFailed, {kSharingViolation, path.string()}),
                             f, target.physicalName);
    std::optional<std::string> why = cannotCreate(path, run.instance.dir());
    if (why && !unmakeable)
      unmakeable = cannotRestoreTo(sqlMessage(kMsgDirectoryLookupFailed, {path.string(), *why}), f,
                                   target.physicalName);
  }
  return unmakeable.value_or(SqlError{});
}

// The selected data files that land on a data file of the database replaced: the restore writes
// over them in place, as the server does, instead of deleting and creating them.
std::vector<std::filesystem::path> reusableFiles(RestoreRun& run, const Database& replaced) {
  std::vector<FileIdentity> files;
  for (const FileGroup& g : replaced.groups)
    for (const DbFile& f : g.files) files.push_back(fileIdentity(run.instance.filePath(f)));
  std::vector<FileIdentity> taken;
  std::vector<std::filesystem::path> reuse;
  for (std::size_t i = 0; i < run.set->files.size(); ++i) {
    const MediaFile& f = run.set->files[i];
    DbFile target;
    target.physicalName = physicalFor(run.s, f);
    if (!run.selected[i] || f.log || target.physicalName.empty()) continue;
    std::filesystem::path path = run.instance.filePath(target);
    FileIdentity file = fileIdentity(path);
    bool known = std::find(files.begin(), files.end(), file) != files.end();
    if (!known || std::find(taken.begin(), taken.end(), file) != taken.end()) continue;
    taken.push_back(file);
    reuse.push_back(path);
    run.reused[i] = true;
  }
  return reuse;
}

// The database the set describes, at the MOVE targets, restoring.
Database definitionFromSet(const RestoreRun& run) {
  Database definition;
  definition.name = run.target();
  definition.status = kStatusLoading;
  for (const MediaFile& f : run.set->files) {
    DbFile file;
    file.logicalName = f.logicalName;
    file.physicalName = physicalFor(run.s, f);
    file.sizeKb = f.sizeKb;
    if (f.log) {
      definition.logFiles.push_back(file);
      continue;
    }
    auto group = std::find_if(definition.groups.begin(), definition.groups.end(),
                              [&](const FileGroup& g) { return g.name == f.group; });
    if (group == definition.groups.end())
      group = definition.groups.insert(definition.groups.end(), {f.group, {}});
    group->files.push_back(file);
  }
  return definition;
}

// A full restore makes the database anew, from the set's file list, at the MOVE targets. The
// database is restoring from its first change on, and the one it replaces goes in the same
// change of the catalogue as the new one comes, its files untouched until then: whatever ends
// the restore, the database is there, whole or to restore again. REPLACE writes over files that
// no database owns.
SqlError createFromSet(RestoreRun& run, int serverVersion) {
  Instance& instance = run.instance;
  Database definition = definitionFromSet(run);
  Database existing;
  if (!instance.database(run.target(), existing).ok()) {
    if (SqlError e = checkTargets(run, nullptr); !e.ok()) return e;
    if (SqlError e = instance.createDatabase(definition, {}, run.s.replace); !e.ok()) return e;
    run.fresh = true;
    return {};
  }
  bool midSequence = existing.status == kStatusLoading || existing.status == kStatusStandby;
  if (!run.s.replace && !midSequence) {
    if (!sameName(existing.name, run.set->database))
      return sqlMessage(kMsgOtherDatabase, {existing.name});
    if (serverVersion >= 9) return sqlMessage(kMsgTailNotBackedUp, {existing.name});
  }
  if (SqlError e = checkTargets(run, &existing); !e.ok()) return e;
  std::vector<std::filesystem::path> reuse = reusableFiles(run, existing);
  SqlError e = instance.replaceDatabase(existing.name, definition, reuse, run.s.replace);
  if (!e.ok()) return e;
  run.fresh = true;  // a reused file's pages are written or zeroed by this restore
  return {};
}

// The restore sequence goes on: the database waits for this backup.
SqlError checkSequence(RestoreRun& run) {
  Instance& instance = run.instance;
  const MediaHeader& h = *run.set;
  Database db;
  if (SqlError e = instance.database(run.target(), db); !e.ok()) return e;
  bool restoring = db.status == kStatusLoading || db.status == kStatusStandby;
  SequencePoint point;
  if (SqlError e = sequencePoint(instance, db.name, point); !e.ok()) return e;
  if (h.kind == BackupKind::kLog && (!restoring || point.stopReached == 1))
    return sqlMessage(kMsgRestoreSequenceEnded);
  if (h.kind == BackupKind::kDifferential && (!restoring || point.fullLsn != h.baseLsn))
    return sqlMessage(kMsgDiffWithoutBase);
  if (h.kind != BackupKind::kLog) return {};
  std::uint64_t at = point.lsn;
  SqlError tooEarly = sqlMessage(kMsgLogTooEarly, {std::to_string(h.lastLsn), std::to_string(at)});
  // As the server orders its checks: a log whose records the database holds already ends too
  // early, on whichever paths of the database's line it lies; then a log of another recovery
  // path, which holds other changes under the same sequence numbers, is refused.
  bool held = false;
  if (SqlError e = heldOnLine(instance, db.name, h, held); !e.ok()) return e;
  if (held) return tooEarly;
  if (SqlError e = checkLogOnPath(instance, db.name, h, at); !e.ok()) return e;
  if (h.firstLsn > at)
    return sqlMessage(kMsgLogTooLate, {std::to_string(h.firstLsn), std::to_string(at)});
  // A log that ends where the database stands adds nothing and is taken as a step that changes
  // nothing (an idle database's log backup, or a log ending where the restored backup does),
  // but a log already applied is refused.
  bool applied = h.lastLsn == at && h.firstLsn < at && point.byLog == 1;
  return h.lastLsn < at || applied ? tooEarly : SqlError{};
}

// A restore that names no files goes into the files the database has restored: those a partial
// restore left out stay out, offline, until a restore names them.
SqlError leaveOutOffline(RestoreRun& run) {
  if (!run.s.items.empty()) return {};
  Database db;
  if (SqlError e = run.instance.database(run.target(), db); !e.ok()) return e;
  for (const FileGroup& g : db.groups) {
    for (const DbFile& file : g.files) {
      if (!file.offline) continue;
      for (std::size_t i = 0; i < run.set->files.size(); ++i)
        if (sameName(run.set->files[i].logicalName, file.logicalName)) run.selected[i] = false;
    }
  }
  return {};
}

SqlError prepareDatabase(RestoreRun& run, int serverVersion) {
  const MediaHeader& h = *run.set;
  if (run.s.log != (h.kind == BackupKind::kLog)) {
    return sqlMessage(kMsgEngineFailure,
                      {std::string("The backup set holds a ") +
                       (run.s.log ? "database backup; RESTORE LOG needs a log backup."
                                  : "log backup; RESTORE DATABASE needs a database backup.")});
  }
  if (SqlError e = checkMoves(run); !e.ok()) return e;
  selectFiles(run);
  bool whole = h.kind == BackupKind::kFull && run.s.items.empty();
  if (whole || (h.kind == BackupKind::kFull && run.s.partial))
    return createFromSet(run, serverVersion);
  if (SqlError e = checkSequence(run); !e.ok()) return e;
  return leaveOutOffline(run);
}

// ---- Reading the families ----

// The catalogue counts the pages the restore made used (or unused) in each file.
SqlError countRestoredPages(RestoreRun& run) {
  std::map<std::uint32_t, std::int64_t> total;
  for (const auto& device : run.usedDelta)
    for (const auto& [file, delta] : device) total[file] += delta;
  for (const auto& [file, delta] : total) {
    if (delta == 0) continue;
    SqlError e = run.instance.addUsedPages(run.target(), run.set->files[file].logicalName, delta);
    if (!e.ok()) return e;
  }
  return {};
}

// The records of one family as its bytes arrive, applied at once: pages go from the device's
// buffer straight to their file, log records are gathered. A record may be cut anywhere by the
// transfers; only a record head or a log record is put together in memory.
class FamilyApplier {
 public:
  FamilyApplier(RestoreRun& run, std::size_t device) : m_run(run), m_device(device) {}

  bool ended() const { return m_ended; }
  // The family's body ended with a trailer record: its trailer follows.
  bool trailerFollows() const { return m_ended && m_record.kind == kRecordTrailer; }
  // Takes the next size bytes of the family's payload; the bytes after the end record are its
  // padding and are ignored.
  SqlError take(const std::byte* data, std::size_t size) {
    while (size > 0 && !m_ended) {
      std::size_t n = m_dataLeft == 0 ? takeHead(data, size) : takeData(data, size);
      if (!m_error.ok()) return m_error;
      data += n;
      size -= n;
    }
    return {};
  }

 private:
  std::size_t takeHead(const std::byte* data, std::size_t size) {
    std::size_t n = std::min(size, kRecordHeadSize - m_headHave);
    std::memcpy(m_head + m_headHave, data, n);
    m_headHave += n;
    if (m_headHave == kRecordHeadSize) startRecord();
    return n;
  }

  void startRecord() {
    m_headHave = 0;
    const MediaHeader& h = *m_run.set;
    bool pages = false;
    if (!decodeRecordHead(m_head, m_record) ||
        ((pages = m_record.kind == kRecordPages) && m_record.fileIndex >= h.files.size())) {
      m_error = malformed();
      return;
    }
    m_ended = m_record.kind == kRecordEnd || m_record.kind == kRecordTrailer;
    m_dataLeft = m_record.dataBytes();
    m_dataDone = 0;
    m_writing = pages && m_run.selected[m_record.fileIndex];
    if (!m_writing) return;
    m_error = m_run.files.checkPages(m_record.fileIndex, m_record.firstPage, m_record.count);
    if (m_error.ok() && m_run.reused[m_record.fileIndex])
      m_run.written[m_device].push_back({m_record.fileIndex, m_record.firstPage, m_record.count});
    if (m_error.ok() && !m_run.fresh) m_error = countUsedBefore();
  }

  std::size_t takeData(const std::byte* data, std::size_t size) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_dataLeft));
    if (m_record.kind == kRecordLog) m_log.insert(m_log.end(), data, data + n);
    if (m_writing) {
      m_error = m_run.files.write(m_record.fileIndex, m_record.firstPage * kPageSize + m_dataDone,
                                  n, data);
      countUsed(data, n);
    }
    m_dataDone += n;
    m_dataLeft -= n;
    if (m_dataLeft == 0 && m_record.kind == kRecordLog && m_error.ok()) m_error = endLogRecord();
    return n;
  }

  // A page is used when its sequence number (its first 8 bytes) is not 0; those bytes may
  // arrive in two transfers.
  void countUsed(const std::byte* data, std::size_t size) {
    std::uint64_t from = m_dataDone;
    for (std::uint64_t page = from / kPageSize * kPageSize; page < from + size; page += kPageSize) {
      std::uint64_t begin = std::max(page, from);
      std::uint64_t end = std::min(page + 8, from + size);
      for (std::uint64_t at = begin; at < end; ++at) {
        m_lsnNonZero = m_lsnNonZero || data[at - from] != std::byte{0};
        if (at - page == 7) {
          if (m_lsnNonZero) ++m_run.usedDelta[m_device][m_record.fileIndex];
          m_lsnNonZero = false;
        }
      }
    }
  }

  // Over an existing database the pages replaced may have been used: their sequence numbers
  // are read before the record's pages are written.
  SqlError countUsedBefore() {
    for (std::uint64_t i = 0; i < m_record.count; ++i) {
      std::byte lsn[8];
      std::uint64_t offset = (m_record.firstPage + i) * kPageSize;
      if (SqlError e = m_run.files.read(m_record.fileIndex, offset, sizeof lsn, lsn); !e.ok())
        return e;
      if (pageLsn(lsn) != 0) --m_run.usedDelta[m_device][m_record.fileIndex];
    }
    return {};
  }

  SqlError endLogRecord() {
    std::vector<LogRecord> records(m_record.count);
    for (std::uint64_t i = 0; i < m_record.count; ++i) {
      if (!decodeLogSlot(m_log.data() + i * kLogSlotSize, records[i])) return malformed();
    }
    m_log.clear();
    std::lock_guard lock(m_run.mutex);
    m_run.log.insert(m_run.log.end(), records.begin(), records.end());
    return {};
  }

  SqlError malformed() const { return sqlMessage(kMsgFamilyMalformed, {m_run.d.names[m_device]}); }

  RestoreRun& m_run;
  std::size_t m_device;
  std::byte m_head[kRecordHeadSize] = {};
  std::size_t m_headHave = 0;
  RecordHead m_record;
  std::uint64_t m_dataLeft = 0;  // bytes of the current record's data still to come
  std::uint64_t m_dataDone = 0;  // bytes of it already taken
  bool m_writing = false;        // its pages go to a file
  bool m_lsnNonZero = false;     // of the page whose sequence number is being read
  std::vector<std::byte> m_log;  // the current log record's slots
  bool m_ended = false;
  SqlError m_error;
};

// A family's header: the first one fixes the set, prepares the database and opens its files;
// every family belongs to that set and arrives once. Called with the run's mutex held.
SqlError takeHeader(RestoreRun& run, const std::vector<std::byte>& header, std::size_t device,
                    MediaHeader& f, int serverVersion) {
  if (!decodeMediaHeader(header.data(), header.size(), f))
    return sqlMessage(kMsgFamilyMalformed, {run.d.names[device]});
  if (run.set && (f.setId != run.set->setId || f.familyCount != run.set->familyCount))
    return sqlMessage(kMsgFamilyMalformed, {run.d.names[device]});
  if (!run.set) {
    run.set = f;
    run.claimed.assign(f.familyCount, false);
    run.complete.assign(f.familyCount, false);
    if (SqlError e = prepareDatabase(run, serverVersion); !e.ok()) return e;
    if (SqlError e = run.files.open(run.instance, run.target(), f.files, run.selected, true);
        !e.ok())
      return e;
  }
  if (run.claimed[f.family - 1])
    return sqlMessage(kMsgDuplicateFamily, {run.d.names[device], std::to_string(f.family)});
  run.claimed[f.family - 1] = true;
  return {};
}

// One device's media, read with up to `depth` reads in flight: each family's header, then its
// payload to the family's length, applied as it comes; then, while families of the set are
// still unread and the device takes other media, a Load and the next medium's family.
class DeviceReader {
 public:
  DeviceReader(RestoreRun& run, std::size_t device, std::uint32_t depth, int serverVersion)
      : m_run(run),
        m_device(device),
        m_pipe(run.d, device, false, depth),
        m_serverVersion(serverVersion) {}

  SqlError run() {
    for (;;) {
      bool more = false;
      if (SqlError e = readHeader(more); !e.ok() || !more) return e;
      bool trailer = false;
      if (SqlError e = readPayload(m_family.familyBytes, trailer); !e.ok()) return e;
      if (trailer)
        if (SqlError e = readTrailer(); !e.ok()) return e;
      if (SqlError e = familyDone(more); !e.ok() || !more) return e;
      if (SqlError e = m_pipe.send(VDC_Load); !e.ok()) return e;
      vdi::VDServerCompletion done{};
      if (SqlError e = m_pipe.awaitOldest(done); !e.ok()) return e;
    }
  }

 private:
  // more: false when the device has no medium left.
  SqlError readHeader(bool& more) {
    std::vector<std::byte> header;
    if (SqlError e = readHeaderBytes(header, more); !e.ok() || !more) return e;
    std::lock_guard lock(m_run.mutex);
    return takeHeader(m_run, header, m_device, m_family, m_serverVersion);
  }

  // The trailer after the family's body: a header of the same family marked as the trailer,
  // with the sequence number the copy ended at, then the family's log records.
  SqlError readTrailer() {
    std::vector<std::byte> bytes;
    bool more = false;
    if (SqlError e = readHeaderBytes(bytes, more); !e.ok()) return e;
    MediaHeader t;
    if (!more || !decodeMediaHeader(bytes.data(), bytes.size(), t) || !t.trailer ||
        t.setId != m_family.setId || t.family != m_family.family)
      return malformed();
    {
      std::lock_guard lock(m_run.mutex);
      if (m_run.endLsn && *m_run.endLsn != t.lastLsn) return malformed();
      m_run.endLsn = t.lastLsn;
      m_run.endTimeMs = t.timeMs;
    }
    bool trailer = false;
    if (SqlError e = readPayload(t.familyBytes, trailer); !e.ok()) return e;
    return trailer ? malformed() : SqlError{};
  }

  // The kMediaHeaderSize bytes of a header; more: false when the device has no medium left.
  SqlError readHeaderBytes(std::vector<std::byte>& header, bool& more) {
    while (header.size() < kMediaHeaderSize) {
      DWORD size = static_cast<DWORD>(
          std::min<std::size_t>(m_run.d.config.maxTransferSize, kMediaHeaderSize - header.size()));
      const std::byte* data = nullptr;
      std::uint32_t n = 0;
      bool atEnd = false;
      if (SqlError e = readOne(size, data, n, atEnd); !e.ok()) return e;
      if (atEnd && n == 0 && header.empty()) {
        more = false;  // no medium left on this device
        return {};
      }
      header.insert(header.end(), data, data + n);
      if (atEnd && header.size() < kMediaHeaderSize) return malformed();
    }
    more = true;
    return {};
  }

  SqlError readOne(DWORD size, const std::byte*& data, std::uint32_t& n, bool& atEnd) {
    if (SqlError e = m_pipe.send(VDC_Read, size); !e.ok()) return e;
    return awaitRead(data, n, atEnd);
  }

  SqlError awaitRead(const std::byte*& data, std::uint32_t& n, bool& atEnd) {
    vdi::VDServerCompletion done{};
    const BYTE* buffer = nullptr;
    if (SqlError e = m_pipe.awaitOldest(done, &buffer); !e.ok()) return e;
    data = reinterpret_cast<const std::byte*>(buffer);
    n = done.bytesTransferred;
    atEnd = done.completionCode == ERROR_HANDLE_EOF || n < done.command.size;
    return {};
  }

  // Keeps the pipe full while payload remains to be asked for, and applies each read in turn:
  // the part (body or trailer) of partBytes after its header. trailer: a trailer follows.
  SqlError readPayload(std::uint64_t partBytes, bool& trailer) {
    FamilyApplier applier(m_run, m_device);
    std::uint64_t left = partBytes - kMediaHeaderSize;  // not yet read
    std::uint64_t unasked = left;
    while (left > 0) {
      while (unasked > 0 && !m_pipe.full()) {
        DWORD size =
            static_cast<DWORD>(std::min<std::uint64_t>(m_run.d.config.maxTransferSize, unasked));
        if (SqlError e = m_pipe.send(VDC_Read, size); !e.ok()) return e;
        unasked -= size;
      }
      const std::byte* data = nullptr;
      std::uint32_t n = 0;
      bool atEnd = false;
      if (SqlError e = awaitRead(data, n, atEnd); !e.ok()) return e;
      if (SqlError e = applier.take(data, n); !e.ok()) return e;
      left -= n;
      if (atEnd && left > 0) return malformed();
    }
    trailer = applier.trailerFollows();
    return applier.ended() ? SqlError{} : malformed();
  }

  // more: whether the device asks for its next medium.
  SqlError familyDone(bool& more) {
    std::lock_guard lock(m_run.mutex);
    m_run.complete[m_family.family - 1] = true;
    more = !m_run.allClaimed() && m_run.d.removable();
    return {};
  }

  SqlError malformed() const { return sqlMessage(kMsgFamilyMalformed, {m_run.d.names[m_device]}); }

  RestoreRun& m_run;
  std::size_t m_device;
  DevicePipe m_pipe;
  int m_serverVersion;
  MediaHeader m_family;
};

// In each reused file, the pages no family wrote become zero, as in a file made anew.
SqlError zeroUnwritten(RestoreRun& run) {
  std::vector<PageSpan> spans;
  for (const auto& device : run.written) spans.insert(spans.end(), device.begin(), device.end());
  std::sort(spans.begin(), spans.end(), [](const PageSpan& a, const PageSpan& b) {
    return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.first < b.first;
  });
  for (std::uint32_t i = 0; i < run.reused.size(); ++i) {
    if (!run.reused[i]) continue;
    std::uint64_t at = 0;  // the pages before it are written or zeroed
    for (const PageSpan& span : spans) {
      if (span.fileIndex != i) continue;
      if (span.first > at)
        if (SqlError e = run.files.zero(i, at, span.first - at); !e.ok()) return e;
      at = std::max(at, span.first + span.count);
    }
    std::uint64_t pages = run.files.pages(i);
    if (pages > at)
      if (SqlError e = run.files.zero(i, at, pages - at); !e.ok()) return e;
  }
  return {};
}

// Every device read on a thread of its own; then the pages restored are made durable and
// counted in the catalogue.
SqlError readFamilies(RestoreRun& run, int serverVersion) {
  std::uint32_t depth = buffersPerDevice(run.s.transfer);
  run.usedDelta.assign(run.d.names.size(), std::map<std::uint32_t, std::int64_t>{});
  run.written.assign(run.d.names.size(), std::vector<PageSpan>{});
  SqlError read = runPerDevice(
      run.d, [&](std::size_t i) { return DeviceReader(run, i, depth, serverVersion).run(); });
  if (!read.ok()) return read;
  std::size_t got = std::count(run.complete.begin(), run.complete.end(), true);
  if (!run.set || got != run.complete.size()) {
    std::string name = run.set ? run.set->database : run.target();
    std::string count = run.set ? std::to_string(run.set->familyCount) : "1";
    return sqlMessage(kMsgFamilyMissing, {name, count, std::to_string(got)});
  }
  // The set's sequence numbers: the copy began at the header's last one and ended at the
  // trailers'.
  run.copyLsn = run.set->lastLsn;
  if (run.endLsn) run.set->lastLsn = *run.endLsn;
  if (SqlError e = zeroUnwritten(run); !e.ok()) return e;
  if (SqlError e = run.files.sync(); !e.ok()) return e;
  return countRestoredPages(run);
}

// ---- The log and the database's state ----

// The data files a partial restore left out are offline; a file restored is online again.
SqlError recordFileStates(RestoreRun& run) {
  for (std::size_t i = 0; i < run.set->files.size(); ++i) {
    const MediaFile& f = run.set->files[i];
    bool leftOut = run.fresh && run.s.partial && !run.selected[i];
    if (f.log || (!leftOut && !run.selected[i])) continue;
    if (SqlError e = run.instance.setFileOffline(run.target(), f.logicalName, leftOut); !e.ok())
      return e;
  }
  return {};
}

// The log records a log restore applies: those past the restored point, up to the stop point.
// stopped tells whether the stop point lies inside this backup: a record after it or its mark,
// or a stop time no later than `covered`, the time up to which the backup holds the log, though
// no record of it follows that time.
std::vector<LogRecord> upToStop(const RestoreStatement& s, std::vector<LogRecord> records,
                                std::int64_t covered, bool& stopped) {
  stopped = true;
  std::int64_t stopAt = std::numeric_limits<std::int64_t>::max();  // none: the latest time
  if (s.stopAt) stopAt = parseSqlTime(*s.stopAt).value_or(stopAt);
  std::optional<std::int64_t> after = s.after ? parseSqlTime(*s.after) : std::nullopt;
  std::vector<LogRecord> out;
  for (const LogRecord& r : records) {
    if (r.timeMs > stopAt) return out;
    bool markHere = s.stopMark != RestoreStatement::kNoMark && r.mark == s.markName &&
                    (!after || r.timeMs >= *after);
    if (markHere && s.stopMark == RestoreStatement::kStopBeforeMark) return out;
    out.push_back(r);
    if (markHere) return out;
  }
  stopped = s.stopAt && stopAt <= covered;
  return out;
}

// The page writes made while the backup copied the pages, made again in their order on the
// restored files: a page copied before its write, or while it was written, comes back as the
// last write left it. Every page of such a write is written over, whatever its header says,
// since a page read while it was written may hold the new header over old data.
SqlError redoCopy(RestoreRun& run) {
  // A logged write names its file by its place among the data files; the set lists them first.
  std::vector<std::uint32_t> dataIndex;
  for (std::uint32_t i = 0; i < run.set->files.size(); ++i)
    if (!run.set->files[i].log) dataIndex.push_back(i);
  for (const LogRecord& r : run.log) {
    if (!r.pages || r.lsn < run.copyLsn || r.lsn >= run.set->lastLsn) continue;
    if (r.pages->file >= dataIndex.size() || !run.selected[dataIndex[r.pages->file]]) continue;
    if (SqlError e = run.instance.redoPageWrite(run.target(), r, true); !e.ok()) return e;
  }
  return {};
}

// The latest time among the records before lsn, and since.
std::int64_t latestBefore(const std::vector<LogRecord>& log, std::uint64_t lsn,
                          std::int64_t since) {
  for (const LogRecord& r : log)
    if (r.lsn < lsn) since = std::max(since, r.timeMs);
  return since;
}

// The time of the point the database was restored to; the earliest time there is when no
// restore recorded it.
SqlError restoredTime(Instance& instance, const std::string& db, std::int64_t& out) {
  std::string value;
  if (SqlError e = instance.property(db, kPropRestoreTime, value); !e.ok()) return e;
  out = std::numeric_limits<std::int64_t>::min();
  return value.empty() ? SqlError{} : instance.numberProperty(db, kPropRestoreTime, out);
}

// The database now holds what was done until time: a stop point before it is too early.
SqlError restoredUntil(Instance& instance, const std::string& db, std::int64_t time) {
  std::int64_t before = 0;
  if (SqlError e = restoredTime(instance, db, before); !e.ok()) return e;
  return instance.setProperty(db, kPropRestoreTime, std::to_string(std::max(time, before)));
}

// A restore of files over a database no restore sequence holds begins one, the rest of the
// database live at the start of its next log backup: the restored files are rolled forward to
// that point, through every log backed up after their backup, before the database is recovered.
// A later restore of files in the same sequence keeps the point.
SqlError markRollForward(Instance& instance, const std::string& db) {
  Database d;
  if (SqlError e = instance.database(db, d); !e.ok()) return e;
  if (d.status == kStatusLoading || d.status == kStatusStandby) return {};
  std::string rest;
  if (SqlError e = instance.property(db, kPropLogChainLsn, rest); !e.ok()) return e;
  return instance.setProperty(db, kPropRollForwardLsn, rest);
}

SqlError applyLog(RestoreRun& run) {
  Instance& instance = run.instance;
  const MediaHeader& h = *run.set;
  const std::string& db = run.target();
  auto byLsn = [](const LogRecord& a, const LogRecord& b) { return a.lsn < b.lsn; };
  std::sort(run.log.begin(), run.log.end(), byLsn);
  if (run.fresh) {
    // The whole database comes from the set: no file waits for the rest of it.
    if (SqlError e = instance.setProperty(db, kPropRollForwardLsn, ""); !e.ok()) return e;
    if (SqlError e = instance.setProperty(db, kPropRestoreFullLsn, std::to_string(h.lastLsn));
        !e.ok())
      return e;
    // The restored full backup is the base of differentials, whichever set the sequence ends with.
    if (SqlError e = instance.setProperty(db, kPropDiffBaseSet, std::to_string(h.setId)); !e.ok())
      return e;
  }
  if (h.kind != BackupKind::kLog) {
    if (SqlError e = restoredOnPath(instance, db, h, h.lastLsn); !e.ok()) return e;
    if (SqlError e = redoCopy(run); !e.ok()) return e;
    // The database stands where the copy ended, with every change logged before it.
    std::int64_t copied = latestBefore(run.log, h.lastLsn, run.endTimeMs.value_or(h.timeMs));
    if (SqlError e = restoredUntil(instance, db, copied); !e.ok()) return e;
  }
  if (h.kind == BackupKind::kFiles || !run.s.items.empty()) {
    // The restored files stand at the end of their backup: log backups roll them forward
    // from there, as on the server.
    if (!run.fresh)
      if (SqlError e = markRollForward(instance, db); !e.ok()) return e;
    if (SqlError e = instance.setProperty(db, kPropStopReached, ""); !e.ok()) return e;
    if (SqlError e = instance.setProperty(db, kPropRestoreByLog, ""); !e.ok()) return e;
    return instance.setProperty(db, kPropRestoreLsn, std::to_string(h.lastLsn));
  }
  if (h.kind != BackupKind::kLog) {
    if (SqlError e = instance.replaceLog(db, run.log, h.lastLsn); !e.ok()) return e;
    if (SqlError e = instance.setProperty(db, kPropRestoreByLog, ""); !e.ok()) return e;
    return instance.setProperty(db, kPropRestoreLsn, std::to_string(h.lastLsn));
  }
  std::uint64_t at = 0;
  if (SqlError e = instance.numberProperty(db, kPropRestoreLsn, at); !e.ok()) return e;
  // The records before the restored point are in the database already, and so is whatever
  // was done until the backups restored ended: a stop point before them cannot be reached.
  std::int64_t restored = 0;
  if (SqlError e = restoredTime(instance, db, restored); !e.ok()) return e;
  std::int64_t reached = latestBefore(run.log, at, restored);
  std::optional<std::int64_t> stopAt = run.s.stopAt ? parseSqlTime(*run.s.stopAt) : std::nullopt;
  if (stopAt && *stopAt < reached) return sqlMessage(kMsgStopTooEarly);
  // Nor can one before the log began: every record of it comes later (the first log after a
  // recovery that started another path began then, whatever point the database stands at).
  if (stopAt && *stopAt < h.logBeganMs) return sqlMessage(kMsgStopTooEarly);
  // The log was read when its backup began: it holds what was done until then, every record
  // of it included.
  std::int64_t covered = latestBefore(run.log, h.lastLsn, h.timeMs);
  std::erase_if(run.log, [&](const LogRecord& r) { return r.lsn < at; });
  bool stopped = false;
  std::vector<LogRecord> added = upToStop(run.s, run.log, covered, stopped);
  // The page writes the log holds are made again, as the server redoes the log.
  for (const LogRecord& r : added)
    if (r.pages)
      if (SqlError e = instance.redoPageWrite(db, r); !e.ok()) return e;
  std::vector<LogRecord> log;
  if (SqlError e = instance.readLog(db, log); !e.ok()) return e;
  // A record the database holds already came from a run of this restore that ended before it
  // moved the restored point on (a killed process): the log takes each record once.
  std::erase_if(log, [&](const LogRecord& r) {
    return std::binary_search(added.begin(), added.end(), r, byLsn);
  });
  log.insert(log.end(), added.begin(), added.end());
  bool cut = added.size() < run.log.size();  // the stop point lies before a record of it
  std::uint64_t next = cut ? (added.empty() ? at : added.back().lsn + 1) : h.lastLsn;
  // A stop point past this backup's end: the database waits for the next log backup.
  run.stopPending = !stopped && (run.s.stopAt || run.s.stopMark != RestoreStatement::kNoMark);
  // Every record before the point restored is in the pages: those make room when the log files
  // cannot hold them all, so that a chain of any length restores.
  if (SqlError e = instance.replaceLog(db, log, next, next); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropRestoreLsn, std::to_string(next)); !e.ok())
    return e;
  if (SqlError e = restoredOnPath(instance, db, h, next); !e.ok()) return e;
  if (SqlError e = instance.setProperty(db, kPropRestoreByLog, "1"); !e.ok()) return e;
  std::int64_t until = latestBefore(added, next, stopped ? reached : std::max(reached, h.timeMs));
  if (SqlError e = restoredUntil(instance, db, until); !e.ok()) return e;
  return stopped ? instance.setProperty(db, kPropStopReached, "1") : SqlError{};
}

SqlError finishState(RestoreRun& run) {
  Instance& instance = run.instance;
  const std::string& db = run.target();
  if (run.stopPending)
    return instance.setStatus(
        db, run.s.recovery == RestoreStatement::kStandby ? kStatusStandby : kStatusLoading);
  // The full backup the sequence began with is the base of the database's differentials,
  // whichever backup recovers it.
  std::string full;
  if (SqlError e = instance.property(db, kPropRestoreFullLsn, full); !e.ok()) return e;
  return finishRestore(instance, run.s, db, full);
}

}  // namespace

namespace {

// A stop time that cannot be read is refused before anything is read or changed.
SqlError checkStopTimes(const RestoreStatement& s) {
  for (const std::optional<std::string>* timeP : {&s.stopAt, &s.after}) {
    if (*timeP && !parseSqlTime(**timeP)) return sqlMessage(kMsgBadDateTime);
  }
  return {};
}

}  // namespace

SqlError runRestore(Instance& instance, const RestoreStatement& s) {
  if (SqlError e = checkStopTimes(s); !e.ok()) return e;
  ServerFacts facts;
  if (SqlError e = instance.facts(facts); !e.ok()) return e;
  const char* statementName = s.log ? "RESTORE LOG" : "RESTORE DATABASE";
  StatementDevices d;
  d.statementName = statementName;
  DatabaseUse use;
  if (SqlError e = use.claim(instance, s.database, DatabaseUse::kRestore); !e.ok())
    return d.fail(e);
  if (SqlError e = openStatementDevices(instance, s.devices, s.transfer, statementName, false, d);
      !e.ok())
    return e;
  RestoreRun run{instance, s, d};
  if (SqlError e = readFamilies(run, facts.versionMajor); !e.ok()) return d.fail(e);
  d.set->Close();
  if (SqlError e = recordFileStates(run); !e.ok()) return d.fail(e);
  if (SqlError e = applyLog(run); !e.ok()) return d.fail(e);
  if (SqlError e = finishState(run); !e.ok()) return d.fail(e);
  // The restore history names the set restored last into the database.
  if (SqlError e =
          instance.setProperty(run.target(), kPropRestoredSet, std::to_string(run.set->setId));
      !e.ok())
    return d.fail(e);
  return {};
}

}  // namespace sqlengine
