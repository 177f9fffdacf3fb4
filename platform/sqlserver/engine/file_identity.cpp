#include "file_identity.h"

#include <sys/stat.h>

#include <system_error>

namespace sqlengine {

namespace {

// Links followed in one path at the most, as the system's own limit.
constexpr int kMaxLinks = 40;

// The path without its first component.
std::filesystem::path withoutFirst(const std::filesystem::path& path) {
  std::filesystem::path out;
  for (auto it = std::next(path.begin()); it != path.end(); ++it) out /= *it;
  return out;
}

}  // namespace

FileIdentity fileIdentity(const std::filesystem::path& path) {
  std::filesystem::path at = path.empty() ? "." : path;
  std::filesystem::path rest;
  struct stat st {};
  for (int links = 0;;) {
    if (::stat(at.c_str(), &st) == 0) break;
    // A link whose target is not there yet names the file a create through it makes.
    std::error_code ec;
    if (links < kMaxLinks && std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) {
      std::filesystem::path target = std::filesystem::read_symlink(at, ec);
      if (!ec) {
        ++links;
        at = target.is_absolute() ? target : at.parent_path() / target;
        continue;
      }
    }
    std::filesystem::path parent = at.parent_path();
    if (parent.empty() || parent == at) return FileIdentity{0, 0, path.lexically_normal()};
    rest = at.filename() / rest;
    at = parent;
  }
  // What lies below the folder found may climb above it ("missing/../../b"): ".." there is the
  // folder's own parent, as the system resolves it.
  rest = rest.lexically_normal();
  while (!rest.empty() && *rest.begin() == "..") {
    at /= "..";
    if (::stat(at.c_str(), &st) != 0) return FileIdentity{0, 0, path.lexically_normal()};
    rest = withoutFirst(rest);
  }
  std::string below = rest.string();
  if (below == ".") below.clear();
  return FileIdentity{st.st_dev, st.st_ino, below};
}

}  // namespace sqlengine
