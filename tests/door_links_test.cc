// End-to-end: the door program on the other ways a BBS hands it the caller
// (stdio on a pseudo-terminal, a loopback TCP port), and the hot-key rule
// seen by a real caller.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

// As Linux BBS packages run doors: the caller's pty is the door's stdin,
// stdout and controlling terminal.
TEST(StdioLinkTest, RawEightBitLineWithoutEchoAndHangUpEndsTheDoor) {
  FixtureBbs bbs;
  bbs.Write();
  const std::string record_before = bbs.record.bytes;
  DoorOptions options;
  options.caller_link = DoorOptions::CallerLink::kStdioPty;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();

  // Keys the menu does not know, high bytes and NUL included: the terminal
  // echoes nothing and the door sends nothing.
  door.Send(std::string("x\x80\xff\x00~", 5));
  EXPECT_EQ(door.ReadFor(400), "");

  door.Send("y");
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  // No CR/LF translation on the way out: every line ends in exactly CR LF.
  EXPECT_EQ(door.raw().find("\r\r\n"), std::string::npos);
  EXPECT_NE(door.screen().Text().find("Number of Uploads = 3 Files For a total of 120 K"), std::string::npos)
      << door.screen().Text();

  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
  EXPECT_FALSE(bbs.BbsFileExists("error.qx"));
  // Start-up wrote today's date; a hang-up writes nothing more.
  EXPECT_EQ(bbs.ReadBbsFile("EXITINFO.BBS").substr(0, 352), record_before.substr(0, 352));
}

TEST(TcpLinkTest, DoorConnectsToTheBbsPortAndSaysGoodbye) {
  FixtureBbs bbs;
  bbs.Write();
  DoorOptions options;
  options.caller_link = DoorOptions::CallerLink::kTcp;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("g");
  ASSERT_TRUE(door.WaitForText("Thanks for using the Qelmo!....Bye...")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_NE(bbs.ReadBbsFile("SYSTEM.LOG").find("  RA01  Normal Loggoff from Qelmo\r\n"), std::string::npos);
}

// A D typed before the menu is drawn: with hot keys on it cuts the menu
// short (and is taken as the choice: the protocol menu follows, the main
// menu's prompt never comes); with hot keys off the menu is completed and
// the prompt's flush drops the key (the R typed next is the choice).
TEST(HotKeysTest, KeyTypedWhileTheMenuIsSentCutsItOnlyWithHotKeysOn) {
  constexpr const char* kMenuPrompt = "Time Left:";  // colour codes stand between it and its "["
  constexpr const char* kProtocolMenu = "Choose Your Download Protocol";
  for (const bool hot_keys : {true, false}) {
    SCOPED_TRACE(hot_keys ? "hot keys on" : "hot keys off");
    FixtureBbs bbs;
    bbs.config[11] = hot_keys ? "E" : "D";
    bbs.Write();
    DoorProcess door(bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText("Version 1.77")) << door.raw();
    door.Send("D");  // arrives during the banner's pause
    if (hot_keys) {
      ASSERT_TRUE(door.WaitForText(kProtocolMenu)) << door.raw();
      ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
      EXPECT_EQ(door.raw().find(kMenuPrompt), std::string::npos) << door.raw();
      door.Send("A");  // back to the main menu, drawn whole this time
    }
    ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.raw();
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    EXPECT_NE(door.raw().find("Functions"), std::string::npos);
    door.Send("R");
    ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
    if (!hot_keys) {
      EXPECT_EQ(door.raw().find(kProtocolMenu), std::string::npos) << door.raw();
    }
    EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  }
}

}  // namespace
}  // namespace qelmo
