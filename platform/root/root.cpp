#include "root.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace zkroot {

fs::path rootDir() {
  const char* root = std::getenv("ZARNAK_ROOT");
  if (root != nullptr && *root != '\0') return root;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/zarnaksql";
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
