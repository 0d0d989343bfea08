/*
 * Wraps one SQLite connection with its prepared statements and transactions, and turns SQLite
 * result codes into Status values. OpenDatabase checks or creates the file, opens it, installs the
 * busy handler, switches to WAL, applies the connection settings and then migrates each module's
 * tables. The connection lives in a heap-allocated SqliteDbState, to which the busy handler,
 * statements and transactions keep raw pointers, so a SqliteDb can be moved while they are in use
 * but must outlive them. Failures from SQLite pass through FailureOf, which picks the message, the
 * DOS code and a hint.
 */
#include "platform/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace qelmo {

// Moving a SqliteDb moves only the pointer to this object. Its address must not change, because
// SQLite holds it as the busy handler's context.
struct SqliteDbState {
  sqlite3* db = nullptr;
  std::string path;
  DatabaseOptions options;
  // Start of the current lock wait, set by BusyHandler on its first call for a lock. The WAL loop
  // in OpenDatabase keeps a start time of its own.
  int64_t busy_since_ms = 0;

  ~SqliteDbState() {
    // v2: statements still alive (a caller's mistake) keep the connection
    // as a zombie until they go, instead of failing the close.
    if (db != nullptr) sqlite3_close_v2(db);
  }
};

namespace {

// Naps of the busy handler, in ms: short at first (most transactions of
// the door take a few ms), then 100 ms until the wait is used up.
constexpr int kNaps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// One nap of a wait that began at `since_ms`; false when the wait is over
// (used up, or given up).
bool NapOnce(SqliteDbState* state, int count, int64_t since_ms) {
  // Asked before the clock is looked at, so a request to give up is noticed after at most one nap.
  if (state->options.give_up && state->options.give_up()) return false;
  const int64_t waited = MonotonicMs() - since_ms;
  if (waited >= state->options.wait_ms) return false;
  const size_t step = static_cast<size_t>(count);
  // Counts 0, 1 and 2 nap 1, 2 and 5 ms; from count 12 on, past the end of the table, each nap is
  // 100 ms.
  int64_t nap = step < std::size(kNaps) ? kNaps[step] : 100;
  // The last nap is cut to what remains: with a wait of 30000 ms and 29950 used up, it is 50 ms,
  // not 100.
  nap = std::min<int64_t>(nap, state->options.wait_ms - waited);
  timespec ts{static_cast<time_t>(nap / 1000), static_cast<long>(nap % 1000) * 1000000L};
  nanosleep(&ts, nullptr);  // a signal only shortens the nap
  return true;
}

// SQLite's busy handler: `count` is the number of earlier calls for the
// same lock.
int BusyHandler(void* context, int count) {
  auto* state = static_cast<SqliteDbState*>(context);
  // A count of 0 marks a new wait. Later calls keep the same start, so the limit covers the whole
  // wait and not each nap.
  if (count == 0) state->busy_since_ms = MonotonicMs();
  // Nonzero makes SQLite try the lock again; 0 makes the statement fail as busy.
  return NapOnce(state, count, state->busy_since_ms) ? 1 : 0;
}

// The low byte of an extended code is its primary code, so SQLITE_BUSY_SNAPSHOT (517) is treated
// as SQLITE_BUSY (5). Hint relies on the same mask.
DosCode DosCodeOf(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kDosLockViolation;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return kDosAccessDenied;
    case SQLITE_CANTOPEN:
      return kDosPathNotFound;
    case SQLITE_FULL:
      return kDosDiskFull;
    case SQLITE_NOMEM:
      return kDosOutOfMemory;
    default:
      return kDosGeneralFailure;
  }
}

// What a sysop can do about the common failures.
std::string Hint(int code, const std::string& path, int wait_ms) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return " (another program kept it locked; waited up to " + std::to_string(wait_ms / 1000) +
             " s: is a node or qelmo-index stuck?)";
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return " (check that this user may write " + path + " and its directory, where " + path + "-wal and " +
             path + "-shm are kept)";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return " (the file is not a database or is damaged: move it away and let a new one be made)";
    case SQLITE_FULL:
      return " (the disk is full)";
    case SQLITE_IOERR:
    case SQLITE_PROTOCOL:
      return " (keep the database on a local file system: its locks need shared memory)";
    default:
      return "";
  }
}

// Works without a state or an open connection too, using a placeholder path and the default wait.
Status FailureOf(const SqliteDbState* state, std::string_view what, int code) {
  static const std::string kNoPath = "(no database)";
  const std::string& path = state != nullptr ? state->path : kNoPath;
  std::string message;
  // The connection's own message is more exact, but it describes the latest error there. When that
  // is not `code`, the general text for the code is used instead.
  if (state != nullptr && state->db != nullptr && sqlite3_extended_errcode(state->db) == code) {
    message = sqlite3_errmsg(state->db);
  } else {
    message = sqlite3_errstr(code);
  }
  const int wait_ms = state != nullptr ? state->options.wait_ms : kDatabaseWaitMs;
  return Status::DosError(DosCodeOf(code), path + ": " + std::string(what) + ": " + message + Hint(code, path, wait_ms));
}

