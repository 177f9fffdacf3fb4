/*
 * FileLock works over flock on a descriptor from zkroot::openLockFile. When that open fails, m_fd
 * stays negative: every lock call then returns false and unlock does nothing.
 */
#include "filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "newfile.h"

namespace sqlengine {

FileLock::FileLock(const std::filesystem::path& file) : m_fd(zkroot::openLockFile(file.string())) {}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);
}

namespace {

bool flockFile(int fd, int operation) {
  if (fd < 0) return false;
  int rc;
  // Retries while a signal interrupts the call, so EINTR is never returned as a refusal.
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

bool FileLock::lock(bool exclusive) {
  return flockFile(m_fd, exclusive ? LOCK_EX : LOCK_SH);
}

bool FileLock::tryLock(bool exclusive) {
  return flockFile(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
}

void FileLock::unlock() {
  if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

}  // namespace sqlengine
