// End-to-end: the real qelmo-ra and qelmoq on a fixture BBS, the caller on a
// socketpair (or the sysop at a pty), time driven by QELMO_TEST_CLOCK.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "door/session/menu_screens.h"
#include "tests/support/door/demo_bbs.h"
#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

// Runs the door as a child process and judges it from outside: by the text it sends, its exit code
// and the files it leaves behind. A test usually alters a FixtureBbs in memory, calls Write() to
// put the files on disk, then starts a DoorProcess and alternates WaitForText and Send until
// WaitForExit. Changes to the fixture's fields have to come before Write(), and Write() before the
// process starts. Two threads run through the tests: whether EXITINFO.BBS got today's date, which
// shows how far start-up went, and which of SYSTEM.LOG and error.qx received a line.
constexpr const char* kPrompt = " Choice ";
constexpr const char* kHitEnter = "Hit Enter To Continue...";

// The program and the record length it reads belong together: a record of the other build's length
// is refused at start-up, as RecordOfTheOtherBuild shows.
struct Build {
  const char* program;
  int record_length;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Build.
// Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const Build& b, std::ostream* os) { *os << b.program; }

class FullSessionTest : public ::testing::TestWithParam<Build> {};

// The parts of a record the door may change at start-up: the last-call date.
std::string WithoutLastCallDate(std::string bytes) {
  // Puts in as many '?' as it takes out, so the length and the offsets after the date stay the
  // same and two masked records can be compared whole. A record shorter than the date's offset
  // makes replace throw std::out_of_range.
  return bytes.replace(kExitLastCallDateOffset, kExitLastCallDateLength, kExitLastCallDateLength, '?');
}

TEST_P(FullSessionTest, MenuStatisticsToggleHelpAndReturn) {
  FixtureBbs bbs(GetParam().record_length);
  bbs.Write();
  // The bytes as the fixture wrote them, kept for the comparison at the end, because the door
  // rewrites the file while it runs.
  const std::string record_before = bbs.record.bytes;
  DoorOptions options;
  options.program = GetParam().program;
  DoorProcess door(bbs, options);

  ASSERT_TRUE(door.WaitForText("Version 1.77")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  door.Send("y");
  ASSERT_TRUE(door.WaitForText("The Qelmo Stats for")) << door.raw();
  // The pause comes after the last line of the statistics, so once it has arrived the whole page
  // can be searched.
  ASSERT_TRUE(door.WaitForText(kHitEnter));
  const std::string stats = door.screen().Text();
  EXPECT_NE(stats.find("The Qelmo Stats for Jane Caller"), std::string::npos) << stats;
  EXPECT_NE(stats.find("BBS D/L Ratio = 10 K to 1 K"), std::string::npos) << stats;
  // 480 K downloaded against 120 K uploaded: 480 / 120 = 4.
  EXPECT_NE(stats.find("Your Current D/L Ratio = 4 to 1"), std::string::npos) << stats;
  // The limit is 10 to 1, so 120 K of uploads allow 10 * 120 = 1200 K. With 480 K already taken,
  // 1200 - 480 = 720 K remain.
  EXPECT_NE(stats.find("Your Ratio will be exceeded after Downloading 720 More K"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Number of Downloads = 5 Files For a total of 480 K"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Number of Uploads = 3 Files For a total of 120 K"), std::string::npos) << stats;
  // Last call yesterday: the whole daily limit is left.
  EXPECT_NE(stats.find("You may D/L 1000 More K today(if time permits)"), std::string::npos) << stats;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));

