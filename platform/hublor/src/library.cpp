/*
 * Keeps the process-wide state of the client interface: the set-up options, the opened store and
 * the table of sessions by handle. setUp must come first. init then checks the caller's API
 * version and credentials against the store's catalogue and adds a Session. terminate and cleanUp
 * take sessions out and roll them back. m_mutex guards the library's fields, and a session's own
 * mutex is taken only after m_mutex is released, so a call in progress ends before its session is
 * rolled back.
 */
#include "library.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "catalog.h"
#include "records.h"

namespace hublor {
namespace {

constexpr pelkApiVersion kDefaultApiVersion{5, 3, 0};

// Compares version, then release, then level: 5.3.0 is older than 5.3.1, so an application of
// 5.3.1 gets PELK_RC_DOWNLEVEL_API.
bool older(const pelkApiVersion& a, const pelkApiVersion& b) {
  if (a.version != b.version) return a.version < b.version;
  if (a.release != b.release) return a.release < b.release;
  return a.level < b.level;
}

// A store named by the option file must be there: the client never makes a server of its own,
// so that a misspelt folder is refused instead of starting a second, empty store.
int checkNamedStore(const ClientOptions& options, std::string& problem) {
  if (options.store.empty()) return PELK_RC_OK;
  std::error_code ec;
  if (std::filesystem::exists(options.store / "catalog.db", ec)) return PELK_RC_OK;
  problem = "STORE " + options.store.string() + ": no store in this folder";
  return PELK_RC_OPTION_FILE;
}

}  // namespace

Library& Library::instance() {
  static Library* library = new Library;  // never destroyed: calls may come during exit
  return *library;
}

int Library::setUp(const PelkEnvSetUp& env) {
  // Fields are checked before the lock is taken; a field that fieldText refuses answers
  // PELK_RC_NAME_TOO_LONG.
  if (env.stVersion < 1 || env.stVersion > PELK_ENVSETUP_VERSION) return PELK_RC_BAD_VERSION;
  auto config = fieldText(env.pelkiConfig, sizeof env.pelkiConfig);
  if (!config || !fieldText(env.pelkiDir, sizeof env.pelkiDir) ||
      !fieldText(env.pelkiLog, sizeof env.pelkiLog)) {
    return PELK_RC_NAME_TOO_LONG;
  }
  std::lock_guard lock(m_mutex);
  if (m_setUp) return PELK_RC_BAD_SEQUENCE;
  ClientOptions options;
  m_optionProblem.clear();
  if (int rc = readOptionFile(*config, options, &m_optionProblem); rc != PELK_RC_OK) return rc;
  if (int rc = checkNamedStore(options, m_optionProblem); rc != PELK_RC_OK) return rc;
  std::shared_ptr<Store> store;
  try {
    store = Store::open(options.store.empty() ? defaultStore() : options.store);
  } catch (const StoreError&) {
    return PELK_RC_STORE_ERROR;
  }
  Faults& faults = Faults::instance();
  // Option-file rules are replaced, not added to, and the watched fault file becomes the new
  // store's.
  faults.clear(FaultSource::kOptionFile);
  for (const FaultRule& rule : options.faults) faults.arm(rule, FaultSource::kOptionFile);
  faults.watchFile(store->faultFile());
  // The state is set only after every step succeeded, so an early return leaves the library not
  // set up.
  m_store = std::move(store);
  m_options = std::move(options);
  m_optionFile = *config;
  m_setUp = true;
  return PELK_RC_OK;
}

std::string Library::problemOf(int code) {
  std::lock_guard lock(m_mutex);
  // The password problem is recorded only when the kept password could not be read.
  if (code == PELK_RC_STORE_ERROR) return m_passwordProblem;
  return code == PELK_RC_OPTION_FILE ? m_optionProblem : std::string();
}

int Library::cleanUp() {
  std::map<uint32_t, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(m_mutex);
    if (!m_setUp) return PELK_RC_NOT_SET_UP;
    // Sessions are taken out under the library lock and rolled back after it is released, so find
    // no longer returns them and no thread holds both locks.
    sessions.swap(m_sessions);
    m_setUp = false;
    m_store.reset();
    Faults::instance().clear(FaultSource::kOptionFile);
    Faults::instance().watchFile({});
  }
  for (auto& [handle, session] : sessions) {
    std::lock_guard lock(session->m_mutex);  // waits for a call in progress
    session->rollBack();
  }
  return PELK_RC_OK;
}

