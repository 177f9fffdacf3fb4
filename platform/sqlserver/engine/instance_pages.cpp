// Pages of data files, checksums and the properties kept with a database.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "instance_internal.h"
#include "machine.h"
#include "sqltime.h"

namespace sqlengine {

// ---- pages ----

SqlError Instance::findFile(const std::string& dbName, const std::string& logicalFile, Database& db,
                            DbFile& file) {
  // On success both db and file are copies taken from the database's catalogue record; on failure
  // file is left untouched.
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  // Both sides go through canonicalName, so any two spellings it maps alike name the same file.
  std::string wanted = canonicalName(logicalFile);
  for (const FileGroup& g : db.groups) {
    for (const DbFile& f : g.files) {
      if (canonicalName(f.logicalName) == wanted) {
        file = f;
        return {};
      }
    }
  }
  // Data files are searched before log files, and the first match wins.
  for (const DbFile& f : db.logFiles) {
    if (canonicalName(f.logicalName) == wanted) {
      file = f;
      return {};
    }
  }
  return sqlMessage(kMsgEngineFailure,
                    {"'" + logicalFile + "' is not a file of database '" + dbName + "'."});
}

namespace {

// Whether pages [first, first + count) lie inside a data file; written so that nothing overflows.
bool pagesInside(const DbFile& file, std::uint64_t first, std::uint64_t count) {
  // The check never computes first + count, so it cannot wrap around. For a 32-page file with
  // first 30 and count 3, pages - count is 29 and 30 > 29 fails. With first at the largest uint64
  // and count 2 it fails too. Log files fail whatever the range.
  std::uint64_t pages = pagesOf(file.sizeKb);
  return !file.log && count <= pages && first <= pages - count;
}

}  // namespace

SqlError Instance::findDataPages(const std::string& dbName, const std::string& logicalFile,
                                 std::uint64_t first, std::uint64_t count, Database& db,
                                 DbFile& file) {
  // The range is checked before the offline flag, so an offline file asked for pages out of range
  // reports the range error.
  if (SqlError e = findFile(dbName, logicalFile, db, file); !e.ok()) return e;
  if (!pagesInside(file, first, count))
    return sqlMessage(kMsgEngineFailure, {"pages outside the data file", file.logicalName});
  if (file.offline) return sqlMessage(kMsgFileOffline, {file.logicalName});
  return {};
}

// The caller gets the stored number and the catalogue keeps the one after it. Two calls in a row
// therefore give n and then n + 1.
SqlError Instance::nextLsn(const std::string& dbName, std::uint64_t& lsn) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  lsn = db.nextLsn;
  ZK_RUN("UPDATE db SET next_lsn = ? WHERE id = ?", {static_cast<std::int64_t>(lsn + 1), db.id});
  return {};
}

namespace {

// The data files of the database in the order a logged page write counts them.
std::vector<DbFile> dataFiles(const Database& db) {
  // A PageWrite in the log names its file by its index in this list: groups in order, each group's
  // files in order, empty groups adding nothing and log files left out. Reordering groups or files
  // would send old records to other files.
  std::vector<DbFile> files;
  for (const FileGroup& g : db.groups) files.insert(files.end(), g.files.begin(), g.files.end());
  return files;
}

}  // namespace

SqlError Instance::writeTestPages(const std::string& dbName, const std::string& logicalFile,
                                  std::uint64_t first, std::uint64_t count, const PageFill& fill) {
  ZK_HOLD(true);
  // A fixed pattern must have 1 to kMaxLoggedPatternBytes bytes because it travels inside the log
  // record; random fills carry no pattern.
  if (!fill.random && fill.pattern.empty())
    return sqlMessage(kMsgEngineFailure, {"a page pattern needs at least one byte"});
  if (!fill.random && fill.pattern.size() > kMaxLoggedPatternBytes)
    return sqlMessage(kMsgEngineFailure,
                      {"a page pattern of more than " + std::to_string(kMaxLoggedPatternBytes) +
                       " bytes does not fit a log record"});
  Database db;
  DbFile file;
  if (SqlError e = findDataPages(dbName, logicalFile, first, count, db, file); !e.ok()) return e;
  std::vector<DbFile> files = dataFiles(db);
  // findDataPages has already refused log files and unknown names, so the file is one of the data
  // files and at is a valid index.
  auto at =
      std::find_if(files.begin(), files.end(), [&](const DbFile& f) { return f.id == file.id; });
  std::vector<LogRecord> record(1);
  record[0].timeMs = sqlTimeNow();
  record[0].pages = PageWrite{static_cast<std::uint32_t>(at - files.begin()), first, count, fill};
  // The record is logged first; appendLog gives it its lsn, which fillPages then stamps on every
  // page it writes.
  if (SqlError e = appendLog(dbName, record); !e.ok()) return e;
  return fillPages(file, *record[0].pages, record[0].lsn);
}

