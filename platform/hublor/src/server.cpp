#include "server.h"

#include <algorithm>
#include <variant>

#include "hublorapi.h"
#include "wildcard.h"

namespace hublor {
namespace {

constexpr const char* kVersionColumns =
    "id, node, fs, hl, ll, type, owner, state, mc, dest, copy_group, ins_time, deact_time, "
    "active_seq, inactive_seq, size, size_estimate, compressed, info, file, checksum";

// Reads the row into v, whose texts keep their room: a query reads its versions into one.
void readVersion(const Stmt& stmt, Version& v) {
  v.id = stmt.integer(0);
  v.node = stmt.textView(1);
  v.fs = stmt.textView(2);
  v.hl = stmt.textView(3);
  v.ll = stmt.textView(4);
  v.type = static_cast<int>(stmt.integer(5));
  v.owner = stmt.textView(6);
  v.state = static_cast<int>(stmt.integer(7));
  v.mc = stmt.textView(8);
  v.dest = stmt.textView(9);
  v.copyGroup = stmt.integer(10);
  v.insTime = stmt.integer(11);
  v.deactTime = stmt.integer(12);
  v.activeSeq = stmt.integer(13);
  v.inactiveSeq.reset();
  if (!stmt.isNull(14)) v.inactiveSeq = stmt.integer(14);
  v.size = stmt.integer(15);
  v.sizeEstimate = stmt.integer(16);
  v.compressed = stmt.integer(17) != 0;
  v.info = stmt.blobView(18);
  v.file = stmt.textView(19);
  v.checksum.reset();
  if (!stmt.isNull(20)) v.checksum = static_cast<uint64_t>(stmt.integer(20));
}

Version readVersion(const Stmt& stmt) {
  Version v;
  readVersion(stmt, v);
  return v;
}

bool passes(const Version& v, const VersionFilter& filter) {
  if (filter.type != PELK_OBJ_ANY && v.type != filter.type) return false;
  if (!filter.owner.empty() && v.owner != filter.owner) return false;
  if (filter.state != PELK_ANYMATCH && v.state != filter.state) return false;
  if (filter.pointInTime != 0) {
    if (v.insTime > filter.pointInTime) return false;
    if (v.deactTime != 0 && v.deactTime <= filter.pointInTime) return false;
  }
  return wildcardMatch(filter.hlPattern, v.hl) && wildcardMatch(filter.llPattern, v.ll);
}

// The conditions on a name column of a pattern: the name itself when it has no wildcard, else
// the names from its text before the first wildcard up to, not including, the least text above
// every name that begins with it (none when that text is empty or only bytes 0xFF).
template <typename Where>
void whereName(Where& where, const char* column, const std::string& pattern) {
  size_t wildcard = pattern.find_first_of("*?");
  if (wildcard == std::string::npos) {
    where(std::string(" AND ") + column + " = ?", pattern);
    return;
  }
  std::string low = pattern.substr(0, wildcard), high = low;
  while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xFF) high.pop_back();
  if (low.empty()) return;
  where(std::string(" AND ") + column + " >= ?", low);
  if (high.empty()) return;
  high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
  where(std::string(" AND ") + column + " < ?", high);
}

// The index a query of one node's filespace reads: of the state when it asks one; by the
// high-level name when that is exact or the low-level pattern has no text of its own beyond the
// delimiter every low-level name begins with; else by the low-level name. Named, since without
// the statistics of the stored names the catalogue cannot tell which of two ranges is narrower.
const char* versionIndex(const VersionFilter& filter) {
  if (filter.state != PELK_ANYMATCH) return "versions_state";
  size_t llText = filter.llPattern.find_first_of("*?");
  if (!hasWildcard(filter.hlPattern) || llText <= 1) return "versions_key";
  return "versions_ll";
}

Binding readBinding(const Stmt& stmt) {
  Binding binding;
  binding.copyGroup = stmt.integer(0);
  binding.mc = stmt.text(1);
  binding.hasBackupCg = stmt.integer(2) != 0;
  binding.dest = stmt.text(3);
  return binding;
}

}  // namespace

