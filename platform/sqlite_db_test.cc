/*
 * Exercises opening, migrating and locking a SQLite file through the real library, with a fresh
 * path in a temporary directory for each test. Two versions of one small schema play the older and
 * the newer program, and helpers add and count rows so that a test can tell what survived. The
 * locking tests fork children and order them with pipes: one byte, or the end of the stream, says
 * when a side may go on. A child reports only through its exit code, so each failing stage in it
 * returns a number of its own.
 */
#include "platform/sqlite_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

// A module's version is the number of its steps that have run: one step here gives version 1, the
// two below give version 2.
constexpr std::string_view kOneStep[] = {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL);"};
// The first step repeats kOneStep word for word, so a file made with that list needs just the
// second. SQLite accepts a NOT NULL column added to an existing table only with a non-null
// default, which also lets AddNote leave `node` out.
constexpr std::string_view kTwoSteps[] = {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL);",
                                          "ALTER TABLE notes ADD COLUMN node INTEGER NOT NULL DEFAULT 0;"};
const SchemaModule kNotesV1 = {"notes", kOneStep};
const SchemaModule kNotesV2 = {"notes", kTwoSteps};

Result<SqliteDb> Open(const std::string& path, const SchemaModule& module, DatabaseOptions options = {}) {
  const SchemaModule modules[] = {module};
  return OpenDatabase(path, options, modules);
}

// The bind result is not looked at here, because a failed bind comes back as the error of the step
// that follows.
Status AddNote(SqliteDb& db, std::string_view text) {
  Result<SqliteStatement> insert = db.Prepare("INSERT INTO notes (text) VALUES (?1)");
  if (!insert.ok()) return insert.status();
  insert->BindText(1, text);
  return insert->Run();
}

// Failure gives -1, which no count can equal, so a broken query fails the caller's comparison
// instead of passing for an empty table.
int64_t CountNotes(SqliteDb& db) {
  Result<SqliteStatement> count = db.Prepare("SELECT count(*) FROM notes");
  if (!count.ok()) return -1;
  Result<bool> row = count->Step();
  return row.ok() && *row ? count->Int(0) : -1;
}

// Runs `body` in a child process; its exit code is body's result.
pid_t InChild(const std::function<int()>& body) {
  // The child ends in _exit, so it never returns into the test body and runs no atexit handlers.
  // Destructors of the enclosing test's pipes and fixture therefore run only in the parent.
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// ASSERT_EQ needs a function returning void, and a failure recorded in a forked child would not
// reach the parent. The children's int-returning bodies therefore call write themselves and turn
// an error into an exit code.
void Signal(int fd) { ASSERT_EQ(write(fd, "x", 1), 1); }
// End of stream and a read error both count as no signal.
bool AwaitSignal(int fd) {
  char c;
  return read(fd, &c, 1) == 1;
}

struct Pipe {
  // A descriptor set to -1 is skipped by the destructor; a test that closes an end early must set
  // it so, or the number is closed twice.
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int read_end() const { return fds[0]; }
  int write_end() const { return fds[1]; }
};

class SqliteDbTest : public ::testing::Test {
 protected:
  // Must stay ahead of path_, whose initializer uses it: members are initialized in declaration
  // order.
  TempDir dir_;
  std::string path_ = dir_.Path("qelmo.db");
};

TEST_F(SqliteDbTest, CreatesAGroupWritableWalDatabaseWithTheModuleTables) {
  // A mask of 022 would strip the group's write bit, making 0664 impossible. The old mask is put
  // back before the first assertion, so an early return cannot leave it changed for later tests.
  const mode_t old_mask = umask(002);
  Result<SqliteDb> db = Open(path_, kNotesV1);
  umask(old_mask);
  ASSERT_TRUE(db.ok()) << db.status().ToString();
  ASSERT_TRUE(AddNote(*db, "first").ok());
  EXPECT_EQ(CountNotes(*db), 1);
  Result<int> version = db->SchemaVersion("notes");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(*version, 1);

  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);  // every node's user in the group may write it
  // Looked at while `db` is still open and has written a row, since SQLite normally deletes the
  // -wal file when the last connection closes.
  ASSERT_EQ(stat((path_ + "-wal").c_str(), &st), 0) << "not in WAL mode";
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  Result<SqliteStatement> mode = db->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.ok());
  ASSERT_TRUE(*mode->Step());
  EXPECT_EQ(mode->Text(0), "wal");
}

