#include "instance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>

#include "facts.h"
#include "file_identity.h"
#include "instance_internal.h"
#include "machine.h"

namespace sqlengine {

const OptionName kOptionNames[9] = {
    {"read-only", &DbOptions::readOnly},
    {"dbo-use-only", &DbOptions::dboUseOnly},
    {"select-into-bulk-copy", &DbOptions::selectIntoBulkCopy},
    {"single-user", &DbOptions::singleUser},
    {"truncate-log-on-checkpoint", &DbOptions::truncateLogOnCheckpoint},
    {"auto-close", &DbOptions::autoClose},
    {"auto-shrink", &DbOptions::autoShrink},
    {"torn-page-detection", &DbOptions::tornPageDetection},
    {"offline", &DbOptions::offline},
};

const StatusName kStatusNames[9] = {
    {"online", kStatusNormal},
    {"restoring", kStatusLoading},
    {"loading", kStatusLoading},
    {"recovering", kStatusRecovering},
    {"suspect", kStatusSuspect},
    {"offline", kStatusOffline},
    {"inaccessible", kStatusInaccessible},
    {"standby", kStatusStandby},
    {"emergency", kStatusEmergency},
};

std::optional<int> statusByName(const std::string& name) {
  for (const StatusName& s : kStatusNames) {
    if (name == s.name) return s.status;
  }
  return std::nullopt;
}

std::string statusName(int status) {
  for (const StatusName& s : kStatusNames) {
    if (status == s.status) return s.name;
  }
  return std::to_string(status);
}

namespace {

// A database's properties are kept in the order of their keys, without a row id: a range of
// keys (a database's backup sets in the order they were made) is read from the few pages that
// hold it, not from every page its rows were added to, and a key is found in one descent.
constexpr const char* kSchema = R"(
CREATE TABLE fact(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE login(name TEXT PRIMARY KEY COLLATE NOCASE, windows INT, password TEXT,
  sysadmin INT, refused INT);
CREATE TABLE db(id INTEGER PRIMARY KEY, name TEXT UNIQUE COLLATE NOCASE, status INT,
  compat INT, version INT, system INT, options INT, next_lsn INT, log_records INT);
CREATE TABLE filegroup(db_id INT REFERENCES db(id) ON DELETE CASCADE, ordinal INT,
  name TEXT COLLATE NOCASE, PRIMARY KEY(db_id, ordinal));
CREATE TABLE file(id INTEGER PRIMARY KEY, db_id INT REFERENCES db(id) ON DELETE CASCADE,
  group_ordinal INT, ordinal INT, logical TEXT COLLATE NOCASE, physical TEXT, size_kb INT,
  used_pages INT, is_primary INT);
CREATE INDEX file_of_db ON file(db_id, group_ordinal, ordinal);
CREATE TABLE db_property(db_id INT REFERENCES db(id) ON DELETE CASCADE, key TEXT, value TEXT,
  PRIMARY KEY(db_id, key)) WITHOUT ROWID;
CREATE TABLE fault(id INTEGER PRIMARY KEY, kind TEXT, target TEXT COLLATE NOCASE, hresult INT,
  message INT, text TEXT, skip INT, times INT);
)";

std::int64_t optionBits(const DbOptions& options) {
  std::int64_t bits = 0;
  for (int i = 0; i < 9; ++i) {
    if (options.*kOptionNames[i].member) bits |= std::int64_t{1} << i;
  }
  return bits;
}

DbOptions optionsFromBits(std::int64_t bits) {
  DbOptions options;
  for (int i = 0; i < 9; ++i) options.*kOptionNames[i].member = ((bits >> i) & 1) != 0;
  return options;
}

Database systemDatabase(const std::string& name, int versionMajor) {
  Database db;
  db.name = name;
  db.system = true;
  db.compatibilityLevel = versionMajor * 10;
  db.version = databaseVersionFor(versionMajor);
  std::string data = name == "master" ? "master" : name == "tempdb" ? "tempdev" : name + "dev";
  std::string log = name == "master" ? "mastlog" : name == "tempdb" ? "templog" : name + "log";
  db.groups.push_back({kPrimaryGroup, {DbFile{0, data, "", 1024, 0, true, false}}});
  db.logFiles.push_back(DbFile{0, log, "", 512, 0, false, true});
  return db;
}

}  // namespace

// ---- lifetime and locking ----

Instance::Instance(std::string name, std::filesystem::path dir)
    : m_name(std::move(name)),
      m_dir(std::move(dir)),
      m_fileLock(m_dir / "instance.lock"),
      m_faultsMarker(faultsMarkerIn(m_dir)) {}

Instance::~Instance() = default;

SqlError Instance::catalogError() const {
  return sqlMessage(kMsgEngineFailure,
                    {"catalogue of instance " + m_name + ":", m_catalog.error()});
}

Instance::Hold::Hold(Instance& instance, bool exclusive)
    : m_instance(&instance), m_use(instance.m_use) {
  m_ok = instance.lockFor(exclusive);
}

Instance::Hold::Hold(Hold&& other) noexcept
    : m_instance(other.m_instance), m_use(std::move(other.m_use)), m_ok(other.m_ok) {
  other.m_ok = false;
}

Instance::Hold::~Hold() {
  if (m_ok) m_instance->unlockOne();
}

Instance::Hold Instance::hold(bool exclusive) {
  return Hold(*this, exclusive);
}

// Called with m_use held by this thread.
bool Instance::lockFor(bool exclusive) {
  if (m_depth > 0) {
    if (exclusive && !m_exclusive) return false;  // no upgrade from shared
    ++m_depth;
    return true;
  }
  if (!m_fileLock.lock(exclusive)) return false;
  m_exclusive = exclusive;
  m_depth = 1;
  return true;
}

void Instance::unlockOne() {
  if (--m_depth == 0) m_fileLock.unlock();
}

SqlError Instance::create(const std::string& name, int versionMajor) {
  if (!validInstanceName(name))
    return sqlMessage(kMsgEngineFailure, {"invalid instance name", "'" + name + "'"});
  if (instanceExists(name))
    return sqlMessage(kMsgEngineFailure, {"instance", canonicalInstanceName(name), "exists"});
  std::filesystem::path dir = instanceDir(name);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  Instance building(canonicalInstanceName(name), dir);
  Hold held = building.hold(true);
  if (!held.ok()) return sqlMessage(kMsgEngineFailure, {"cannot lock instance", name});
  if (instanceExists(name))  // made by another process meanwhile
    return sqlMessage(kMsgEngineFailure, {"instance", canonicalInstanceName(name), "exists"});
  // The catalogue is made under a temporary name, so that a half-made instance never counts;
  // a failure takes away what was made.
  std::filesystem::path temp = dir / "catalog.db.new";
  std::filesystem::remove(temp, ec);
  SqlError error = building.build(temp, versionMajor);
  building.m_catalog.close();
  if (error.ok()) {
    std::filesystem::rename(temp, dir / "catalog.db", ec);
    if (ec) error = sqlMessage(kMsgIoError, {ec.message(), "rename", temp.string()});
  }
  if (!error.ok()) {
    std::filesystem::remove(temp, ec);
    std::filesystem::remove_all(dir / "data", ec);
  }
  return error;
}

// Fills a new catalogue: facts, the administrators' logins and the system databases.
SqlError Instance::build(const std::filesystem::path& catalog, int versionMajor) {
  if (!m_catalog.open(catalog, true) || !m_catalog.exec(kSchema)) return catalogError();
  ServerFacts facts;
  facts.versionMajor = versionMajor;
  if (SqlError e = setFacts(facts); !e.ok()) return e;
  if (SqlError e = setLogin({"sa", false, "", true, false}); !e.ok()) return e;
  Login self{osUserName(), true, "", true, false};  // the administrator who installed it
  if (SqlError e = setLogin(self); !e.ok()) return e;
  for (const char* db : {"master", "tempdb", "model", "msdb"}) {
    Database definition = systemDatabase(db, versionMajor);
    if (SqlError e = createDatabase(definition); !e.ok()) return e;
  }
  return {};
}

SqlError Instance::remove(const std::string& name) {
  SqlError error;
  std::unique_ptr<Instance> instance = open(name, error);
  if (!instance) return error;
  std::vector<std::filesystem::path> files;
  {
    Hold held = instance->hold(true);
    std::vector<Database> dbs;
    if (SqlError e = instance->databases(dbs); !e.ok()) return e;
    for (const Database& db : dbs) {
      for (const FileGroup& g : db.groups)
        for (const DbFile& f : g.files) files.push_back(instance->filePath(f));
      for (const DbFile& f : db.logFiles) files.push_back(instance->filePath(f));
    }
    std::error_code ec;
    // The catalogue goes first: from here on no process finds the instance.
    std::filesystem::remove(instance->m_dir / "catalog.db", ec);
    for (const auto& f : files) std::filesystem::remove(f, ec);
  }
  std::filesystem::path dir = instance->m_dir;
  instance.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return {};
}

std::unique_ptr<Instance> Instance::open(const std::string& name, SqlError& error) {
  if (!instanceExists(name)) {
    error = sqlMessage(kMsgServerNotFound);
    return nullptr;
  }
  std::unique_ptr<Instance> instance(new Instance(canonicalInstanceName(name), instanceDir(name)));
  if (!instance->m_catalog.open(instance->m_dir / "catalog.db", false)) {
    error = instance->catalogError();
    return nullptr;
  }
  error = {};
  return instance;
}

// ---- facts and logins ----

SqlError Instance::facts(ServerFacts& out) {
  ZK_HOLD(false);
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN("SELECT key, value FROM fact", {}, &rows);
  out = ServerFacts{};
  for (const auto& row : rows) {
    if (const FactName* fact = findFact(asText(row[0]))) setFactValue(out, *fact, asText(row[1]));
  }
  return {};
}

SqlError Instance::setFacts(const ServerFacts& facts) {
  ZK_HOLD(true);
  SqliteTransaction tx(m_catalog);
  for (const FactName& fact : kFactNames) {
    ZK_RUN("INSERT OR REPLACE INTO fact(key, value) VALUES(?, ?)",
           {std::string(fact.name), factValue(facts, fact)});
  }
  if (!tx.commit()) return catalogError();
  return {};
}

SqlError Instance::logins(std::vector<Login>& out) {
  ZK_HOLD(false);
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN("SELECT name, windows, password, sysadmin, refused FROM login ORDER BY name", {}, &rows);
  out.clear();
  for (const auto& r : rows)
    out.push_back(
        Login{asText(r[0]), asInt(r[1]) != 0, asText(r[2]), asInt(r[3]) != 0, asInt(r[4]) != 0});
  return {};
}

SqlError Instance::findLogin(const std::string& name, std::optional<Login>& out) {
  std::vector<Login> all;
  if (SqlError e = logins(all); !e.ok()) return e;
  out.reset();
  for (const Login& l : all) {
    if (canonicalName(l.name) == canonicalName(name)) out = l;
  }
  return {};
}

SqlError Instance::setLogin(const Login& login) {
  ZK_HOLD(true);
  ZK_RUN("INSERT OR REPLACE INTO login VALUES(?, ?, ?, ?, ?)",
         {login.name, std::int64_t{login.windows}, login.password, std::int64_t{login.sysadmin},
          std::int64_t{login.refused}});
  return {};
}

SqlError Instance::removeLogin(const std::string& name) {
  ZK_HOLD(true);
  ZK_RUN("DELETE FROM login WHERE name = ?", {name});
  if (m_catalog.changes() == 0) return sqlMessage(15007, {"'" + name + "' is not a valid login."});
  return {};
}

// ---- databases ----

namespace {

Database databaseOfRow(const std::vector<SqlValue>& row) {
  Database db;
  db.id = asInt(row[0]);
  db.name = asText(row[1]);
  db.status = static_cast<int>(asInt(row[2]));
  db.compatibilityLevel = static_cast<int>(asInt(row[3]));
  db.version = static_cast<int>(asInt(row[4]));
  db.system = asInt(row[5]) != 0;
  db.options = optionsFromBits(asInt(row[6]));
  db.nextLsn = static_cast<std::uint64_t>(asInt(row[7]));
  db.logRecords = static_cast<std::uint64_t>(asInt(row[8]));
  return db;
}

// A file row as the file queries select it, after the database's id: id, logical, physical,
// size_kb, used_pages, is_primary, group_ordinal. The groups are in place already.
void addFile(const std::vector<SqlValue>& f, std::size_t at, Database& db) {
  std::int64_t group = asInt(f[at + 6]);
  DbFile file{asInt(f[at]),     asText(f[at + 1]),     asText(f[at + 2]), asInt(f[at + 3]),
              asInt(f[at + 4]), asInt(f[at + 5]) != 0, group < 0};
  if (group < 0) {
    db.logFiles.push_back(file);
  } else if (static_cast<std::size_t>(group) < db.groups.size()) {
    db.groups[group].files.push_back(file);
  }
}

constexpr const char* kFileColumns =
    "id, logical, physical, size_kb, used_pages, is_primary, group_ordinal FROM file ";

// The keys of the properties that mark files offline, as a range of the column: the property
// table's index finds them among a database's properties without reading the others (msdb's hold
// the whole backup history), where a LIKE pattern, which SQLite matches without regard to case,
// reads every one.
std::string offlineKeys(const std::string& column) {
  std::string past = kOfflineFilePrefix;
  past.back() = static_cast<char>(past.back() + 1);
  return column + " >= '" + kOfflineFilePrefix + "' AND " + column + " < '" + past + "'";
}

// Marks the data file that the key of an offline mark names.
void markOffline(const std::string& key, Database& db) {
  std::string name = key.substr(std::string(kOfflineFilePrefix).size());
  for (FileGroup& g : db.groups)
    for (DbFile& f : g.files) f.offline = f.offline || canonicalName(f.logicalName) == name;
}

}  // namespace

SqlError Instance::loadDatabase(const std::vector<SqlValue>& row, Database& db) {
  db = databaseOfRow(row);
  std::vector<std::vector<SqlValue>> groups, files;
  ZK_RUN("SELECT name FROM filegroup WHERE db_id = ? ORDER BY ordinal", {db.id}, &groups);
  for (const auto& g : groups) db.groups.push_back(FileGroup{asText(g[0]), {}});
  ZK_RUN(std::string("SELECT ") + kFileColumns + "WHERE db_id = ? ORDER BY group_ordinal, ordinal",
         {db.id}, &files);
  for (const auto& f : files) addFile(f, 0, db);
  std::vector<std::vector<SqlValue>> offline;
  ZK_RUN("SELECT key FROM db_property WHERE db_id = ? AND " + offlineKeys("key"), {db.id},
         &offline);
  for (const auto& k : offline) markOffline(asText(k[0]), db);
  return {};
}

static const char* kDbColumns =
    "SELECT id, name, status, compat, version, system, options, next_lsn, log_records FROM db ";

// Every database with one query per table, not one per database: the file table of an
// instance made before it had an index on its database is read whole by each such query.
SqlError Instance::loadDatabases(std::vector<Database>& out) {
  std::vector<std::vector<SqlValue>> rows, groups, files, offline;
  ZK_RUN(std::string(kDbColumns) + "ORDER BY id", {}, &rows);
  // Database by database (CROSS JOIN keeps that order), so that the index finds the marks.
  ZK_RUN("SELECT d.id, p.key FROM db d CROSS JOIN db_property p ON p.db_id = d.id AND " +
             offlineKeys("p.key"),
         {}, &offline);
  ZK_RUN("SELECT db_id, name FROM filegroup ORDER BY db_id, ordinal", {}, &groups);
  ZK_RUN(std::string("SELECT db_id, ") + kFileColumns + "ORDER BY db_id, group_ordinal, ordinal",
         {}, &files);
  out.clear();
  out.reserve(rows.size());
  std::unordered_map<std::int64_t, std::size_t> byId;
  for (const auto& row : rows) {
    byId.emplace(asInt(row[0]), out.size());
    out.push_back(databaseOfRow(row));
  }
  auto owner = [&](const std::vector<SqlValue>& r) -> Database* {
    auto found = byId.find(asInt(r[0]));
    return found == byId.end() ? nullptr : &out[found->second];
  };
  for (const auto& g : groups) {
    if (Database* db = owner(g)) db->groups.push_back(FileGroup{asText(g[1]), {}});
  }
  for (const auto& f : files) {
    if (Database* db = owner(f)) addFile(f, 1, *db);
  }
  for (const auto& k : offline) {
    if (Database* db = owner(k)) markOffline(asText(k[1]), *db);
  }
  return {};
}

SqlError Instance::catalogueUnchanged(ChangeMarks& marks, bool& unchanged) {
  ChangeMarks now;
  if (!m_catalog.dataVersion(now.version)) return catalogError();
  now.changes = m_catalog.totalChanges();
  unchanged = now.changes == marks.changes && now.version == marks.version;
  // Rows changed inside an open transaction may yet be rolled back: nothing read now is kept.
  marks = m_catalog.inTransaction() ? ChangeMarks{} : now;
  return {};
}

SqlError Instance::databaseList(DatabaseList& out) {
  ZK_HOLD(false);
  bool unchanged = false;
  if (SqlError e = catalogueUnchanged(m_databasesMarks, unchanged); !e.ok()) return e;
  if (m_databases && unchanged) {
    out = m_databases;
    return {};
  }
  auto list = std::make_shared<std::vector<Database>>();
  if (SqlError e = loadDatabases(*list); !e.ok()) return e;
  out = list;
  m_databases = std::move(list);
  return {};
}

SqlError Instance::databases(std::vector<Database>& out) {
  DatabaseList list;
  if (SqlError e = databaseList(list); !e.ok()) return e;
  out = *list;
  return {};
}

SqlError Instance::findDatabase(const std::string& name, Database& out) {
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN(std::string(kDbColumns) + "WHERE name = ?", {name}, &rows);
  if (rows.empty()) return sqlMessage(kMsgDatabaseNotFound, {name});
  return loadDatabase(rows[0], out);
}

SqlError Instance::database(const std::string& name, Database& out) {
  ZK_HOLD(false);
  return findDatabase(name, out);
}

std::filesystem::path Instance::filePath(const DbFile& file) const {
  std::filesystem::path p(file.physicalName);
  return p.is_absolute() ? p : m_dir / p;
}

namespace {

// A name as one folder or file name: no separator, and never "." or "..", so that a default
// file stays inside the instance's folder whatever the database or logical file is called. A
// name of 128 characters may take 512 bytes in UTF-8, past the 255 a file name may have here:
// a longer one keeps its first characters and takes a checksum of the whole name in place of
// the rest, so that two names still make two files.
std::string folderName(std::string name) {
  constexpr std::size_t kMostBytes = 255;
  constexpr std::size_t kKeptBytes = 200;
  if (name.size() > kMostBytes) {
    std::uint64_t sum = 14695981039346656037ull;  // FNV-1a
    for (char c : name) sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::size_t cut = kKeptBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(sum));
    name = name.substr(0, cut) + tail;
  }
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return name.find_first_not_of('.') == std::string::npos ? "_" + name : name;
}

}  // namespace

