#include "file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "newfile.h"

namespace zkreg {

namespace {

int retryOnSignal(int (*call)(int, int), int fd, int arg) {
  int rc;
  do {
    rc = call(fd, arg);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, bool exclusive) {
  m_fd = zkroot::openLockFile(lockFile.string());
  if (m_fd < 0) return;
  if (retryOnSignal(::flock, m_fd, exclusive ? LOCK_EX : LOCK_SH) == 0) return;
  ::close(m_fd);
  m_fd = -1;
}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor releases the lock
}

ReadResult readWholeFile(const std::filesystem::path& file, std::string& text) {
  // As every file the stand-ins keep is read: never waiting on a pipe at its name.
  if (zkroot::readFileText(file.string(), text)) return ReadResult::Read;
  return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
}

bool replaceFile(const std::filesystem::path& file, const std::string& text) {
  // 0600 at every rewrite, whatever the umask or a chmod made of the file before: a hive may
  // hold what only its user should read, as the platform's registry keeps its keys.
  return zkroot::replaceFile(file.string(), text, S_IRUSR | S_IWUSR, false) ==
         zkroot::Replaced::Done;
}

}  // namespace zkreg