Status ExecOn(SqliteDbState* state, std::string_view sql) {
  if (state == nullptr || state->db == nullptr) return Status::Error("the database is not open");
  // sqlite3_exec needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string text(sql);
  const int rc = sqlite3_exec(state->db, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    return FailureOf(state, "cannot run \"" + text.substr(0, 60) + "\"", sqlite3_extended_errcode(state->db));
  }
  return Status::Ok();
}

// A single-row, single-column answer as text ("" when no row).
Result<std::string> QueryText(SqliteDb& db, std::string_view sql) {
  Result<SqliteStatement> statement = db.Prepare(sql);
  if (!statement.ok()) return statement.status();
  Result<bool> row = statement->Step();
  if (!row.ok()) return row.status();
  // Copied before the reset, since the column's view ends with it.
  std::string text = *row ? std::string(statement->Text(0)) : std::string();
  statement->Reset();
  return text;
}

// The version is read once without a lock and again under the write lock, because another node may
// migrate in between. Any early return after Begin destroys the uncommitted transaction and so
// undoes the steps already run.
Status MigrateModule(SqliteDb& db, const SchemaModule& module) {
  const int known = static_cast<int>(module.steps.size());
  Result<int> version = db.SchemaVersion(module.name);
  if (!version.ok()) return version.status();
  if (*version == known) return Status::Ok();  // the common case: no write lock taken
  const std::string name(module.name);
  auto newer = [&](int held) {
    return Status::Error(db.path() + ": holds the " + name + " tables at version " + std::to_string(held) +
                         ", newer than this program knows (" + std::to_string(known) +
                         "): run the newer Qelmo release, or give this one a database of its own");
  };
  if (*version > known) return newer(*version);

  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(db, SqliteTransaction::Kind::kWrite);
  if (!transaction.ok()) return transaction.status();
  if (Status s = db.Exec("CREATE TABLE IF NOT EXISTS schema_versions ("
                         " module TEXT PRIMARY KEY, version INTEGER NOT NULL) WITHOUT ROWID");
      !s.ok()) {
    return s;
  }
  // Another node may have migrated while we waited for the lock.
  version = db.SchemaVersion(module.name);
  if (!version.ok()) return version.status();
  if (*version > known) return newer(*version);
  // Version N means steps[0..N-1] are in the file. At version 1 with three steps known, steps[1]
  // and steps[2] run; if another node has just finished, none do.
  for (int step = *version; step < known; ++step) {
    if (Status s = db.Exec(module.steps[static_cast<size_t>(step)]); !s.ok()) {
      return Status::Error(s.reason() + " (step " + std::to_string(step + 1) + " of the " + name + " tables)");
    }
  }
  // The module name is the primary key, so a first migration inserts its row and a later one
  // overwrites the version in it.
  Result<SqliteStatement> record = db.Prepare(
      "INSERT INTO schema_versions (module, version) VALUES (?1, ?2)"
      " ON CONFLICT (module) DO UPDATE SET version = excluded.version");
  if (!record.ok()) return record.status();
  record->BindText(1, module.name);
  record->BindInt(2, known);
  if (Status s = record->Run(); !s.ok()) return s;
  // The new tables and their version become visible to other connections together, at this commit.
  return transaction->Commit();
}

}  // namespace

// Defined here rather than in the header because destroying the unique_ptr needs the complete
// SqliteDbState.
SqliteDb::SqliteDb() = default;
SqliteDb::~SqliteDb() = default;
SqliteDb::SqliteDb(SqliteDb&&) noexcept = default;
SqliteDb& SqliteDb::operator=(SqliteDb&&) noexcept = default;

bool SqliteDb::is_open() const { return state_ != nullptr && state_->db != nullptr; }

const std::string& SqliteDb::path() const {
  // Static, so that the reference returned for an empty or moved-from object stays valid.
  static const std::string kNone;
  return state_ != nullptr ? state_->path : kNone;
}

sqlite3* SqliteDb::handle() const { return state_ != nullptr ? state_->db : nullptr; }

Status SqliteDb::Failure(std::string_view what, int code) const { return FailureOf(state_.get(), what, code); }

Status SqliteDb::Exec(std::string_view sql) { return ExecOn(state_.get(), sql); }

int64_t SqliteDb::Changes() const { return is_open() ? sqlite3_changes64(handle()) : 0; }

int64_t SqliteDb::LastInsertId() const { return is_open() ? sqlite3_last_insert_rowid(handle()) : 0; }