// The files of a database about to be stored. Those at new places are made before its rows are
// stored, and removed again when the rows are not; those it takes over from the database it
// replaces (or that the caller keeps) stay as they are until the rows are committed, then are
// sized with their bytes kept (reused: a restore writes over them in place) or made anew.
struct Instance::FilePlan {
  struct Sized {
    std::filesystem::path path;
    std::uint64_t bytes;
  };
  std::vector<std::filesystem::path> made;
  std::vector<Sized> reused;
  std::vector<Sized> remade;
  std::vector<FileIdentity> takenOver;  // the files kept that the new database names
};

SqlError Instance::createDatabase(Database& definition,
                                  const std::vector<std::filesystem::path>& reuse, bool overwrite) {
  ZK_HOLD(true);
  FilePlan plan;
  if (SqlError e = planDatabase(definition, nullptr, reuse, overwrite, plan); !e.ok()) return e;
  return settleFiles(plan, storeDatabase(definition));
}

// Checks the definition, gives its files their places and makes those at new places; the
// database replacedP (when set) may go by the same name, and its files are kept for later.
SqlError Instance::planDatabase(Database& definition, const Database* replacedP,
                                const std::vector<std::filesystem::path>& reuse, bool overwrite,
                                FilePlan& plan) {
  if (definition.name.empty() || characterCount(definition.name) > kMaxNameCharacters)
    return sqlMessage(kMsgIdentifierTooLong,
                      {firstCharacters(definition.name, kMaxNameCharacters)});
  if (definition.groups.empty() || definition.groups[0].name != kPrimaryGroup ||
      definition.groups[0].files.empty() || definition.logFiles.empty())
    return sqlMessage(kMsgEngineFailure,
                      {"a database needs a file in the PRIMARY file group and a log file"});
  Database existing;
  if (findDatabase(definition.name, existing).ok() &&
      (replacedP == nullptr || existing.id != replacedP->id))
    return sqlMessage(1801, {"Database '" + definition.name + "' already exists."});
  std::set<std::string> logical;
  std::set<std::string> groupNames;
  std::vector<FileIdentity> reusable;
  for (const std::filesystem::path& path : reuse) reusable.push_back(fileIdentity(path));
  std::vector<FileIdentity> kept = reusable;
  if (replacedP != nullptr) filesOf(*replacedP, kept);
  std::vector<FileIdentity> created;  // one file of the database each, whatever its spelling
  std::vector<FileIdentity> owned;    // with overwrite: every database's files
  if (overwrite)
    if (SqlError e = ownedFiles(owned); !e.ok()) return e;
  for (const FileGroup& g : definition.groups) {
    if (!groupNames.insert(canonicalName(g.name)).second)
      return sqlMessage(1828, {"The file group name \"" + g.name + "\" is already in use."});
  }
  std::vector<FilePlan::Sized> make;
  auto prepare = [&](DbFile& f, const char* extension) -> SqlError {
    if (f.logicalName.empty() || !logical.insert(canonicalName(f.logicalName)).second)
      return sqlMessage(1828,
                        {"The logical file name \"" + f.logicalName + "\" is already in use."});
    if (f.physicalName.empty()) {
      f.physicalName =
          (m_dir / "data" / folderName(definition.name) / folderName(f.logicalName + extension))
              .string();
    }
    f.sizeKb = static_cast<std::int64_t>(pagesOf(std::max<std::int64_t>(f.sizeKb, 8)) * 8);
    f.usedPages = 0;
    FilePlan::Sized sized{filePath(f), static_cast<std::uint64_t>(f.sizeKb) * 1024};
    FileIdentity file = fileIdentity(sized.path);
    auto reused = std::find(reusable.begin(), reusable.end(), file);
    std::error_code ec;  // a path that cannot be looked up is not there: making it fails later
    bool exists = std::filesystem::exists(sized.path, ec);
    bool ownerless = exists && std::find(owned.begin(), owned.end(), file) == owned.end();
    if (std::find(created.begin(), created.end(), file) != created.end()) {
      return sqlMessage(5170,
                        {"Cannot create file '" + f.physicalName + "' because it already exists."});
    } else if (reused != reusable.end()) {
      reusable.erase(reused);  // one file of the database at most
      plan.reused.push_back(sized);
      plan.takenOver.push_back(file);
    } else if (std::find(kept.begin(), kept.end(), file) != kept.end()) {
      plan.remade.push_back(sized);
      plan.takenOver.push_back(file);
    } else if (exists && !(overwrite && ownerless)) {
      return sqlMessage(5170,
                        {"Cannot create file '" + f.physicalName + "' because it already exists."});
    } else {
      make.push_back(sized);
    }
    created.push_back(file);
    return {};
  };
  for (std::size_t g = 0; g < definition.groups.size(); ++g) {
    for (std::size_t i = 0; i < definition.groups[g].files.size(); ++i) {
      DbFile& f = definition.groups[g].files[i];
      f.primary = g == 0 && i == 0;
      f.log = false;
      if (SqlError e = prepare(f, f.primary ? ".mdf" : ".ndf"); !e.ok()) return e;
    }
  }
  for (DbFile& f : definition.logFiles) {
    f.primary = false;
    f.log = true;
    if (SqlError e = prepare(f, ".ldf"); !e.ok()) return e;
  }
  definition.nextLsn = 1;
  definition.logRecords = 0;
  for (const FilePlan::Sized& f : make) {
    std::error_code ec;  // a file no database owns, made anew
    std::filesystem::remove(f.path, ec);
    plan.made.push_back(f.path);
    if (SqlError e = sizeFile(f.path, f.bytes); !e.ok()) return settleFiles(plan, e);
  }
  return {};
}

