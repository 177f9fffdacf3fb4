/*
 * Keeps the connection a server shares with the objects reached from it, and turns armed faults
 * and failures into the HRESULT and error information a caller sees. All connection state sits
 * behind one mutex. Each method starts with check, which finds an instance and asks it for a
 * "call" fault armed for the method. checkConnected runs check first and then requires a
 * connection. Every fail helper ends in com::fail.
 */
#include "session.h"

#include "machine.h"

namespace sqldmo {

using sqlengine::SqlError;

std::shared_ptr<sqlengine::Instance> Session::instance() {
  std::lock_guard lock(m_mutex);
  return m_instance;
}

void Session::connect(std::shared_ptr<sqlengine::Instance> instance, sqlengine::Login login) {
  std::lock_guard lock(m_mutex);
  m_instance = std::move(instance);
  m_login = std::move(login);
}

// Returns whether a connection was dropped; the stored login is left as it was.
bool Session::disconnect() {
  std::lock_guard lock(m_mutex);
  bool was = m_instance != nullptr;
  m_instance.reset();
  return was;
}

sqlengine::Login Session::login() {
  std::lock_guard lock(m_mutex);
  return m_login;
}

void Session::setName(const std::string& name) {
  std::lock_guard lock(m_mutex);
  m_name = name;
}

// Before Connect there is no connection, so the instance is looked up by the name given to
// setName. The name is copied under the lock and the lock is released before resolving and
// opening, so the mutex is not held during the lookup. The open error is discarded; if nothing is
// returned, check succeeds.
std::shared_ptr<sqlengine::Instance> Session::faultInstance() {
  std::string name;
  {
    std::lock_guard lock(m_mutex);
    if (m_instance) return m_instance;
    name = m_name;
  }
  // Before Connect, the instance is opened only when a fault may be armed on it.
  auto resolved = sqlengine::resolveServerName(name);
  if (!resolved || !sqlengine::Instance::faultsMayBeArmedOn(*resolved)) return nullptr;
  SqlError error;
  return sqlengine::Instance::open(*resolved, error);
}

HRESULT Session::check(const char* method) {
  std::shared_ptr<sqlengine::Instance> instance = faultInstance();
  if (!instance) return S_OK;
  std::optional<sqlengine::Fault> fault;
  // A takeFault call that fails counts as success, and so does finding no fault, so fault
  // bookkeeping never fails a call by itself.
  if (!instance->takeFault("call", method, fault).ok() || !fault) return S_OK;
  return failFault(*fault, std::string(method) + " failed (armed fault).");
}

bool Session::faultsMayBeArmed() {
  std::shared_ptr<sqlengine::Instance> instance = faultInstance();
  return instance && instance->faultsMayBeArmed();
}

HRESULT Session::checkConnected(const char* method) {
  // Faults are checked before the connection, so a fault armed for a method still fires on a
  // disconnected object.
  if (HRESULT hr = check(method); FAILED(hr)) return hr;
  if (instance()) return S_OK;
  return failDmo(SQLDMO_E_NOTCONNECTED,
                 "[SQL-DMO]This object is not connected to a server; connect before " +
                     std::string(method) + ".");
}

namespace {

// The ODBC state a client would see with each class of message.
const char* sqlStateOf(int number) {
  if (number == sqlengine::kMsgLoginFailed || number == sqlengine::kMsgLoginNotTrusted)
    return "28000";
  if (number == sqlengine::kMsgServerNotFound) return "08001";
  return "42000";
}

}  // namespace

HRESULT failMessage(const SqlError& error) {
  std::string source =
      std::string("Microsoft SQL-DMO (ODBC SQLState: ") + sqlStateOf(error.number) + ")";
  return com::fail(error.hresult(), source, "[SQL Server]" + error.text);
}

HRESULT failDmo(HRESULT hr, const std::string& text) {
  return com::fail(hr, std::string_view("Microsoft SQL-DMO"), std::string_view(text));
}

// The fault's own HRESULT wins. With neither an HRESULT nor a message number it fails with E_FAIL.
// Otherwise it fails with the server message of that number. A call fault with none of the three
// set gives E_FAIL and "Database.GetName failed (armed fault).".
HRESULT failFault(const sqlengine::Fault& fault, const std::string& what) {
  if (fault.hresult != 0) return failDmo(fault.hresult, fault.text.empty() ? what : fault.text);
  if (fault.message == 0) return failDmo(E_FAIL, fault.text.empty() ? what : fault.text);
  SqlError error = sqlengine::sqlMessage(fault.message);
  if (!fault.text.empty()) error.text = fault.text;
  if (error.text.empty()) error.text = what;
  return failMessage(error);
}

HRESULT putText(BSTR* out, std::string_view text) {
  if (out == nullptr) return E_POINTER;
  *out = com::allocBstr(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT putBool(BOOL* out, bool value) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

HRESULT putLong(LONG* out, long long value) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LONG>(value);
  return S_OK;
}

// For example, ordinal 5 in "Databases" gives "[SQL-DMO]The ordinal 5 is out of range for the
// Databases collection.".
HRESULT ordinalOutOfRange(LONG ordinal, const char* collection) {
  return failDmo(SQLDMO_E_ORDINALOUTOFRANGE, "[SQL-DMO]The ordinal " + std::to_string(ordinal) +
                                                 " is out of range for the " + collection +
                                                 " collection.");
}

}  // namespace sqldmo