  // T: ANSI off, the plain built-in screen; T again: back to colour.
  door.Send("t");
  // The whole prompt is matched, without colour codes: kPrompt alone would also fit the coloured
  // menu and would not show that the switch took place.
  ASSERT_TRUE(door.WaitForText("[Time Left: 60] Choice >")) << door.raw();
  EXPECT_NE(door.screen().Text().find("<L>ist Files       <D>ownload Files"), std::string::npos);
  door.Send("T");
  // The escape codes are part of the expected text, as they are what tells the colour prompt from
  // the plain one.
  ASSERT_TRUE(door.WaitForText("\x1b[0;36m[\x1b[0;1;36mTime Left:")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt));

  // H: the help file, then a key without menu or prompt.
  door.Send("h");
  ASSERT_TRUE(door.WaitForText("Press S to Stop or P to Pause.")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Press a menu key after reading."));
  // Listens for a while after the help text: a menu drawn again at once would push the help off
  // the caller's screen.
  EXPECT_EQ(door.ReadFor(300).find("Choice"), std::string::npos);

  // The key works although no prompt was shown, so the door is already reading menu keys after the
  // help.
  door.Send("r");
  ASSERT_TRUE(door.WaitForText("Returning to \x1b[0;1;33mQELMO TEST BBS\x1b[0;1;34m . . .")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();

  // The record: today's date in, every other byte as it was.
  const std::string record_after = bbs.ReadBbsFile("EXITINFO.BBS");
  ASSERT_EQ(record_after.size(), record_before.size());
  // The date is stored as month-day-year in eight characters; the test clock stands at 1 June
  // 2024.
  EXPECT_EQ(record_after.substr(kExitLastCallDateOffset, 8), "06-01-24");
  // Compared inside EXPECT_TRUE so that a failure does not print two binary records.
  EXPECT_TRUE(WithoutLastCallDate(record_after) == WithoutLastCallDate(record_before));
  // The drop file carries the minutes left; no log line for a return.
  EXPECT_NE(bbs.ReadBbsFile("DORINFO1.DEF").find("Springfield\r\n1\r\n50\r\n61\r\n"), std::string::npos)
      << bbs.ReadBbsFile("DORINFO1.DEF");
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
  EXPECT_FALSE(bbs.BbsFileExists("error.qx"));
}

// Pairs each program with its own record length. The last argument names the cases: googletest
// accepts only letters, digits and underscores there, so "qelmo-ra" with its hyphen cannot be used
// as it is.
INSTANTIATE_TEST_SUITE_P(Builds, FullSessionTest,
                         ::testing::Values(Build{"qelmo-ra", kExitInfoLengthRemoteAccess},
                                           Build{"qelmoq", kExitInfoLengthQuickBbs}),
                         [](const auto& info) { return std::string(info.param.program) == "qelmoq" ? "QuickBbs" : "RemoteAccess"; });

}  // namespace
}  // namespace qelmo