SqlError Instance::redoPageWrite(const std::string& dbName, const LogRecord& record,
                                 bool overwrite) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  std::vector<DbFile> files = dataFiles(db);
  const PageWrite& w = *record.pages;
  // The index is checked against the database's files as they are now, since the record may come
  // from a log made when the files differed.
  if (w.file >= files.size() || !pagesInside(files[w.file], w.first, w.count))
    return sqlMessage(kMsgEngineFailure, {"a logged page write outside the database's files"});
  if (files[w.file].offline) return {};  // a file not restored takes none of the log
  return fillPages(files[w.file], w, record.lsn, overwrite);
}

SqlError Instance::fillPages(const DbFile& file, const PageWrite& write, std::uint64_t lsn,
                             bool overwrite) {
  std::vector<std::byte> block;
  constexpr std::uint64_t kBlockPages = 128;
  std::uint64_t newlyUsed = 0;
  std::uint64_t end = write.first + write.count;
  // The range is worked in blocks of up to 128 pages, read, changed in memory and written back.
  // For example, 300 pages from page 10 go as 128, 128 and 44 pages.
  for (std::uint64_t at = write.first; at < end; at += kBlockPages) {
    std::uint64_t n = std::min(kBlockPages, end - at);
    block.resize(n * kPageSize);
    if (SqlError e = sqlengine::readPages(filePath(file), at, n, block.data()); !e.ok()) return e;
    bool changed = false;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::byte* page = block.data() + i * kPageSize;
      std::uint64_t was = pageLsn(page);
      // A page already carrying this lsn or a later one keeps its content, so redoing a record
      // twice changes nothing. Only overwrite forces the fill.
      if (was >= lsn && !overwrite) continue;  // changed later than this write
      // An lsn of 0 marks a page that was never written, so filling it adds one to the file's used
      // pages.
      if (was == 0) ++newlyUsed;
      fillPage(write.fill, at + i, lsn, page);
      changed = true;
    }
    // An untouched block is not written back.
    if (!changed) continue;  // a redo over pages that are newer already
    if (SqlError e = sqlengine::writePages(filePath(file), at, n, block.data()); !e.ok()) return e;
  }
  // All newly used pages are counted into the catalogue in one update after every block is
  // written.
  if (newlyUsed > 0) {
    ZK_RUN("UPDATE file SET used_pages = used_pages + ? WHERE id = ?",
           {static_cast<std::int64_t>(newlyUsed), file.id});
  }
  return {};
}

SqlError Instance::readPages(const std::string& dbName, const std::string& logicalFile,
                             std::uint64_t first, std::uint64_t count, std::byte* out) {
  // Taken with false in the methods of this file that only read, and with true in those that
  // write.
  ZK_HOLD(false);
  Database db;
  DbFile file;
  if (SqlError e = findDataPages(dbName, logicalFile, first, count, db, file); !e.ok()) return e;
  return sqlengine::readPages(filePath(file), first, count, out);
}

SqlError Instance::writePages(const std::string& dbName, const std::string& logicalFile,
                              std::uint64_t first, std::uint64_t count, const std::byte* in) {
  ZK_HOLD(true);
  Database db;
  DbFile file;
  if (SqlError e = findDataPages(dbName, logicalFile, first, count, db, file); !e.ok()) return e;
  // The pages being replaced are read first so the change in used pages can be counted.
  std::vector<std::byte> before(count * kPageSize);
  if (SqlError e = sqlengine::readPages(filePath(file), first, count, before.data()); !e.ok())
    return e;
  std::int64_t delta = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // A page counts as used when its lsn is non-zero. Per page, 0 to non-zero gives +1, non-zero
    // to 0 gives -1, and otherwise 0; delta is the sum.
    bool was = pageLsn(before.data() + i * kPageSize) != 0;
    bool is = pageLsn(in + i * kPageSize) != 0;
    delta += int(is) - int(was);
  }
  if (SqlError e = sqlengine::writePages(filePath(file), first, count, in); !e.ok()) return e;
  // The catalogue is updated only after the file write succeeded.
  ZK_RUN("UPDATE file SET used_pages = used_pages + ? WHERE id = ?", {delta, file.id});
  return {};
}

SqlError Instance::addUsedPages(const std::string& dbName, const std::string& logicalFile,
                                std::int64_t delta) {
  ZK_HOLD(true);
  Database db;
  DbFile file;
  // Any file of the database is accepted here, log files included. No page range is checked and
  // delta may be negative.
  if (SqlError e = findFile(dbName, logicalFile, db, file); !e.ok()) return e;
  ZK_RUN("UPDATE file SET used_pages = used_pages + ? WHERE id = ?", {delta, file.id});
  return {};
}

// ---- checksums and properties ----

SqlError Instance::checksums(const std::string& dbName, std::vector<FileChecksum>& out) {
  ZK_HOLD(false);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  // Results come in the order data files by group, then log files. A failure leaves out holding
  // the files before the failing one.
  out.clear();
  auto add = [&](const DbFile& f) -> SqlError {
    FileChecksum c{f, 0};
    // errno is read right after the failing call, before anything else can change it.
    if (!fileChecksum(filePath(f), c.checksum))
      return sqlMessage(kMsgIoError, {std::strerror(errno), "read", f.physicalName});
    out.push_back(c);
    return {};
  };
  for (const FileGroup& g : db.groups)
    for (const DbFile& f : g.files)
      if (SqlError e = add(f); !e.ok()) return e;
  for (const DbFile& f : db.logFiles)
    if (SqlError e = add(f); !e.ok()) return e;
  return {};
}