int Library::init(uint32_t& handle, const pelkApiVersion& appVersion, const char* node,
                  const char* owner, const char* password, const char* configFile) {
  handle = 0;
  // apiVersion takes m_mutex itself, so it must run before the lock is taken here.
  if (older(apiVersion(), appVersion)) return PELK_RC_DOWNLEVEL_API;
  ClientOptions options;
  std::string optionFile;
  {
    std::lock_guard lock(m_mutex);
    if (!m_setUp) return PELK_RC_NOT_SET_UP;
    options = m_options;
    optionFile = m_optionFile;
  }
  // A configFile replaces the set-up options wholly, and its problem is kept for problemOf.
  if (configFile != nullptr && *configFile != '\0') {
    options = ClientOptions{};
    optionFile = configFile;
    std::string problem;
    int rc = readOptionFile(optionFile, options, &problem);
    if (rc == PELK_RC_OK) rc = checkNamedStore(options, problem);
    if (rc != PELK_RC_OK) {
      std::lock_guard lock(m_mutex);
      m_optionProblem = problem;
      return rc;
    }
  }
  // A null or empty node falls back to the option file's node name; either one is upper-cased
  // before the lookup.
  auto nodeText = pointerText(node != nullptr && *node != '\0' ? node : options.nodeName.c_str(),
                              PELK_MAX_NODE_LENGTH);
  auto ownerText = pointerText(owner != nullptr ? owner : "", PELK_MAX_OWNER_LENGTH);
  std::optional<std::string> passwordText;
  // An empty password counts as none, which may be filled below from a kept one.
  if (password != nullptr && *password != '\0') {
    passwordText = pointerText(password, PELK_MAX_PASSWORD_LENGTH);
    if (!passwordText) return PELK_RC_NAME_TOO_LONG;
  }
  if (!nodeText || !ownerText) return PELK_RC_NAME_TOO_LONG;
  if (nodeText->empty()) return PELK_RC_NODE_UNKNOWN;
  return openSession(handle, options, optionFile, upperCase(*nodeText), *ownerText, passwordText);
}

int Library::openSession(uint32_t& handle, const ClientOptions& options,
                         const std::string& optionFile, const std::string& node,
                         const std::string& owner, std::optional<std::string> password) {
  std::shared_ptr<Store> store =
      Store::open(options.store.empty() ? defaultStore() : options.store);
  std::unique_ptr<Catalog> catalog = store->connect();
  bool generate = options.passwordAccess == PELK_PASSWD_GENERATE;
  // With generated password access and no password given, the password that keptPassword returns
  // for the node is used.
  if (!password && generate) {
    try {
      password = store->keptPassword(node);
    } catch (const StoreError& error) {
      std::lock_guard lock(m_mutex);
      m_passwordProblem = error.what();
      return PELK_RC_STORE_ERROR;
    }
  }
  auto known = findNode(*catalog, node);
  if (!known) return PELK_RC_NODE_UNKNOWN;
  if (!password || *password != known->password) return PELK_RC_BAD_PASSWORD;
  if (generate) store->keepPassword(node, *password);
  std::lock_guard lock(m_mutex);
  // Checked again because cleanUp may have run since init looked, and a session added now would
  // outlive it.
  if (!m_setUp) return PELK_RC_NOT_SET_UP;
  handle = m_nextHandle++;
  m_sessions[handle] = std::make_shared<Session>(handle, node, std::move(store), std::move(catalog),
                                                 options, optionFile, owner, known->expired);
  // An expired password still opens the session and sets handle, but answers
  // PELK_RC_PASSWORD_EXPIRED instead of OK.
  return known->expired ? PELK_RC_PASSWORD_EXPIRED : PELK_RC_OK;
}

int Library::terminate(uint32_t handle) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(handle);
    if (found == m_sessions.end()) return PELK_RC_INVALID_HANDLE;
    session = found->second;
    // Erased first, so new calls on the handle fail; then the session lock waits for a call in
    // progress.
    m_sessions.erase(found);
  }
  std::lock_guard lock(session->m_mutex);
  session->rollBack();
  return PELK_RC_OK;
}

size_t Library::sessionCount() {
  std::lock_guard lock(m_mutex);
  return m_sessions.size();
}

std::shared_ptr<Session> Library::find(uint32_t handle) {
  std::lock_guard lock(m_mutex);
  auto found = m_sessions.find(handle);
  return found == m_sessions.end() ? nullptr : found->second;
}

int Library::queryCliOptions(optStruct& options) {
  std::lock_guard lock(m_mutex);
  if (!m_setUp) return PELK_RC_NOT_SET_UP;
  options.passwordAccess = static_cast<pelkUint8_t>(m_options.passwordAccess);
  std::string node = upperCase(m_options.nodeName);
  std::snprintf(options.nodeName, sizeof options.nodeName, "%s", node.c_str());
  return PELK_RC_OK;
}

pelkApiVersion Library::apiVersion() {
  {
    std::lock_guard lock(m_mutex);
    // An override from setApiVersion wins. Otherwise HUBLOR_API_VERSION is read on each call and
    // must hold all three numbers, so "5.4" falls back to 5.3.0.
    if (m_apiVersion) return *m_apiVersion;
  }
  const char* env = std::getenv("HUBLOR_API_VERSION");
  unsigned v = 0, r = 0, l = 0;
  if (env != nullptr && std::sscanf(env, "%u.%u.%u", &v, &r, &l) == 3) {
    return pelkApiVersion{static_cast<pelkUint16_t>(v), static_cast<pelkUint16_t>(r),
                          static_cast<pelkUint16_t>(l)};
  }
  return kDefaultApiVersion;
}

void Library::setApiVersion(std::optional<pelkApiVersion> version) {
  std::lock_guard lock(m_mutex);
  m_apiVersion = version;
}

}  // namespace hublor
