// The root directory of the simulated machine: every stand-in keeps its state below it
// (registry/, hublor/, sqlserver/<instance>/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zkroot {

// $ZARNAK_ROOT when set and not empty, else ~/.local/share/zarnaksql ($HOME, or without it the
// user's home in the password database). Not created here; but a user without a home gets
// <temporary folder>/zarnaksql-<user id>, made here, mode 0700, and only when privateDir accepts
// it: else a root below which nothing can be made (another user's folder is never used).
std::filesystem::path rootDir();

// Makes the folder (mode 0700) when missing; true when it is a folder, not a link, of this
// process's user, that no group or other user can write to.
bool privateDir(const std::filesystem::path& dir);

// rootDir()/sub, created with its parents when missing. Empty path when it cannot be created.
std::filesystem::path stateDir(const std::string& sub);

// A clock of the simulated machine as a test sets it for every process: the file that the
// environment variable names holds the seconds since 1970 the clock stands at, read afresh at
// each call (the variable too, so that a process that sets it later is followed); none without
// the variable or while the file holds no number.
std::optional<std::int64_t> clockFileSeconds(const char* variableP);

// For tests: a fresh, empty temporary root set as $ZARNAK_ROOT for the object's lifetime;
// the previous value comes back and the folder is removed at the end.
class ScopedRoot {
 public:
  ScopedRoot();
  ~ScopedRoot();
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::string m_previous;
  bool m_hadPrevious = false;
};

}  // namespace zkroot