SqlError Instance::property(const std::string& dbName, const std::string& key, std::string& value) {
  ZK_HOLD(false);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN("SELECT value FROM db_property WHERE db_id = ? AND key = ?", {db.id, key}, &rows);
  // A missing key reads as an empty string. Since setProperty deletes on an empty value, no stored
  // value is empty and the two cases cannot clash.
  value = rows.empty() ? std::string() : asText(rows[0][0]);
  return {};
}

SqlError Instance::setProperty(const std::string& dbName, const std::string& key,
                               const std::string& value) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  // Setting a value to empty removes the key rather than storing an empty string.
  if (value.empty()) {
    ZK_RUN("DELETE FROM db_property WHERE db_id = ? AND key = ?", {db.id, key});
  } else {
    ZK_RUN("INSERT OR REPLACE INTO db_property VALUES(?, ?, ?)", {db.id, key, value});
  }
  return {};
}

SqlError Instance::properties(const std::string& dbName, const std::vector<std::string>& keys,
                              std::vector<std::string>& values) {
  ZK_HOLD(false);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  // Each key looked up by one statement prepared once (a statement that named hundreds of keys
  // cost more to parse than its look-ups), all in one read of the catalogue: a statement alone
  // takes and gives back the catalogue's read lock.
  SqliteRead read(m_catalog);
  SqliteStatement lookup(m_catalog, "SELECT value FROM db_property WHERE db_id = ? AND key = ?");
  if (!lookup.ok()) return catalogError();
  // values matches keys one to one: a key asked twice is answered twice, and a missing key gets an
  // empty string.
  values.clear();
  values.reserve(keys.size());
  std::vector<std::vector<SqlValue>> rows;
  for (const std::string& key : keys) {
    rows.clear();
    if (!lookup.run({db.id, key}, &rows)) return catalogError();
    values.push_back(rows.empty() ? std::string() : asText(rows[0][0]));
  }
  return {};
}

SqlError Instance::propertiesBetween(const std::string& dbName, const std::string& first,
                                     const std::string& past,
                                     std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  // Each pair is copied as the statement hands it over, since the views refer to the statement's
  // row.
  return propertiesBetween(dbName, first, past, [&](std::string_view key, std::string_view value) {
    out.emplace_back(key, value);
  });
}

SqlError Instance::propertiesBetween(
    const std::string& dbName, const std::string& first, const std::string& past,
    const std::function<void(std::string_view key, std::string_view value)>& take) {
  ZK_HOLD(false);
  Database db;
  if (SqlError e = findDatabase(dbName, db); !e.ok()) return e;
  // Keys run from first inclusive to past exclusive in the catalogue's text order, so equal bounds
  // yield nothing. For example, k1 to k11 gives k1, k10, k100 and so on, but not k11.
  SqliteStatement range(
      m_catalog,
      "SELECT key, value FROM db_property WHERE db_id = ? AND key >= ? AND key < ? ORDER BY key");
  if (!range.ok() || !range.each({db.id, first, past}, [&](const std::string_view* columns, int) {
        take(columns[0], columns[1]);
      }))
    return catalogError();
  return {};
}

namespace {

template <typename T>
SqlError readNumber(Instance& instance, const std::string& db, const std::string& key, T& value) {
  std::string text;
  if (SqlError e = instance.property(db, key, text); !e.ok()) return e;
  // value is reset first, so a missing property reads as 0 with no error.
  value = 0;
  // Text that parseWhole rejects is reported with the key and the text as stored.
  if (text.empty() || parseWhole(text, value)) return {};
  return damagedProperty(db, key, text);
}

}  // namespace

SqlError damagedProperty(const std::string& db, const std::string& key, const std::string& value) {
  return sqlMessage(kMsgEngineFailure,
                    {"damaged value '" + value + "' of " + key + " in database '" + db + "'"});
}

SqlError Instance::numberProperty(const std::string& db, const std::string& key,
                                  std::uint64_t& value) {
  return readNumber(*this, db, key, value);
}

SqlError Instance::numberProperty(const std::string& db, const std::string& key,
                                  std::int64_t& value) {
  return readNumber(*this, db, key, value);
}

SqlError Instance::setFileOffline(const std::string& dbName, const std::string& logicalFile,
                                  bool offline) {
  ZK_HOLD(true);
  Database db;
  DbFile file;
  if (SqlError e = findFile(dbName, logicalFile, db, file); !e.ok()) return e;
  // The mark is stored under kOfflineFilePrefix plus the canonical logical name, as "1" when
  // offline. Putting the file back online passes an empty value, which deletes the key. db.name is
  // used so the key goes to the database as it is stored.
  return setProperty(db.name, kOfflineFilePrefix + canonicalName(file.logicalName),
                     offline ? "1" : "");
}

}  // namespace sqlengine
