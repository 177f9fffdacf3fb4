/*
 * Wraps the SQLite C API for the engine's catalogues. Sqlite owns the connection handle, a cached
 * data-version statement and the last error text. SqliteStatement borrows a connection, records
 * its failures there through the friend fail(), and resets itself after every run so that it can
 * run again. SqliteTransaction and SqliteRead issue BEGIN only when the connection is in
 * autocommit, so one made inside another joins the outer one. asInt and asText turn column values
 * into numbers or text.
 */
#include "sqlite.h"

#include "model.h"

namespace sqlengine {

Sqlite::~Sqlite() {
  close();
}

void Sqlite::close() {
  // The cached statement is finalized first because sqlite3_close leaves a connection open while
  // any of its statements is unfinalized. Finalizing null does nothing, so a second close, such as
  // the destructor's after an explicit one, has no effect.
  sqlite3_finalize(m_dataVersion);
  m_dataVersion = nullptr;
  if (m_db != nullptr) sqlite3_close(m_db);
  m_db = nullptr;
}

bool Sqlite::open(const std::filesystem::path& file, bool create) {
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, which holds the message and must
    // still be closed; only when no handle exists does the path supply the reason.
    m_error = m_db != nullptr ? sqlite3_errmsg(m_db) : "cannot open " + file.string();
    sqlite3_close(m_db);
    m_db = nullptr;
    return false;
  }
  // Processes meet under the instance lock; the time-out only covers a stray reader.
  sqlite3_busy_timeout(m_db, 30000);
  // A write-ahead log without a sync per commit: a crash may lose the last changes but never
  // leaves a torn catalogue, and the many small changes of a test run stay fast.
  return exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
      "PRAGMA mmap_size=1073741824");
}

// Always false, so callers can write `return fail();` or `x || fail()`.
bool Sqlite::fail() {
  m_error = sqlite3_errmsg(m_db);
  return false;
}

bool Sqlite::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  m_error = message != nullptr ? message : "sqlite error";
  sqlite3_free(message);
  return false;
}

bool Sqlite::run(const std::string& sql, const std::vector<SqlValue>& values,
                 std::vector<std::vector<SqlValue>>* rows) {
  SqliteStatement statement(*this, sql);
  return statement.ok() && statement.run(values, rows);
}

SqliteStatement::SqliteStatement(Sqlite& db, const std::string& sql) : m_db(db) {
  // A failed prepare may still leave a handle, so it is finalized and nulled, which makes ok()
  // false.
  if (sqlite3_prepare_v2(m_db.m_db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
    m_db.fail();
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(const std::vector<SqlValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Parameters count from 1, so values[0] binds ?1. Bindings survive sqlite3_reset, so a
    // parameter beyond values.size() keeps its value from the previous run.
    int at = static_cast<int>(i + 1);
    if (auto* n = std::get_if<std::int64_t>(&values[i])) {
      sqlite3_bind_int64(m_stmt, at, *n);
    } else if (auto* s = std::get_if<std::string>(&values[i])) {
      sqlite3_bind_text(m_stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(m_stmt, at);
    }
  }
}

bool SqliteStatement::finish(int rc) {
  // On SQLITE_DONE, fail() is skipped; on any other code the message is read before the reset.
  bool done = rc == SQLITE_DONE || m_db.fail();
  sqlite3_reset(m_stmt);  // ready for the next run
  return done;
}

bool SqliteStatement::run(const std::vector<SqlValue>& values,
                          std::vector<std::vector<SqlValue>>* rows) {
  bind(values);
  int rc;
  while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    // Without `rows`, the statement is still stepped to its end so that its work completes.
    if (rows == nullptr) continue;
    std::vector<SqlValue>& row = rows->emplace_back();
    int columns = sqlite3_column_count(m_stmt);
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_NULL:
          row.emplace_back(nullptr);
          break;
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, c)));
          break;
        // TEXT, FLOAT and BLOB all arrive as text; for example, a real 1.5 becomes "1.5".
        default:
          row.emplace_back(
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)),
                          sqlite3_column_bytes(m_stmt, c)));
      }
    }
  }
  return finish(rc);
}

bool SqliteStatement::each(
    const std::vector<SqlValue>& values,
    const std::function<void(const std::string_view* columns, int count)>& take) {
  bind(values);
  int rc;
  std::vector<std::string_view> columns;
  while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    int count = sqlite3_column_count(m_stmt);
    columns.resize(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
      // A NULL column gives an empty view, the same as empty text. The views point into SQLite's
      // buffers and go stale at the next step.
      columns[static_cast<std::size_t>(c)] =
          text == nullptr
              ? std::string_view()
              : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, c)));
    }
    take(columns.data(), count);
  }
  return finish(rc);
}

std::int64_t Sqlite::lastInsertId() const {
  return sqlite3_last_insert_rowid(m_db);
}
int Sqlite::changes() const {
  return sqlite3_changes(m_db);
}

std::int64_t Sqlite::totalChanges() const {
  return sqlite3_total_changes64(m_db);
}

bool Sqlite::dataVersion(std::int64_t& version) {
  // Prepared once and then only stepped and reset, because this runs before every object-model
  // call.
  if (m_dataVersion == nullptr &&
      sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &m_dataVersion,
                         nullptr) != SQLITE_OK) {
    return fail();
  }
  bool row = sqlite3_step(m_dataVersion) == SQLITE_ROW;
  if (row) version = sqlite3_column_int64(m_dataVersion, 0);
  sqlite3_reset(m_dataVersion);
  // With no row, the error is recorded and the call returns false.
  return row || fail();
}

bool Sqlite::inTransaction() const {
  return sqlite3_get_autocommit(m_db) == 0;
}

SqliteTransaction::SqliteTransaction(Sqlite& db) : m_db(db) {
  m_inner = m_db.inTransaction();
  // IMMEDIATE takes the write lock at BEGIN, so waiting for it happens there and not at a later
  // write.
  if (!m_inner) m_open = m_db.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (m_open) m_db.exec("ROLLBACK");
}

bool SqliteTransaction::commit() {
  if (m_inner) return true;
  if (!m_open) return false;
  // m_open is cleared before COMMIT, so if COMMIT fails the destructor issues no ROLLBACK.
  m_open = false;
  return m_db.exec("COMMIT");
}

SqliteRead::SqliteRead(Sqlite& db) : m_db(db) {
  // A deferred BEGIN; the snapshot is taken at the first read, and the destructor's COMMIT ends
  // it.
  if (!m_db.inTransaction()) m_open = m_db.exec("BEGIN");
}

SqliteRead::~SqliteRead() {
  if (m_open) m_db.exec("COMMIT");
}

std::int64_t asInt(const SqlValue& v) {
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  std::int64_t n = 0;  // a text that is no number (a damaged row) reads as 0
  if (auto* s = std::get_if<std::string>(&v)) parseWhole(*s, n);
  return n;
}

std::string asText(const SqlValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  // NULL reads as empty text.
  if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return {};
}

}  // namespace sqlengine