// After the rows were stored, or failed to be: the files made for rows never stored go again;
// those kept get their size, with their bytes (reused) or anew.
SqlError Instance::settleFiles(const FilePlan& plan, SqlError stored) {
  if (!stored.ok()) {
    std::error_code ec;
    for (const std::filesystem::path& path : plan.made) std::filesystem::remove(path, ec);
    return stored;
  }
  for (const FilePlan::Sized& f : plan.reused)
    if (SqlError e = sizeFile(f.path, f.bytes); !e.ok()) return e;
  for (const FilePlan::Sized& f : plan.remade) {
    if (SqlError e = sizeFile(f.path, 0); !e.ok()) return e;
    if (SqlError e = sizeFile(f.path, f.bytes); !e.ok()) return e;
  }
  return {};
}

void Instance::filesOf(const Database& db, std::vector<FileIdentity>& out) const {
  for (const FileGroup& g : db.groups)
    for (const DbFile& f : g.files) out.push_back(fileIdentity(filePath(f)));
  for (const DbFile& f : db.logFiles) out.push_back(fileIdentity(filePath(f)));
}

SqlError Instance::ownedFiles(std::vector<FileIdentity>& out) {
  std::vector<Database> all;
  if (SqlError e = loadDatabases(all); !e.ok()) return e;
  for (const Database& db : all) filesOf(db, out);
  return {};
}

