// The output waits: a drain that waits for everything written to leave, and
// a caller who stops reading, who must not hold the node past the time limit
// or the inactivity limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/line_input.h"
#include "door/console/output_wait.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

constexpr const char* kTimeLimitLine = "****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****";
constexpr const char* kInactivityLine = "**** User inactivity time out, hanging up...";

// A help file far larger than any buffer between the door and the caller.
std::string BigText() {
  std::string text;
  while (text.size() < 1500 * 1000) text += "Help on the file library, line " + std::to_string(text.size()) + ".\r\n";
  return text;
}

TEST(WaitOutputEmpty, WaitsUntilWhatWasWrittenHasLeft) {
  ConsoleHarness h;
  h.Start();
  Print(h.console, "last words before a program");
  const int64_t leaves = h.clock.NowMs() + 2000;
  h.link_ptr->output_leaves_at_ms = leaves;  // room in the link, bytes still on their way
  const int polls = h.clock.poll_calls;
  WaitOutputEmpty(h.console);
  EXPECT_GE(h.clock.NowMs(), leaves);
  EXPECT_LT(h.clock.NowMs(), leaves + 1000);
  // It slept in poll, never with a zero timeout.
  ASSERT_GT(h.clock.poll_calls, polls);
  for (size_t i = static_cast<size_t>(polls); i < h.clock.poll_timeouts.size(); ++i) {
    EXPECT_GT(h.clock.poll_timeouts[i], 0);
  }
}

struct StalledCase {
  const char* name;
  int minutes;             // left in the session
  bool file;               // ShowPagedFile of the big text, else Print of it
  const char* last_line;   // what the door queued on its way out
  int64_t ends_by_ms;      // fake time from the start by which the door ended
  int64_t not_before_ms;
};

void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class StalledCallerTest : public ::testing::TestWithParam<StalledCase> {};

// The caller stops reading: the link never has room again.
TEST_P(StalledCallerTest, DoorEndsOnTime) {
  const StalledCase& tc = GetParam();
  TempDir dir;
  const std::string text = BigText();
  const std::string file = dir.Write("HELP.QX", text);
  ConsoleHarness h;
  h.Start(tc.minutes);
  h.link_ptr->transmit_empty = false;
  const int64_t start = h.clock.NowMs();
  bool threw = false;
  try {
    if (tc.file) {
      ShowPagedFile(h.console, file, false);
    } else {
      Print(h.console, text);
      Print(h.console, text);
    }
  } catch (const DoorEnded&) {
    threw = true;
  }
  ASSERT_TRUE(threw);
  const int64_t took = h.clock.NowMs() - start;
  EXPECT_LE(took, tc.ends_by_ms);
  EXPECT_GE(took, tc.not_before_ms);
  const std::string sent = h.Sent();
  EXPECT_NE(sent.find(tc.last_line), std::string::npos);
  EXPECT_LT(sent.size(), text.size());
  // What the caller could not take was dropped first, and the line was
  // dropped and closed.
  EXPECT_FALSE(h.link_ptr->purge_transmit_at.empty());
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
  ASSERT_FALSE(h.link_ptr->dtr_history.empty());
  EXPECT_FALSE(h.link_ptr->dtr_history.front());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StalledCallerTest,
    ::testing::Values(
        // 1 minute left: the time limit at 60 clock seconds, plus the
        // hang-up's pause of 55 ticks.
        StalledCase{"TimeLimitDuringAPagedFile", 1, true, kTimeLimitLine, 66 * 1000, 59 * 1000},
        StalledCase{"TimeLimitDuringAPrint", 1, false, kTimeLimitLine, 66 * 1000, 59 * 1000},
        // Plenty of time: 240 s without progress is inactivity (plus the
        // pauses of 54 and 55 ticks).
        StalledCase{"InactivityDuringAPagedFile", 60, true, kInactivityLine, 250 * 1000, 238 * 1000},
        StalledCase{"InactivityDuringAPrint", 60, false, kInactivityLine, 250 * 1000, 238 * 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// A slow caller is not an idle one: output that keeps leaving, however
// slowly, never counts as inactivity.
TEST(StalledCallerTest, SlowButReadingCallerIsNotHungUp) {
  ConsoleHarness h;
  h.Start(60);
  FakeLink& link = *h.link_ptr;
  link.transmit_empty = false;
  link.held_bytes = 100;
  const int64_t start = h.clock.NowMs();
  int64_t last_taken = start;
  link.on_status = [&] {
    const int64_t now = h.clock.NowMs();
    if (now - last_taken >= 100 * 1000) {  // a byte every 100 s
      --link.held_bytes;
      last_taken = now;
    }
    if (now - start >= 900 * 1000) link.transmit_empty = true;  // room at last
  };
  EXPECT_NO_THROW(Print(h.console, "more"));
  EXPECT_GE(h.clock.NowMs() - start, 900 * 1000);
  EXPECT_EQ(h.Sent(), "more");
}

// The inactivity warning of a key wait cannot be sent to a caller who reads
// nothing: the door still ends at the key wait's limit, not a whole limit
// after the warning.
TEST(StalledCallerTest, KeyWaitWhoseWarningCannotBeSentEndsAtItsLimit) {
  ConsoleHarness h;
  h.Start(60);
  h.link_ptr->transmit_empty = false;
  const int32_t start = ClockSeconds(h.console);
  EXPECT_THROW(InputLine(h.console, "", "", 8), DoorEnded);
  const int32_t waited = ClockSecondsSince(h.console, start) - start;
  EXPECT_GE(waited, 240);
  EXPECT_LE(waited, 241 + 7);  // the limit, then the two pauses
  EXPECT_NE(h.Sent().find(kInactivityLine), std::string::npos);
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

}  // namespace
}  // namespace qelmo
