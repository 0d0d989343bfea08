#include "door/core/caller_counts.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/door_exit.h"
#include "door/core/session_state.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// The tests run without a clock: each count is made at the zero time.
constexpr WallTime kNoClock{};

// Without a user record the totals are what the host gave plus this
// session, a figure not given counting from the session alone; free files
// count as downloads but not as K.
TEST(CallerCountsTest, TotalsWithoutAUserRecord) {
  SessionState d;
  d.caller.given.downloads = 20;
  d.caller.given.download_k = 2500;  // uploads and their K not given
  EXPECT_EQ(CurrentTotals(d).downloads, 20);
  EXPECT_EQ(CurrentTotals(d).uploads, 0);
  CountDownload(d, 117, false, kNoClock);
  CountDownload(d, 50, true, kNoClock);
  CountUpload(d, 87, kNoClock);
  const CallerTotals t = CurrentTotals(d);
  EXPECT_EQ(t.downloads, 22);
  EXPECT_EQ(t.download_k, 2617);
  EXPECT_EQ(t.uploads, 1);
  EXPECT_EQ(t.upload_k, 87);
  EXPECT_EQ(d.caller.session.download_k, 117);
}

// A DOOR.SYS gets absolute figures from start-up's, so each write stands
// on its own: lines 29 and 30 after two downloads are start + 2 and start +
// the K, whatever happened to the file in between; without a base for
// line 30 (MBSE's daily limit there) it is left alone.
TEST(CallerCountsTest, DoorSysGetsStartUpFiguresPlusTheSession) {
  TempDir dir;
  std::string lines;
  for (int n = 1; n <= 31; ++n) {
    lines += n == 1 ? "COM1:" : n == 15 ? "50" : n == 19 ? "45" : n == 20 ? "GR" : n == 10 ? "Jane" : "0";
    lines += "\r\n";
  }
  dir.Write("DOOR.SYS", lines);
  SessionState d;
  d.drop_location.name = "DOOR.SYS";
  d.drop_location.host_path = dir.Path("DOOR.SYS");
  d.drop_location.format = DropFormat::kDoorSys;
  d.caller.door_sys_downloads = 20;
  d.caller.door_sys_k_today = 120;
  CountDownload(d, 100, false, kNoClock);
  CountDownload(d, 17, false, kNoClock);
  std::string want = lines;
  const size_t line29 = [&] {
    size_t at = 0;
    for (int n = 1; n < 29; ++n) at = want.find("\r\n", at) + 2;
    return at;
  }();
  want.replace(line29, 6, "22\r\n237\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);

  d.caller.door_sys_k_today.reset();
  CountDownload(d, 1, false, kNoClock);
  want.replace(line29, 2, "23");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);
}

// A caller whose host gives no counts (a DOOR32.SYS): the door's ledger.
SessionState LedgerCaller(std::optional<int32_t> number = 7, const std::string& name = "Jane Caller") {
  SessionState d;
  d.drop_location.format = DropFormat::kDoor32;
  d.caller.format = DropFormat::kDoor32;
  d.caller.user_number = number;
  d.caller.name = name;
  return d;
}

int64_t LedgerRows(const std::string& path) {
  Result<SqliteDb> db = OpenLedger(path);
  if (!db.ok()) return -1;
  Result<SqliteStatement> count = db->Prepare("SELECT count(*) FROM caller_ledger");
  if (!count.ok()) return -1;
  Result<bool> row = count->Step();
  return row.ok() && *row ? count->Int(0) : -1;
}

// Without counts from the host, a second call starts from what the first
// moved: the ledger's figures plus the session's; the same number under
// another name starts from nothing.
TEST(CallerCountsTest, TheLedgerCarriesCountsFromOneCallToTheNext) {
  TempDir dir;
  const std::string path = dir.Path("qelmo.db");
  {
    SessionState first = LedgerCaller();
    ASSERT_EQ(StartLedger(first, path, kNoClock), "");
    EXPECT_FALSE(CountsUnknown(first));
    CountDownload(first, 117, false, kNoClock);
    CountDownload(first, 50, true, kNoClock);
    CountUpload(first, 87, kNoClock);
  }
  SessionState second = LedgerCaller();
  ASSERT_EQ(StartLedger(second, path, kNoClock), "");
  EXPECT_EQ(KTodayAtStartUp(second), 117);
  CountDownload(second, 10, false, kNoClock);
  const CallerTotals t = CurrentTotals(second);
  EXPECT_EQ(t.downloads, 3);
  EXPECT_EQ(t.download_k, 127);
  EXPECT_EQ(t.uploads, 1);
  EXPECT_EQ(t.upload_k, 87);

  SessionState other = LedgerCaller(7, "Joe Newcomer");
  ASSERT_EQ(StartLedger(other, path, kNoClock), "");
  EXPECT_EQ(CurrentTotals(other).downloads, 0);
  EXPECT_EQ(KTodayAtStartUp(other), 0);
}

