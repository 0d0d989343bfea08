#include "door/core/caller_counts.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Without a user record the totals are what the host gave plus this
// session, a figure not given counting from the session alone; free files
// count as downloads but not as K.
TEST(CallerCountsTest, TotalsWithoutAUserRecord) {
  Door d;
  d.session.caller.given.downloads = 20;
  d.session.caller.given.download_k = 2500;  // uploads and their K not given
  EXPECT_EQ(CurrentTotals(d).downloads, 20);
  EXPECT_EQ(CurrentTotals(d).uploads, 0);
  CountDownload(d, 117, false);
  CountDownload(d, 50, true);
  CountUpload(d, 87);
  const CallerTotals t = CurrentTotals(d);
  EXPECT_EQ(t.downloads, 22);
  EXPECT_EQ(t.download_k, 2617);
  EXPECT_EQ(t.uploads, 1);
  EXPECT_EQ(t.upload_k, 87);
  EXPECT_EQ(d.session.caller.session.download_k, 117);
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
  Door d;
  d.session.drop_location.name = "DOOR.SYS";
  d.session.drop_location.host_path = dir.Path("DOOR.SYS");
  d.session.drop_location.format = DropFormat::kDoorSys;
  d.session.caller.door_sys_downloads = 20;
  d.session.caller.door_sys_k_today = 120;
  CountDownload(d, 100, false);
  CountDownload(d, 17, false);
  std::string want = lines;
  const size_t line29 = [&] {
    size_t at = 0;
    for (int n = 1; n < 29; ++n) at = want.find("\r\n", at) + 2;
    return at;
  }();
  want.replace(line29, 6, "22\r\n237\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);

  d.session.caller.door_sys_k_today.reset();
  CountDownload(d, 1, false);
  want.replace(line29, 2, "23");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);
}

// A caller whose host gives no counts (a DOOR32.SYS): the door's ledger.
Door LedgerCaller(std::optional<int32_t> number = 7, const std::string& name = "Jane Caller") {
  Door d;
  d.session.drop_location.format = DropFormat::kDoor32;
  d.session.caller.format = DropFormat::kDoor32;
  d.session.caller.user_number = number;
  d.session.caller.name = name;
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
    Door first = LedgerCaller();
    ASSERT_EQ(StartLedger(first, path), "");
    EXPECT_FALSE(CountsUnknown(first));
    CountDownload(first, 117, false);
    CountDownload(first, 50, true);
    CountUpload(first, 87);
  }
  Door second = LedgerCaller();
  ASSERT_EQ(StartLedger(second, path), "");
  EXPECT_EQ(KTodayAtStartUp(second), 117);
  CountDownload(second, 10, false);
  const CallerTotals t = CurrentTotals(second);
  EXPECT_EQ(t.downloads, 3);
  EXPECT_EQ(t.download_k, 127);
  EXPECT_EQ(t.uploads, 1);
  EXPECT_EQ(t.upload_k, 87);

  Door other = LedgerCaller(7, "Joe Newcomer");
  ASSERT_EQ(StartLedger(other, path), "");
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
  Door record = LedgerCaller();
  record.session.user_record.path = dir.Path("EXITINFO.BBS");  // never read: the host gives every figure
  EXPECT_EQ(StartLedger(record, path), "");
  EXPECT_FALSE(FieldsTheHostLeaves(record).any());

  Door synchronet = LedgerCaller();
  synchronet.session.caller.given = HostCounts{20, 20, 100, 2500, 120, 1000, true};
  EXPECT_EQ(StartLedger(synchronet, path), "");
  CountDownload(synchronet, 117, false);
  CountUpload(synchronet, 10);
  EXPECT_EQ(CurrentTotals(synchronet).downloads, 21);
  EXPECT_FALSE(dir.Exists("qelmo.db"));  // not even opened

  Door wwiv = LedgerCaller();
  wwiv.session.caller.given.uploads = 20;
  wwiv.session.caller.given.downloads = 20;
  wwiv.session.caller.given.upload_k = 100;
  wwiv.session.caller.given.download_k = 2500;
  ASSERT_EQ(StartLedger(wwiv, path), "");
  CountDownload(wwiv, 117, false);
  EXPECT_EQ(LedgerRows(path), 1);
  Door again = LedgerCaller();
  again.session.caller.given = wwiv.session.caller.given;
  ASSERT_EQ(StartLedger(again, path), "");
  EXPECT_EQ(KTodayAtStartUp(again), 117);
  EXPECT_EQ(again.session.caller.ledger.base.downloads, 0);
  EXPECT_EQ(again.session.caller.ledger.base.download_k, 0);
  EXPECT_EQ(CurrentTotals(again).download_k, 2500);
}

// A database that cannot be reached leaves the counts unknown, with a
// warning for the sysop; each transfer still counts in the session, still
// writes what else it writes, and then reports the ledger's failure.
TEST(CallerCountsTest, AnUnreachableLedgerLeavesTheCountsUnknownAndEachWriteFails) {
  TempDir dir;
  dir.MakeDir("qelmo.db");  // a directory where the file should be
  Door d = LedgerCaller();
  const std::string warning = StartLedger(d, dir.Path("qelmo.db"));
  EXPECT_NE(warning.find("only free files may be downloaded"), std::string::npos) << warning;
  EXPECT_TRUE(CountsUnknown(d));
  EXPECT_THROW(CountDownload(d, 117, false), DoorError);
  EXPECT_THROW(CountUpload(d, 87), DoorError);
  EXPECT_EQ(CurrentTotals(d).downloads, 1);
  EXPECT_EQ(CurrentTotals(d).upload_k, 87);

  Door unreachable = LedgerCaller();
  const std::string why = StartLedger(unreachable, Status::DosError(kDosPathNotFound, "the database cannot be reached"));
  EXPECT_NE(why.find("the database cannot be reached"), std::string::npos) << why;
  EXPECT_TRUE(CountsUnknown(unreachable));
  try {
    CountDownload(unreachable, 1, false);
    ADD_FAILURE() << "no error";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.code(), kErrPathNotFound);
    EXPECT_NE(std::string(e.what()).find("not written"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qelmo
