// Test helper: a wait until a thread of this process waits for the lock of a file (flock), as the
// kernel's table of locks shows it, in place of a pause that a thread, were it not waiting, would
// end before.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

// Waits until /proc/locks holds a waiting flock ("->") of this process on the file at path (its
// device and inode); false after a minute (a loaded machine) or when the file is not there.
inline bool waitForLockWaiter(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  char entry[96];
  std::snprintf(entry, sizeof entry, " %d %02x:%02x:%lu ", static_cast<int>(getpid()),
                major(st.st_dev), minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find(": -> FLOCK ") != std::string::npos && line.find(entry) != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
