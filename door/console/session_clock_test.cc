/*
 * Checks the session clock against a fake wall clock that moves only when a test or a wait
 * advances it. Each harness opens a console with a number of minutes; the tests then shift the
 * time and read the result as tick counts, the minutes field of row 25, bytes sent to the caller
 * or a DoorEnded exception. Expected values follow clock seconds of 18 ticks, which run slightly
 * faster than real ones, and several cases cross midnight, where the count restarts at 0.
 */
#include "door/console/session_clock.h"

#include <gtest/gtest.h>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

struct TickCase {
  int hour, minute, second, millisecond;
  int32_t ticks;
};

TEST(TickCount, FromTheWallClock) {
  // Counts are rounded down: one hour is 3600000 * 1193180 / 65536000 = 65543.3, so 65543. The
  // last case computes to just over 1573040 and is held at 1573039 by the cap in TicksAt.
  const TickCase cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 1, 0, 18},           // 18.2 ticks a second
      {0, 0, 10, 0, 182},
      {1, 0, 0, 0, 65543},
      {12, 0, 0, 0, 786520},
      {23, 59, 59, 999, 1573039},  // the day's last tick
  };
  for (const TickCase& tc : cases) {
    ConsoleHarness h;
    h.clock.SetTimeOfDay(tc.hour, tc.minute, tc.second, tc.millisecond);
    EXPECT_EQ(TickCount(h.console), tc.ticks) << tc.hour << ":" << tc.minute << ":" << tc.second;
    EXPECT_EQ(ClockSeconds(h.console), tc.ticks / 18);
  }
}

// Index 71 is column 72, where UpdateClock writes the figure; the nine characters run to the end
// of the row.
std::string MinutesField(Console& c) { return c.screen.RowText(25).substr(71, 9); }

TEST(StatusLine, TextsAtTheirColumns) {
  ConsoleHarness h;
  h.Start(45, "2400 BAUD");
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  const std::string row = h.console.screen.RowText(25);
  EXPECT_EQ(row.substr(1, 8), "John Doe");
  EXPECT_EQ(row.substr(39, 9), "2400 BAUD");
  EXPECT_EQ(row.substr(57, 7), "Sec=100");
  EXPECT_EQ(MinutesField(h.console), " 46 min. ");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.console.screen.Cell(25, col).attr, 0x1E) << col;

  // The figure is left / 60 + 1: 2700 seconds show 46, and one clock second later 2699 show 45.
  AdvanceToClockSecond(h, h.console.state.session_start, 1);
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  EXPECT_EQ(MinutesField(h.console), " 45 min. ");
  EXPECT_EQ(MinutesLeft(h.console), 45);
}

TEST(StatusLine, LocalModeShowsLocalMode) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start(10);
  EXPECT_EQ(h.console.screen.RowText(25).substr(39, 10), "Local Mode");
}

TEST(StatusLine, RedrawLeavesTheMinutesToTheNextCheck) {
  ConsoleHarness h;
  h.Start(45);
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  // UpdateClock skips a figure equal to the last one shown, so the unchanged 46 can return only if
  // the redraw, and likewise StatusMessage, also invalidates that remembered figure.
  UpdateClock(h.console, ClockUpdate::kRedrawStatus);
  EXPECT_EQ(MinutesField(h.console), std::string(9, ' '));
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  EXPECT_EQ(MinutesField(h.console), " 46 min. ");
  StatusMessage(h.console, std::string(80, '-'));
  UpdateClock(h.console, ClockUpdate::kTimeCheck);
  EXPECT_EQ(MinutesField(h.console), " 46 min. ");
}

TEST(TimeLimit, EndsAtSixtyClockSecondsWithOneMinute) {
  ConsoleHarness h;
  h.Start(1);
  const int32_t start = h.console.state.session_start;
  AdvanceToClockSecond(h, start, 59);
  Print(h.console, "still here");
  EXPECT_EQ(MinutesField(h.console), " 1 min.  ");
  // At 59 one second is left and the field still reads 1; at 60 nothing is left, and the time
  // check throws before "too late" is sent.
  AdvanceToClockSecond(h, start, 60);
  EXPECT_THROW(Print(h.console, "too late"), DoorEnded);
  const std::string sent = h.Sent();
  EXPECT_EQ(sent, "still here\a\r\n****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****\r\n");
  EXPECT_EQ(h.link_ptr->dtr_history, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
}

TEST(TimeLimit, ExceededOnTheStatusLine) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start(1);
  AdvanceToClockSecond(h, h.console.state.session_start, 60);
  EXPECT_THROW(MinutesLeft(h.console), DoorEnded);
  // "Hanging up..." replaced the line afterwards; the text itself is on the
  // local screen.
  EXPECT_NE(h.console.screen.Text().find("TIME LIMIT EXCEEDED"), std::string::npos);
}

