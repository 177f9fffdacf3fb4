// The server's configuration values and name lists.
#include "facts.h"
#include "machine.h"
#include "session.h"

namespace sqldmo {

namespace {

using sqlengine::ServerFacts;

// One row of the table: the value comes from the server's facts through the member pointer, or is
// the fixed number when that pointer is null. An advanced row is only found while advanced options
// are shown.
struct ConfigName {
  const char* name;
  bool advanced;
  int ServerFacts::*value;  // null: a fixed value
  int fixed;
};

// The configuration values the server answers for, as data.
constexpr ConfigName kConfigNames[] = {
    {"default sortorder id", true, &ServerFacts::sortOrderId, 0},
    {"Unicode locale id", true, &ServerFacts::unicodeLocaleId, 0},
    {"Unicode comparison style", true, &ServerFacts::unicodeComparisonStyle, 0},
    {"network packet size", true, nullptr, 4096},
    {"show advanced options", false, nullptr, 0},
};

// A snapshot of one value taken at lookup: current and running value are the same number and do
// not follow later changes on the server.
class ConfigValue final : public com::Object<ISQLDMOConfigValue> {
 public:
  ConfigValue(SessionPtr session, std::string name, LONG value)
      : m_session(std::move(session)), m_name(std::move(name)), m_value(value) {}
  HRESULT GetName(BSTR* name) override {
    DMO_CONNECTED("ConfigValue.GetName");
    return putText(name, m_name);
  }
  HRESULT GetCurrentValue(LONG* value) override {
    DMO_CONNECTED("ConfigValue.GetCurrentValue");
    return putLong(value, m_value);
  }
  HRESULT GetRunningValue(LONG* value) override {
    DMO_CONNECTED("ConfigValue.GetRunningValue");
    return putLong(value, m_value);
  }

 private:
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMOConfigValue ? static_cast<ISQLDMOConfigValue*>(this) : nullptr;
  }
  const SessionPtr m_session;
  const std::string m_name;
  const LONG m_value;
};

// Reads the instance's facts afresh on every call, so it reflects the server at call time rather
// than when the object was made.
class Configuration final : public com::Object<ISQLDMOConfiguration> {
 public:
  explicit Configuration(SessionPtr session) : m_session(std::move(session)) {}
  HRESULT GetShowAdvancedOptions(BOOL* show) override {
    DMO_CONNECTED("Configuration.GetShowAdvancedOptions");
    ServerFacts facts;
    if (auto e = m_session->instance()->facts(facts); !e.ok()) return failMessage(e);
    return putBool(show, facts.showAdvancedOptions);
  }
  HRESULT SetShowAdvancedOptions(BOOL show) override {
    DMO_CONNECTED("Configuration.SetShowAdvancedOptions");
    auto instance = m_session->instance();
    // Without the hold, a change made by another writer between the read and setFacts would be
    // overwritten.
    auto held = instance->hold(true);  // read and write as one change
    ServerFacts facts;
    if (auto e = instance->facts(facts); !e.ok()) return failMessage(e);
    // Any nonzero BOOL is taken as on, not only TRUE.
    facts.showAdvancedOptions = show != FALSE;
    if (auto e = instance->setFacts(facts); !e.ok()) return failMessage(e);
    return S_OK;
  }
  HRESULT GetConfigValueByName(LPCOLESTR name, ISQLDMOConfigValue** value) override {
    DMO_CONNECTED("Configuration.GetConfigValueByName");
    ServerFacts facts;
    if (auto e = m_session->instance()->facts(facts); !e.ok()) return failMessage(e);
    std::string wanted = com::toUtf8(com::wideView(name));
    for (const ConfigName& c : kConfigNames) {
      // Every row is compared through canonicalName, table name and wanted name alike.
      if (sqlengine::canonicalName(c.name) != sqlengine::canonicalName(wanted)) continue;
      // A hidden advanced name ends the search with the same not-found message as an unknown name.
      if (c.advanced && !facts.showAdvancedOptions) break;
      // For "network packet size" (no member, advanced) this is 4096; for "show advanced options"
      // (no member, not advanced) it is the flag itself, 0 or 1; the others read their fact.
      LONG current = c.value != nullptr ? facts.*c.value
                     : c.advanced       ? c.fixed
                                        : LONG{facts.showAdvancedOptions};
      return putObject(value, com::make<ConfigValue>(m_session, c.name, current));
    }
    // The message names the option as the caller wrote it, not its canonical form.
    return failMessage(sqlengine::sqlMessage(sqlengine::kMsgConfigOptionNotFound, {wanted}));
  }

