// End-to-end: the real qelmo-ra and qelmoq on a fixture BBS, the caller on a
// socketpair (or the sysop at a pty), time driven by QELMO_TEST_CLOCK.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "door/session/exit_info.h"
#include "door/session/menu_screens.h"
#include "tests/support/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr const char* kHitEnter = "Hit Enter To Continue...";

struct Build {
  const char* program;
  int record_length;
};
void PrintTo(const Build& b, std::ostream* os) { *os << b.program; }

class FullSessionTest : public ::testing::TestWithParam<Build> {};

// The parts of a record the door may change at start-up: the last-call date.
std::string WithoutLastCallDate(std::string bytes) {
  return bytes.replace(kExitLastCallDateOffset, kExitLastCallDateLength, kExitLastCallDateLength, '?');
}

TEST_P(FullSessionTest, MenuStatisticsToggleHelpAndReturn) {
  FixtureBbs bbs(GetParam().record_length);
  bbs.Write();
  const std::string record_before = bbs.record.bytes;
  DoorOptions options;
  options.program = GetParam().program;
  DoorProcess door(bbs, options);

  ASSERT_TRUE(door.WaitForText("Version 1.77")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  door.Send("y");
  ASSERT_TRUE(door.WaitForText("The Qelmo Stats for")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kHitEnter));
  const std::string stats = door.screen().Text();
  EXPECT_NE(stats.find("The Qelmo Stats for Jane Caller"), std::string::npos) << stats;
  EXPECT_NE(stats.find("BBS D/L Ratio = 10 K to 1 K"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Your Current D/L Ratio = 4 to 1"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Your Ratio will be exceeded after Downloading 720 More K"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Number of Downloads = 5 Files For a total of 480 K"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Number of Uploads = 3 Files For a total of 120 K"), std::string::npos) << stats;
  // Last call yesterday: the whole daily limit is left.
  EXPECT_NE(stats.find("You may D/L 1000 More K today(if time permits)"), std::string::npos) << stats;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));

  // T: ANSI off, the plain built-in screen; T again: back to colour.
  door.Send("t");
  ASSERT_TRUE(door.WaitForText("[Time Left: 60] Choice >")) << door.raw();
  EXPECT_NE(door.screen().Text().find("<L>ist Files       <D>ownload Files"), std::string::npos);
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("\x1b[0;36m[\x1b[0;1;36mTime Left:")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt));

  // H: the help file, then a key without menu or prompt.
  door.Send("h");
  ASSERT_TRUE(door.WaitForText("Press S to Stop or P to Pause.")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Press a menu key after reading."));
  EXPECT_EQ(door.ReadFor(300).find("Choice"), std::string::npos);

  door.Send("r");
  ASSERT_TRUE(door.WaitForText("Returning to \x1b[0;1;33mQELMO TEST BBS\x1b[0;1;34m . . .")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();

  // The record: today's date in, every other byte as it was.
  const std::string record_after = bbs.ReadBbsFile("EXITINFO.BBS");
  ASSERT_EQ(record_after.size(), record_before.size());
  EXPECT_EQ(record_after.substr(kExitLastCallDateOffset, 8), "06-01-24");
  EXPECT_EQ(WithoutLastCallDate(record_after), WithoutLastCallDate(record_before));
  // The drop file carries the minutes left; no log line for a return.
  EXPECT_NE(bbs.ReadBbsFile("DORINFO1.DEF").find("Springfield\r\n1\r\n50\r\n61\r\n"), std::string::npos)
      << bbs.ReadBbsFile("DORINFO1.DEF");
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
  EXPECT_FALSE(bbs.BbsFileExists("error.qx"));
}

INSTANTIATE_TEST_SUITE_P(Builds, FullSessionTest,
                         ::testing::Values(Build{"qelmo-ra", kExitInfoLengthRemoteAccess},
                                           Build{"qelmoq", kExitInfoLengthQuickBbs}),
                         [](const auto& info) { return std::string(info.param.program) == "qelmoq" ? "QuickBbs" : "RemoteAccess"; });

}  // namespace
}  // namespace qelmo