std::optional<Node> findNode(Catalog& catalog, const std::string& name) {
  Stmt stmt = catalog.prepare(
      "SELECT name, password, expired, may_delete, max_txn FROM nodes WHERE name = ?");
  stmt.bind(1, name);
  if (!stmt.step()) return std::nullopt;
  Node node;
  node.name = stmt.text(0);
  node.password = stmt.text(1);
  node.expired = stmt.integer(2) != 0;
  node.mayDelete = stmt.integer(3) != 0;
  node.maxTxn = static_cast<int>(stmt.integer(4));
  return node;
}

void setPassword(Catalog& catalog, const std::string& node, const std::string& password) {
  catalog.prepare("UPDATE nodes SET password = ?, expired = 0 WHERE name = ?")
      .bind(1, password)
      .bind(2, node)
      .run();
}

std::optional<Binding> classBinding(Catalog& catalog, const std::string& mc) {
  Stmt stmt = catalog.prepare("SELECT rowid, name, backup_cg, dest FROM classes WHERE name = ?");
  stmt.bind(1, mc);
  if (!stmt.step()) return std::nullopt;
  return readBinding(stmt);
}

Binding bindName(Catalog& catalog, const std::string& fs, const std::string& hl,
                 const std::string& ll) {
  Stmt rules = catalog.prepare("SELECT fs, hl, ll, class, exclude FROM rules ORDER BY seq");
  while (rules.step()) {
    if (!wildcardMatch(rules.text(0), fs) || !wildcardMatch(rules.text(1), hl) ||
        !wildcardMatch(rules.text(2), ll)) {
      continue;
    }
    if (rules.integer(4) != 0) {
      Binding excluded;
      excluded.excluded = true;
      return excluded;
    }
    if (auto binding = classBinding(catalog, rules.text(3))) return *binding;
  }
  if (auto binding = classBinding(catalog, catalog.setting("default_class"))) return *binding;
  return Binding{};
}

bool filespaceExists(Catalog& catalog, const std::string& node, const std::string& name) {
  Stmt stmt = catalog.prepare("SELECT 1 FROM filespaces WHERE node = ? AND name = ?");
  stmt.bind(1, node).bind(2, name);
  return stmt.step();
}

std::vector<Filespace> listFilespaces(Catalog& catalog, const std::string& node,
                                      const std::string& pattern) {
  Stmt stmt = catalog.prepare(
      "SELECT node, name, type, attr, occupancy, capacity, back_start, back_complete, "
      "registered FROM filespaces WHERE node = ? OR ? = '' ORDER BY node, name");
  stmt.bind(1, node).bind(2, node);
  std::vector<Filespace> result;
  while (stmt.step()) {
    Filespace f{stmt.text(0),    stmt.text(1),    stmt.text(2),    stmt.blob(3),   stmt.integer(4),
                stmt.integer(5), stmt.integer(6), stmt.integer(7), stmt.integer(8)};
    if (wildcardMatch(pattern, f.name)) result.push_back(std::move(f));
  }
  return result;
}