Result<SqliteStatement> SqliteDb::Prepare(std::string_view sql) {
  if (!is_open()) return Status::Error("the database is not open");
  sqlite3_stmt* statement = nullptr;
  // The length is passed because the view may lack a terminator. No tail pointer is given, so text
  // after the first statement is ignored; several statements belong in Exec.
  const int rc = sqlite3_prepare_v3(handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite leaves the statement null on failure, and finalizing null does nothing, so the error
    // code read next is still that of the prepare.
    sqlite3_finalize(statement);
    return Failure("cannot prepare \"" + std::string(sql.substr(0, 60)) + "\"", sqlite3_extended_errcode(handle()));
  }
  return SqliteStatement(state_.get(), statement);
}

Result<int> SqliteDb::SchemaVersion(std::string_view module) {
  // Selecting from a missing table would fail in Prepare, so its existence is checked first and a
  // new file answers 0.
  Result<std::string> table =
      QueryText(*this, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_versions'");
  if (!table.ok()) return table.status();
  if (table->empty()) return 0;
  Result<SqliteStatement> query = Prepare("SELECT version FROM schema_versions WHERE module = ?1");
  if (!query.ok()) return query.status();
  query->BindText(1, module);
  Result<bool> row = query->Step();
  if (!row.ok()) return row.status();
  return *row ? static_cast<int>(query->Int(0)) : 0;
}

Result<SqliteDb> OpenDatabase(const std::string& host_path, const DatabaseOptions& options,
                              std::span<const SchemaModule> modules) {
  if (host_path.empty() || HasNulByte(host_path)) return Status::Error("no usable database path given");
  // Made here, not by SQLite, for the mode (SQLite's own is 0644) and to
  // refuse what is no regular file before SQLite opens it.
  {
    // There is no O_TRUNC, so an existing database keeps its content. O_NOCTTY and O_NONBLOCK
    // matter when the path names a terminal or another special file.
    const int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0664);
    if (fd < 0) {
      // Saved at once, because building the message may change errno.
      const int err = errno;
      return Status::DosError(DosErrorFromErrno(err),
                              host_path + ": cannot open or create the database: " + std::strerror(err) +
                                  (err == EACCES || err == EROFS || err == ENOENT
                                       ? " (check that the directory exists and this user may write it)"
                                       : ""));
    }
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Must come before SQLite opens the file: closing any descriptor of a file drops the POSIX
    // locks this process holds on it, SQLite's included.
    close(fd);
    if (!regular) return Status::DosError(kDosAccessDenied, host_path + ": the database path names no regular file");
  }

  SqliteDb db;
  // Filled in before the open, so that a failure can already name the path.
  db.state_ = std::make_unique<SqliteDbState>();
  db.state_->path = host_path;
  db.state_->options = options;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;
  // A file just created above is empty, which SQLite accepts as a new database.
  const int rc = sqlite3_open_v2(host_path.c_str(), &db.state_->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still yield a handle. The message is taken from it first; `db` closes it
    // on return.
    Status failure = db.Failure("cannot open the database", rc);
    return failure;
  }
  sqlite3_extended_result_codes(db.handle(), 1);
  sqlite3_busy_handler(db.handle(), BusyHandler, db.state_.get());

  // WAL is a property of the file: set once, by the first node to open it.
  // Switching needs the file to itself and SQLite answers "busy" at once
  // rather than calling the busy handler, so the wait is ours here.
  const int64_t started_ms = MonotonicMs();
  for (int attempt = 0;; ++attempt) {
    Result<std::string> mode = QueryText(db, "PRAGMA journal_mode");
    // The mode is asked for first, so a file already in WAL mode needs no exclusive access here.
    if (mode.ok() && *mode != "wal") mode = QueryText(db, "PRAGMA journal_mode = WAL");
    if (mode.ok()) {
      if (*mode == "wal") break;
      return Status::Error(host_path + ": the database cannot use a write-ahead log (journal mode stays \"" + *mode +
                           "\"); keep it on a local, writable file system");
    }
    const int code = sqlite3_extended_errcode(db.handle()) & 0xff;
    // Only a busy or locked file is tried again, with `attempt` choosing the nap. Any other error,
    // or the end of the wait, returns the last failure.
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || !NapOnce(db.state_.get(), attempt, started_ms)) {
      return mode.status();
    }
  }
  // This setting belongs to the connection and is not stored in the file, so every open has to
  // make it.
  const char* synchronous = options.durability == DatabaseDurability::kDurable ? "PRAGMA synchronous = FULL"
                                                                                : "PRAGMA synchronous = NORMAL";
  if (Status s = db.Exec(synchronous); !s.ok()) return s;
  if (Status s = db.Exec("PRAGMA foreign_keys = ON"); !s.ok()) return s;
  for (const SchemaModule& module : modules) {
    if (Status s = MigrateModule(db, module); !s.ok()) return s;
  }
  return db;
}

