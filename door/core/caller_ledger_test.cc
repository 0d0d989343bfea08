#include "door/core/caller_ledger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/held_write_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

pid_t InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

WallTime At(int year, int month, int day, int hour = 12) {
  WallTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  return t;
}

constexpr LedgerFields kAll{true, true, true, true, true};

LedgerFigures Download(int64_t k) {
  LedgerFigures f;
  f.downloads = 1;
  f.download_k = k;
  f.k_today = k;
  return f;
}

class CallerLedgerTest : public ::testing::Test {
 protected:
  SqliteDb Open(int wait_ms = kDatabaseWaitMs) {
    Result<SqliteDb> db = OpenLedger(path_, wait_ms);
    EXPECT_TRUE(db.ok()) << db.status().ToString();
    return db.ok() ? std::move(*db) : SqliteDb();
  }
  LedgerFigures Read(const LedgerKey& key, const WallTime& when) {
    SqliteDb db = Open();
    Result<LedgerFigures> f = ReadLedger(db, key, when);
    EXPECT_TRUE(f.ok()) << f.status().ToString();
    return f.ok() ? *f : LedgerFigures{};
  }
  int64_t Rows() {
    SqliteDb db = Open();
    Result<SqliteStatement> count = db.Prepare("SELECT count(*) FROM caller_ledger");
    EXPECT_TRUE(count.ok());
    Result<bool> row = count->Step();
    return row.ok() && *row ? count->Int(0) : -1;
  }

  TempDir dir_;
  std::string path_ = dir_.Path("qelmo.db");
  LedgerKey jane_ = *LedgerKeyOf(7, "Jane Caller");
};

// The totals add up over calls; K today belongs to its day: read on the
// next day it is 0, and the first download of a new day starts it again.
TEST_F(CallerLedgerTest, TotalsAddUpAndANewDayStartsKTodayAtZero) {
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(100), At(2024, 6, 1, 9)).ok());
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(17), At(2024, 6, 1, 23)).ok());
    LedgerFigures upload;
    upload.uploads = 1;
    upload.upload_k = 40;
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, upload, At(2024, 6, 1, 23)).ok());
  }
  const LedgerFigures same_day = Read(jane_, At(2024, 6, 1, 23));
  EXPECT_EQ(same_day.downloads, 2);
  EXPECT_EQ(same_day.download_k, 117);
  EXPECT_EQ(same_day.uploads, 1);
  EXPECT_EQ(same_day.upload_k, 40);
  EXPECT_EQ(same_day.k_today, 117);
  EXPECT_EQ(Read(jane_, At(2024, 6, 2, 0)).k_today, 0);
  EXPECT_EQ(Read(jane_, At(2024, 6, 2, 0)).download_k, 117);
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(5), At(2024, 6, 2, 0)).ok());
  }
  const LedgerFigures next_day = Read(jane_, At(2024, 6, 2, 1));
  EXPECT_EQ(next_day.k_today, 5);
  EXPECT_EQ(next_day.download_k, 122);
  EXPECT_EQ(next_day.downloads, 3);
  // The same date of another year is another day.
  EXPECT_EQ(Read(jane_, At(2025, 6, 2, 1)).k_today, 0);
}

// The key is the host's number and the name without regard to case or
// outer blanks: another name under the same number (a number the host gave
// to a new caller) is another caller starting at zero, and a name without
// a number is yet another; neither name nor number is no key at all.
TEST_F(CallerLedgerTest, KeyedByNumberAndNameTogether) {
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(100), At(2024, 6, 1)).ok());
  }
  EXPECT_EQ(Read(*LedgerKeyOf(7, "  JANE caller "), At(2024, 6, 1)).download_k, 100);
  EXPECT_EQ(Read(*LedgerKeyOf(7, "Joe Newcomer"), At(2024, 6, 1)).downloads, 0);
  EXPECT_EQ(Read(*LedgerKeyOf(8, "Jane Caller"), At(2024, 6, 1)).downloads, 0);
  const std::optional<LedgerKey> unnumbered = LedgerKeyOf(std::nullopt, "Jane Caller");
  ASSERT_TRUE(unnumbered);
  EXPECT_EQ(unnumbered->user_number, kNoUserNumber);
  EXPECT_EQ(Read(*unnumbered, At(2024, 6, 1)).downloads, 0);
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, *LedgerKeyOf(7, "Joe Newcomer"), "Joe Newcomer", kAll, Download(3), At(2024, 6, 1)).ok());
  }
  EXPECT_EQ(Read(jane_, At(2024, 6, 1)).download_k, 100);  // the old caller's row is left as it was
  EXPECT_EQ(Rows(), 2);
  EXPECT_FALSE(LedgerKeyOf(std::nullopt, "   "));
  EXPECT_TRUE(LedgerKeyOf(0, ""));  // a number alone still tells callers apart
}

