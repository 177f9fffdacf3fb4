#include "root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zkroot {

namespace {

constexpr char kBelowHome[] = ".local/share/zarnaksql";
// A root in which no folder or file can be made or found, for when no private one can be had.
constexpr char kNoRoot[] = "/dev/null/zarnaksql";

}  // namespace

bool privateDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
  struct stat status;
  return ::lstat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

fs::path rootDir() {
  const char* root = std::getenv("ZARNAK_ROOT");
  if (root != nullptr && *root != '\0') return root;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / kBelowHome;
  // The user's home from the password database; without one, a folder of the user's own in the
  // temporary folder, which another user may have made first: then no root at all.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* entryP = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &entryP) == 0 &&
      entryP != nullptr && entryP->pw_dir != nullptr && entryP->pw_dir[0] != '\0') {
    return fs::path(entryP->pw_dir) / kBelowHome;
  }
  std::error_code ec;
  fs::path temporary = fs::temp_directory_path(ec);
  fs::path own = (ec ? fs::path("/tmp") : temporary) / ("zarnaksql-" + std::to_string(::geteuid()));
  return privateDir(own) ? own : fs::path(kNoRoot);
}

fs::path stateDir(const std::string& sub) {
  fs::path dir = rootDir() / sub;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {};
  return dir;
}

std::optional<std::int64_t> clockFileSeconds(const char* variableP) {
  const char* fileP = std::getenv(variableP);
  if (fileP == nullptr || fileP[0] == '\0') return std::nullopt;
  FILE* in = std::fopen(fileP, "r");
  if (in == nullptr) return std::nullopt;
  long long seconds = 0;
  bool read = std::fscanf(in, "%lld", &seconds) == 1;
  std::fclose(in);
  if (!read) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

ScopedRoot::ScopedRoot() {
  if (const char* old = std::getenv("ZARNAK_ROOT")) {
    m_hadPrevious = true;
    m_previous = old;
  }
  std::string pattern = (fs::temp_directory_path() / "zarnak-root-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();  // no temp dir: no test can run
  m_path = pattern;
  setenv("ZARNAK_ROOT", m_path.c_str(), 1);
}

ScopedRoot::~ScopedRoot() {
  if (m_hadPrevious) {
    setenv("ZARNAK_ROOT", m_previous.c_str(), 1);
  } else {
    unsetenv("ZARNAK_ROOT");
  }
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

}  // namespace zkroot
