// The Server object (both classes) with its connection, logon and statements, and the
// Application object; both registered with the COM runtime when the library is loaded.
#include <atomic>

#include "execute.h"
#include "facts.h"
#include "machine.h"
#include "session.h"
#include "tsql.h"

namespace sqldmo {

namespace {

using sqlengine::SqlError;

// Converts a zero-terminated UTF-16 text to UTF-8; every text property set by a client passes
// through it.
std::string utf8(LPCOLESTR text) {
  return com::toUtf8(com::wideView(text));
}

// Settings of the object model as a whole: a fixed name, version numbers read from the machine
// settings at each call, and a blocking timeout held only in this object.
class Application final : public com::Object<ISQLDMOApplication> {
 public:
  HRESULT GetName(BSTR* name) override { return putText(name, "SQL-DMO"); }
  HRESULT GetVersionMajor(LONG* version) override {
    return putLong(version, sqlengine::loadMachineSettings().dmoVersionMajor);
  }
  HRESULT GetVersionMinor(LONG* version) override {
    return putLong(version, sqlengine::loadMachineSettings().dmoVersionMinor);
  }
  HRESULT GetBlockingTimeout(LONG* seconds) override { return putLong(seconds, m_blocking.load()); }
  HRESULT SetBlockingTimeout(LONG seconds) override {
    m_blocking = seconds;
    return S_OK;
  }

 private:
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMOApplication ? static_cast<ISQLDMOApplication*>(this) : nullptr;
  }
  // Atomic, so a get and a set from different threads need no lock; starts at 5 seconds.
  std::atomic<LONG> m_blocking{5};
};

// The properties a client sets before Connect.
struct Properties {
  // The defaults below are what a new Server reports before any setter is called.
  std::string applicationName;
  LONG blockingTimeout = 5;
  LONG netPacketSize = 4096;
  std::string name;
  LONG loginTimeout = 60;
  bool autoReconnect = true;
  LONG queryTimeout = 0;
  bool loginSecure = false;
  std::string login;
  // Kept as given and compared as it is with the login's password in logon.
  std::string password;
};

// One client connection: properties set before Connect live under m_mutex, the shared Session
// holds the connected instance and login, and a connection point carries ServerSink events. The
// same class serves both classes; m_version2 decides whether ISQLDMOServer2 is answered.
class Server final : public com::Object<ISQLDMOServer2>, public IConnectionPointContainer {
 public:
  explicit Server(bool version2)
      : m_version2(version2),
        m_session(std::make_shared<Session>()),
        m_events(com::make<com::ConnectionPoint>(IID_ISQLDMOServerSink, this)) {}
  // The sinks are cleared when the Server goes, before its members are destroyed.
  ~Server() override { m_events->clear(); }

  // All IUnknown calls, through either base, use the first base's count and interface lookup.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return com::Object<ISQLDMOServer2>::QueryInterface(riid, object);
  }
  ULONG AddRef() override { return com::Object<ISQLDMOServer2>::AddRef(); }
  ULONG Release() override { return com::Object<ISQLDMOServer2>::Release(); }

