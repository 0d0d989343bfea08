#include <gtest/gtest.h>

#include <functional>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/console/sysop_keys.h"
#include "platform/link/link_io.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

const std::string kThirty = "abcdefghijklmnopqrstuvwxyz0123";

std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + " of the listing\r\n";
  return text;
}

TEST(ShowText, PiecesOfTwelve) {
  ConsoleHarness h;
  h.Start();
  ShowText(h.console, kThirty, TextMode::kText, "");
  EXPECT_EQ(h.link_ptr->writes,
            (std::vector<std::string>{"abcdefghijkl", "mnopqrstuvwx", "yz0123"}));
}

TEST(ShowText, HotKeyStopsWithinOnePieceAndPurges) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  const std::string menu = Numbered(20);
  link.InputAfterBytes(100, "d");
  EXPECT_EQ(ShowPrompt(h.console, menu, "ldUQ", PromptHow::kWaitForKey), "D");
  EXPECT_GE(link.bytes_written, 100u);
  EXPECT_LE(link.bytes_written, 100u + 12);
  ASSERT_EQ(link.purge_transmit_at.size(), 1u);
  EXPECT_EQ(link.purge_transmit_at[0], link.bytes_written);
}

// With hot keys off the menu's key list is F10 alone: the D inside the
// extended key is no key of the list, while F10 itself still answers; so
// with F10 listed twice.
TEST(ShowText, KeyListIsReadKeyByKey) {
  for (const std::string& list : {kKeyF10, kKeyF10 + kKeyF10}) {
    {
      ConsoleHarness h;
      h.Start();
      FakeLink& link = *h.link_ptr;
      const std::string menu = Numbered(20);
      link.InputAfterBytes(100, "D");
      EXPECT_EQ(ShowPrompt(h.console, menu, list, PromptHow::kPausable), std::nullopt);
      EXPECT_EQ(link.Sent(), menu);
    }
    {
      ConsoleHarness h;
      h.Start();
      h.terminal.Key(FakeTerminal::Extended(68));
      EXPECT_EQ(ShowPrompt(h.console, Numbered(20), list, PromptHow::kPausable), kKeyF10);
    }
  }
}

TEST(ShowText, UnlistedKeyIsDroppedThenModeOneWaitsForAListedKey) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  const std::string menu = Numbered(10);
  link.InputAfterBytes(24, "x");
  link.InputAt(h.clock.NowMs() + 5000, "zq");
  EXPECT_EQ(ShowPrompt(h.console, menu, "LDUQ", PromptHow::kWaitForKey), "Q");
  EXPECT_EQ(link.Sent(), menu);
  EXPECT_TRUE(link.purge_transmit_at.empty());
}

TEST(ShowText, ModeOneWithNoKeysReturnsAtOnce) {
  ConsoleHarness h;
  h.Start();
  EXPECT_EQ(ShowText(h.console, "hi", TextMode::kTextThenKey, ""), std::nullopt);
  EXPECT_EQ(h.clock.poll_calls, 0);
}

TEST(ShowText, ModesTwoAndZeroDoNotWait) {
  for (int how : {1, 7}) {
    ConsoleHarness h;
    h.Start();
    EXPECT_EQ(ShowPrompt(h.console, "menu", "AB", static_cast<PromptHow>(how)), std::nullopt);
    EXPECT_EQ(h.Sent(), "menu");
  }
}

struct PauseCase {
  const char* name;
  int mode;                 // 3 (text) or 6/7 (file)
  std::string key;          // typed after 36 bytes
  bool stops;               // S stops the display
  std::string after_pause;  // typed 3 s into a pause (empty: none)
};

class PauseStopTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseStopTest, Keys) {
  const PauseCase& tc = GetParam();
  TempDir dir;
  const std::string text = Numbered(40);
  const std::string file = dir.Write("LIST.TXT", text);
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  std::string header;
  if (tc.mode == 6) header = "\fPress S to Stop or P to Pause.\r\n\r\n";
  if (tc.mode == 7) header = "\fPress P to Pause.\r\n\r\n";
  link.InputAfterBytes(header.size() + 36, tc.key);
  const int64_t begin = h.clock.NowMs();
  if (!tc.after_pause.empty()) link.InputAt(begin + 3000, tc.after_pause);
  const int32_t start = ClockSeconds(h.console);
  const std::optional<Key> answer = ShowText(
      h.console, tc.mode == 3 ? std::string_view(text) : std::string_view(file), static_cast<TextMode>(tc.mode), "SPQ");
  const std::string sent = link.Sent();
  ASSERT_EQ(sent.substr(0, header.size()), header);
  if (tc.stops) {
    EXPECT_LE(sent.size(), header.size() + 36 + 12);
    EXPECT_EQ(link.purge_transmit_at.size(), 1u);
  } else {
    EXPECT_EQ(sent, header + text);
    EXPECT_TRUE(link.purge_transmit_at.empty());
  }
  if (tc.key == "p" || tc.key == "P") {
    const int32_t paused = ClockSecondsSince(h.console, start) - start;
    if (tc.after_pause.empty()) {
      EXPECT_GE(paused, 25);
      EXPECT_LE(paused, 26);
    } else {
      EXPECT_LT(paused, 5);
      // The key that ended the pause is dropped, not taken as an answer.
      EXPECT_EQ(answer, std::nullopt);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PauseStopTest,
    ::testing::Values(PauseCase{"Mode3PauseTimesOut", 3, "p", false, ""},
                      PauseCase{"Mode3PauseEndsOnKey", 3, "p", false, "q"},
                      PauseCase{"Mode3Stop", 3, "s", true, ""},
                      PauseCase{"Mode6PauseTimesOut", 6, "p", false, ""},
                      PauseCase{"Mode6PauseEndsOnKey", 6, "P", false, "x"},
                      PauseCase{"Mode6Stop", 6, "S", true, ""},
                      PauseCase{"Mode6ListedKeyIgnored", 6, "q", false, ""},
                      PauseCase{"Mode7StopDropped", 7, "s", false, ""},
                      PauseCase{"Mode7Pause", 7, "p", false, "z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowText, ModeThreeListedKeyStopsAndAnswers) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->InputAfterBytes(12, "q");
  EXPECT_EQ(ShowText(h.console, Numbered(5), TextMode::kTextPausable, "qx"), "Q");
  EXPECT_EQ(h.link_ptr->bytes_written, 12u);
}

TEST(ShowText, MissingFile) {
  for (int mode : {4, 5, 6, 7}) {
    ConsoleHarness h;
    h.Start();
    const std::optional<Key> answer =
        ShowText(h.console, "/nonexistent/qelmo/none.asc", static_cast<TextMode>(mode), "ab");
    EXPECT_EQ(h.Sent(), "\r\n\r\nDATA FILE NOT FOUND\r\n");
    EXPECT_EQ(answer, std::nullopt);
  }
}

TEST(ShowText, LargeFileInChunksWithPiecesAcrossThem) {
  TempDir dir;
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\r\n";
  const std::string file = dir.Write("BIG.ANS", big);
  ConsoleHarness h;
  h.Start();
  ShowText(h.console, file, TextMode::kFile, "");
  EXPECT_EQ(h.Sent(), big);
  for (const std::string& w : h.link_ptr->writes) ASSERT_LE(w.size(), 12u);
  EXPECT_EQ(h.link_ptr->writes.size(), (big.size() + 11) / 12);
}

TEST(ShowText, EveryByteValuePassesUnchanged) {
  ConsoleHarness h;
  h.Start();
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\x1b[";  // half an escape sequence at the end
  ShowText(h.console, all, TextMode::kText, "");
  EXPECT_EQ(h.Sent(), all);
}

TEST(ShowText, InputFloodDuringDisplayDoesNotHang) {
  ConsoleHarness h;
  h.Start();
  std::string flood(1 << 20, 'z');
  h.link_ptr->Input(flood);
  EXPECT_EQ(ShowText(h.console, Numbered(100), TextMode::kText, "Q"), std::nullopt);
  EXPECT_EQ(h.Sent(), Numbered(100));
}

// --- The local screen during a display ------------------------------------
// The display engine feeds the local screen in runs of many pieces; whatever
// else writes the screen in between must find every earlier piece shown and
// no later one. The reference is the display loop fed piece by piece.

// Lines of exactly 12 bytes, so that every piece, and every block of
// pieces, ends with the line feed that leaves the cursor on row 25 once the
// window is full; with backspaces, colours and erases (split across pieces
// once the lines are out of step) and, when asked, form feeds.
std::string TwelveByteLines(int lines, bool form_feeds) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%05d\b#  \r\n", i);
    text += line;
    if (i % 97 == 40) text += "\x1b[1;3" + std::to_string(i % 8) + "m";
    if (i % 131 == 60) text += "\x1b[0m\x1b[K";
    if (form_feeds && i % 200 == 150) text += "\f";
  }
  return text;
}

enum class ScreenEvent { kNone, kWriteAtRow24, kStatusMessage, kClearLocal, kShell };

struct LocalScreenCase {
  const char* name;
  std::string text;
  ScreenEvent event;
  uint64_t at;  // the event comes during the write of the piece that reaches this byte
};

struct EventHarness : ConsoleHarness {
  explicit EventHarness(const LocalScreenCase& tc) {
    auto link = std::make_unique<EventLink>(&clock);
    link->at = tc.at;
    link->event = [this, event = tc.event] { Run(event); };
    link_ptr = link.get();
    pending = std::move(link);
    Start();
    runner.on_shell = [this] { shell_screen = console.screen.Text(); };
  }
  void Run(ScreenEvent event) {
    switch (event) {
      case ScreenEvent::kNone:
        break;
      case ScreenEvent::kWriteAtRow24:
        WriteAt(console, "<here>", 24, 3);
        break;
      case ScreenEvent::kStatusMessage:
        StatusMessage(console, "Sysop paging");
        break;
      case ScreenEvent::kClearLocal:
        ClearLocal(console);
        break;
      case ScreenEvent::kShell:
        terminal.Key(FakeTerminal::Alt(kScanAltJ));  // taken at the key test after this piece
        break;
    }
  }
  std::string shell_screen;
};

class LocalScreenTest : public ::testing::TestWithParam<LocalScreenCase> {};

TEST_P(LocalScreenTest, SameAsPieceByPiece) {
  const LocalScreenCase& tc = GetParam();
  EventHarness got(tc);
  ShowText(got.console, tc.text, TextMode::kText, "");
  EXPECT_TRUE(Bookkeeping(got.console).local_pending.empty());
  FlushLocal(got.console);  // a long display's worker may still be feeding: the door's next touch waits for it

  // The display loop with each piece shown at once: the time check, the
  // piece, the wait every link block, the key test (where the sysop's keys act).
  EventHarness want(tc);
  Console& c = want.console;
  UpdateClock(c, ClockUpdate::kTimeCheck);
  uint64_t checked_at_wait = ~uint64_t{0};
  uint64_t unchecked = 0;
  for (size_t at = 0; at < tc.text.size(); at += 12) {
    if (Bookkeeping(c).wait_count != checked_at_wait || unchecked >= kLinkBlock) {
      UpdateClock(c, ClockUpdate::kTimeCheck);
      checked_at_wait = Bookkeeping(c).wait_count;
      unchecked = 0;
    }
    const std::string_view piece = std::string_view(tc.text).substr(at, 12);
    PrintNoClock(c, piece);
    unchecked += piece.size();
    if (Bookkeeping(c).bytes_since_input_check >= kLinkBlock) ConsoleWait(c, 0);
    EXPECT_FALSE(KeyWaiting(c));
  }

  EXPECT_EQ(got.Sent(), want.Sent());
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    ASSERT_EQ(got.console.screen.RowText(r), c.screen.RowText(r)) << "row " << r;
    for (int col = 1; col <= ScreenModel::kColumns; ++col) {
      ASSERT_EQ(got.console.screen.Cell(r, col).attr, c.screen.Cell(r, col).attr) << "row " << r << " column " << col;
    }
  }
  EXPECT_EQ(got.console.screen.CursorRow(), c.screen.CursorRow());
  EXPECT_EQ(got.console.screen.CursorColumn(), c.screen.CursorColumn());
  EXPECT_EQ(got.console.screen.CurrentAttribute(), c.screen.CurrentAttribute());
  EXPECT_EQ(Bookkeeping(got.console).last_minutes_shown, Bookkeeping(c).last_minutes_shown);
  EXPECT_EQ(got.shell_screen, want.shell_screen);
  EXPECT_EQ(got.shell_screen.empty(), tc.event != ScreenEvent::kShell);
  // A long display draws the sysop's terminal by the real clock, every
  // 40 ms, and so not at the same points in both runs.
  if (tc.text.size() < 32 * 1024) {
    EXPECT_EQ(got.terminal.render_count, want.terminal.render_count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, LocalScreenTest,
    ::testing::Values(
        // Two blocks and a half, short of a worker (32 KB).
        LocalScreenCase{"PlainAcrossBlocks", TwelveByteLines(2500, false), ScreenEvent::kNone, 0},
        LocalScreenCase{"FormFeeds", TwelveByteLines(2500, true), ScreenEvent::kNone, 0},
        LocalScreenCase{"WriteAtEarly", TwelveByteLines(40, false), ScreenEvent::kWriteAtRow24, 300},
        LocalScreenCase{"WriteAtAfterABlock", TwelveByteLines(1400, false), ScreenEvent::kWriteAtRow24,
                        kLinkBlock + 104},
        LocalScreenCase{"StatusMessage", TwelveByteLines(2400, true), ScreenEvent::kStatusMessage, 8000},
        LocalScreenCase{"ClearLocalNearTheEnd", TwelveByteLines(2400, false), ScreenEvent::kClearLocal, 28000},
        LocalScreenCase{"Shell", TwelveByteLines(2400, false), ScreenEvent::kShell, 12000},
        // Long enough that a worker feeds the local screen when the event comes.
        LocalScreenCase{"LongFormFeeds", TwelveByteLines(12000, true), ScreenEvent::kNone, 0},
        LocalScreenCase{"LongWriteAt", TwelveByteLines(9000, false), ScreenEvent::kWriteAtRow24, 70000},
        LocalScreenCase{"LongStatusMessage", TwelveByteLines(9000, true), ScreenEvent::kStatusMessage, 80000},
        LocalScreenCase{"LongClearLocal", TwelveByteLines(9000, false), ScreenEvent::kClearLocal, 100000},
        LocalScreenCase{"LongShell", TwelveByteLines(12000, false), ScreenEvent::kShell, 90000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowScreen, AnsFallsBackToAsc) {
  TempDir dir;
  dir.Write("MENU.ASC", "plain menu");
  ConsoleHarness h;
  h.Start();
  h.console.state.ansi_screens = 1;
  EXPECT_EQ(ShowScreen(h.console, dir.Path("MENU"), "AB", true), std::nullopt);
  EXPECT_EQ(h.Sent(), "plain menu");
}

TEST(ShowScreen, PicksAnsWhenAnsiScreens) {
  TempDir dir;
  dir.Write("MENU.ASC", "plain");
  dir.Write("menu.ans", "\x1b[1mcolour");
  ConsoleHarness h;
  h.Start();
  h.console.state.ansi_screens = 2;
  h.link_ptr->InputAt(h.clock.NowMs() + 1000, "b");
  EXPECT_EQ(ShowScreen(h.console, dir.Path("MENU"), "ab", false), "B");
  EXPECT_EQ(h.Sent(), "\x1b[1mcolour");
}

TEST(ShowScreen, NeitherFile) {
  TempDir dir;
  ConsoleHarness h;
  h.Start();
  EXPECT_EQ(ShowScreen(h.console, dir.Path("NONE"), "xy", false), std::nullopt);
  EXPECT_EQ(h.Sent(), "\r\n\r\nDATA FILE NOT FOUND\r\n");
}

TEST(ShowPagedFile, HeaderAndWholeFile) {
  TempDir dir;
  const std::string file = dir.Write("HELP.QX", "help text\r\n");
  ConsoleHarness h;
  h.Start();
  ShowPagedFile(h.console, file, false);
  EXPECT_EQ(h.Sent(), "\fPress S to Stop or P to Pause.\r\n\r\nhelp text\r\n");
}

}  // namespace
}  // namespace qelmo
