/*
 * Runs the session endings against a fake link, a fake clock and a temporary directory, then
 * compares what the caller was sent with what the files hold. DoorFixture gives the door a record
 * in memory that differs from the one on disk, so a test can tell which of them was written.
 * Endings show as a thrown DoorEnded, and keys or a lost carrier are scheduled on the fake clock
 * before the call under test. The hours rule needs no door and is checked from a table.
 */
#include "door/core/door.h"
#include "door/core/session_end.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Sets only the four numbers TransferHoursAllow reads; the text fields for the refusal message are
// left alone.
DoorConfig Window(int start_hour, int start_minute, int end_hour, int end_minute) {
  DoorConfig c;
  c.download_hours_start_hour = start_hour;
  c.download_hours_start_minute = start_minute;
  c.download_hours_end_hour = end_hour;
  c.download_hours_end_minute = end_minute;
  return c;
}

// The rows sit on the edges of each window. For 9:30 to 17:15, the times 8:45 and 18:00 also catch
// a rule that compares minutes without the hour: 45 is past 30 and 0 is before 15, yet both must
// be refused.
TEST(TransferHoursTest, TableOfTimes) {
  struct Case {
    DoorConfig window;
    int hour, minute;
    bool allowed;
  } cases[] = {
      {Window(0, 1, 23, 59), 0, 0, false},  {Window(0, 1, 23, 59), 0, 1, true},
      {Window(0, 1, 23, 59), 23, 58, true}, {Window(0, 1, 23, 59), 23, 59, false},
      {Window(8, 0, 8, 0), 8, 0, false},    {Window(8, 0, 8, 0), 12, 0, false},
      {Window(22, 0, 6, 0), 23, 0, false},  {Window(22, 0, 6, 0), 3, 0, false},
      {Window(9, 30, 17, 15), 9, 29, false}, {Window(9, 30, 17, 15), 9, 30, true},
      {Window(9, 30, 17, 15), 17, 14, true}, {Window(9, 30, 17, 15), 17, 15, false},
      {Window(9, 30, 17, 15), 8, 45, false}, {Window(9, 30, 17, 15), 18, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransferHoursAllow(c.window, c.hour, c.minute), c.allowed) << c.hour << ":" << c.minute;
  }
}

// A door on the fakes, with a user record and a system log in a temp dir.
struct DoorFixture {
  DoorFixture() {
    h.Start(60);
    // The door takes the console over from the harness, while the tests go on steering it through
    // h.link_ptr and h.clock.
    d.console = std::move(h.console);
    d.session.bbs_kind = BbsKind::kRemoteAccess;
    d.config.bbs_path = dir.path() + "/";
    d.session.user_record.path = d.config.bbs_path + "EXITINFO.BBS";
    d.config.bbs_log_file = dir.Path("SYSTEM.LOG");
    d.config.node_number = 1;
    d.session.log_date = "01-Jun-94";
    // Without colours the texts arrive unbroken, which the searches for ">bort" with CR LF and for
    // the whole refusal message depend on.
    d.session.colours = MakeColourSet(false);
    d.session.today_date = "06-01-94";
    // The door's copy differs from the file: the session end must write
    // the file's record with the session's date, never this copy.
    d.session.user_record.record.bytes.assign(kExitInfoLengthRemoteAccess, 'r');
    dir.Write("EXITINFO.BBS", std::string(kExitInfoLengthRemoteAccess, 'o'));
  }
  // The file's record with today's date put in: what a session end writes.
  static std::string Dated(std::string record = std::string(kExitInfoLengthRemoteAccess, 'o')) {
    return record.replace(kExitLastCallDateOffset, kExitLastCallDateLength, "06-01-94");
  }
  std::string Sent() const { return h.link_ptr->Sent(); }
  // Counts dots only from the end of the count-down's prompt, so earlier text adds none, but a
  // goodbye that follows adds its seven. The result is 0 when the prompt was never sent.
  int Dots() const {
    const std::string s = Sent();
    const size_t start = s.find(">bort\r\n");
    return start == std::string::npos ? 0 : static_cast<int>(std::count(s.begin() + start, s.end(), '.'));
  }