  // ---- properties ----
  HRESULT GetApplicationName(BSTR* name) override {
    return text(&Properties::applicationName, name);
  }
  HRESULT SetApplicationName(LPCOLESTR name) override {
    return setText("Server.SetApplicationName", &Properties::applicationName, name);
  }
  HRESULT GetBlockingTimeout(LONG* s) override { return number(&Properties::blockingTimeout, s); }
  HRESULT SetBlockingTimeout(LONG s) override {
    return setNumber("Server.SetBlockingTimeout", &Properties::blockingTimeout, s);
  }
  HRESULT GetNetPacketSize(LONG* b) override {
    DMO_CHECK("Server.GetNetPacketSize");
    return number(&Properties::netPacketSize, b);
  }
  HRESULT SetNetPacketSize(LONG b) override {
    return setNumber("Server.SetNetPacketSize", &Properties::netPacketSize, b);
  }
  HRESULT GetName(BSTR* name) override { return text(&Properties::name, name); }
  HRESULT SetName(LPCOLESTR name) override {
    // The session gets the name only when storing the property succeeded.
    if (HRESULT hr = setText("Server.SetName", &Properties::name, name); FAILED(hr)) return hr;
    m_session->setName(utf8(name));
    return S_OK;
  }
  HRESULT GetLoginTimeout(LONG* s) override { return number(&Properties::loginTimeout, s); }
  HRESULT SetLoginTimeout(LONG s) override {
    return setNumber("Server.SetLoginTimeout", &Properties::loginTimeout, s);
  }
  HRESULT GetAutoReConnect(BOOL* on) override { return flag(&Properties::autoReconnect, on); }
  HRESULT SetAutoReConnect(BOOL on) override {
    return setFlag("Server.SetAutoReConnect", &Properties::autoReconnect, on);
  }
  HRESULT GetQueryTimeout(LONG* s) override { return number(&Properties::queryTimeout, s); }
  HRESULT SetQueryTimeout(LONG s) override {
    return setNumber("Server.SetQueryTimeout", &Properties::queryTimeout, s);
  }
  HRESULT GetLoginSecure(BOOL* on) override { return flag(&Properties::loginSecure, on); }
  HRESULT SetLoginSecure(BOOL on) override {
    return setFlag("Server.SetLoginSecure", &Properties::loginSecure, on);
  }
  HRESULT GetLogin(BSTR* login) override { return text(&Properties::login, login); }
  HRESULT SetLogin(LPCOLESTR login) override {
    return setText("Server.SetLogin", &Properties::login, login);
  }
  HRESULT GetPassword(BSTR* password) override { return text(&Properties::password, password); }
  HRESULT SetPassword(LPCOLESTR password) override {
    return setText("Server.SetPassword", &Properties::password, password);
  }

  // ---- connection ----
  HRESULT Connect(LPCOLESTR serverName, LPCOLESTR login, LPCOLESTR password) override;
  HRESULT DisConnect() override {
    DMO_CHECK("Server.DisConnect");
    // disconnect reports false when no connection was open, which gives the not-connected error.
    if (m_session->disconnect()) return S_OK;
    return failDmo(SQLDMO_E_NOTCONNECTED, "[SQL-DMO]The server is not connected.");
  }

  // ---- facts ----
  HRESULT GetStatus(LONG* status) override {
    // Status is read from the facts like the version numbers, so it too needs a connection.
    return fact("Server.GetStatus", status, [](const auto& f) { return f.serviceStatus; });
  }
  HRESULT GetIssysadmin(BOOL* sysadmin) override {
    DMO_CONNECTED("Server.GetIssysadmin");
    return putBool(sysadmin, m_session->login().sysadmin);
  }
  HRESULT GetVersionMajor(LONG* v) override {
    return fact("Server.GetVersionMajor", v, [](const auto& f) { return f.versionMajor; });
  }
  HRESULT GetVersionMinor(LONG* v) override {
    return fact("Server.GetVersionMinor", v, [](const auto& f) { return f.versionMinor; });
  }
  HRESULT GetVersionString(BSTR* v) override {
    return factText("Server.GetVersionString", v, sqlengine::versionStringOf);
  }
  HRESULT IsOS(LONG osType, BOOL* is) override {
    DMO_CONNECTED("Server.IsOS");
    // Only SQLDMO_WINNT gives true, whatever system the process runs on.
    return putBool(is, osType == SQLDMO_WINNT);
  }
  HRESULT IsPackage(LONG* package) override {
    DMO_CONNECTED("Server.IsPackage");
    return putLong(package, SQLDMO_PACKAGE_ENTERPRISE);
  }
  HRESULT GetTrueName(BSTR* name) override {
    DMO_CONNECTED("Server.GetTrueName");
    // The true name comes from the connected instance's name, not from the Name property.
    return putText(name, sqlengine::serverNameOf(m_session->instance()->name()));
  }
  HRESULT GetHostName(BSTR* name) override {
    return factText("Server.GetHostName", name, [](const auto& f) {
      // An empty host name in the facts falls back to the machine's own name; GetNetName does the
      // same.
      return f.hostName.empty() ? sqlengine::machineName() : f.hostName;
    });
  }
  HRESULT GetNetName(BSTR* name) override {
    return factText("Server.GetNetName", name, [](const auto& f) {
      return f.netName.empty() ? sqlengine::machineName() : f.netName;
    });
  }
  HRESULT GetCodePage(LONG* codePage) override {
    return fact("Server.GetCodePage", codePage, [](const auto& f) { return f.codePage; });
  }
  HRESULT GetConfiguration(ISQLDMOConfiguration** configuration) override {
    DMO_CONNECTED("Server.GetConfiguration");
    // Each call makes a new Configuration that shares this session.
    return putObject(configuration, makeConfiguration(m_session));
  }

