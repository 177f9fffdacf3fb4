#include "database_use.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "machine.h"

namespace sqlengine {

namespace {

// The lock files' name for a database: names compare without regard to case, and may hold
// characters no file name takes, so the key is a hash (FNV-1a, 64 bits) of the canonical name.
std::string lockKey(const std::string& db) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : canonicalName(db)) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
  return key;
}

}  // namespace

SqlError DatabaseUse::claim(const Instance& instance, const std::string& db, Kind kind) {
  std::filesystem::path dir = instance.dir() / "locks";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string key = lockKey(db);
  m_use = std::make_unique<FileLock>(dir / (key + ".use"));
  if (!m_use->ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock database", db});
  if (kind == kRestore) {
    if (!m_use->tryLock(true)) return sqlMessage(kMsgDatabaseInUse);
    return {};
  }
  if (!m_use->tryLock(false)) return sqlMessage(kMsgDatabaseInRestore, {db});
  m_backup = std::make_unique<FileLock>(dir / (key + ".backup"));
  if (!m_backup->ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock database", db});
  if (!m_backup->tryLock(true)) return sqlMessage(kMsgBackupsSerialized);
  return {};
}

}  // namespace sqlengine
