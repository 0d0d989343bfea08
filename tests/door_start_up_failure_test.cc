// End-to-end: start-up failures of the real door when nobody sits at the
// sysop's terminal (stdin on /dev/null, as a BBS starts it). The door must
// not wait for a key nobody can press, must exit with the start-up failure
// code, and must leave the reason on stderr and in error.qx.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/console/door_exit.h"
#include "tests/support/door_harness.h"

namespace qelmo {
namespace {

// Far below the two minutes (twelve seconds on the test clock) the old
// local-Enter wait took, far above what ending at once needs.
constexpr int kAtOnceMs = 5000;

// A loopback port nobody listens on: bound once, then closed.
int ClosedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no loopback port";
  }
  close(fd);
  return ntohs(address.sin_port);
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(StartUpFailureTest, MissingDropFileEndsAtOnceWithTheReasonOnStderrAndInTheErrorLog) {
  FixtureBbs bbs;
  bbs.write_drop = false;
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  EXPECT_EQ(door.WaitForExit(kAtOnceMs), kExitStartUpFailure) << door.StderrText();
  EXPECT_EQ(door.raw(), "");  // the line was never opened
  // The reason names the host path looked at and the system's words.
  const std::string reason = "Door.cfg error...Check your setup! (C:\\BBS\\DORINFO1.DEF: " + bbs.BbsDir() +
                             "/DORINFO1.DEF: No such file or directory (nor LOCAL.DEF there), error code 53)";
  EXPECT_NE(door.StderrText().find(reason), std::string::npos) << door.StderrText();
  const std::string log = bbs.ReadBbsFile("error.qx");
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_NE(log.find(" Start-up error: " + reason + "\r\n"), std::string::npos) << log;
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

// The drop file is read where it is rewritten, in the BBS directory,
// wherever the door runs: a stale copy in the door's own directory is
// neither read nor changed.
TEST(StartUpFailureTest, DropFileIsReadInTheBbsPathWhereverTheDoorRuns) {
  FixtureBbs bbs;
  bbs.Write();
  bbs.dir().MakeDir("ELSEWHERE");
  bbs.dir().Write("ELSEWHERE/protocol.qx", bbs.protocols);
  bbs.dir().Write("ELSEWHERE/flsearch.qx", bbs.areas);
  const std::string stale = "STALE BBS\r\nS\r\nS\r\nCOM0\r\n0\r\n0\r\nOLD\r\nCOPY\r\nX\r\n0\r\n10\r\n5\r\n";
  bbs.dir().Write("ELSEWHERE/DORINFO1.DEF", stale);
  DoorOptions options;
  options.arguments = {"C:\\BBS\\QELMO.CNF"};
  DoorProcess door(bbs.Root(), bbs.dir().Path("ELSEWHERE"), options);
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw() << door.StderrText();
  door.Send("r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_NE(door.raw().find("Returning to"), std::string::npos);  // the caller on COM1, not the stale COM0
  EXPECT_EQ(bbs.dir().Read("ELSEWHERE/DORINFO1.DEF"), stale);
  const std::string rewritten = bbs.ReadBbsFile("DORINFO1.DEF");
  EXPECT_EQ(rewritten.substr(0, rewritten.find("\r\n")), "QELMO TEST BBS");
  EXPECT_FALSE(bbs.dir().Exists("ELSEWHERE/error.qx"));
}

struct DeadLinkCase {
  const char* name;
  std::string (*setting)(const FixtureBbs&);
  // The message first, then what failed: the driver's text only where the
  // line is a serial device.
  const char* message;
  const char* why;
};
void PrintTo(const DeadLinkCase& c, std::ostream* os) { *os << c.name; }

class DeadLinkTest : public ::testing::TestWithParam<DeadLinkCase> {};

TEST_P(DeadLinkTest, EndsAtOnceWithTheLineNamedOnStderrAndInTheErrorLog) {
  FixtureBbs bbs;
  bbs.Write();
  bbs.dir().Write("BBS/NOT-A-LINE", "plain bytes\r\n");
  const std::string setting = GetParam().setting(bbs);
  DoorOptions options;
  // Ahead of the harness's own QELMO_COM1, so this one is the one read.
  options.environment.emplace_back("QELMO_COM1", setting);
  DoorProcess door(bbs, options);
  EXPECT_EQ(door.WaitForExit(kAtOnceMs), kExitStartUpFailure) << door.StderrText();
  const std::string message = GetParam().message;
  const std::string reason = message + (message.back() == ':' ? " " : " (") + "QELMO_COM1=" + setting + ": " +
                             GetParam().why;
  EXPECT_NE(door.StderrText().find(reason), std::string::npos) << door.StderrText();
  const std::string log = bbs.ReadBbsFile("error.qx");
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_NE(log.find(" Start-up error: " + reason), std::string::npos) << log;
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Links, DeadLinkTest,
    ::testing::Values(DeadLinkCase{"ClosedDescriptor", [](const FixtureBbs&) { return std::string("fd:999"); },
                                   "The caller's line cannot be opened:", "not an open descriptor"},
                      DeadLinkCase{"ClosedLoopbackPort",
                                   [](const FixtureBbs&) {
                                     return "tcp:127.0.0.1:" + std::to_string(ClosedLoopbackPort());
                                   },
                                   "The caller's line cannot be opened:", "Connection refused"},
                      DeadLinkCase{"RegularFile", [](const FixtureBbs& b) { return b.dir().Path("BBS/NOT-A-LINE"); },
                                   "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate.",
                                   "not a serial device (Inappropriate ioctl for device))"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