  // ---- databases and statements ----
  HRESULT GetDatabaseCount(LONG* count) override;
  HRESULT GetDatabaseByOrd(LONG ordinal, ISQLDMODatabase** database) override;
  HRESULT GetDatabaseByName(LPCOLESTR name, ISQLDMODatabase** database) override;
  HRESULT ExecuteImmediate(LPCOLESTR command, LONG execType, LONG length) override;
  HRESULT ExecuteWithResults(LPCOLESTR command, ISQLDMOQueryResults** results,
                             LONG length) override;

  // ---- Server2 ----
  HRESULT GetInstanceName(BSTR* name) override {
    DMO_CONNECTED("Server.GetInstanceName");
    std::string instance = m_session->instance()->name();
    // The default instance is shown as an empty name, and a named one as it is stored.
    return putText(name, instance == sqlengine::kDefaultInstance ? "" : instance);
  }
  HRESULT GetIsClustered(BOOL* clustered) override {
    DMO_CONNECTED("Server.GetIsClustered");
    sqlengine::ServerFacts facts;
    if (SqlError e = m_session->instance()->facts(facts); !e.ok()) return failMessage(e);
    return putBool(clustered, facts.clustered);
  }
  HRESULT ListInstalledInstances(ISQLDMONameList** names, LPCOLESTR) override {
    DMO_CHECK("Server.ListInstalledInstances");
    std::vector<std::string> list;
    // Each instance is listed under the name serverNameOf gives, as GetTrueName shows it.
    for (const std::string& instance : sqlengine::listInstances())
      list.push_back(sqlengine::serverNameOf(instance));
    return putObject(names, makeNameList(m_session, std::move(list)));
  }

