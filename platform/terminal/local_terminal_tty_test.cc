/*
 * Runs the tty terminal against a real pseudo-terminal in both directions: bytes it draws are read
 * back from the master, and keys are typed by writing to the master. The fixture opens a fresh
 * pair for each test, while the terminal lives in the test body, so its destructor runs with the
 * slave still open. Output piles up on the master until it is read, so a step whose output is
 * compared exactly needs a Drain just before it. Polls give up after ten seconds, so lost bytes
 * fail a test instead of hanging it.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/terminal/local_terminal.h"
#include "platform/terminal/screen_model.h"

namespace qelmo {
namespace {

// Must never occur in drawn output, since Drain cuts at its first appearance.
constexpr char kMarker[] = "<<end-of-output>>";

// A pseudo-terminal: the door's side is the slave, the test plays the
// sysop's terminal on the master.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    SetSize(25, 80);
  }
  // A descriptor of -1 is skipped: setup may have stopped early, or a test may have closed that
  // side itself.
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  void SetSize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  }

  // Everything the terminal wrote since the last call: a marker is written
  // behind it on the same descriptor and the master is read up to it.
  std::string Drain() {
    EXPECT_EQ(write(slave_, kMarker, sizeof kMarker - 1), static_cast<ssize_t>(sizeof kMarker - 1));
    std::string got;
    for (;;) {
      // Searches all that has been gathered, as one read may end in the middle of the marker.
      const size_t at = got.find(kMarker);
      if (at != std::string::npos) return got.substr(0, at);
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) {
        ADD_FAILURE() << "terminal output did not arrive";
        return got;
      }
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<size_t>(n));
    }
  }

  // Waits for keys typed on the master to be decoded, `count` of them.
  std::vector<LocalKey> Keys(LocalTerminal& terminal, size_t count) {
    std::vector<LocalKey> keys;
    while (keys.size() < count) {
      while (terminal.KeyWaiting()) keys.push_back(terminal.ReadKey());
      // Leaves before polling once enough keys are in, as no further input may come. The loop
      // above empties the queue, so the result can hold more than `count`; callers check the size
      // to catch extras.
      if (keys.size() >= count) break;
      pollfd p{terminal.InputDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) {
        ADD_FAILURE() << "keys did not arrive";
        break;
      }
      terminal.Service(p.revents);
    }
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
};

// Leaves the cursor at row 2, column 2, after the single glyph there. Attribute 1Eh is blue
// background (1) with bright (8) brown (6), which Render sends as 1;33;44; WriteAt changes
// characters only, so the name keeps that colour.
ScreenModel BoxScreen() {
  ScreenModel screen(ScreenModel::Options{.protect_status_row = true, .form_feed_clears = false});
  screen.Feed("\x1b[1;37;44m\xc9\xcd\xbb\x1b[0m\r\n\x1b[5;1;31m\xba\x1b[0m");
  screen.WriteAtColour(std::string(80, ' '), 25, 1, 0x1E);
  screen.WriteAt("Norvel", 25, 2);
  return screen;
}

TEST_F(PtyTest, NotATtyGivesTheNullTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // A pipe is a valid descriptor but fails isatty, which is what selects the null terminal.
  auto terminal = MakeLocalTerminal(pipe_fds[0], pipe_fds[1]);
  EXPECT_FALSE(terminal->Present());
  EXPECT_EQ(terminal->InputDescriptor(), -1);
  EXPECT_TRUE(MakeLocalTerminal(slave_, slave_)->Present());
  EXPECT_FALSE(MakeNullTerminal()->KeyWaiting());
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(PtyTest, RenderDrawsGlyphsAndColoursThenOnlyChanges) {
  auto terminal = MakeLocalTerminal(slave_, slave_);
  ScreenModel screen = BoxScreen();
  terminal->Render(screen);
  const std::string first = Drain();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;1;37;44m╔═╗"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b[0;1;5;31;40m║"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b[0;1;33;44m"), std::string::npos) << first;  // 1Eh status line
  EXPECT_NE(first.find("Norvel"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 6), "\x1b[2;2H");  // ends at the model's cursor

  terminal->Render(screen);
  // The model's generation has not moved, so Render returns before comparing cells.
  EXPECT_EQ(Drain(), "");

  screen.Feed("x");
  terminal->Render(screen);
  // A colour code is still sent because the last cells drawn were the status line's, in another
  // colour.
  EXPECT_EQ(Drain(), "\x1b[0;37;40mx");  // the cursor already stood there

  // The text starts at column 72, so 7 lands on 74 and "min." on 76 to 79. Column 75 stays blank
  // and is skipped, which forces a second cursor move but no second colour code.
  screen.WriteAt("  7 min. ", 25, 72);
  terminal->Render(screen);
  const std::string status = Drain();
  // Only the changed cells: the blanks were there already.
  EXPECT_EQ(status, "\x1b[25;74H\x1b[0;1;33;44m7\x1b[25;76Hmin.\x1b[2;3H") << status;
}

TEST_F(PtyTest, SmallTerminalGetsWhatFits) {
  SetSize(10, 40);
  auto terminal = MakeLocalTerminal(slave_, slave_);
  ScreenModel screen;
  // A falls on column 40, the last that fits, B on 41 and Q on 80. Render's own escape codes
  // contain none of these letters, so finding one means its cell was drawn.
  screen.Feed(std::string(39, '.') + "AB" + std::string(38, '.') + "Q");
  screen.Feed("\x1b[12;1Hlow");
  terminal->Render(screen);
  const std::string out = Drain();
  EXPECT_NE(out.find('A'), std::string::npos);
  EXPECT_EQ(out.find('B'), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  EXPECT_EQ(out.find("low"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[11;"), std::string::npos);
  // The model's cursor is at row 12, column 4 after "low"; only the row is clamped, to 10.
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[10;4H");  // cursor kept inside

  // The model is unchanged here, so only the new size can cause the redraw.
  SetSize(25, 80);  // a resize draws everything again
  terminal->Render(screen);
  const std::string again = Drain();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(again.find("low"), std::string::npos);
}

TEST_F(PtyTest, KeysTypedArriveDecoded) {
  // Built before the bytes are written, so raw mode is already on when they arrive; the line
  // discipline would otherwise turn CR into LF.
  auto terminal = MakeLocalTerminal(slave_, slave_);
  const std::string typed = "a\r\x7f\x1b[21~\x1bj\x1b[A\u00e9";
  ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::vector<LocalKey> keys = Keys(*terminal, 7);
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[0].key, "a");
  EXPECT_EQ(keys[1].key, "\r");
  EXPECT_EQ(keys[2].key, "\x08");
  // The length is given because the key starts with a zero byte, where a plain C string would end.
  EXPECT_EQ(keys[3].key, std::string("\0\x44", 2));
  EXPECT_TRUE(keys[4].alt);
  EXPECT_EQ(keys[4].scan, 36);
  EXPECT_EQ(keys[5].key, std::string("\0\x48", 2));
  EXPECT_EQ(keys[6].key, "\x82");  // UTF-8 "é" as its CP437 code
  EXPECT_FALSE(terminal->KeyWaiting());
  EXPECT_EQ(terminal->ReadKey().key, "");

  // A lone ESC becomes the Escape key; PeekKey leaves it queued.
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  pollfd p{terminal->InputDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  // One call is enough: Service itself waits up to 50 ms for the rest of a sequence, then queues
  // the ESC as a key.
  terminal->Service(p.revents);
  ASSERT_TRUE(terminal->KeyWaiting());
  EXPECT_EQ(terminal->PeekKey().key, "\x1b");
  EXPECT_EQ(terminal->ReadKey().key, "\x1b");
  EXPECT_FALSE(terminal->KeyWaiting());
}

TEST_F(PtyTest, TermiosRestoredAndSuspendHandsBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  // Without line editing on at the start, the raw and restored checks below would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    // The inner scope destroys the terminal before the modes are read for the last time.
    auto terminal = MakeLocalTerminal(slave_, slave_);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & ICRNL);

    ScreenModel screen = BoxScreen();
    terminal->Render(screen);
    Drain();
    terminal->Suspend(screen);  // already drawn: only the hand-back
    termios during{};
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_EQ(during.c_lflag, before.c_lflag);
    EXPECT_EQ(during.c_iflag, before.c_iflag);
    EXPECT_EQ(terminal->InputDescriptor(), -1);
    EXPECT_EQ(Drain(), "\x1b[0m\x1b[?25h");
    terminal->Render(screen);  // nothing while the sysop has the terminal
    EXPECT_EQ(Drain(), "");

    terminal->Resume();
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    // Resume marks the drawn copy invalid, so the same unchanged screen is sent in full, covering
    // whatever was shown meanwhile.
    terminal->Render(screen);
    const std::string redraw = Drain();
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(redraw.find("╔═╗"), std::string::npos);
    EXPECT_NE(redraw.find("Norvel"), std::string::npos);

    terminal->Beep();
    EXPECT_EQ(Drain(), "\a");
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// The sysop answers the hand-over screen the moment it shows: the line must
// reach the next program ended by LF, as the terminal's own modes make it.
TEST_F(PtyTest, KeysTypedWhenTheHandOverScreenShowsGetLineEditing) {
  auto terminal = MakeLocalTerminal(slave_, slave_);
  ScreenModel screen = BoxScreen();
  terminal->Render(screen);
  Drain();
  screen.WriteAt("Type EXIT to Return", 3, 1);  // drawn in pieces: blanks are skipped
  // Waits for "Return" alone, the last word drawn: the skipped blanks become cursor moves, so the
  // whole sentence never appears in one piece. The answer may go out while Suspend is still
  // writing.
  std::thread sysop([this] {
    std::string seen;
    while (seen.find("Return") == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_EQ(write(master_, "dir\r", 4), 4);
  });
  terminal->Suspend(screen);
  sysop.join();
  // Non-blocking, so a read cannot hang when no complete line is there. The old flags go back
  // afterwards, before the terminal resumes.
  const int flags = fcntl(slave_, F_GETFL);
  ASSERT_EQ(fcntl(slave_, F_SETFL, flags | O_NONBLOCK), 0);
  std::string line;
  char buffer[64];
  for (pollfd p{slave_, POLLIN, 0}; line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0;) {
    const ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  fcntl(slave_, F_SETFL, flags);
  // CR is translated as it arrives, so a terminal still raw at that moment would deliver "dir\r"
  // and the loop would time out without an LF.
  EXPECT_EQ(line, "dir\n");
  terminal->Resume();
}

TEST_F(PtyTest, HungUpTerminalStopsOffering) {
  auto terminal = MakeLocalTerminal(slave_, slave_);
  close(master_);
  // Keeps TearDown from closing the same descriptor twice.
  master_ = -1;
  pollfd p{terminal->InputDescriptor(), POLLIN, 0};
  // A hang-up is reported by poll even though only POLLIN was asked for.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  terminal->Service(p.revents);
  EXPECT_FALSE(terminal->KeyWaiting());
  // Service got a hang-up and no new key, so the descriptor is withdrawn; poll ignores -1, and a
  // waiting console does not spin.
  EXPECT_EQ(terminal->InputDescriptor(), -1);
}

}  // namespace
}  // namespace qelmo