// Writes the catalogue rows of a planned database in one transaction.
SqlError Instance::storeDatabase(Database& definition) {
  SqliteTransaction tx(m_catalog);
  ZK_RUN(
      "INSERT INTO db(name, status, compat, version, system, options, next_lsn, log_records) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
      {definition.name, std::int64_t{definition.status},
       std::int64_t{definition.compatibilityLevel}, std::int64_t{definition.version},
       std::int64_t{definition.system}, optionBits(definition.options),
       static_cast<std::int64_t>(definition.nextLsn),
       static_cast<std::int64_t>(definition.logRecords)});
  definition.id = m_catalog.lastInsertId();
  auto insertFile = [&](DbFile& f, std::int64_t group, std::int64_t ordinal) -> SqlError {
    ZK_RUN(
        "INSERT INTO file(db_id, group_ordinal, ordinal, logical, physical, size_kb, "
        "used_pages, is_primary) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
        {definition.id, group, ordinal, f.logicalName, f.physicalName, f.sizeKb, f.usedPages,
         std::int64_t{f.primary}});
    f.id = m_catalog.lastInsertId();
    return SqlError{};
  };
  for (std::size_t g = 0; g < definition.groups.size(); ++g) {
    ZK_RUN("INSERT INTO filegroup VALUES(?, ?, ?)",
           {definition.id, static_cast<std::int64_t>(g), definition.groups[g].name});
    for (std::size_t i = 0; i < definition.groups[g].files.size(); ++i) {
      SqlError e = insertFile(definition.groups[g].files[i], static_cast<std::int64_t>(g),
                              static_cast<std::int64_t>(i));
      if (!e.ok()) return e;
    }
  }
  for (std::size_t i = 0; i < definition.logFiles.size(); ++i) {
    if (SqlError e = insertFile(definition.logFiles[i], -1, static_cast<std::int64_t>(i)); !e.ok())
      return e;
  }
  if (!tx.commit()) return catalogError();
  return {};
}