  // ---- connection point container ----
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    // The out pointer is cleared so a caller never reads an unset value.
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // Only the server sink interface has a connection point; any other request gets
    // CONNECT_E_NOCONNECTION.
    if (!(riid == IID_ISQLDMOServerSink)) return CONNECT_E_NOCONNECTION;
    *point = com::Ptr<IConnectionPoint>::share(m_events.get()).detach();
    return S_OK;
  }

 private:
  void* interfaceFor(REFIID riid) override {
    if (riid == IID_ISQLDMOServer) return static_cast<ISQLDMOServer*>(this);
    // Server2 is answered only by objects of the version-2 class, so a plain Server does not claim
    // it.
    if (riid == IID_ISQLDMOServer2 && m_version2) return static_cast<ISQLDMOServer2*>(this);
    if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    return nullptr;
  }

  template <class T>
  T property(T Properties::*member) {
    // The copy is taken under the lock, so a reader never sees a string that a setter is changing
    // on another thread.
    std::lock_guard lock(m_mutex);
    return m_properties.*member;
  }
  HRESULT text(std::string Properties::*member, BSTR* out) {
    return putText(out, property(member));
  }
  HRESULT number(LONG Properties::*member, LONG* out) { return putLong(out, property(member)); }
  HRESULT flag(bool Properties::*member, BOOL* out) { return putBool(out, property(member)); }
  template <class T>
  HRESULT set(const char* method, T Properties::*member, T value) {
    // The check runs before the lock is taken; a refused call leaves the property unchanged.
    DMO_CHECK(method);
    std::lock_guard lock(m_mutex);
    m_properties.*member = std::move(value);
    return S_OK;
  }
  HRESULT setText(const char* method, std::string Properties::*member, LPCOLESTR value) {
    return set(method, member, utf8(value));
  }
  HRESULT setNumber(const char* method, LONG Properties::*member, LONG value) {
    return set(method, member, value);
  }
  HRESULT setFlag(const char* method, bool Properties::*member, BOOL value) {
    // Any nonzero BOOL is stored as true.
    return set(method, member, value != FALSE);
  }
  template <class Get>
  HRESULT fact(const char* method, LONG* out, Get get) {
    DMO_CONNECTED(method);
    sqlengine::ServerFacts facts;
    if (SqlError e = m_session->instance()->facts(facts); !e.ok()) return failMessage(e);
    return putLong(out, get(facts));
  }
  template <class Get>
  HRESULT factText(const char* method, BSTR* out, Get get) {
    DMO_CONNECTED(method);
    sqlengine::ServerFacts facts;
    if (SqlError e = m_session->instance()->facts(facts); !e.ok()) return failMessage(e);
    return putText(out, get(facts));
  }
  SqlError logon(sqlengine::Instance& instance, const Properties& p, sqlengine::Login& login);
  void raiseServerMessage(const SqlError& error);
  // The command as far as length reaches (0: whole), told to the sinks as sent.
  std::u16string_view sendCommand(LPCOLESTR command, LONG length);
  // A failure of the server: raised to the sinks, and its HRESULT.
  HRESULT failed(const SqlError& error);
  SqlError runStatement(const std::shared_ptr<sqlengine::Instance>& instance,
                        std::u16string_view statement);

  const bool m_version2;
  const SessionPtr m_session;
  const com::Ptr<com::ConnectionPoint> m_events;
  std::mutex m_mutex;  // guards m_properties
  Properties m_properties;
};

HRESULT Server::Connect(LPCOLESTR serverName, LPCOLESTR login, LPCOLESTR password) {
  // Non-empty arguments first overwrite the properties through the setters and stay set after the
  // call; a null or empty argument keeps the earlier value.
  if (serverName != nullptr && *serverName != u'\0') SetName(serverName);
  if (login != nullptr && *login != u'\0') SetLogin(login);
  if (password != nullptr && *password != u'\0') SetPassword(password);
  DMO_CHECK("Server.Connect");
  // A second Connect on a connected object fails without touching the open session.
  if (m_session->instance())
    return failDmo(SQLDMO_E_ALREADYCONNECTED, "[SQL-DMO]The server is already connected.");
  // The properties are copied, so the logon below runs without holding m_mutex.
  Properties p;
  {
    std::lock_guard lock(m_mutex);
    p = m_properties;
  }
  auto resolved = sqlengine::resolveServerName(p.name);
  // An unknown name and an instance that cannot be opened both give server not found.
  if (!resolved) return failMessage(sqlengine::sqlMessage(sqlengine::kMsgServerNotFound));
  SqlError error;
  std::shared_ptr<sqlengine::Instance> instance = sqlengine::Instance::open(*resolved, error);
  if (!instance) return failMessage(sqlengine::sqlMessage(sqlengine::kMsgServerNotFound));
  sqlengine::Login user;
  if (SqlError e = logon(*instance, p, user); !e.ok()) return failMessage(e);
  // The session gets the instance and login only after logon succeeds, so a failed Connect leaves
  // it unconnected.
  m_session->connect(std::move(instance), std::move(user));
  return S_OK;
}