// Only the figures the ledger keeps are written: the others stay as they
// were, even when the transfer had something to add to them; with none
// kept, no row is made at all.
TEST_F(CallerLedgerTest, WritesOnlyTheFiguresItKeeps) {
  LedgerFields k_today_only;
  k_today_only.k_today = true;
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", LedgerFields{}, Download(50), At(2024, 6, 1)).ok());
  }
  EXPECT_EQ(Rows(), 0);
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", k_today_only, Download(50), At(2024, 6, 1)).ok());
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", k_today_only, Download(25), At(2024, 6, 1)).ok());
  }
  const LedgerFigures f = Read(jane_, At(2024, 6, 1));
  EXPECT_EQ(f.k_today, 75);
  EXPECT_EQ(f.downloads, 0);
  EXPECT_EQ(f.download_k, 0);
}

// A write that cannot get the lock in time fails as busy and leaves the
// row as it was; made again once the lock is free, it counts once.
TEST_F(CallerLedgerTest, AWriteThatFailsChangesNothing) {
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(10), At(2024, 6, 1)).ok());
  }
  HeldWriteLock other_node([&] { return Open(); });
  ASSERT_TRUE(other_node.Held());
  {
    SqliteDb db = Open(50);
    const Status busy = AddToLedger(db, jane_, "Jane Caller", kAll, Download(20), At(2024, 6, 1));
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.dos_code(), kDosLockViolation) << busy.ToString();
    EXPECT_NE(busy.reason().find(path_), std::string::npos) << busy.reason();
  }
  EXPECT_EQ(other_node.Release(), 0);
  EXPECT_EQ(Read(jane_, At(2024, 6, 1)).download_k, 10);
  {
    SqliteDb db = Open();
    ASSERT_TRUE(AddToLedger(db, jane_, "Jane Caller", kAll, Download(20), At(2024, 6, 1)).ok());
  }
  EXPECT_EQ(Read(jane_, At(2024, 6, 1)).download_k, 30);
  EXPECT_EQ(Read(jane_, At(2024, 6, 1)).downloads, 2);
}

// Sixteen nodes add to one caller's row at once, each on its own
// connection opened at the same moment on a file none has made yet: every
// count arrives.
TEST_F(CallerLedgerTest, SixteenNodesAtOnceLoseNoCount) {
  constexpr int kNodes = 16;
  constexpr int kEach = 25;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.push_back(InChild([&] {
      close(start[1]);
      char c;
      if (read(start[0], &c, 1) != 0) return 9;
      Result<SqliteDb> db = OpenLedger(path_);
      if (!db.ok()) {
        fprintf(stderr, "%s\n", db.status().ToString().c_str());
        return 10;
      }
      for (int i = 0; i < kEach; ++i) {
        const Status s = AddToLedger(*db, jane_, "Jane Caller", kAll, Download(3), At(2024, 6, 1));
        if (!s.ok()) {
          fprintf(stderr, "%s\n", s.ToString().c_str());
          return 11;
        }
      }
      return 0;
    }));
  }
  close(start[0]);
  close(start[1]);  // all of them go
  for (int node = 0; node < kNodes; ++node) EXPECT_EQ(WaitForChild(nodes[static_cast<size_t>(node)]), 0) << node;
  const LedgerFigures f = Read(jane_, At(2024, 6, 1));
  EXPECT_EQ(f.downloads, kNodes * kEach);
  EXPECT_EQ(f.download_k, 3 * kNodes * kEach);
  EXPECT_EQ(f.k_today, 3 * kNodes * kEach);
}

}  // namespace
}  // namespace qelmo
