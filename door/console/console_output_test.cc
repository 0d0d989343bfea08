#include <gtest/gtest.h>

#include "door/console/console.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(Print, SendsOneBlockAndMirrorsLocally) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "Hello\r\n");
  PrintLine(h.console, "World");
  NewLines(h.console, 2);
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
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "Local only");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(25), std::string(32, ' ') + "Hanging up...");
}

TEST(Print, FormFeedClearsLocallyAndReachesTheCaller) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "old text\fnew");
  EXPECT_EQ(h.Sent(), "old text\fnew");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "new");
  EXPECT_EQ(h.console.screen.RowText(25).substr(1, 8), "John Doe");  // redrawn
}

TEST(Print, BackspaceErasesLocallyButIsBareForTheCaller) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "abc\bd");
  EXPECT_EQ(h.Sent(), "abc\bd");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "abd");
  Print(h.console, "\b\b");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "a");
}

TEST(Print, StatusLineIsNeverScrolledAway) {
  ConsoleHarness h;
  h.Start();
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

TEST(ClearScreen, SendsFormFeedAndRedrawsTheStatusLine) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "junk");
  ClearScreen(h.console);
  EXPECT_EQ(h.Sent(), "junk\f");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "");
  EXPECT_EQ(h.console.screen.RowText(25).substr(57, 7), "Sec=100");
}

TEST(ClearLocal, SendsNothing) {
  ConsoleHarness h;
  h.Start();
  ClearLocal(h.console);
  EXPECT_TRUE(h.link_ptr->writes.empty());
}

TEST(StatusMessage, Centred) {
  ConsoleHarness h;
  h.Start();
  StatusMessage(h.console, std::string(30, 'x'));
  EXPECT_EQ(h.console.screen.RowText(25), std::string(24, ' ') + std::string(30, 'x') + std::string(26, ' '));
  EXPECT_EQ(h.console.screen.Cell(25, 25).attr, 0x1E);  // colours kept
  StatusMessage(h.console, std::string(100, 'y'));        // too long: from column 1, cut
  EXPECT_EQ(h.console.screen.RowText(25), std::string(80, 'y'));
}

TEST(WriteAt, KeepsOrSetsColours) {
  ConsoleHarness h;
  h.Start();
  WriteAtColour(h.console, "ab", 3, 79, 0x4F);
  EXPECT_EQ(h.console.screen.Cell(3, 80).ch, 'b');
  EXPECT_EQ(h.console.screen.Cell(3, 80).attr, 0x4F);
  WriteAt(h.console, "c", 3, 80);
  EXPECT_EQ(h.console.screen.Cell(3, 80).ch, 'c');
  EXPECT_EQ(h.console.screen.Cell(3, 80).attr, 0x4F);
}

TEST(WaitOutputEmpty, WaitsInPollUntilTheLinkTakesMore) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->busy_statuses_per_write = 3;
  Print(h.console, "one");
  const int polls = h.clock.poll_calls;
  Print(h.console, "two");
  EXPECT_EQ(h.clock.poll_calls - polls, 3);
  for (size_t i = h.clock.poll_timeouts.size() - 3; i < h.clock.poll_timeouts.size(); ++i)
    EXPECT_GT(h.clock.poll_timeouts[i], 0);
  EXPECT_EQ(h.Sent(), "onetwo");
}

TEST(WaitOutputEmpty, CarrierLossWhileWaitingEndsTheDoor) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->transmit_empty = false;
  h.link_ptr->DropCarrierAt(h.clock.NowMs() + 3000);
  EXPECT_THROW(Print(h.console, "never"), DoorEnded);
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
  EXPECT_NE(h.console.screen.RowText(25).find("NO CARRIER, Communication lost"), std::string::npos);
}

TEST(LocalScreen, StaleScreenIsDrawnAgainThoughTheModelDidNotChange) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "text");
  ConsoleWait(h.console, 0);
  const int drawn = h.terminal.render_count;
  ConsoleWait(h.console, 0);
  EXPECT_EQ(h.terminal.render_count, drawn);  // nothing changed, nothing drawn
  MarkLocalScreenStale(h.console);            // e.g. a program had the terminal
  EXPECT_EQ(h.terminal.render_count, drawn);
  ConsoleWait(h.console, 0);
  EXPECT_EQ(h.terminal.render_count, drawn + 1);
  RedrawLocal(h.console);
  EXPECT_EQ(h.terminal.render_count, drawn + 2);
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

TEST(HangUp, DropsDtrPausesAndRaisesIt) {
  ConsoleHarness h;
  h.Start();
  const int32_t before = TickCount(h.console);
  HangUp(h.console);
  EXPECT_GE(TickCount(h.console) - before, 55);
  EXPECT_EQ(h.link_ptr->dtr_history, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 0);  // the caller ends the door
}

TEST(PauseTicks, CountsTicksAcrossMidnight) {
  ConsoleHarness h;
  h.clock.SetTimeOfDay(23, 59, 59, 500);
  h.Start();
  PauseTicks(h.console, -20);
  EXPECT_EQ(TickCount(h.console), 10);  // 10 ticks up to midnight, 10 after
  const int polls = h.clock.poll_calls;
  PauseTicks(h.console, 0);
  EXPECT_EQ(h.clock.poll_calls, polls);
}

TEST(EndDoor, DeinitialisesAndUnwinds) {
  ConsoleHarness h;
  h.Start();
  try {
    EndDoor(h.console);
    FAIL();
  } catch (const DoorEnded& e) {
    EXPECT_EQ(e.exit_code, 0);
  }
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
}

TEST(ReopenLink, InitialisesAgainOnlyWithALink) {
  ConsoleHarness h;
  h.Start();
  ReopenLink(h.console);
  EXPECT_EQ(h.link_ptr->initialise_calls, 1);
  ConsoleHarness local(true);
  local.Start();
  ReopenLink(local.console);
  EXPECT_EQ(local.link_ptr->total_calls(), 0);
}

}  // namespace
}  // namespace qelmo