// Checks the server is running and the login may connect; fills the login connected with.
SqlError Server::logon(sqlengine::Instance& instance, const Properties& p,
                       sqlengine::Login& login) {
  std::optional<sqlengine::Fault> refused;
  // A fault armed for "connect" refuses the logon with its message number, or with server not
  // found when that number is 0; its text, when set, replaces the message's.
  if (SqlError e = instance.takeFault("connect", "", refused); !e.ok()) return e;
  if (refused) {
    SqlError e = sqlengine::sqlMessage(refused->message != 0 ? refused->message
                                                             : sqlengine::kMsgServerNotFound);
    if (!refused->text.empty()) e.text = refused->text;
    return e;
  }
  sqlengine::ServerFacts facts;
  if (SqlError e = instance.facts(facts); !e.ok()) return e;
  // A server that is not running answers as if it did not exist.
  if (facts.serviceStatus != SQLDMOSvc_Running)
    return sqlengine::sqlMessage(sqlengine::kMsgServerNotFound);
  // A secure login connects as the process's system user; otherwise the Login property is used.
  std::string name = p.loginSecure ? sqlengine::osUserName() : p.login;
  // A non-secure login needs mixed authentication in the facts; otherwise not-trusted is returned
  // before any lookup.
  if (!p.loginSecure && !facts.mixedAuthentication)
    return sqlengine::sqlMessage(sqlengine::kMsgLoginNotTrusted, {name});
  std::optional<sqlengine::Login> found;
  if (SqlError e = instance.findLogin(name, found); !e.ok()) return e;
  // The login must exist, be of the kind asked for, not be refused and, for a non-secure one, have
  // exactly the password given: a Windows login named by a non-secure Connect fails even with the
  // right name.
  bool ok = found && found->windows == p.loginSecure && !found->refused &&
            (p.loginSecure || found->password == p.password);
  if (!ok) return sqlengine::sqlMessage(sqlengine::kMsgLoginFailed, {name});
  login = *found;
  return {};
}

HRESULT Server::GetDatabaseCount(LONG* count) {
  DMO_CONNECTED("Server.GetDatabaseCount");
  sqlengine::Instance::DatabaseList dbs;
  if (SqlError e = m_session->instance()->databaseList(dbs); !e.ok()) return failMessage(e);
  // Counted from the database list read at this call.
  return putLong(count, static_cast<long long>(dbs->size()));
}

HRESULT Server::GetDatabaseByOrd(LONG ordinal, ISQLDMODatabase** database) {
  DMO_CONNECTED("Server.GetDatabaseByOrd");
  sqlengine::Instance::DatabaseList dbs;
  if (SqlError e = m_session->instance()->databaseList(dbs); !e.ok()) return failMessage(e);
  // Ordinals start at 0, as in NameList.
  if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= dbs->size())
    return ordinalOutOfRange(ordinal, "Databases");
  return putObject(database, makeDatabase(m_session, (*dbs)[ordinal]));
}

HRESULT Server::GetDatabaseByName(LPCOLESTR name, ISQLDMODatabase** database) {
  DMO_CONNECTED("Server.GetDatabaseByName");
  sqlengine::Database db;
  SqlError e = m_session->instance()->database(utf8(name), db);
  // Only an unknown database becomes the object model's name-not-found error; any other failure is
  // passed on as the server's message.
  if (e.number == sqlengine::kMsgDatabaseNotFound)
    return failDmo(SQLDMO_E_NAMENOTFOUND, "[SQL-DMO]The name '" + utf8(name) +
                                              "' was not found in the Databases collection.");
  if (!e.ok()) return failMessage(e);
  return putObject(database, makeDatabase(m_session, std::move(db)));
}

void Server::raiseServerMessage(const SqlError& error) {
  // Converted once, so every sink gets the same text.
  com::Bstr text(com::toUtf16(error.text));
  m_events->fire<ISQLDMOServerSink>([&](ISQLDMOServerSink* sink) {
    sink->ServerMessage(error.severity, error.number, error.state, text.get());
  });
}

