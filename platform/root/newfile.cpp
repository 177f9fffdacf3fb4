#include "newfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zkroot {

namespace {

// Names a file may be tried under before the creation gives up: only names another user made
// first are passed over, and random numbers make a collision with them rare.
constexpr int kNameAttempts = 100;

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The process id of a temporary name of a target ("<prefix><pid>.<n>"), or 0 when the name is
// no such temporary name.
pid_t temporaryOwner(const char* nameP, const std::string& prefix) {
  if (std::strncmp(nameP, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* pidP = nameP + prefix.size();
  char* endP = nullptr;
  long pid = std::strtol(pidP, &endP, 10);
  if (endP == pidP || *endP != '.' || pid <= 0 || pid > INT32_MAX) return 0;
  const char* sequenceP = endP + 1;
  std::strtoul(sequenceP, &endP, 10);
  return endP != sequenceP && *endP == '\0' && std::isdigit(static_cast<unsigned char>(*pidP))
             ? static_cast<pid_t>(pid)
             : 0;
}

// Removes the temporary files of the target that processes no longer running left (a process
// killed between writing and renaming). A running process's file may be one it is writing.
void removeStaleTemporaries(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".new";
  DIR* dirP = ::opendir(directory.c_str());
  if (dirP == nullptr) return;
  while (const dirent* entryP = ::readdir(dirP)) {
    pid_t owner = temporaryOwner(entryP->d_name, prefix);
    if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::string stale = (slash == std::string::npos ? "" : directory) + entryP->d_name;
    ::unlink(stale.c_str());
  }
  ::closedir(dirP);
}

// True when users other than this process's (and root) may put a name into the file's folder.
bool folderSharedWithOthers(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0) return true;  // unknown: taken as the unsafe case
  bool othersOwn = status.st_uid != ::geteuid() && status.st_uid != 0;
  return othersOwn || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// True when a folder on the way to the file is a symbolic link in a folder other users may write
// to: another user may have put it there, and the file would be made or read where it leads.
bool linkOnSharedPath(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    struct stat status;
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) continue;
    if (folderSharedWithOthers(folder)) return true;
  }
  return false;
}

}  // namespace

int createNewFile(const std::string& first, const std::string& stem, const std::string& tail,
                  mode_t mode, const char* modeOfP, std::string& path) {
  // The model is the regular file at its own name: a link another user planted there lends
  // its target's bits to nothing.
  struct stat model;
  bool keep = modeOfP != nullptr && ::lstat(modeOfP, &model) == 0 && S_ISREG(model.st_mode);
  std::random_device random;
  path = first;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The descriptor is of the file just made, so the bits go to it and nowhere else.
      if (keep && ::fchmod(fd, model.st_mode & 07777) != 0) {
        int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
    path = stem + std::to_string(random()) + tail;
  }
  errno = EEXIST;
  return -1;
}

bool renameWrittenOver(int fd, const std::string& path, const std::string& target) {
  bool written = ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && std::rename(path.c_str(), target.c_str()) == 0) return true;
  int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
  return false;
}

Replaced replaceFile(const std::string& target, const std::string& text, mode_t mode,
                     bool keepTargetMode) {
  static std::atomic<unsigned long> s_Sequence{0};
  std::string stem = target + ".new" + std::to_string(::getpid()) + ".";
  std::string path;
  int fd = createNewFile(stem + std::to_string(s_Sequence++), stem, "", mode,
                         keepTargetMode ? target.c_str() : nullptr, path);
  if (fd < 0) return Replaced::NotCreated;
  if (!writeAll(fd, text)) {
    int saved = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = saved;
    return Replaced::NotWritten;
  }
  if (!renameWrittenOver(fd, path, target)) return Replaced::NotWritten;
  removeStaleTemporaries(target);
  return Replaced::Done;
}

int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int openForRead(const std::string& path) {
  if (linkOnSharedPath(path)) {
    errno = ELOOP;
    return -1;
  }
  bool shared = folderSharedWithOthers(path);
  // Not blocking: a pipe at the name must not hold the open, nor the reads, until it is written.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (shared ? O_NOFOLLOW : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat status;
  bool refused = ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
                 (shared && status.st_uid != ::geteuid()) || ::fcntl(fd, F_SETFL, 0) != 0;
  if (refused) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool readToEnd(int fd, std::string& text) {
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool readFileText(const std::string& path, std::string& text) {
  text.clear();
  int fd = openForRead(path);
  if (fd < 0) return false;
  bool read = readToEnd(fd, text);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return read;
}

int openForAppend(const std::string& path, mode_t mode) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (linkOnSharedPath(path)) {
    errno = ELOOP;
    return -1;
  }
  if (!folderSharedWithOthers(path)) return ::open(path.c_str(), flags, mode);
  // Not blocking: a pipe another user put at the name must not hold the open until it is read.
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace zkroot