 private:
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMOConfiguration ? static_cast<ISQLDMOConfiguration*>(this) : nullptr;
  }
  const SessionPtr m_session;
};

// A fixed list of names taken at creation; it does not change afterwards.
class NameList final : public com::Object<ISQLDMONameList> {
 public:
  NameList(SessionPtr session, std::vector<std::string> names)
      : m_session(std::move(session)), m_names(std::move(names)) {}
  HRESULT GetCount(LONG* count) override {
    DMO_CHECK("ServerNames.GetCount");
    return putLong(count, static_cast<long long>(m_names.size()));
  }
  HRESULT GetItemByOrd(LONG ordinal, BSTR* name) override {
    DMO_CHECK("ServerNames.GetItemByOrd");
    // Ordinals start at 0: in a list of three names, 0 to 2 are valid and 3 is out of range.
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= m_names.size())
      return ordinalOutOfRange(ordinal, "ServerNames");
    return putText(name, m_names[ordinal]);
  }

 private:
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMONameList ? static_cast<ISQLDMONameList*>(this) : nullptr;
  }
  const SessionPtr m_session;
  const std::vector<std::string> m_names;
};

// Whether a fault may be armed is looked up once, when the result is made: a result of
// thousands of cells would otherwise look for the instance's marker at every cell. A fault armed
// after the query ran does not fire on its result; one armed before fires as on any call.
class QueryResults final : public com::Object<ISQLDMOQueryResults> {
 public:
  QueryResults(SessionPtr session, sqlengine::QueryRows rows)
      : m_session(std::move(session)),
        m_rows(std::move(rows)),
        m_faultsMayBeArmed(m_session->faultsMayBeArmed()) {}
  HRESULT GetRows(LONG* rows) override {
    if (HRESULT hr = check("QueryResults.GetRows"); FAILED(hr)) return hr;
    return putLong(rows, static_cast<long long>(m_rows.rowCount()));
  }
  HRESULT GetColumns(LONG* columns) override {
    if (HRESULT hr = check("QueryResults.GetColumns"); FAILED(hr)) return hr;
    return putLong(columns, static_cast<long long>(m_rows.columns.size()));
  }
  HRESULT GetColumnString(LONG row, LONG column, BSTR* value) override {
    if (HRESULT hr = check("QueryResults.GetColumnString"); FAILED(hr)) return hr;
    // Rows and columns count from 1 here, unlike NameList: row 1, column 1 is cell(0, 0).
    if (row < 1 || static_cast<std::size_t>(row) > m_rows.rowCount())
      return ordinalOutOfRange(row, "QueryResults");
    if (column < 1 || static_cast<std::size_t>(column) > m_rows.columns.size())
      return ordinalOutOfRange(column, "QueryResults");
    return putText(value, m_rows.cell(static_cast<std::size_t>(row - 1),
                                      static_cast<std::size_t>(column - 1)));
  }

 private:
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMOQueryResults ? static_cast<ISQLDMOQueryResults*>(this) : nullptr;
  }
  // When no fault could be armed at creation, the per-call check is skipped entirely.
  HRESULT check(const char* method) { return m_faultsMayBeArmed ? m_session->check(method) : S_OK; }
  const SessionPtr m_session;
  const sqlengine::QueryRows m_rows;
  const bool m_faultsMayBeArmed;
};

}  // namespace

// Returned as an interface, so callers outside this file never name the concrete classes, which
// sit in an unnamed namespace.
com::Ptr<ISQLDMOQueryResults> makeQueryResults(SessionPtr session, sqlengine::QueryRows rows) {
  return com::Ptr<ISQLDMOQueryResults>::adopt(
      com::make<QueryResults>(std::move(session), std::move(rows)).detach());
}

com::Ptr<ISQLDMOConfiguration> makeConfiguration(SessionPtr session) {
  return com::Ptr<ISQLDMOConfiguration>::adopt(
      com::make<Configuration>(std::move(session)).detach());
}

com::Ptr<ISQLDMONameList> makeNameList(SessionPtr session, std::vector<std::string> names) {
  return com::Ptr<ISQLDMONameList>::adopt(
      com::make<NameList>(std::move(session), std::move(names)).detach());
}

}  // namespace sqldmo