SqlError Server::runStatement(const std::shared_ptr<sqlengine::Instance>& instance,
                              std::u16string_view statement) {
  sqlengine::ServerFacts facts;
  if (SqlError e = instance->facts(facts); !e.ok()) return e;
  // The statement is parsed for the server's major version, so the same text may parse differently
  // on different versions.
  sqlengine::ParseResult parsed = sqlengine::parseStatement(statement, facts.versionMajor);
  if (!parsed.error.ok()) return parsed.error;
  // A named database is checked to exist before any fault or execution, so an unknown one fails
  // first.
  if (!parsed.useDatabase.empty()) {
    sqlengine::Database db;
    if (SqlError e = instance->database(parsed.useDatabase, db); !e.ok()) return e;
  }
  // Any statement that is not a backup counts as a restore when faults are matched.
  const char* kind =
      std::holds_alternative<sqlengine::BackupStatement>(parsed.statement) ? "backup" : "restore";
  std::optional<sqlengine::Fault> fault;
  // A fault armed for this kind replaces execution with its message number and, when set, its
  // text.
  if (SqlError e = instance->takeFault("statement", kind, fault); !e.ok()) return e;
  if (fault) {
    SqlError e = sqlengine::sqlMessage(fault->message);
    if (!fault->text.empty()) e.text = fault->text;
    return e;
  }
  // Reached only when no fault was armed.
  return sqlengine::executeStatement(*instance, parsed.statement);
}

// A length given is the statement's, zero characters inside it included (a text in it may hold
// one); without one the statement ends at the first zero.
std::u16string_view Server::sendCommand(LPCOLESTR command, LONG length) {
  // For the five characters a, b, zero, c, d, a length of 5 keeps all five; a length of 0 or less
  // stops at the zero and gives "ab".
  std::u16string_view text = length > 0
                                 ? std::u16string_view(command, static_cast<std::size_t>(length))
                                 : com::wideView(command);
  // The sinks hear exactly the text that is then run.
  com::Bstr sent(text);
  m_events->fire<ISQLDMOServerSink>(
      [&](ISQLDMOServerSink* sink) { sink->CommandSent(sent.get()); });
  return text;
}

HRESULT Server::failed(const SqlError& error) {
  // The sinks are told before the HRESULT goes back to the caller.
  raiseServerMessage(error);
  return failMessage(error);
}

HRESULT Server::ExecuteImmediate(LPCOLESTR command, LONG, LONG length) {
  DMO_CONNECTED("Server.ExecuteImmediate");
  // Checked after DMO_CONNECTED, which runs first for every call.
  if (command == nullptr) return E_POINTER;
  SqlError error = runStatement(m_session->instance(), sendCommand(command, length));
  return error.ok() ? S_OK : failed(error);
}

HRESULT Server::ExecuteWithResults(LPCOLESTR command, ISQLDMOQueryResults** results, LONG length) {
  // Cleared before any check, so the out pointer is null on every failure path.
  if (results != nullptr) *results = nullptr;
  DMO_CONNECTED("Server.ExecuteWithResults");
  if (command == nullptr || results == nullptr) return E_POINTER;
  sqlengine::QueryRows rows;
  // The text is run as a history query, not through runStatement, so no USE check or statement
  // fault applies here.
  SqlError error =
      sqlengine::runHistoryQuery(*m_session->instance(), sendCommand(command, length), rows);
  if (!error.ok()) return failed(error);
  return putObject(results, makeQueryResults(m_session, std::move(rows)));
}

const com::ClassRegistrar kApplicationClass(CLSID_SQLDMOApplication, [](REFIID riid,
                                                                        void** object) {
  // Each creation makes a new Application, so the blocking timeout is not shared between them.
  return com::make<Application>()->QueryInterface(riid, object);
});

const com::ClassRegistrar kServerClass(CLSID_SQLDMOServer, [](REFIID riid, void** object) {
  // A plain Server never answers ISQLDMOServer2.
  return com::make<Server>(false)->QueryInterface(riid, object);
});

// The Server2 class exists only in an object model of version 8 or later.
const com::ClassRegistrar kServer2Class(CLSID_SQLDMOServer2, [](REFIID riid, void** object) {
  // The version is read from the machine settings at each creation rather than once at load, and a
  // refusal looks like an unregistered class.
  if (sqlengine::loadMachineSettings().dmoVersionMajor < 8) return REGDB_E_CLASSNOTREG;
  return com::make<Server>(true)->QueryInterface(riid, object);
});

}  // namespace

}  // namespace sqldmo