  // Members are destroyed in reverse order, so the door goes first, then the harness, then the
  // directory; keep `d` last.
  TempDir dir;
  ConsoleHarness h{false};
  Door d;
};

TEST(LogOffTimerTest, AbortKeyReturnsToTheMenuWithoutWritingAnything) {
  DoorFixture f;
  // Sent in lower case although LogOffTimer compares with "A", so the test also covers the
  // upper-casing of keys.
  f.h.link_ptr->InputAt(f.h.clock.NowMs() + 6500, "a");  // during the 7th dot
  LogOffTimer(f.d, true);
  EXPECT_LT(f.Dots(), 15);
  EXPECT_GE(f.Dots(), 7);
  EXPECT_EQ(f.Sent().find("Thanks"), std::string::npos);
  EXPECT_NE(f.Sent().find("\a"), std::string::npos);
  EXPECT_FALSE(f.dir.Exists("SYSTEM.LOG"));
  // Still all 'o', without even the new date, so WriteExitInfo was not reached.
  EXPECT_EQ(f.dir.Read("EXITINFO.BBS"), std::string(kExitInfoLengthRemoteAccess, 'o'));
}

TEST(LogOffTimerTest, LogOffKeyEndsAtOnceThroughGoodbye) {
  DoorFixture f;
  f.h.link_ptr->InputAt(f.h.clock.NowMs() + 2500, "l");
  EXPECT_THROW(LogOffTimer(f.d, false), DoorEnded);
  // Taken at the 3rd or 4th dot; the goodbye text holds seven dots of its own.
  EXPECT_LE(f.Dots(), 4 + 7);
  EXPECT_GE(f.Dots(), 3 + 7);
  EXPECT_NE(f.Sent().find("Thanks for using the Qelmo!....Bye..."), std::string::npos);
  EXPECT_EQ(f.Sent().find("\a"), std::string::npos);
  // "  RA01" ends the prefix for node 1, and the two blanks after it belong to Goodbye's message.
  EXPECT_NE(f.dir.Read("SYSTEM.LOG").find("  RA01  Normal Loggoff from Qelmo\r\n"), std::string::npos);
  EXPECT_EQ(f.dir.Read("EXITINFO.BBS"), DoorFixture::Dated());
}

TEST(LogOffTimerTest, NoKeyLogsOffAfterFifteenDots) {
  DoorFixture f;
  const int64_t start = f.h.clock.NowMs();
  EXPECT_THROW(LogOffTimer(f.d, false), DoorEnded);
  EXPECT_EQ(f.Dots(), 15 + 7);  // 15 dots, then the goodbye's "!....Bye..."
  // Measured on the fake clock, so it shows that the pauses were taken; the bound sits a second
  // below the nominal 15.
  EXPECT_GE(f.h.clock.NowMs() - start, 14000);
  EXPECT_NE(f.dir.Read("SYSTEM.LOG").find("Normal Loggoff"), std::string::npos);
}

TEST(LogOffTimerTest, HangUpDuringTheCountDownWritesNothing) {
  DoorFixture f;
  f.h.link_ptr->DropCarrierAt(f.h.clock.NowMs() + 4000);
  // DoorEnded comes out of a console call in the loop here, not from Goodbye. The type is the
  // same, so only what is missing tells the two apart: no thanks, no log and an untouched record.
  EXPECT_THROW(LogOffTimer(f.d, false), DoorEnded);
  EXPECT_EQ(f.Sent().find("Thanks"), std::string::npos);
  EXPECT_FALSE(f.dir.Exists("SYSTEM.LOG"));
  EXPECT_EQ(f.dir.Read("EXITINFO.BBS"), std::string(kExitInfoLengthRemoteAccess, 'o'));
}