// Where the host gives a figure, that figure is the count and the ledger
// never writes it: a host that gives all of them (a user record, a
// Synchronet DOOR.SYS) leaves no row; WWIV's DOOR.SYS, without K today,
// has only that in its row.
TEST(CallerCountsTest, TheLedgerKeepsOnlyWhatTheHostDoesNot) {
  TempDir dir;
  const std::string path = dir.Path("qelmo.db");
  SessionState record = LedgerCaller();
  record.user_record.path = dir.Path("EXITINFO.BBS");  // never read: the host gives every figure
  EXPECT_EQ(StartLedger(record, path, kNoClock), "");
  EXPECT_FALSE(FieldsTheHostLeaves(record).any());

  SessionState synchronet = LedgerCaller();
  synchronet.caller.given = HostCounts{20, 20, 100, 2500, 120, 1000, true};
  EXPECT_EQ(StartLedger(synchronet, path, kNoClock), "");
  CountDownload(synchronet, 117, false, kNoClock);
  CountUpload(synchronet, 10, kNoClock);
  EXPECT_EQ(CurrentTotals(synchronet).downloads, 21);
  EXPECT_FALSE(dir.Exists("qelmo.db"));  // not even opened

  SessionState wwiv = LedgerCaller();
  wwiv.caller.given.uploads = 20;
  wwiv.caller.given.downloads = 20;
  wwiv.caller.given.upload_k = 100;
  wwiv.caller.given.download_k = 2500;
  ASSERT_EQ(StartLedger(wwiv, path, kNoClock), "");
  CountDownload(wwiv, 117, false, kNoClock);
  EXPECT_EQ(LedgerRows(path), 1);
  SessionState again = LedgerCaller();
  again.caller.given = wwiv.caller.given;
  ASSERT_EQ(StartLedger(again, path, kNoClock), "");
  EXPECT_EQ(KTodayAtStartUp(again), 117);
  EXPECT_EQ(again.caller.ledger.base.downloads, 0);
  EXPECT_EQ(again.caller.ledger.base.download_k, 0);
  EXPECT_EQ(CurrentTotals(again).download_k, 2500);
}

// A database that cannot be reached leaves the counts unknown, with a
// warning for the sysop; each transfer still counts in the session, still
// writes what else it writes, and then reports the ledger's failure.
TEST(CallerCountsTest, AnUnreachableLedgerLeavesTheCountsUnknownAndEachWriteFails) {
  TempDir dir;
  dir.MakeDir("qelmo.db");  // a directory where the file should be
  SessionState d = LedgerCaller();
  const std::string warning = StartLedger(d, dir.Path("qelmo.db"), kNoClock);
  EXPECT_NE(warning.find("only free files may be downloaded"), std::string::npos) << warning;
  EXPECT_TRUE(CountsUnknown(d));
  EXPECT_THROW(CountDownload(d, 117, false, kNoClock), DoorError);
  EXPECT_THROW(CountUpload(d, 87, kNoClock), DoorError);
  EXPECT_EQ(CurrentTotals(d).downloads, 1);
  EXPECT_EQ(CurrentTotals(d).upload_k, 87);

  SessionState unreachable = LedgerCaller();
  const std::string why = StartLedger(unreachable, Status::DosError(kDosPathNotFound, "the database cannot be reached"),
                                     kNoClock);
  EXPECT_NE(why.find("the database cannot be reached"), std::string::npos) << why;
  EXPECT_TRUE(CountsUnknown(unreachable));
  try {
    CountDownload(unreachable, 1, false, kNoClock);
    ADD_FAILURE() << "no error";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.code(), kErrPathNotFound);
    EXPECT_NE(std::string(e.what()).find("not written"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qelmo
