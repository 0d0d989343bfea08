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
  const std::string reason = "Door.cfg error...Check your setup! (C:\\BBS\\DORINFO1.DEF, error code 53)";
  EXPECT_NE(door.StderrText().find(reason), std::string::npos) << door.StderrText();
  const std::string log = bbs.ReadBbsFile("error.qx");
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_NE(log.find(" Start-up error: " + reason + "\r\n"), std::string::npos) << log;
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

// The drop file is in the BBS directory, so the rewrite finds it, but the
// door runs elsewhere and the console does not: its own message.
TEST(StartUpFailureTest, DropFileMissingWhereTheConsoleLooks) {
  FixtureBbs bbs;
  bbs.Write();
  bbs.dir().MakeDir("ELSEWHERE");
  DoorOptions options;
  options.arguments = {"C:\\BBS\\QELMO.CNF"};
  DoorProcess door(bbs.Root(), bbs.dir().Path("ELSEWHERE"), options);
  EXPECT_EQ(door.WaitForExit(kAtOnceMs), kExitStartUpFailure) << door.StderrText();
  EXPECT_NE(door.StderrText().find("DORINFO1.DEF or LOCAL.DEF not found."), std::string::npos)
      << door.StderrText();
  const std::string log = bbs.dir().Read("ELSEWHERE/error.qx");
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_NE(log.find(" Start-up error: DORINFO1.DEF or LOCAL.DEF not found.\r\n"), std::string::npos) << log;
}

struct DeadLinkCase {
  const char* name;
  std::string (*setting)(const FixtureBbs&);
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
  const std::string reason = "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate. (QELMO_COM1=" + setting;
  EXPECT_NE(door.StderrText().find(reason), std::string::npos) << door.StderrText();
  const std::string log = bbs.ReadBbsFile("error.qx");
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_NE(log.find(" Start-up error: " + reason), std::string::npos) << log;
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Links, DeadLinkTest,
    ::testing::Values(DeadLinkCase{"ClosedDescriptor", [](const FixtureBbs&) { return std::string("fd:999"); }},
                      DeadLinkCase{"ClosedLoopbackPort",
                                   [](const FixtureBbs&) {
                                     return "tcp:127.0.0.1:" + std::to_string(ClosedLoopbackPort());
                                   }},
                      DeadLinkCase{"RegularFile",
                                   [](const FixtureBbs& b) { return b.dir().Path("BBS/NOT-A-LINE"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