namespace qelmo {
namespace {

class GoodbyeTest : public ::testing::TestWithParam<Build> {};

TEST_P(GoodbyeTest, HangsUpAndLogsTheLineInTheBuildsLayout) {
  FixtureBbs bbs(GetParam().record_length);
  // Must differ from the node 1 seen in other tests' logs, so that RA03 below can only come from
  // this setting.
  bbs.config[23] = "3";  // node 3
  bbs.Write();
  DoorOptions options;
  options.program = GetParam().program;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("G");
  ASSERT_TRUE(door.WaitForText("Thanks for using the Qelmo!....Bye...")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
  const std::string log = bbs.ReadBbsFile("SYSTEM.LOG");
  // The two builds write different lines: qelmoq puts the date first and names no node, qelmo-ra
  // starts with "> ", gives seconds and adds the node. The patterns accept 12:00 to 12:09, since
  // the clock moves on while the door runs.
  const std::regex layout = std::string(GetParam().program) == "qelmoq"
                                ? std::regex("01-Jun-24 12:0\\d  Normal Loggoff from Qelmo\r\n")
                                : std::regex("> 12:0\\d:\\d\\d  RA03  Normal Loggoff from Qelmo\r\n");
  // regex_match has to cover the whole file, so a second log line or stray bytes fail the test
  // too.
  EXPECT_TRUE(std::regex_match(log, layout)) << log;
  EXPECT_EQ(bbs.ReadBbsFile("EXITINFO.BBS").substr(kExitLastCallDateOffset, 8), "06-01-24");
}

INSTANTIATE_TEST_SUITE_P(Builds, GoodbyeTest,
                         ::testing::Values(Build{"qelmo-ra", kExitInfoLengthRemoteAccess},
                                           Build{"qelmoq", kExitInfoLengthQuickBbs}),
                         [](const auto& info) { return std::string(info.param.program) == "qelmoq" ? "QuickBbs" : "RemoteAccess"; });

TEST(MinimumBaudTest, SlowCallerIsReturnedToTheBbsWithTheRecordWritten) {
  FixtureBbs bbs;
  // 1200 is below the 2400 baud that the refusal names.
  SetExitField(bbs.record, ExitField16::kBaud, 1200);
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText("\r\nSorry, minimum baud rate for transfers is 2400 baud\r\nHit Enter To Continue..."))
      << door.raw();
  door.Send("\r");
  // No colour codes around the BBS name here, unlike the return from the colour menu in
  // FullSessionTest.
  ASSERT_TRUE(door.WaitForText("Returning to QELMO TEST BBS . . .")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.raw().find("Choice"), std::string::npos);
  // The date is written even though the caller never got as far as the menu.
  EXPECT_EQ(bbs.ReadBbsFile("EXITINFO.BBS").substr(kExitLastCallDateOffset, 8), "06-01-24");
}

TEST(MinimumBaudTest, RatioExemptCallerGetsTheMenu) {
  FixtureBbs bbs;
  SetExitField(bbs.record, ExitField16::kBaud, 1200);
  // Flag bytes count from A = 0, so byte 3 is group D; 0x02 is the second bit, hence flag 2 of
  // that group.
  SetFlagByte(bbs.record, 3, 0x02);  // D2, the exempt flag
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // The exemption covers the baud check as well as the ratio: the same slow caller as in the test
  // above is let through.
  EXPECT_EQ(door.raw().find("minimum baud"), std::string::npos);
  door.Send("y");
  ASSERT_TRUE(door.WaitForText(" (Your Security level ignores Ratio Limits!)")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(StartUpTest, UnsetDszlogEndsAfterEnterWithoutTouchingTheRecord) {
  FixtureBbs bbs;
  bbs.Write();
  DoorOptions options;
  // Leaves the variable out of the door's environment altogether; DoorOptions sets it otherwise.
  options.dszlog.reset();
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText("\r\nDSZLOG Enviromental Variable not set! Read the DOCS!\r\nHit Enter To Continue..."))
      << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitStartUpFailure);
  // The check comes before the last-call date is written, so the file must equal the fixture's
  // bytes with no masking.
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
  // No sysop terminal watched: the reason is on record for the sysop.
  EXPECT_TRUE(std::regex_match(
      bbs.ReadBbsFile("error.qx"),
      std::regex("06-01-2024 12:0\\d:\\d\\d Start-up error: DSZLOG Enviromental Variable not set! Read the DOCS!\r\n")))
      << bbs.ReadBbsFile("error.qx");
  EXPECT_NE(door.StderrText().find("DSZLOG Enviromental Variable not set!"), std::string::npos);
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
}

TEST(StartUpTest, MissingConfigurationEndsBeforeTheConsole) {
  FixtureBbs bbs;
  bbs.write_config = false;
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  // No key is sent first: with no configuration the door has no console to pause on, so it must
  // end by itself.
  EXPECT_EQ(door.WaitForExit(), kExitStartUpFailure);
  // The caller receives nothing at all; the reason goes to stderr only.
  EXPECT_EQ(door.raw(), "");
  EXPECT_NE(door.StderrText().find("cannot open the configuration file Qelmo.cnf"), std::string::npos);
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

TEST(StartUpTest, ConfigurationNamedOnTheCommandLine) {
  FixtureBbs bbs;
  // Keeps the default Qelmo.cnf off the disk, so reaching the menu proves that the file named as
  // an argument was read.
  bbs.write_config = false;
  bbs.Write();
  std::string cnf;
  for (const std::string& line : bbs.config) cnf += line + "\r\n";
  bbs.dir().Write("BBS/other.cnf", cnf);
  DoorOptions options;
  options.arguments = {"OTHER.CNF"};  // found without regard to case
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// A fault in one start-up phase: its message to the caller, Enter, the end;
// the record, the system log and error.qx untouched.
struct PhaseCase {
  const char* name;
  // Runs before Write(), so it can change fields or switch off single files. It is a plain
  // function pointer, so the lambdas in the table cannot capture anything.
  void (*spoil)(FixtureBbs&);
  const char* message;
  bool record_dated = false;  // the phase comes after today's date was written
};
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class StartUpPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(StartUpPhaseTest, ShowsThePhaseMessageAndEnds) {
  FixtureBbs bbs;
  GetParam().spoil(bbs);
  bbs.Write();
  // Read back from disk rather than taken from bbs.record: in RecordMissing the fixture still
  // holds bytes that were never written.
  const std::string record_before = bbs.ReadBbsFile("EXITINFO.BBS");
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(std::string(GetParam().message) + "\r\nHit Enter To Continue...")) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitStartUpFailure);
  EXPECT_EQ(door.raw().find("Choice"), std::string::npos);
  const std::string record_after = bbs.ReadBbsFile("EXITINFO.BBS");
  // The areas are read after the record has been dated, so those cases expect the new date and
  // nothing else changed. The record and protocol phases come earlier and must leave the file
  // alone.
  if (GetParam().record_dated) {
    EXPECT_TRUE(WithoutLastCallDate(record_after) == WithoutLastCallDate(record_before));
    EXPECT_EQ(record_after.substr(kExitLastCallDateOffset, 8), "06-01-24");
  } else {
    EXPECT_TRUE(record_after == record_before);
  }
  // The caller saw the message, the sysop did not (no terminal): one line
  // in error.qx with the phase's message and what exactly failed.
  const std::string log = bbs.ReadBbsFile("error.qx");
  // rfind with position 0 can match only at the start, so this tests how the line begins. The last
  // digit of the minute is left open because the clock runs.
  EXPECT_EQ(log.rfind("06-01-2024 12:0", 0), 0u) << log;
  // The opening bracket after the message begins the detail of what failed. It is required because
  // several faults share one message.
  EXPECT_NE(log.find(" Start-up error: " + std::string(GetParam().message) + " ("), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(door.StderrText().find(GetParam().message), std::string::npos) << door.StderrText();
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
}

// One message per phase, whatever the fault: a missing file and a damaged one look the same to the
// caller.
constexpr const char* kExitInfoMessage = "Error in EXITINFO.BBS, or file not found!";
constexpr const char* kProtocolMessage = "Error in PROTOCOL.QX! Check your config files!";
constexpr const char* kAreaMessage = "Error in FLSEARCH.QX! Check your Configuration!!";

// Each phase is tried with its file missing and with damaged contents. The short protocol record
// has four of the seven fields that the out-of-range one has, and the short area record two of
// five. Only the area cases set record_dated.
INSTANTIATE_TEST_SUITE_P(
    Phases, StartUpPhaseTest,
    ::testing::Values(
        PhaseCase{"RecordMissing", [](FixtureBbs& b) { b.write_record = false; }, kExitInfoMessage},
        PhaseCase{"RecordOfTheOtherBuild",
                  [](FixtureBbs& b) { b.record.bytes.resize(kExitInfoLengthQuickBbs); }, kExitInfoMessage},
        PhaseCase{"ProtocolsMissing", [](FixtureBbs& b) { b.write_protocols = false; }, kProtocolMessage},
        PhaseCase{"ProtocolRecordCutShort",
                  [](FixtureBbs& b) { b.protocols = "\"D\",\"Z\",\"Zmodem\",30\r\n"; }, kProtocolMessage},
        PhaseCase{"ProtocolNumberOutOfRange",
                  [](FixtureBbs& b) { b.protocols = "\"D\",\"Z\",\"Zmodem\",99999,\"sz\",\"E\",95\r\n"; },
                  kProtocolMessage},
        PhaseCase{"AreasMissing", [](FixtureBbs& b) { b.write_areas = false; }, kAreaMessage, true},
        PhaseCase{"AreaFlagEmpty",
                  [](FixtureBbs& b) { b.areas = "\"C:\\FILES\\UTILS\",\"Utilities\",10,\"\",\"N\"\r\n"; },
                  kAreaMessage, true},
        PhaseCase{"AreaRecordCutShort", [](FixtureBbs& b) { b.areas = "\"C:\\FILES\\UTILS\",\"Utilities\"\r\n"; },
                  kAreaMessage, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The configuration phase reports on the local screen only: run as a local
// session on a pty and read the sysop's screen.
struct ConfigCase {
  const char* name;
  // Runs after the test has set COM0 and before Write(), so a case may also change the drop file's
  // lines.
  void (*spoil)(FixtureBbs&);
};

class ConfigPhaseTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigPhaseTest, ShowsTheConfigurationMessageLocally) {
  FixtureBbs bbs;
  // COM0 in the drop file makes this a local session; it goes together with local_pty below, which
  // gives the door a terminal to show the message on.
  bbs.drop_lines[3] = "COM0";
  GetParam().spoil(bbs);
  bbs.Write();
  const std::string record_before = bbs.ReadBbsFile("EXITINFO.BBS");
  DoorOptions options;
  options.local_pty = true;
  DoorProcess door(bbs, options);
  // The same message serves for faults in the drop file, not only for those in the configuration.
  ASSERT_TRUE(door.WaitForText("Door.cfg error...Check your setup!")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitStartUpFailure);
  // The configuration phase ends the door before the record is dated.
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == record_before);
  // The sysop read it at the terminal: error.qx stays as it was.
  EXPECT_FALSE(bbs.BbsFileExists("error.qx"));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ConfigPhaseTest,
    ::testing::Values(
        ConfigCase{"TwentyFourLines",
                   [](FixtureBbs& b) {
                     // Without this, the later Write() would put the fixture's full configuration
                     // over the shortened file written here.
                     b.write_config = false;
                     std::string cnf;
                     for (int i = 0; i < 24; ++i) cnf += b.config[static_cast<size_t>(i)] + "\r\n";
                     b.dir().Write("BBS/Qelmo.cnf", cnf);
                   }},
        ConfigCase{"NumberOutOfRange", [](FixtureBbs& b) { b.config[13] = "40000"; }},
        ConfigCase{"BbsPathTooShort", [](FixtureBbs& b) { b.config[0] = "C"; }},
        ConfigCase{"DropFileMissing", [](FixtureBbs& b) { b.write_drop = false; }},
        ConfigCase{"DropFileShort", [](FixtureBbs& b) { b.drop_lines.resize(11); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpTest, NegativeMinutesLeftEndsAtOnceWithoutWritingTheRecord) {
  FixtureBbs bbs;
  // Index 11 is the line with the minutes left. DropFileShort above cuts the list to 11 entries,
  // which removes just this line.
  bbs.drop_lines[11] = "-5";
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText("TIME LIMIT EXCEEDED")) << door.raw();
  // Ends without waiting for Enter and with code 0: time used up is not treated as a start-up
  // failure.
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.raw().find("Choice"), std::string::npos);
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

TEST(GeneralErrorTest, SystemLogInAMissingDirectoryGoesToTheHandler) {
  FixtureBbs bbs;
  // Start-up does not notice the bad path. The log is first needed at the goodbye, so the door
  // reaches the menu and fails only after G.
  bbs.config[3] = "C:\\NOWHERE\\SYSTEM.LOG";
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("g");
  ASSERT_TRUE(door.WaitForText(
      "\x1b[0;1;31mAn Error has occured, code:\x1b[0;1;37m 76\x1b[0;1;36mPlease Leave a message to Sysop Telling "
      "Exactly how the error occured\r\nHit Enter To Continue..."))
      << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  // The handler still returns the caller to the BBS, but the exit code tells this end from a
  // normal one.
  EXPECT_EQ(door.WaitForExit(), kExitAfterError);
  EXPECT_TRUE(std::regex_match(bbs.ReadBbsFile("error.qx"),
                               std::regex("06-01-2024 12:0\\d:\\d\\d Error code: 76\r\n")))
      << bbs.ReadBbsFile("error.qx");
  // The record was written by the goodbye before the log failed.
  EXPECT_EQ(bbs.ReadBbsFile("EXITINFO.BBS").substr(kExitLastCallDateOffset, 8), "06-01-24");
}

TEST(GeneralErrorTest, UnwritableErrorLogEndsWithoutTouchingTheBbsFiles) {
  FixtureBbs bbs;
  bbs.config[3] = "C:\\NOWHERE\\SYSTEM.LOG";
  bbs.Write();
  // Made after Write() and before the door starts, so the door finds the name already taken.
  bbs.dir().MakeDir("BBS/error.qx");  // a directory: the line cannot be appended
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("g");
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  // Taken at the pause, not before the start: the goodbye has already written the record by now,
  // and the test is about what happens after Enter.
  const std::string record_then = bbs.ReadBbsFile("EXITINFO.BBS");
  const std::string drop_then = bbs.ReadBbsFile("DORINFO1.DEF");
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitAfterError);
  // When the error itself cannot be logged, the door skips the normal return, which would write
  // the BBS files again.
  EXPECT_EQ(door.raw().find("Returning to"), std::string::npos);
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == record_then);
  EXPECT_EQ(bbs.ReadBbsFile("DORINFO1.DEF"), drop_then);
}

TEST(HangUpTest, CallerHangingUpAtTheMenuOrInTheStatisticsEndsTheDoor) {
  // The empty string leaves the caller at the menu; "y" takes him to the pause after the
  // statistics. These are two different waits for a key, and a hang-up has to end both.
  for (const char* keys : {"", "y"}) {
    FixtureBbs bbs;
    bbs.Write();
    DoorProcess door(bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send(keys);
    if (*keys != '\0') {
      // Makes sure the door is waiting at the pause before the line drops; otherwise the hang-up
      // could still meet it in the menu.
      ASSERT_TRUE(door.WaitForText(kHitEnter));
    }
    door.HangUp();
    EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
    EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
    EXPECT_FALSE(bbs.BbsFileExists("error.qx"));
  }
}

TEST(MenuTest, BuiltInScreensReachTheCallerByteForByte) {
  FixtureBbs bbs;
  // The settings here and the options o below must describe the same menu, as the expected bytes
  // are built from o by the door's own screen functions.
  bbs.config[4] = "VIEWER";  // V offered
  bbs.config[11] = "E";      // hot keys
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  MenuScreenOptions o;
  o.logoff_enabled = true;
  o.viewer = true;
  o.hot_keys = true;
  // Stops before the number of minutes, which depends on the running clock. The leading form feed
  // shows that the screen is cleared first.
  const std::string ansi = "\f" + MenuScreenBytes(BuiltInAnsiScreen(o)) +
                           "\x1b[0;36m[\x1b[0;1;36mTime Left:";
  ASSERT_TRUE(door.WaitForText(ansi)) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("T");
  // Going to plain, the door first resets the colour and then clears, so that the last menu colour
  // does not stay on.
  const std::string plain = "\x1b[0;37m\f" + MenuScreenBytes(BuiltInPlainScreen(o)) + "[Time Left:";
  ASSERT_TRUE(door.WaitForText(plain)) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt));

  // Keys the menu does not know send nothing; the next key is read.
  door.Send("Xq");
  EXPECT_EQ(door.ReadFor(400), "");
  door.Send("y");
  ASSERT_TRUE(door.WaitForText("The Qelmo Stats for")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(MenuTest, SysopMenuFileReplacesTheBuiltInScreen) {
  FixtureBbs bbs;
  // Index 9 is the graphics flag; with 0 the caller gets the plain menu, which QELMO.ASC replaces.
  bbs.drop_lines[9] = "0";
  bbs.Write();
  bbs.dir().Write("BBS/QELMO.ASC", "MY OWN MENU\r\nSECOND LINE\r\n");
  DoorProcess door(bbs, DoorOptions{});
  // The form feed before the file's text and the prompt after it still come from the door; the
  // sysop's file supplies only what lies between.
  ASSERT_TRUE(door.WaitForText("\fMY OWN MENU\r\nSECOND LINE\r\n[Time Left:")) << door.raw();
  door.Send("r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LocalSessionTest, DemoBbsRunsInLocalMode) {
  TempDir demo;
  ASSERT_TRUE(MakeDemoBbs(demo, false));
  DoorOptions options;
  options.local_pty = true;
  // There is no FixtureBbs here, so the door is given the demo's drive root and BBS directory
  // directly.
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText("Remote Access Version 1.77")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  door.Send("y");
  ASSERT_TRUE(door.WaitForText("Demo Caller")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("Choice"));
  door.Send("g");
  ASSERT_TRUE(door.WaitForText("Thanks for using the Qelmo!")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
  // Searched for as a part of the log, without the time in front of it, so the test does not
  // depend on when the line was written.
  EXPECT_NE(ReadWholeFile(demo.Path("c/BBS/SYSTEM.LOG")).find("  RA01  Normal Loggoff from Qelmo\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qelmo
