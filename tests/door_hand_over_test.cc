// End-to-end: the caller's line handed to a protocol driver while the
// caller's terminal has not yet read the door's last words. The driver
// starts without waiting for the caller to read them, and what the caller
// then reads is the door's text first, the driver's bytes after it, and
// the door's again once the driver has ended, on a plain and a telnet line.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/door/door_harness.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

// True once `path` exists; polled, since the door runs the driver on its own.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

// A board with hot keys, one file and one download protocol: `driver`.
void WriteBoardWithDriver(FixtureBbs& bbs, const std::string& driver) {
  bbs.config[11] = "E";  // hot keys
  bbs.protocols = "\"D\",\"Z\",\"Zmodem\",30,\"" + driver + "\",\"D\",95\r\n";
  bbs.Write();
  bbs.dir().Write("FILES/UTILS/FILES.BBS", "UTIL.ZIP     [0] Space game\r\n");
  bbs.dir().Write("FILES/UTILS/UTIL.ZIP", std::string(2000, 'u'));
}

// From the menu to the Enter that starts the driver, for UTIL.ZIP.
void StartDownload(DoorProcess& door) {
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  for (const char* name : {"UTIL\r", "\r"}) {
    ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
    door.Send(name);
  }
  ASSERT_TRUE(door.WaitForText("Logoff after Download?")) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Hit enter to start Download")) << door.raw();
  door.Send("\r");
}

class HandOverTest : public ::testing::TestWithParam<bool> {};

TEST_P(HandOverTest, DriverStartsBeforeTheCallerReadsAndSpeaksAfterTheDoor) {
  TempDir bin;
  const std::string ran = bin.Path("driver.ran");
  const std::string driver = WriteScript(bin, "driver", "printf 'DRIVER-SPEAKS'\n: > '" + ran + "'\nexit 0\n");
  FixtureBbs bbs;
  WriteBoardWithDriver(bbs, driver);
  DoorOptions options;
  options.telnet = GetParam();
  DoorProcess door(bbs, options);
  ASSERT_NO_FATAL_FAILURE(StartDownload(door));
  // Nothing is read from the line until the driver has run.
  ASSERT_TRUE(WaitForFile(ran)) << "the driver did not run while the door's echo was unread";
  ASSERT_TRUE(door.WaitForText("File not Sent...")) << door.raw();
  const std::string& seen = door.raw();
  const size_t echo = seen.find(">bort...\r");  // the start key, echoed
  const size_t spoke = seen.find("DRIVER-SPEAKS");
  const size_t result = seen.find("File not Sent...");
  ASSERT_NE(echo, std::string::npos) << seen;
  ASSERT_NE(spoke, std::string::npos) << seen;
  EXPECT_LT(echo, spoke) << seen;
  EXPECT_LT(spoke, result) << seen;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// Keys the caller sends while the driver runs and the driver leaves unread
// (an Enter and R, that would answer "File not Sent..." and return to the
// BBS) are still on the line when the driver ends, and answer nothing.
TEST_P(HandOverTest, KeysTheDriverLeftUnreadAnswerNoPrompt) {
  TempDir bin;
  const std::string go = bin.Path("driver.go");
  const std::string driver = WriteScript(
      bin, "driver", "printf 'DRIVER-WAITS'\nwhile [ ! -e '" + go + "' ]; do sleep 0.01; done\nexit 0\n");
  FixtureBbs bbs;
  WriteBoardWithDriver(bbs, driver);
  DoorOptions options;
  options.telnet = GetParam();
  DoorProcess door(bbs, options);
  ASSERT_NO_FATAL_FAILURE(StartDownload(door));
  ASSERT_TRUE(door.WaitForText("DRIVER-WAITS")) << door.raw();
  door.Send("\rR");  // sent before the driver may end
  bin.Write("driver.go", "");
  ASSERT_TRUE(door.WaitForText("File not Sent...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  // Had the stray Enter answered it, the menu would follow and the stray R
  // would take the caller back to the BBS: the door would be gone.
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("y");
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  EXPECT_EQ(door.raw().find("Returning to"), std::string::npos) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, HandOverTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Telnet") : std::string("Plain");
                         });

}  // namespace
}  // namespace qelmo