SqlError Instance::removeDatabase(const std::string& name,
                                  const std::vector<std::filesystem::path>& keep) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(name, db); !e.ok()) return e;
  ZK_RUN("DELETE FROM db WHERE id = ?", {db.id});
  std::vector<FileIdentity> kept;
  for (const std::filesystem::path& path : keep) kept.push_back(fileIdentity(path));
  removeFiles(db, kept);
  return {};
}

// Deletes the database's files, except those in kept.
void Instance::removeFiles(const Database& db, const std::vector<FileIdentity>& kept) {
  auto remove = [&](const DbFile& f) {
    std::filesystem::path path = filePath(f);
    if (std::find(kept.begin(), kept.end(), fileIdentity(path)) != kept.end()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  };
  for (const FileGroup& g : db.groups)
    for (const DbFile& f : g.files) remove(f);
  for (const DbFile& f : db.logFiles) remove(f);
}

// The replaced database's files stay untouched until the catalogue holds the new one: a
// failure, or an end of the process, before that commit leaves the replaced database whole.
SqlError Instance::replaceDatabase(const std::string& name, Database& definition,
                                   const std::vector<std::filesystem::path>& reuse,
                                   bool overwrite) {
  ZK_HOLD(true);
  Database replaced;
  if (SqlError e = findDatabase(name, replaced); !e.ok()) return e;
  FilePlan plan;
  if (SqlError e = planDatabase(definition, &replaced, reuse, overwrite, plan); !e.ok()) return e;
  if (SqlError e = settleFiles(plan, swapDatabase(replaced, definition)); !e.ok()) return e;
  removeFiles(replaced, plan.takenOver);
  return {};
}

// Drops the replaced database's rows and stores the new one's in one transaction.
SqlError Instance::swapDatabase(const Database& replaced, Database& definition) {
  SqliteTransaction tx(m_catalog);
  if (!tx.ok()) return catalogError();
  ZK_RUN("DELETE FROM db WHERE id = ?", {replaced.id});
  if (SqlError e = storeDatabase(definition); !e.ok()) return e;
  if (!tx.commit()) return catalogError();
  return {};
}

SqlError Instance::setStatus(const std::string& name, int status) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(name, db); !e.ok()) return e;
  ZK_RUN("UPDATE db SET status = ? WHERE id = ?", {std::int64_t{status}, db.id});
  return {};
}

SqlError Instance::setOptions(const std::string& name, const DbOptions& options) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(name, db); !e.ok()) return e;
  ZK_RUN("UPDATE db SET options = ? WHERE id = ?", {optionBits(options), db.id});
  return {};
}

SqlError Instance::setLevels(const std::string& name, int compatibilityLevel, int version,
                             bool system) {
  ZK_HOLD(true);
  Database db;
  if (SqlError e = findDatabase(name, db); !e.ok()) return e;
  ZK_RUN("UPDATE db SET compat = ?, version = ?, system = ? WHERE id = ?",
         {std::int64_t{compatibilityLevel}, std::int64_t{version}, std::int64_t{system}, db.id});
  return {};
}

}  // namespace sqlengine