namespace {

// The catalogue's query of the versions that may pass the filter, in the order of queryVersions.
Stmt versionStatement(Catalog& catalog, const VersionFilter& filter) {
  // The node, the filespace, the type, the state and the names are matched by the catalogue
  // through its indexes, so that the rows of other objects are passed over before their columns
  // are read; passes() checks all. A name with a pattern is read as the range of the names that
  // begin with its text before the first wildcard. The node is named only when there is one: the
  // indexes of the versions begin with it, and a condition that may hold for any node kept the
  // catalogue from using them, so that each query read every version and sorted those it kept.
  std::string sql = std::string("SELECT ") + kVersionColumns + " FROM versions";
  std::vector<std::variant<int64_t, std::string>> values;
  bool indexed = !filter.node.empty() && filter.fs;
  if (indexed) sql += std::string(" INDEXED BY ") + versionIndex(filter);
  sql += " WHERE 1";
  auto where = [&](std::string_view condition, std::variant<int64_t, std::string> value) {
    sql += condition;
    values.push_back(std::move(value));
  };
  if (!filter.node.empty()) where(" AND node = ?", filter.node);
  if (filter.fs) where(" AND fs = ?", *filter.fs);
  whereName(where, "hl", filter.hlPattern);
  whereName(where, "ll", filter.llPattern);
  if (filter.type != PELK_OBJ_ANY) where(" AND type = ?", int64_t{filter.type});
  if (filter.state != PELK_ANYMATCH) where(" AND state = ?", int64_t{filter.state});
  // An index whose columns after those the query fixes are the names and the type hands its rows
  // over in that order, and the rows of one key by id (the last column of every index): asked for
  // by id as well, the catalogue sorted each key's versions again, which doubled a query's cost.
  // Else (no index named, or the low-level index read over a range of low-level names) the
  // catalogue sorts the rows, and is asked for the id too.
  bool ordered = indexed && (std::string_view(versionIndex(filter)) != "versions_ll" ||
                             !hasWildcard(filter.llPattern));
  sql += ordered ? " ORDER BY fs, hl, ll, type" : " ORDER BY fs, hl, ll, type, id";
  Stmt stmt = catalog.prepare(sql);
  for (size_t i = 0; i < values.size(); ++i) {
    std::visit([&](const auto& value) { stmt.bind(static_cast<int>(i) + 1, value); }, values[i]);
  }
  return stmt;
}

}  // namespace

VersionCursor::VersionCursor(Catalog& catalog, VersionFilter filter)
    : m_filter(std::move(filter)), m_stmt(versionStatement(catalog, m_filter)) {}

const Version* VersionCursor::next() {
  while (m_stmt.step()) {
    readVersion(m_stmt, m_version);
    if (passes(m_version, m_filter)) return &m_version;
  }
  return nullptr;
}

std::vector<Version> queryVersions(Catalog& catalog, const VersionFilter& filter) {
  VersionCursor cursor(catalog, filter);
  std::vector<Version> result;
  while (const Version* v = cursor.next()) result.push_back(*v);
  return result;
}

std::optional<Version> versionById(Catalog& catalog, int64_t id) {
  Stmt stmt =
      catalog.prepare(std::string("SELECT ") + kVersionColumns + " FROM versions WHERE id = ?");
  stmt.bind(1, id);
  if (!stmt.step()) return std::nullopt;
  return readVersion(stmt);
}

std::vector<Version> versionsOfKey(Catalog& catalog, const std::string& node, const std::string& fs,
                                   const std::string& hl, const std::string& ll, int type) {
  Stmt stmt = catalog.prepare(std::string("SELECT ") + kVersionColumns +
                              " FROM versions WHERE node = ? AND fs = ? AND hl = ? AND ll = ?"
                              " AND type = ? ORDER BY id");
  stmt.bind(1, node).bind(2, fs).bind(3, hl).bind(4, ll).bind(5, type);
  std::vector<Version> result;
  while (stmt.step()) result.push_back(readVersion(stmt));
  return result;
}

int64_t commitSeq(Catalog& catalog) {
  return std::stoll(catalog.setting("commit_seq"));
}

void logEvent(Catalog& catalog, const Event& event) {
  catalog.prepare("INSERT INTO events(time, node, severity, msg_id, text) VALUES(?, ?, ?, ?, ?)")
      .bind(1, event.time)
      .bind(2, event.node)
      .bind(3, event.severity)
      .bind(4, event.msgId)
      .bind(5, event.text)
      .run();
}

std::vector<Event> listEvents(Catalog& catalog, const std::string& node) {
  Stmt stmt = catalog.prepare(
      "SELECT seq, time, node, severity, msg_id, text FROM events WHERE node = ? OR ? = '' "
      "ORDER BY seq");
  stmt.bind(1, node).bind(2, node);
  std::vector<Event> result;
  while (stmt.step()) {
    result.push_back(Event{stmt.integer(0), stmt.integer(1), stmt.text(2),
                           static_cast<int>(stmt.integer(3)), stmt.text(4), stmt.text(5)});
  }
  return result;
}

}  // namespace hublor
