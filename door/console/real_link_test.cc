// The console over a real descriptor link: QELMO_COM1=fd:N on one end of a
// socketpair, a peer thread on the other end playing the caller.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/open_console.h"
#include "door/console/show_text.h"
#include "door/console/sysop_keys.h"
#include "platform/link/link_io.h"
#include "platform/terminal/local_terminal.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

std::string Listing(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "\x1b[1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) + "\r\n";
  return text;
}

// A caller on the other end of the socketpair: reads everything, and sends
// `reply` once `expect` bytes have arrived; optionally floods the door with
// input while it reads, or closes after `close_after` bytes.
struct Peer {
  int fd = -1;
  size_t expect = 0;
  std::string reply;
  size_t flood = 0;
  size_t close_after = SIZE_MAX;
  std::string received;           // read it after Join
  std::atomic<size_t> received_size{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  void Start() {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this] { Run(); });
  }
  void Run() {
    std::string flood_left(flood, 'z');
    bool replied = false;
    char buf[65536];
    while (!stop) {
      struct pollfd p = {fd, static_cast<short>(POLLIN | (flood_left.empty() ? 0 : POLLOUT)), 0};
      if (poll(&p, 1, 20) < 0) break;
      if (p.revents & POLLIN) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n > 0) {
          received.append(buf, static_cast<size_t>(n));
          received_size = received.size();
        }
      }
      if ((p.revents & POLLOUT) && !flood_left.empty()) {
        ssize_t n = write(fd, flood_left.data(), std::min<size_t>(flood_left.size(), 8192));
        if (n > 0) flood_left.erase(0, static_cast<size_t>(n));
      }
      if (received.size() >= close_after) {
        close(fd);
        fd = -1;
        return;
      }
      if (!replied && received.size() >= expect && !reply.empty()) {
        replied = write(fd, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
      }
    }
  }
  void Join() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

struct RealLinkTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    setenv("QELMO_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    dir.Write("DORINFO1.DEF", DropFileText("COM1", 60));
    console.local = &terminal;
    console.runner = &runner;
    peer.fd = sv[1];
  }
  void TearDown() override {
    peer.Join();
    console.link.reset();
    close(sv[0]);
    unsetenv("QELMO_COM1");
  }

  int sv[2] = {-1, -1};
  TempDir dir;
  ScopedChdir cd{dir.path()};
  FakeTerminal terminal{nullptr};
  FakeCommandRunner runner;
  Console console;
  Peer peer;
};

TEST_F(RealLinkTest, PrintShowTextAndGetKey) {
  SystemClock clock;
  console.clock = &clock;
  const std::string text = Listing(200000);
  peer.expect = 2 + 6 + text.size();
  peer.reply = "k";
  peer.Start();
  OpenConsole(console, 1);
  Print(console, "Hello ");
  ShowText(console, text, TextMode::kText, "");
  EXPECT_EQ(GetKey(console), "k");
  peer.Join();
  EXPECT_EQ(peer.received, "\f\fHello " + text);
}

TEST_F(RealLinkTest, PeerClosingMidOutputEndsTheDoor) {
  FakeClock clock;  // the carrier-loss pause passes in fake time
  console.clock = &clock;
  peer.close_after = 20000;
  peer.Start();
  OpenConsole(console, 1);
  EXPECT_THROW(ShowText(console, Listing(1 << 20), TextMode::kText, ""), DoorEnded);
  EXPECT_NE(console.screen.RowText(25).find("NO CARRIER, Communication lost"), std::string::npos);
}

TEST_F(RealLinkTest, InputFloodWhileSendingDoesNotHang) {
  SystemClock clock;
  console.clock = &clock;
  const std::string text = Listing(300000);
  peer.flood = 1 << 20;
  peer.expect = 2 + text.size();
  peer.Start();
  OpenConsole(console, 1);
  EXPECT_EQ(ShowText(console, text, TextMode::kText, "Q"), std::nullopt);
  // Everything still arrives, whole.
  for (int i = 0; i < 500 && peer.received_size < peer.expect; ++i) ConsoleWait(console, 10);
  peer.Join();
  ASSERT_GE(peer.received.size(), 2u);
  EXPECT_EQ(peer.received.substr(2), text);
}

