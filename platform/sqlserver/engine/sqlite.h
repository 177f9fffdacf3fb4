// A thin RAII layer over SQLite for the instance catalogues: one connection, prepared
// statements with bound values, and transactions that roll back unless committed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sqlengine {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Sqlite {
 public:
  Sqlite() = default;
  ~Sqlite();
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Opens (creating when asked) the file; false with the reason in error().
  bool open(const std::filesystem::path& file, bool create);
  bool isOpen() const { return m_db != nullptr; }
  // Closes the file (its write-ahead log folded in).
  void close();
  // Runs one or more statements without results.
  bool exec(const std::string& sql);
  // Runs one statement with bound values; rows go to the callback when given.
  bool run(const std::string& sql, const std::vector<SqlValue>& values = {},
           std::vector<std::vector<SqlValue>>* rows = nullptr);
  std::int64_t lastInsertId() const;
  int changes() const;
  // Rows this connection has changed since it was opened (rolled-back changes count too).
  std::int64_t totalChanges() const;
  // SQLite's data version: it changes when another connection commits a change. Asked before
  // every call of the object model, so its statement is prepared once.
  bool dataVersion(std::int64_t& version);
  // Inside a transaction not yet committed or rolled back.
  bool inTransaction() const;
  const std::string& error() const { return m_error; }

 private:
  friend class SqliteStatement;
  bool fail();
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_dataVersion = nullptr;  // PRAGMA data_version, prepared at its first use
  std::string m_error;
};

// One statement prepared once and run as often as asked, each time with its own bound values:
// a look-up made for each of many keys costs the parse of its text once.
class SqliteStatement {
 public:
  // Prepares the statement; ok() is false when that fails, with the reason in the
  // connection's error().
  SqliteStatement(Sqlite& db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  bool ok() const { return m_stmt != nullptr; }
  // Runs it with bound values; its rows are added to `rows` when given.
  bool run(const std::vector<SqlValue>& values = {},
           std::vector<std::vector<SqlValue>>* rows = nullptr);
  // Runs it with bound values and hands each row's columns, as text, to `take` as it is read
  // (valid until it returns): a long answer is never held whole.
  bool each(const std::vector<SqlValue>& values,
            const std::function<void(const std::string_view* columns, int count)>& take);

 private:
  void bind(const std::vector<SqlValue>& values);
  bool finish(int rc);  // the run's end: whether it ran to the end; reset for the next
  Sqlite& m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when destroyed without commit(). Begun inside
// another transaction it is part of that one: its commit commits nothing, and the outer one
// commits or rolls back its changes with the rest.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(Sqlite& db);
  ~SqliteTransaction();
  bool ok() const { return m_open || m_inner; }
  bool commit();

 private:
  Sqlite& m_db;
  bool m_open = false;
  bool m_inner = false;  // inside a transaction begun before
};

// BEGIN ... COMMIT around reads: one snapshot, and one read lock of the catalogue for every
// statement between, where each statement alone takes and gives back its own. Inside another
// transaction it is part of that one.
class SqliteRead {
 public:
  explicit SqliteRead(Sqlite& db);
  ~SqliteRead();
  SqliteRead(const SqliteRead&) = delete;
  SqliteRead& operator=(const SqliteRead&) = delete;

 private:
  Sqlite& m_db;
  bool m_open = false;
};

// Readers of a row's columns.
std::int64_t asInt(const SqlValue& v);
std::string asText(const SqlValue& v);

}  // namespace sqlengine
