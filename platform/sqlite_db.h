// The door's own database: one SQLite file that every node opens at once.
//
// SqliteDb owns one connection, used by one thread. OpenDatabase():
// - takes a host path; refuses one with a NUL byte, and one that names
//   anything but a regular file (a FIFO or device could block or feed
//   garbage);
// - creates a missing file with mode 0664 less the umask, as the shared
//   lock files are made, so every node's user in the BBS's group can write
//   it; SQLite gives its "-wal" and "-shm" files beside it the same mode,
//   so the directory must be writable too;
// - journals in WAL mode (readers never wait for the writer, a crash or kill
//   at any point leaves the last committed state), synchronous FULL for
//   kDurable (a commit survives a power cut) or NORMAL for kRebuildable
//   (data that can be rebuilt, such as the content hashes: a power cut may
//   lose the last commits, never consistency);
// - waits for another node's write lock with a busy handler that sleeps
//   (1 ms growing to 100 ms, never spinning) for at most `wait_ms`, asking
//   `give_up` between naps (the door hands it its hang-up flag);
// - brings the tables of every SchemaModule given up to date.
// Every failure is a Status whose reason names the file, what was being
// done and SQLite's own message, with a hint at the fix where one is
// known ("another program held the database locked ...", "check the
// permissions of ... and of its directory").
//
// Writes go through a SqliteTransaction of kind kWrite (BEGIN IMMEDIATE):
// the write lock is taken at the start, where the busy handler can wait
// for it. In WAL mode a read transaction that later tries to write fails at
// once (SQLITE_BUSY_SNAPSHOT) instead of waiting, so no code here upgrades
// one. A transaction not committed rolls back when it goes away; neither it
// nor a statement may outlive its SqliteDb.
//
// Schemas: each module owns its tables and lists, in order, the SQL steps
// that create and then migrate them (SchemaModule). The table
// "schema_versions" (module, version) records how many steps of each module
// the file holds; OpenDatabase applies the missing ones, each with its new
// version in one write transaction, so every node that opens the file at
// once sees either the old tables or the new ones. A file holding more
// steps of a module than this program knows was made by a newer release
// and is refused, never changed.
#ifndef QELMO_PLATFORM_SQLITE_DB_H_
#define QELMO_PLATFORM_SQLITE_DB_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qelmo {

struct SqliteDbState;  // the connection and its settings, at a fixed address

inline constexpr int kDatabaseWaitMs = 30000;

enum class DatabaseDurability { kDurable, kRebuildable };

struct DatabaseOptions {
  int wait_ms = kDatabaseWaitMs;
  DatabaseDurability durability = DatabaseDurability::kDurable;
  // Asked between naps while another connection holds the lock: true ends
  // the wait (the statement then fails as busy). Null waits the full time.
  std::function<bool()> give_up;
};

struct SchemaModule {
  std::string_view name;                    // "content_index"
  std::span<const std::string_view> steps;  // version N = steps[0..N-1] applied
};

class SqliteStatement;

class SqliteDb {
 public:
  SqliteDb();
  ~SqliteDb();
  SqliteDb(SqliteDb&&) noexcept;
  SqliteDb& operator=(SqliteDb&&) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  bool is_open() const;
  const std::string& path() const;
  sqlite3* handle() const;

  // Runs one or more statements that return no rows.
  Status Exec(std::string_view sql);
  // A prepared statement, meant to be kept and reused.
  Result<SqliteStatement> Prepare(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE that finished.
  int64_t Changes() const;
  // The rowid of the last row inserted on this connection.
  int64_t LastInsertId() const;
  // The version of `module` the file holds (0 when it has none yet).
  Result<int> SchemaVersion(std::string_view module);

  // An error Status: "PATH: WHAT: SQLite's message" (with a hint for the
  // common causes); `code` is the SQLite result code of the failure.
  Status Failure(std::string_view what, int code) const;

 private:
  friend Result<SqliteDb> OpenDatabase(const std::string& host_path, const DatabaseOptions& options,
                                       std::span<const SchemaModule> modules);
  friend class SqliteTransaction;
  std::unique_ptr<SqliteDbState> state_;
};

// Opens (creating when missing) the database at `host_path` as described
// above and brings `modules` up to date.
Result<SqliteDb> OpenDatabase(const std::string& host_path, const DatabaseOptions& options,
                              std::span<const SchemaModule> modules);

// One prepared statement. Bind* record the first failure, which the next
// Step() reports; indexes start at 1 as in SQL. Text and blobs are copied
// when bound. Column views last until the next Step() or Reset().
class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void BindInt(int index, int64_t value);
  void BindText(int index, std::string_view value);
  void BindBlob(int index, std::span<const uint8_t> value);

  // True with a row, false when done; an error otherwise (busy after the
  // full wait included).
  Result<bool> Step();
  // Steps to the end, for statements that return no rows.
  Status Run();
  // Ready to run again, bindings cleared.
  void Reset();

  int64_t Int(int column) const;
  std::string_view Text(int column) const;
  std::span<const uint8_t> Blob(int column) const;

 private:
  friend class SqliteDb;
  SqliteStatement(const SqliteDbState* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  void Note(int code, const char* what);

  const SqliteDbState* db_ = nullptr;  // for the messages; the connection outlives its statements
  sqlite3_stmt* statement_ = nullptr;
  Status bind_status_;
};

class SqliteTransaction {
 public:
  enum class Kind { kRead, kWrite };
  // BEGIN (kRead) or BEGIN IMMEDIATE (kWrite, waiting for the write lock).
  static Result<SqliteTransaction> Begin(SqliteDb& db, Kind kind);
  SqliteTransaction(SqliteTransaction&& other) noexcept;
  SqliteTransaction& operator=(SqliteTransaction&&) = delete;
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  // Rolls back unless committed.
  ~SqliteTransaction();

  Status Commit();

 private:
  explicit SqliteTransaction(SqliteDbState* db) : db_(db) {}
  SqliteDbState* db_ = nullptr;  // null once committed or rolled back
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_SQLITE_DB_H_
