// Print and the other writes to the caller and the local screen.
#include <gtest/gtest.h>

#include "door/console/console_end.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/output_wait.h"
#include "door/console/session_clock.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(Print, SendsOneBlockAndMirrorsLocally) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "Hello\r\n");
  PrintLine(h.console, "World");
  NewLines(h.console, 2);
  // Counts of 0 and -3 never enter the loop in NewLines, while the 2 above gives two separate
  // writes, one for each Print.
  NewLines(h.console, 0);
  NewLines(h.console, -3);
  EXPECT_EQ(h.link_ptr->writes,
            (std::vector<std::string>{"Hello\r\n", "World\r\n", "\r\n", "\r\n"}));
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "Hello");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(2), "World");
}

TEST(Print, LocalModeCallsNoLinkFunction) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start();
  Print(h.console, "Local only");
  SendBell(h.console);
  SendToCaller(h.console, "x");
  FlushOutput(h.console);
  DtrControl(h.console, false);
  WaitOutputEmpty(h.console);
  HangUp(h.console);
  // ActiveLink gives null in local mode, so the output functions skip the link and only the screen
  // changes.
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "Local only");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(25), std::string(32, ' ') + "Hanging up...");
}

TEST(Print, FormFeedClearsLocallyAndReachesTheCaller) {
  ConsoleHarness h;
  h.Start();
  // The console's screen model has form_feed_clears off, so the clearing is done by the local
  // output path, not by the model.
  Print(h.console, "old text\fnew");
  EXPECT_EQ(h.Sent(), "old text\fnew");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "new");
  EXPECT_EQ(h.console.screen.RowText(25).substr(1, 8), "John Doe");  // redrawn
}

TEST(Print, BackspaceErasesLocallyButIsBareForTheCaller) {
  ConsoleHarness h;
  h.Start();
  // Locally the backspace rubs out the c and d takes its column; the two below then remove d and
  // b.
  Print(h.console, "abc\bd");
  EXPECT_EQ(h.Sent(), "abc\bd");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "abd");
  Print(h.console, "\b\b");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "a");
}

TEST(Print, StatusLineIsNeverScrolledAway) {
  ConsoleHarness h;
  h.Start();
  // Brings the minutes up to date before row 25 is copied, so the time check in each Print finds
  // nothing new to write there.
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  const std::string status = h.console.screen.RowText(25);
  for (int i = 1; i <= 24; ++i) PrintLine(h.console, "line " + std::to_string(i));
  EXPECT_EQ(h.console.screen.CursorRow(), 25);
  EXPECT_EQ(h.console.screen.RowText(25), status);
  Print(h.console, "next");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(24), "next");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(23), "line 24");
  EXPECT_EQ(h.console.screen.RowText(25), status);
}

// Inside a batch the local screen is fed at the next wait, after the
// caller's queue has gone: the sysop's screen still shows every text, in
// order, when the wait for a key draws it, and when the batch ends, even
// where no wait came between.
TEST(Print, InABatchTheLocalScreenHasEveryTextByItsNextDrawing) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->InputAt(h.clock.NowMs() + 500, "M");  // the caller thinks first
  {
    OutputBatch batch(h.console);
    Print(h.console, "gone\fone\r\n");  // the form feed clears at once, in order
    Print(h.console, "two\r\n");
    Print(h.console, "<M>ore");
    EXPECT_EQ(GetKey(h.console), "M");
    ASSERT_FALSE(h.terminal.rendered_rows.empty());
    EXPECT_EQ(h.terminal.rendered_rows[0], "one");
    EXPECT_EQ(h.terminal.rendered_rows[1], "two");
    EXPECT_EQ(h.terminal.rendered_rows[2], "<M>ore");
    Print(h.console, "\b\b\b\b\b\bthree");
  }
  EXPECT_EQ(h.console.screen.RowTextTrimmed(3), "three");
  EXPECT_EQ(h.Sent(), "gone\fone\r\ntwo\r\n<M>ore\b\b\b\b\b\bthree");
}

TEST(ClearScreen, SendsFormFeedAndRedrawsTheStatusLine) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "junk");
  ClearScreen(h.console);
  EXPECT_EQ(h.Sent(), "junk\f");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "");
  EXPECT_EQ(h.console.screen.RowText(25).substr(57, 7), "Sec=100");
}

TEST(SendToCaller, NoLocalCopy) {
  ConsoleHarness h;
  h.Start();
  SendToCaller(h.console, "secret");
  SendBell(h.console);
  EXPECT_EQ(h.Sent(), "secret\a");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "");
  EXPECT_EQ(h.console.screen.BellCount(), 0);
}

}  // namespace
}  // namespace qelmo
