// Which file a path names, whatever its spelling: a symbolic link, a hard link or a bind mount
// give one file several paths, which a comparison of the paths' text does not see.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace sqlengine {

// An existing file is its device and inode. A file not there yet is the device and inode of
// the nearest folder above it that exists, with the rest of the path below that folder
// (lexically normal): the file a later create of the path makes.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string rest;  // empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity fileIdentity(const std::filesystem::path& path);

}  // namespace sqlengine
