// The wait: drawing the local terminal, and the pause in ticks.
#include "door/console/console_wait.h"

#include <gtest/gtest.h>

#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/session_clock.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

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

}  // namespace
}  // namespace qelmo
