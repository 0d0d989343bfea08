// The stdio link on a real pseudo-terminal: a child process gets the pty
// slave as its controlling terminal, stdin and stdout (as a door started from
// a login session would), and the test plays the caller on the master side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "platform/link/link_fd.h"
#include "tests/support/link_test_util.h"

namespace qelmo {
namespace {

// Sends what is queued; true when all of it went out.
bool FlushLink(FdLink& link) {
  for (int i = 0; i < 100 && link.TransmitQueued() > 0 && link.Status().carrier; ++i) Pump(link, 100);
  return link.TransmitQueued() == 0;
}

struct Pty {
  int master = -1;
  std::string slave;
};

Pty OpenPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return p;
  char name[128];
  if (ptsname_r(p.master, name, sizeof name) == 0) p.slave = name;
  return p;
}

// Runs `body` in a child whose session has the slave as controlling terminal
// and as stdin and stdout; the body's result is the exit code.
pid_t StartChild(const Pty& pty, const std::function<int()>& body) {
  // The child and the relay it forks inherit the test's unwritten stdio
  // buffers; a sanitizer's exit path writes them out, onto the pty.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  close(pty.master);
  setsid();
  int s = open(pty.slave.c_str(), O_RDWR);
  if (s < 0) _exit(100);
  ioctl(s, TIOCSCTTY, 0);
  dup2(s, 0);
  dup2(s, 1);
  if (s > 1) close(s);
  _exit(body());
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string Payload() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  // The characters a cooked terminal would act on, once more in a row.
  s += "\r\n\r\r\n\n\x7f\xff\x03\x13\x11\x1a\x04\x1c\x16\x12\x17\x15\x08";
  return s;
}

// Echoes `expected` bytes through the link, then puts the terminal back and
// reports whether it is as it was.
int EchoChild(size_t expected) {
  struct termios before;
  if (tcgetattr(0, &before) != 0) return 9;
  int flags_before = fcntl(0, F_GETFL);
  auto link = FdLink::ForStdio();
  if (!link->Initialise()) return 10;
  if (link->CallerDescriptor() != 0) return 11;
  link->WriteBlock("R");  // ready: raw mode is on
  if (!FlushLink(*link)) return 12;
  size_t n = 0;
  for (int idle = 0; n < expected && idle < 50;) {
    int b = link->ReadByte();
    if (b >= 0) {
      char c = static_cast<char>(b);
      link->WriteBlock(std::string_view(&c, 1));
      ++n;
      idle = 0;
      continue;
    }
    if (!link->Status().carrier) return 13;
    Pump(*link, 100);
    ++idle;
  }
  if (n < expected) return 14;
  link->Deinitialise();
  struct termios after;
  tcgetattr(0, &after);
  bool same = SameModes(before, after) && fcntl(0, F_GETFL) == flags_before;
  const char* report = same ? "RESTORED" : "CHANGED";
  if (write(1, report, strlen(report)) < 0) return 15;
  tcdrain(1);
  return same ? 0 : 16;
}

TEST(StdioPtyTest, RawEightBitEchoWithoutDoubleEchoAndModesRestored) {
  Pty pty = OpenPty();
  ASSERT_GE(pty.master, 0);
  ASSERT_FALSE(pty.slave.empty());
  const std::string payload = Payload();
  pid_t pid = StartChild(pty, [&] { return EchoChild(payload.size()); });
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadMaster(pty.master, 1), "R");
  ASSERT_EQ(write(pty.master, payload.data(), payload.size()), static_cast<ssize_t>(payload.size()));
  // Exactly the payload comes back: the terminal echoes nothing itself,
  // translates nothing, and ^C ^Z ^S ^Q are plain data.
  std::string echoed = ReadMaster(pty.master, payload.size());
  EXPECT_EQ(echoed.size(), payload.size());
  EXPECT_TRUE(echoed == payload);
  EXPECT_EQ(ReadMaster(pty.master, 8), "RESTORED");
  EXPECT_EQ(ExitCode(pid), 0);
  close(pty.master);
}

int HangupChild() {
  signal(SIGHUP, SIG_IGN);  // the door's main handles it; here only the link counts
  auto link = FdLink::ForStdio();
  if (!link->Initialise()) return 10;
  link->WriteBlock("R");
  if (!FlushLink(*link)) return 12;
  for (int i = 0; i < 100 && link->Status().carrier; ++i) Pump(*link, 100);
  if (link->Status().carrier) return 20;
  link->Deinitialise();  // must not wait on a dead line
  return 0;
}

TEST(StdioPtyTest, ClosingTheMasterIsCarrierLoss) {
  Pty pty = OpenPty();
  ASSERT_GE(pty.master, 0);
  pid_t pid = StartChild(pty, [] { return HangupChild(); });
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadMaster(pty.master, 1), "R");
  close(pty.master);
  EXPECT_EQ(ExitCode(pid), 0);
}

// A program handed the terminal line gets a socket relayed to it: its
// flush of the terminal's queues, right after its last bytes (as lrzsz
// does after "OO"), cannot throw those bytes away, and its modes never
// reach the caller's terminal.
int HandOverChild() {
  auto link = FdLink::ForStdio();
  if (!link->Initialise()) return 10;
  struct termios raw;
  if (tcgetattr(0, &raw) != 0) return 11;
  link->HandOver();
  const int program = link->CallerDescriptor();
  struct stat st {};
  if (program < 0 || program == 0 || fstat(program, &st) != 0 || !S_ISSOCK(st.st_mode)) return 12;
  if (write(program, "OO", 2) != 2) return 13;
  tcflush(program, TCIOFLUSH);  // fails on a socket: nothing is lost
  struct termios cooked = raw;
  cooked.c_lflag |= ICANON | ECHO;
  tcsetattr(program, TCSANOW, &cooked);
  char byte = 0;
  if (read(program, &byte, 1) != 1 || byte != 'k') return 14;  // the caller's key reaches the program
  if (!link->Initialise()) return 15;  // the program has ended
  if (link->CallerDescriptor() != 0) return 16;
  struct termios now;
  if (tcgetattr(0, &now) != 0 || !SameModes(now, raw)) return 17;
  link->WriteBlock("E");
  if (!FlushLink(*link)) return 18;
  link->Deinitialise();
  return 0;
}

TEST(StdioPtyTest, ProgramOnTheLineGetsARelayedSocket) {
  Pty pty = OpenPty();
  ASSERT_GE(pty.master, 0);
  pid_t pid = StartChild(pty, [] { return HandOverChild(); });
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadMaster(pty.master, 2), "OO");
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  EXPECT_EQ(ReadMaster(pty.master, 1), "E");
  EXPECT_EQ(ExitCode(pid), 0);
  close(pty.master);
}

}  // namespace
}  // namespace qelmo