TEST_F(SqliteDbTest, MigratesStepByStepAndKeepsTheRows) {
  {
    Result<SqliteDb> db = Open(path_, kNotesV1);
    ASSERT_TRUE(db.ok()) << db.status().ToString();
    ASSERT_TRUE(AddNote(*db, "kept").ok());
  }
  // The file stands at version 1, so only the ALTER TABLE step may run; repeating step 1 would
  // fail because `notes` already exists.
  Result<SqliteDb> db = Open(path_, kNotesV2);
  ASSERT_TRUE(db.ok()) << db.status().ToString();
  EXPECT_EQ(*db->SchemaVersion("notes"), 2);
  Result<SqliteStatement> select = db->Prepare("SELECT text, node FROM notes");
  ASSERT_TRUE(select.ok()) << select.status().ToString();
  ASSERT_TRUE(*select->Step());
  EXPECT_EQ(select->Text(0), "kept");
  EXPECT_EQ(select->Int(1), 0);
  // Opening again changes nothing.
  Result<SqliteDb> again = Open(path_, kNotesV2);
  ASSERT_TRUE(again.ok()) << again.status().ToString();
  EXPECT_EQ(CountNotes(*again), 1);
}

TEST_F(SqliteDbTest, RefusesAFileMadeByANewerRelease) {
  ASSERT_TRUE(Open(path_, kNotesV2).ok());
  // The file records version 2 while this module knows one step, so the open must fail rather than
  // work on tables it does not know.
  Result<SqliteDb> older = Open(path_, kNotesV1);
  ASSERT_FALSE(older.ok());
  EXPECT_NE(older.status().reason().find(path_), std::string::npos) << older.status().reason();
  EXPECT_NE(older.status().reason().find("newer than this program knows"), std::string::npos);
  Result<SqliteDb> newer = Open(path_, kNotesV2);
  ASSERT_TRUE(newer.ok());
  EXPECT_EQ(*newer->SchemaVersion("notes"), 2);  // untouched
}

TEST_F(SqliteDbTest, AFailedStepLeavesTheFileAsItWas) {
  // Step 1 is valid and step 2 is a syntax error, so the failure comes after a table has already
  // been created and that work has to be undone too.
  constexpr std::string_view kBroken[] = {"CREATE TABLE half (x INTEGER);", "CREATE TABLE broken (;"};
  const SchemaModule broken = {"broken", kBroken};
  Result<SqliteDb> db = Open(path_, broken);
  ASSERT_FALSE(db.ok());
  EXPECT_NE(db.status().reason().find("step 2 of the broken tables"), std::string::npos) << db.status().reason();
  // Opening with no modules runs no steps, which shows the file just as the failed open left it.
  Result<SqliteDb> plain = OpenDatabase(path_, {}, {});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain->SchemaVersion("broken"), 0);
  // SQLite resolves table names while preparing, so a failed Prepare is enough to show that `half`
  // does not exist.
  EXPECT_FALSE(plain->Prepare("SELECT x FROM half").ok()) << "step 1 stayed without its version";
}