// What a descriptor holds for reading now, without waiting.
std::string ReadAvailable(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Prints in an OutputBatch wait in the link (one system call a block, not
// one a Print) but never behind a wait for a key: a key typed ahead is
// taken only once everything printed before it is on its way, and the
// batch's end hands on the rest.
TEST_F(RealLinkTest, BatchedPrintsHaveLeftWhenAKeyIsTaken) {
  SystemClock clock;
  console.clock = &clock;
  OpenConsole(console, 1);
  EXPECT_EQ(ReadAvailable(sv[1]), "\f\f");
  ASSERT_EQ(write(sv[1], "k", 1), 1);  // typed ahead
  std::string printed;
  {
    OutputBatch batch(console);
    const int64_t began = CoarseMilliseconds();
    for (int i = 0; i < 200; ++i) {
      const std::string line = "Generated area " + std::to_string(i) + "\r\n";
      Print(console, line);
      printed += line;
    }
    // Held so far, unless the hold time has passed meanwhile (a loaded
    // machine), after which a Print hands on what is queued.
    if (CoarseMilliseconds() - began < kOutputBatchHoldMs - 4) {
      int held_for_caller = -1;
      ASSERT_EQ(ioctl(sv[1], FIONREAD, &held_for_caller), 0);
      EXPECT_EQ(held_for_caller, 0);
    }
    Print(console, "<M>ore <Q>uit >");
    printed += "<M>ore <Q>uit >";
    // The key already in the door's hands (the link's key test reads the
    // line at most once a millisecond), so GetKey need not wait for it.
    for (const int64_t until = CoarseMilliseconds() + 10000; !KeyWaiting(console) && CoarseMilliseconds() < until;) {
    }
    ASSERT_TRUE(KeyWaiting(console));
    EXPECT_EQ(GetKey(console), "k");
    EXPECT_EQ(ReadAvailable(sv[1]), printed);
    Print(console, std::string(15, '\b'));
  }
  EXPECT_EQ(ReadAvailable(sv[1]), std::string(15, '\b'));
}

// The sysop's keyboard on a real tty (a pseudo-terminal; the screen goes to
// /dev/null). Its keys are taken in only when the console polls it.
struct SysopTty {
  int master = -1;
  int slave = -1;
  int screen = -1;
  std::unique_ptr<LocalTerminal> terminal;
  SysopTty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
    terminal = MakeLocalTerminal(slave, screen);
  }
  ~SysopTty() {
    terminal.reset();
    for (int fd : {master, slave, screen}) {
      if (fd >= 0) close(fd);
    }
  }
  bool Type(const std::string& keys) const {
    return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
};

TEST_F(RealLinkTest, KeyTypedOnTheSysopTtyStopsALongDisplay) {
  SysopTty tty;
  ASSERT_NE(tty.terminal, nullptr);
  ASSERT_TRUE(tty.terminal->Present());
  SystemClock clock;
  console.clock = &clock;
  console.local = tty.terminal.get();
  peer.Start();
  OpenConsole(console, 1);
  const std::string text = Listing(1 << 20);
  // Typed before the display starts but not yet read by the door: the
  // display polls the tty within its first block and stops there.
  ASSERT_TRUE(tty.Type("q"));
  EXPECT_EQ(ShowText(console, text, TextMode::kText, "XQ"), "Q");
  for (int i = 0; i < 20; ++i) ConsoleWait(console, 10);
  peer.Join();
  // The form feeds, the first block, and no more than one further block.
  EXPECT_LE(peer.received.size(), 2 + 2 * kLinkBlock);
  EXPECT_EQ(peer.received.substr(2), text.substr(0, peer.received.size() - 2));
}

TEST(SysopTtyTest, KeyTypedDuringALocalDisplayStopsIt) {
  SysopTty tty;
  ASSERT_NE(tty.terminal, nullptr);
  ConsoleHarness h(/*local_mode=*/true);  // no link at all
  h.console.local = tty.terminal.get();
  h.Start();
  Console& console = h.console;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Entry " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(tty.Type("q"));
  EXPECT_EQ(ShowText(console, text, TextMode::kText, "XQ"), "Q");
  // Stopped early: the last entries never reached the screen.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(console.screen.RowText(row).find("Entry 19999"), std::string::npos) << row;
  }
  EXPECT_FALSE(LocalKeyWaiting(console));  // the key that stopped it was taken
}

}  // namespace
}  // namespace qelmo