// A moved-from statement holds null, which sqlite3_finalize accepts.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), bind_status_(std::move(other.bind_status_)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is released before its pointer is overwritten; the self-check
    // above keeps a self-assignment from finalizing the statement it is to keep.
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
    bind_status_ = std::move(other.bind_status_);
  }
  return *this;
}

// Only the first failure is kept, as later ones may merely follow from it. Step then refuses to
// run until Reset clears it.
void SqliteStatement::Note(int code, const char* what) {
  if (code != SQLITE_OK && bind_status_.ok()) bind_status_ = FailureOf(db_, what, code);
}

// Parameters can be bound only before the first Step or after a Reset; in mid-run SQLite refuses
// with a misuse code, which Note records.
void SqliteStatement::BindInt(int index, int64_t value) {
  Note(sqlite3_bind_int64(statement_, index, value), "cannot bind a number");
}

void SqliteStatement::BindText(int index, std::string_view value) {
  // A non-null pointer even for "", which would otherwise bind NULL.
  Note(sqlite3_bind_text64(statement_, index, value.empty() ? "" : value.data(), value.size(), SQLITE_TRANSIENT,
                           SQLITE_UTF8),
       "cannot bind a text");
}

void SqliteStatement::BindBlob(int index, std::span<const uint8_t> value) {
  // Gives an empty blob a non-null pointer, since a null one would bind NULL. With size 0 the byte
  // is not read.
  static const uint8_t kEmpty = 0;
  Note(sqlite3_bind_blob64(statement_, index, value.empty() ? &kEmpty : value.data(), value.size(), SQLITE_TRANSIENT),
       "cannot bind a blob");
}

Result<bool> SqliteStatement::Step() {
  // Covers a default-made or moved-from statement, and SQL holding nothing to compile, for which
  // SQLite succeeds with a null statement.
  if (statement_ == nullptr) return Status::Error("no statement prepared");
  if (!bind_status_.ok()) return bind_status_;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string sql = sqlite3_sql(statement_) != nullptr ? sqlite3_sql(statement_) : "";
  // Built before the reset, while the connection's message still belongs to this failure.
  Status failure = FailureOf(db_, "\"" + sql.substr(0, 60) + "\" failed", rc);
  sqlite3_reset(statement_);
  return failure;
}

// Rows are stepped over and dropped. Success and failure both end in Reset, so a kept statement
// needs its values bound again before the next Run.
Status SqliteStatement::Run() {
  for (;;) {
    Result<bool> row = Step();
    if (!row.ok()) {
      Reset();
      return row.status();
    }
    if (!*row) break;
  }
  Reset();
  return Status::Ok();
}

void SqliteStatement::Reset() {
  if (statement_ == nullptr) return;
  // The result is ignored because it would only repeat the error of the last step.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  bind_status_ = Status::Ok();
}

// A NULL column reads as 0.
int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view SqliteStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // SQL NULL becomes an empty view, so the caller cannot tell it from "".
  if (text == nullptr) return {};
  // The size is asked for after the text, because fetching the text may convert the value to UTF-8
  // and change its length.
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::span<const uint8_t> SqliteStatement::Blob(int column) const {
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  // SQLite returns null for a zero-length blob as well as for NULL; both give an empty span.
  if (blob == nullptr) return {};
  return std::span<const uint8_t>(blob, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

Result<SqliteTransaction> SqliteTransaction::Begin(SqliteDb& db, Kind kind) {
  // A plain BEGIN takes no lock yet: a read transaction gets its view of the data at its first
  // read, not here.
  if (Status s = db.Exec(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); !s.ok()) return s;
  return SqliteTransaction(db.state_.get());
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteTransaction::~SqliteTransaction() {
  // Autocommit is 0 while a transaction is open. SQLite may have rolled back by itself after a
  // serious error, and then there is nothing left to undo.
  if (db_ != nullptr && db_->db != nullptr && sqlite3_get_autocommit(db_->db) == 0) {
    sqlite3_exec(db_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Status SqliteTransaction::Commit() {
  if (db_ == nullptr) return Status::Error("the transaction has already ended");
  // Given up before COMMIT runs, so whatever the outcome, the destructor does nothing more and a
  // second Commit gets the error above.
  SqliteDbState* db = std::exchange(db_, nullptr);
  Status s = ExecOn(db, "COMMIT");
  // A commit that failed (busy past the wait, a full disk) leaves the
  // transaction open; nothing of it may stay.
  if (!s.ok() && sqlite3_get_autocommit(db->db) == 0) sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
  // Reports how the COMMIT went; the result of a rollback after it is not looked at.
  return s;
}

}  // namespace qelmo
