#include "platform/link/link_coding.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/link/link_fd.h"
#include "tests/support/link_test_util.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

const std::string kGreeting("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01", 15);
std::string Agree() { return std::string("\xff\xfd\x00\xff\xfb\x00\xff\xfd\x03\xff\xfb\x03\xff\xfd\x01", 15); }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

struct Line {
  int caller = -1;
  std::unique_ptr<CodedLink> link;
  int door_fd = -1;
  Line(bool telnet, bool utf8) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller = sv[0];
    door_fd = sv[1];
    link = std::make_unique<CodedLink>(FdLink::ForDescriptor(door_fd), LinkCoding{.telnet = telnet, .utf8 = utf8});
    EXPECT_TRUE(link->Initialise());
  }
  ~Line() {
    link.reset();
    if (caller >= 0) close(caller);
    close(door_fd);
  }
  // Everything the door has sent so far.
  std::string Sent() {
    std::string out;
    for (;;) {
      Pump(*link, 0);
      struct pollfd p {caller, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) return out;
      char buffer[4096];
      const ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
};

TEST(CodedLink, TelnetGreetsAnswersAndCodesBothWays) {
  Line line(true, false);
  EXPECT_EQ(line.Sent(), kGreeting);
  WriteAll(line.caller, Agree() + std::string("y\r\0\xff\xff\xff\xfd\x18n", 9));
  EXPECT_EQ(ReadFromLink(*line.link, 4), "y\r\xffn");
  EXPECT_EQ(line.Sent(), "\xff\xfc\x18");  // DO TTYPE refused
  line.link->WriteBlock("a\xff\rb");
  EXPECT_EQ(line.Sent(), "a\xff\xff\rb");  // binary agreed: no NUL after CR
  // A line of nothing but commands is no key.
  WriteAll(line.caller, "\xff\xf1\xff\xf1");
  Pump(*line.link, 100);
  EXPECT_FALSE(line.link->Status().data_ready);
  EXPECT_EQ(line.link->ReadByte(), -1);
}

TEST(CodedLink, Utf8BothWaysOutsideEscapes) {
  Line line(false, true);
  line.link->WriteBlock("\x1b[1;37m\xc9\xcd\xbb Caf\x82");
  EXPECT_EQ(line.Sent(), "\x1b[1;37m\u2554\u2550\u2557 Caf\u00e9");
  WriteAll(line.caller, "Caf\u00e9\u4e00!");
  EXPECT_EQ(ReadFromLink(*line.link, 5), "Caf\x82!");
}

// A UTF-8 caller sits at an ordinary terminal: the door's clears reach it as
// a clear and a home, and the browser's arrow glyphs as arrows. A CP437
// caller (ANSI-BBS) gets the door's bytes as they are.
TEST(CodedLink, ClearsAndGlyphsForTheCallersKindOfTerminal) {
  struct Case {
    bool telnet, utf8;
    std::string sent;
  };
  const std::string door = "\f\x1b[2J\x18\x19-Scroll";
  for (const Case& c : {Case{false, false, door}, Case{true, false, door},
                        Case{false, true, "\x1b[H\x1b[2J\x1b[2J\x1b[H\u2191\u2193-Scroll"},
                        Case{true, true, "\x1b[H\x1b[2J\x1b[2J\x1b[H\u2191\u2193-Scroll"}}) {
    Line line(c.telnet, c.utf8);
    line.Sent();  // the telnet greeting
    EXPECT_EQ(line.link->OrdinaryTerminal(), c.utf8);
    line.link->WriteBlock(door);
    EXPECT_EQ(line.Sent(), c.sent) << "telnet " << c.telnet << " utf8 " << c.utf8;
  }
}

// A program handed the line gets a clean 8-bit stream; the relay ends when
// the door takes the line back, after passing on what the program wrote.
TEST(CodedLink, RelayForAProgramPassesCleanBytesAndEndsWithTheHandOver) {
  Line line(true, true);
  line.Sent();
  WriteAll(line.caller, Agree());
  Pump(*line.link, 100);
  line.link->HandOver();
  const int program = line.link->CallerDescriptor();
  ASSERT_GE(program, 0);
  EXPECT_NE(program, line.door_fd);
  WriteAll(line.caller, std::string("\xff\xff\r\0\xc4\xff\xfb\x05z", 9));
  EXPECT_EQ(ReadMaster(program, 5), std::string("\xff\r\0\xc4z", 5));  // no UTF-8, no CR folding
  EXPECT_EQ(ReadMaster(line.caller, 3), "\xff\xfe\x05");                 // the relay answered
  const std::string data = std::string(100000, '\xff') + "\xc4\r";
  WriteAll(program, data);
  const pid_t relay = line.link->relay().pid;
  ASSERT_GT(relay, 0);
  ASSERT_TRUE(line.link->Initialise());  // the door takes the line back
  std::string doubled;
  for (char ch : data) {
    doubled += ch;
    if (ch == '\xff') doubled += ch;
  }
  EXPECT_TRUE(ReadMaster(line.caller, doubled.size()) == doubled);
  EXPECT_LT(line.link->CallerDescriptor(), 0);
  EXPECT_TRUE(ProcessGone(relay));
  // The door's own output is UTF-8 again.
  line.link->WriteBlock("\xc4");
  EXPECT_EQ(line.Sent(), "\u2500");
}

TEST(CodedLink, RelayEndsWhenTheCallerHangsUp) {
  Line line(true, false);
  line.Sent();
  line.link->HandOver();
  const int program = line.link->CallerDescriptor();
  ASSERT_GE(program, 0);
  close(line.caller);
  line.caller = -1;
  struct pollfd p {program, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(read(program, &byte, 1), 0);  // the program reads end of file
  line.link->Initialise();                // reaps the relay; must not hang
}

}  // namespace
}  // namespace qelmo