TEST_F(SqliteDbTest, RefusesWhatIsNoDatabaseFileWithTheFix) {
  struct Case {
    const char* what;
    std::string path;
    // Puts the obstacle at the path before the open. The missing-directory case leaves it empty,
    // as the absent parent is the obstacle.
    std::function<void(const std::string&)> make;
    const char* expected;
  };
  const Case cases[] = {
      {"a FIFO", dir_.Path("fifo.db"), [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "no regular file"},
      {"a directory", dir_.Path("dir.db"), [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
       "cannot open or create"},
      {"garbage", dir_.Path("garbage.db"), [this](const std::string&) { dir_.Write("garbage.db", std::string(4096, 'x')); },
       "not a database"},
      {"a missing directory", dir_.Path("no/such/qelmo.db"), [](const std::string&) {},
       "check that the directory exists"},
  };
  for (const Case& c : cases) {
    c.make(c.path);
    Result<SqliteDb> db = Open(c.path, kNotesV1);
    ASSERT_FALSE(db.ok()) << c.what;
    // The reason must carry both the path and the clue for its case, so that the message alone
    // tells which file to look at and what is wrong.
    EXPECT_NE(db.status().reason().find(c.path), std::string::npos) << c.what << ": " << db.status().reason();
    EXPECT_NE(db.status().reason().find(c.expected), std::string::npos) << c.what << ": " << db.status().reason();
  }
}

TEST_F(SqliteDbTest, AnUncommittedTransactionRollsBack) {
  Result<SqliteDb> db = Open(path_, kNotesV1);
  ASSERT_TRUE(db.ok());
  {
    // Leaving this block destroys the transaction without a Commit, and that alone must undo the
    // insert.
    Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
    ASSERT_TRUE(transaction.ok());
    ASSERT_TRUE(AddNote(*db, "lost").ok());
  }
  EXPECT_EQ(CountNotes(*db), 0);
  // SQLite does not nest BEGIN, so a second one on the same connection succeeds only if the first
  // transaction has really ended.
  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
  ASSERT_TRUE(transaction.ok()) << "the rollback left a transaction open";
  ASSERT_TRUE(AddNote(*db, "kept").ok());
  ASSERT_TRUE(transaction->Commit().ok());
  EXPECT_EQ(CountNotes(*db), 1);
  // The first Commit closed the transaction, so a second has nothing to commit and must report an
  // error.
  EXPECT_FALSE(transaction->Commit().ok());
}

TEST_F(SqliteDbTest, ABindFailureIsReportedByTheStep) {
  Result<SqliteDb> db = Open(path_, kNotesV1);
  ASSERT_TRUE(db.ok());
  Result<SqliteStatement> insert = db->Prepare("INSERT INTO notes (text) VALUES (?1)");
  ASSERT_TRUE(insert.ok());
  // The statement has only ?1, so index 7 is out of range. The error has to be kept until Step,
  // which must then insert nothing.
  insert->BindText(7, "no such parameter");
  Result<bool> step = insert->Step();
  ASSERT_FALSE(step.ok());
  EXPECT_NE(step.status().reason().find(path_), std::string::npos) << step.status().reason();
  EXPECT_EQ(CountNotes(*db), 0);
}

// A writer in another process holds the write lock; ours waits for it
// (the busy handler asks give_up between naps, which is when we let the
// other commit) and then writes.
TEST_F(SqliteDbTest, AWriterWaitsForAnotherProcessesTransaction) {
  // Creates the tables up front and closes the connection within this statement, so no open SQLite
  // handle is carried across the fork.
  ASSERT_TRUE(Open(path_, kNotesV1).ok());
  Pipe held;
  Pipe release;
  const pid_t child = InChild([&] {
    Result<SqliteDb> db = Open(path_, kNotesV1);
    if (!db.ok()) return 10;
    Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
    if (!transaction.ok() || !AddNote(*db, "theirs").ok()) return 11;
    // Reports that the write lock is held, then keeps it until the parent answers.
    if (write(held.write_end(), "x", 1) != 1 || !AwaitSignal(release.read_end())) return 12;
    return transaction->Commit().ok() ? 0 : 13;
  });
  // Without this the parent could take the lock first and never have to wait.
  ASSERT_TRUE(AwaitSignal(held.read_end()));
  bool waited = false;
  DatabaseOptions options;
  // Signals once, on the first call, as the child reads a single byte; returning false means keep
  // waiting.
  options.give_up = [&] {
    if (!waited) Signal(release.write_end());
    waited = true;
    return false;
  };
  Result<SqliteDb> db = Open(path_, kNotesV1, options);
  ASSERT_TRUE(db.ok()) << db.status().ToString();
  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
  ASSERT_TRUE(transaction.ok()) << transaction.status().ToString();
  ASSERT_TRUE(AddNote(*db, "ours").ok());
  ASSERT_TRUE(transaction->Commit().ok());
  EXPECT_TRUE(waited);
  EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(CountNotes(*db), 2);
}

TEST_F(SqliteDbTest, AWaitThatRunsOutOrIsGivenUpIsAnErrorNamingTheFile) {
  ASSERT_TRUE(Open(path_, kNotesV1).ok());
  Pipe held;
  Pipe release;
  const pid_t child = InChild([&] {
    Result<SqliteDb> db = Open(path_, kNotesV1);
    if (!db.ok()) return 10;
    Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
    if (!transaction.ok()) return 11;
    if (write(held.write_end(), "x", 1) != 1 || !AwaitSignal(release.read_end())) return 12;
    return transaction->Commit().ok() ? 0 : 13;
  });
  ASSERT_TRUE(AwaitSignal(held.read_end()));
  // The first round has no give_up and runs out after 100 ms. The second has the long limit, but
  // give_up says yes when first asked, so `asked` must end at 1. Both must end in the same lock
  // error.
  for (bool hang_up : {false, true}) {
    DatabaseOptions options;
    options.wait_ms = hang_up ? kDatabaseWaitMs : 100;
    int asked = 0;
    if (hang_up) options.give_up = [&] { return ++asked > 0; };
    // Opening a file whose tables are current has to work while the child holds the write lock;
    // only Begin may fail.
    Result<SqliteDb> db = Open(path_, kNotesV1, options);
    ASSERT_TRUE(db.ok()) << db.status().ToString();
    Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
    ASSERT_FALSE(transaction.ok()) << "hang_up " << hang_up;
    EXPECT_EQ(transaction.status().dos_code(), kDosLockViolation);
    EXPECT_NE(transaction.status().reason().find(path_), std::string::npos) << transaction.status().reason();
    EXPECT_NE(transaction.status().reason().find("locked"), std::string::npos) << transaction.status().reason();
    if (hang_up) {
      EXPECT_EQ(asked, 1);
    }
  }
  // Sent after both rounds, so that the child holds the lock through each of them.
  Signal(release.write_end());
  EXPECT_EQ(WaitForChild(child), 0);
}

// Sixteen nodes start at once on a board without a database: every one
// creates, migrates, writes, and none fails.
TEST_F(SqliteDbTest, SixteenProcessesOpeningANewDatabaseAtOnceAllGetIt) {
  constexpr int kNodes = 16;
  Pipe start;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    children.push_back(InChild([&, node] {
      // The read below sees end of stream only once every copy of the write end is closed, and the
      // fork gave this child one of its own.
      close(start.write_end());
      char c;
      if (read(start.read_end(), &c, 1) != 0) return 9;  // released by the close
      Result<SqliteDb> db = Open(path_, kNotesV2);
      if (!db.ok()) {
        fprintf(stderr, "%s\n", db.status().ToString().c_str());
        return 10;
      }
      Result<SqliteTransaction> transaction = SqliteTransaction::Begin(*db, SqliteTransaction::Kind::kWrite);
      if (!transaction.ok()) return 11;
      Result<SqliteStatement> insert = db->Prepare("INSERT INTO notes (text, node) VALUES ('hello', ?1)");
      if (!insert.ok()) return 12;
      insert->BindInt(1, node);
      if (!insert->Run().ok()) return 13;
      return transaction->Commit().ok() ? 0 : 14;
    }));
  }
  // The last open write end: closing it wakes the waiting children together, where a byte would
  // have woken just one.
  close(start.write_end());
  start.fds[1] = -1;
  for (pid_t child : children) EXPECT_EQ(WaitForChild(child), 0);
  // One row from each of the 16 children and version 2 show that no insert was lost and the steps
  // were not applied twice.
  Result<SqliteDb> db = Open(path_, kNotesV2);
  ASSERT_TRUE(db.ok()) << db.status().ToString();
  EXPECT_EQ(CountNotes(*db), kNodes);
  EXPECT_EQ(*db->SchemaVersion("notes"), 2);
}

}  // namespace
}  // namespace qelmo
