/*
 * Keeps the emulated server's machine-wide settings in a key=value file under its state directory,
 * and derives from them the names clients use: the machine name (the configured one, else the
 * host's), the OS user and instance names. Instances are upper-case directories under that state
 * directory that hold a catalog.db. Checking, listing and resolving all pass a name through
 * validInstanceName before a path is built from it. resolveServerName maps a "host\instance" name
 * to a local instance only when the host names this machine.
 */
#include "machine.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "filelock.h"
#include "model.h"
#include "newfile.h"
#include "root.h"

namespace sqlengine {

namespace {

// Goes byte by byte through std::toupper; the cast to unsigned char keeps bytes above 127 from
// reaching it as negative values.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool sameName(const std::string& a, const std::string& b) {
  return upper(a) == upper(b);
}

// Cuts the host's name at its first dot, keeps at most 15 characters and upper-cases them, e.g.
// "alpha.lan" gives "ALPHA". The buffer is zeroed and one byte is held back, so the text stays
// terminated even when the name fills it. A failing or empty result falls back to a fixed name.
std::string hostMachineName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "ZARNAKHOST";
  std::string name(host);
  name = name.substr(0, name.find('.'));
  return upper(name.substr(0, 15));
}

}  // namespace

std::filesystem::path sqlserverDir() {
  return zkroot::stateDir("sqlserver");
}

// A missing or unreadable file leaves the defaults, since the loop never runs. Lines without '='
// and unknown keys are skipped. The value is everything after the first '=', so a machine name may
// hold '='; a key given twice keeps its last value.
MachineSettings loadMachineSettings() {
  MachineSettings settings;
  std::ifstream in(sqlserverDir() / "machine.conf");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "machine-name") settings.machineName = value;
    if (key == "dmo-version-major") parseWhole(value, settings.dmoVersionMajor);
    if (key == "dmo-version-minor") parseWhole(value, settings.dmoVersionMinor);
  }
  return settings;
}

SqlError saveMachineSettings(const MachineSettings& settings) {
  std::filesystem::path dir = sqlserverDir();
  FileLock lock(dir / "machine.lock");
  lock.lock(true);
  std::ostringstream text;
  text << "machine-name=" << settings.machineName << "\n"
       << "dmo-version-major=" << settings.dmoVersionMajor << "\n"
       << "dmo-version-minor=" << settings.dmoVersionMinor << "\n";
  std::filesystem::path file = dir / "machine.conf";  // readers see old or new, never half
  // On failure the message reads errno, so nothing that could change errno may run between
  // replaceFile and this check.
  if (zkroot::replaceFile(file.string(), text.str(), 0666, true) != zkroot::Replaced::Done)
    return sqlMessage(kMsgIoError, {std::strerror(errno), "write", file.string()});
  return {};
}

std::string machineName() {
  std::string name = loadMachineSettings().machineName;
  // An empty configured name means the host's name is used.
  return name.empty() ? hostMachineName() : name;
}

// Tries the effective user's account name first, then $USER, then "root" when neither is known.
std::string osUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  const char* user = std::getenv("USER");
  return user != nullptr ? user : "root";
}

std::string canonicalName(const std::string& name) {
  return upper(name);
}

std::string canonicalInstanceName(const std::string& name) {
  return upper(name);
}

// Accepts 1 to 16 characters, each a letter, digit, '_', '$' or '#'. E.g. "SALES$2" passes while
// "a-b" and "../x" do not, so a checked name cannot leave the state directory when joined to it.
bool validInstanceName(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
  });
}

std::filesystem::path instanceDir(const std::string& name) {
  return sqlserverDir() / canonicalInstanceName(name);
}

// The name is checked before the path is built. A directory counts as an instance only once its
// catalog.db exists.
bool instanceExists(const std::string& name) {
  return validInstanceName(name) && std::filesystem::exists(instanceDir(name) / "catalog.db");
}

std::vector<std::string> listInstances() {
  std::vector<std::string> names;
  std::error_code ec;
  // Uses the error_code overload, so a missing state directory gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(sqlserverDir(), ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory() && instanceExists(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string serverNameOf(const std::string& instance) {
  std::string name = canonicalInstanceName(instance);
  // The default instance is reached by the bare machine name, any other as MACHINE\INSTANCE.
  return name == kDefaultInstance ? machineName() : machineName() + "\\" + name;
}

std::optional<std::string> resolveServerName(const std::string& serverName) {
  std::string host = serverName;
  std::string instance = kDefaultInstance;
  // Splits at the first backslash; without one, the whole text is the host and the default
  // instance is meant. E.g. "localhost\sales" resolves to "SALES" when that instance exists.
  if (auto slash = serverName.find('\\'); slash != std::string::npos) {
    host = serverName.substr(0, slash);
    instance = serverName.substr(slash + 1);
  }
  bool local = host.empty() || host == "." || sameName(host, "(local)") ||
               sameName(host, "localhost") || sameName(host, machineName());
  // A host that is not local, or an instance with no catalog, gives nullopt.
  if (!local || !instanceExists(instance)) return std::nullopt;
  return canonicalInstanceName(instance);
}

}  // namespace sqlengine
