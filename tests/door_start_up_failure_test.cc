// End-to-end: start-up failures of the real door when nobody sits at the
// sysop's terminal (stdin on /dev/null, as a BBS starts it). The door must
// not wait for a key nobody can press, must exit with the start-up failure
// code, and must leave the reason on stderr and in error.qx.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/console/door_exit.h"
#include "tests/support/door/door_harness.h"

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

// Each start-up failure keeps the phase's message first and then says what
// failed in words that name the fix: the drive variable, the host path and
// the system's words, the line of a drop file and what belongs there, the
// program that fits the record, the line's setting and why it cannot be
// opened.
struct ReasonCase {
  const char* name;
  // Changes the board (and the door's options) before the run.
  void (*setup)(FixtureBbs& bbs, DoorOptions& options);
  // The reason on stderr and in error.qx, "%ROOT%" standing for drive C's
  // host directory; alternatives separated by "|".
  const char* reason;
  // The phase's message went to the caller, who presses Enter.
  bool caller_sees = false;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class StartUpReasonTest : public ::testing::TestWithParam<ReasonCase> {};

std::string Replaced(std::string text, const std::string& root) {
  for (size_t at; (at = text.find("%ROOT%")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

TEST_P(StartUpReasonTest, NamesWhatFailedAndTheFix) {
  FixtureBbs bbs(kExitInfoLengthRemoteAccess);
  DoorOptions options;
  GetParam().setup(bbs, options);
  bbs.Write();
  if (std::string(GetParam().name) == "DropFileReadOnly") chmod((bbs.BbsDir() + "/DORINFO1.DEF").c_str(), 0444);
  DoorProcess door(bbs, options);
  if (GetParam().caller_sees) {
    ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw() << door.StderrText();
    door.Send("\r");
  }
  EXPECT_EQ(door.WaitForExit(kAtOnceMs), kExitStartUpFailure) << door.StderrText();
  const std::string err = door.StderrText();
  const std::string log = bbs.ReadBbsFile("error.qx");
  bool found = false;
  std::string wanted = Replaced(GetParam().reason, bbs.Root());
  for (size_t start = 0;;) {
    const size_t bar = wanted.find('|', start);
    const std::string one = wanted.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    found = found || (err.find(one) != std::string::npos && log.find(one) != std::string::npos);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  EXPECT_TRUE(found) << "wanted: " << wanted << "\nstderr: " << err << "\nerror.qx: " << log;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, StartUpReasonTest,
    ::testing::Values(
        ReasonCase{"DriveNotMapped", [](FixtureBbs& b, DoorOptions&) { b.config[0] = "D:\\BBS"; },
                   "Door.cfg error...Check your setup! (D:\\BBS\\DORINFO1.DEF: drive D: is not mapped (set "
                   "QELMO_DRIVE_D to its host directory), error code 76)"},
        ReasonCase{"DropFileReadOnly", [](FixtureBbs&, DoorOptions&) {},
                   "Door.cfg error...Check your setup! (C:\\BBS\\DORINFO1.DEF: %ROOT%/BBS/DORINFO1.DEF: Permission "
                   "denied"},
        ReasonCase{"RecordMissing", [](FixtureBbs& b, DoorOptions&) { b.write_record = false; },
                   "Error in EXITINFO.BBS, or file not found! (C:\\BBS\\EXITINFO.BBS: %ROOT%/BBS/EXITINFO.BBS: No such "
                   "file or directory, error code 53)", true},
        ReasonCase{"QuickBbsRecordForRemoteAccess",
                   [](FixtureBbs& b, DoorOptions&) { b.record = DefaultRecord(kExitInfoLengthQuickBbs); },
                   "Error in EXITINFO.BBS, or file not found! (C:\\BBS\\EXITINFO.BBS holds 644 bytes, fewer than the "
                   "1307 of a Remote Access record: a QuickBBS record, run qelmoq, error code 62)", true},
        ReasonCase{"RemoteAccessRecordForQuickBbs", [](FixtureBbs&, DoorOptions& o) { o.program = "qelmoq"; },
                   "Error in EXITINFO.BBS, or file not found! (C:\\BBS\\EXITINFO.BBS holds 1307 bytes, a Remote Access "
                   "record: run qelmo-ra, error code 63)", true},
        ReasonCase{"NamedDropFileMissing",
                   [](FixtureBbs& b, DoorOptions& o) {
                     o.environment.emplace_back("QELMO_DROP_FILE", b.Root() + "/NODE9/DOOR32.SYS");
                   },
                   "Door.cfg error...Check your setup! (%ROOT%/NODE9/DOOR32.SYS: %ROOT%/NODE9: No such file or "
                   "directory, error code 76)"},
        ReasonCase{"Door32LineTen",
                   [](FixtureBbs& b, DoorOptions& o) {
                     b.dir().Write("NODE2/door32.sys", "2\r\n5\r\n38400\r\nSome BBS\r\n7\r\nJane\r\njane\r\n50\r\n45\r\nRIP\r\n2\r\n");
                     o.arguments = {"Qelmo.cnf", "--drop-file", b.Root() + "/NODE2/door32.sys"};
                   },
                   "Door.cfg error...Check your setup! (%ROOT%/NODE2/door32.sys line 10: expected the emulation 0-4, "
                   "ANSI or ASCII, found \"RIP\", error code 62)"},
        ReasonCase{"UnsetPortWithoutASerialPort", [](FixtureBbs& b, DoorOptions&) { b.drop_lines[3] = "COM9"; },
                   "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate. (QELMO_COM9 unset: /dev/ttyS8: No such "
                   "file or directory)|Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate. (QELMO_COM9 unset: "
                   "/dev/ttyS8: no serial port there)"},
        ReasonCase{"BadTelnetSetting",
                   [](FixtureBbs& b, DoorOptions& o) {
                     b.dir().Write("NODE2/DOOR32.SYS", "2\n5\n38400\nSome BBS\n7\nJane\njane\n50\n45\n1\n2\n");
                     o.environment.emplace_back("QELMO_DROP_FILE", b.Root() + "/NODE2/DOOR32.SYS");
                     o.environment.emplace_back("QELMO_TELNET", "maybe");
                     o.line_from_drop_file = true;
                   },
                   "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate. (QELMO_TELNET=maybe: expected yes, no "
                   "or auto)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A DSZLOG the drivers cannot write does not stop the door, but the sysop
// finds it where a BBS keeps such news: the system log and error.qx, and
// stderr when the door ends.
TEST(StartUpWarningTest, UnwritableDszlogIsReportedWhereTheSysopLooks) {
  FixtureBbs bbs;
  bbs.Write();
  DoorOptions options;
  options.dszlog = "C:\\NOWHERE\\DSZLOG.TXT";
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw() << door.StderrText();
  door.Send("r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  const std::string problem = "DSZLOG=C:\\NOWHERE\\DSZLOG.TXT cannot be written: " + bbs.Root() +
                              "/NOWHERE: No such file or directory";
  EXPECT_NE(door.StderrText().find("Qelmo: warning: " + problem), std::string::npos) << door.StderrText();
  EXPECT_NE(bbs.ReadBbsFile("error.qx").find(" Start-up warning: " + problem + "\r\n"), std::string::npos)
      << bbs.ReadBbsFile("error.qx");
  EXPECT_NE(bbs.ReadBbsFile("SYSTEM.LOG").find("  Qelmo warning: " + problem + "\r\n"), std::string::npos)
      << bbs.ReadBbsFile("SYSTEM.LOG");
}

}  // namespace
}  // namespace qelmo