// A download count raised through EditUserRecord during the session, and a
// counter another writer changed in the file meanwhile, both survive the
// session's end; the door's copy follows the file.
TEST(SessionEndTest, RecordChangesMadeDuringTheSessionSurviveItsEnd) {
  DoorFixture f;
  std::string record(kExitInfoLengthRemoteAccess, 'o');
  f.dir.Write("EXITINFO.BBS", record);
  // Loads the file into the door's copy, replacing the fixture's 'r' filler before the counters
  // are edited.
  ASSERT_EQ(Number(ReadExitInfo(f.d.config.bbs_path, kExitInfoLengthRemoteAccess, &f.d.session.user_record.record)), 0);
  EditUserRecord(f.d.session.user_record, [](ExitInfoRecord& r) {
    AddToExitField(r, ExitField16::kDownloads, 1);
    AddToExitField(r, ExitField16::kDownloadK, 250);
  });
  ExitInfoRecord other;
  // Starts from the file as EditUserRecord left it, so writing it back keeps the raised download
  // counts and changes the uploads alone.
  other.bytes = f.dir.Read("EXITINFO.BBS");
  SetExitField(other, ExitField16::kUploads, 42);  // another writer, between the door's writes
  f.dir.Write("EXITINFO.BBS", other.bytes);

  EXPECT_THROW(ReturnToBbs(f.d), DoorEnded);
  ExitInfoRecord after;
  after.bytes = f.dir.Read("EXITINFO.BBS");
  // The filler 'o' is byte 0x6f, so an untouched 16-bit field reads 0x6f6f, or 28527; the two sums
  // are 28528 and 28777.
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloads), 0x6f6f + 1);
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloadK), 0x6f6f + 250);
  EXPECT_EQ(GetExitField(after, ExitField16::kUploads), 42);
  EXPECT_EQ(GetLastCallDate(after), "06-01-94");
  // Compares the whole record, so a session end that altered a byte outside the date would fail
  // here.
  EXPECT_EQ(after.bytes, DoorFixture::Dated(other.bytes));
  EXPECT_EQ(f.d.session.user_record.record.bytes, after.bytes);
}

TEST(CheckTransferHoursTest, RefusalTellsTheWindowAndReturnsToTheBbs) {
  DoorFixture f;
  f.d.config.download_hours_start = "08:00";
  f.d.config.download_hours_end = "10:00";
  f.d.config.download_hours_start_hour = 8;
  f.d.config.download_hours_end_hour = 10;
  // Noon is past the end by its hour alone (12 against 10), so the minute fields, not set here, do
  // not matter.
  f.h.clock.SetTimeOfDay(12, 0, 0);
  // Queued beforehand for HitEnter, which would otherwise wait for a key that does not come.
  f.h.link_ptr->Input("\r");
  EXPECT_THROW(CheckTransferHours(f.d), DoorEnded);
  EXPECT_NE(f.Sent().find("\r\n\r\nSorry File Transfers are only allowed between 08:00 and 10:00\r\nHit Enter"),
            std::string::npos)
      << f.Sent();
  EXPECT_NE(f.Sent().find("Returning to Test BBS . . ."), std::string::npos);
  EXPECT_EQ(f.dir.Read("EXITINFO.BBS"), DoorFixture::Dated());

  DoorFixture exempt;
  exempt.d.config = f.d.config;
  // The copied config brings the first fixture's bbs_path along, so this and the record path are
  // pointed at the second fixture's own directory.
  exempt.d.config.bbs_path = exempt.dir.path() + "/";
  exempt.d.session.user_record.path = exempt.d.config.bbs_path + "EXITINFO.BBS";
  exempt.d.session.ignore_download_hours = true;
  exempt.h.clock.SetTimeOfDay(12, 0, 0);
  CheckTransferHours(exempt.d);  // returns
  EXPECT_EQ(exempt.Sent().find("Sorry"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