TEST(TimeLimit, ReachedDuringAKeyWaitAcrossMidnight) {
  ConsoleHarness h;
  h.clock.SetTimeOfDay(23, 58, 0);
  h.Start(10);
  const int64_t begin = h.clock.NowMs();
  SetInactivityLimit(h.console, 60);  // keep the inactivity time-out out of the way
  h.console.state.inactivity_limit = 100000;
  EXPECT_THROW(GetKey(h.console), DoorEnded);
  EXPECT_NE(h.Sent().find("TIME LIMIT EXCEEDED"), std::string::npos);
  // 600 clock seconds (each 18 ticks) after the start.
  const int64_t waited_ms = h.link_ptr->write_times.back() - begin;
  // 600 * 18 = 10800 ticks of about 54.9 ms make roughly 593 seconds, not 600.
  EXPECT_NEAR(static_cast<double>(waited_ms), 600 * 18 * 65536000.0 / 1193180, 1500);
}

TEST(Clock, WaitTimeoutsReachTheNextEvent) {
  ConsoleHarness h;
  h.Start(45);
  const int32_t start = h.console.state.session_start;
  int ms = MsUntilClockSecond(h.console, start + 1, start);
  // The wait is exact to the millisecond because MsOfTick rounds up: one millisecond short still
  // reads the old second.
  h.clock.Advance(ms - 1);
  EXPECT_EQ(ClockSeconds(h.console), start);
  h.clock.Advance(1);
  EXPECT_EQ(ClockSeconds(h.console), start + 1);
}

TEST(Clock, NextEventAcrossMidnight) {
  ConsoleHarness h;
  h.clock.SetTimeOfDay(23, 59, 59, 900);
  h.Start(45);
  const int32_t start = ClockSeconds(h.console);
  // Start is second 87391, which lasts only two ticks. Target 87396 becomes tick 90 of the next
  // day, so the wait is 100 + 4944 = 5044 ms.
  int ms = MsUntilClockSecond(h.console, start + 5, start);
  h.clock.Advance(ms);
  EXPECT_EQ(ClockSecondsSince(h.console, start) - start, 5);
}

TEST(OpenAgain, RestartsTheClockFromTheNewMinutes) {
  ConsoleHarness h;
  h.Start(10);
  AdvanceToClockSecond(h, h.console.state.session_start, 300);
  EXPECT_EQ(MinutesLeft(h.console), 6);
  h.console.state.time_allowed = 20 * 60;
  // Without the restart the 300 seconds already used would still count, giving 900 / 60 + 1 = 16
  // instead of 21.
  StartClock(h.console);
  EXPECT_EQ(MinutesLeft(h.console), 21);
  AdvanceToClockSecond(h, h.console.state.session_start, 1);
  EXPECT_EQ(MinutesLeft(h.console), 20);
}

}  // namespace
}  // namespace qelmo

namespace qelmo {
namespace {

// An unlimited caller: minutes beyond 16 bits stay positive and whole, and a
// time_allowed at the 32-bit limit late in the day does not overflow.
TEST(MinutesLeftTest, BeyondSixteenBitsAndAtTheThirtyTwoBitLimit) {
  ConsoleHarness h;
  h.Start(40000);
  EXPECT_EQ(MinutesLeft(h.console), 40001);
  EXPECT_EQ(SecondsLeft(h.console), 40000 * 60);

  ConsoleHarness late;
  late.clock.SetTimeOfDay(23, 59, 0);
  late.Start(1);
  // The session starts at clock second 87330, so adding this limit in 32 bits would overflow.
  late.console.state.time_allowed = INT32_MAX;  // 99999999 minutes, saturated by the reader
  EXPECT_EQ(SecondsLeft(late.console), INT32_MAX);
  EXPECT_EQ(MinutesLeft(late.console), INT32_MAX / 60 + 1);
  EXPECT_GT(MsUntilClockEvent(late.console), 0);
}

}  // namespace
}  // namespace qelmo
