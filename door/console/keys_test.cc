/*
 * Checks key reading, flushing and the inactivity wait on a harness with a fake link, a fake
 * terminal and a clock the tests can set. The timed tests schedule input, or none, call GetKey,
 * and then judge what the link recorded. The others queue keys first and check what a call takes
 * and what it leaves.
 */
#include <gtest/gtest.h>

#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/console/sysop_keys.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

// Searched for as one piece, so nothing may be sent between the two bells and the text.
const std::string kWarning = "\a\a\r\n\r\n**** Warning - inactivity time out in 30 seconds!\r\n";
const std::string kTimeOut = "\r\n**** User inactivity time out, hanging up...\r\n\r\n";

// Index in link.writes of the first write containing `text`; -1 if none.
int WriteIndex(const FakeLink& link, const std::string& text) {
  // Each write is searched by itself, so the index found also picks that write's entry in
  // link.write_times.
  for (size_t i = 0; i < link.writes.size(); ++i)
    if (link.writes[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

struct InactivityCase {
  const char* name;
  int hour, minute, second;
};

class InactivityTest : public ::testing::TestWithParam<InactivityCase> {};

TEST_P(InactivityTest, WarnsAfter210AndHangsUpAfter240ClockSeconds) {
  ConsoleHarness h;
  h.clock.SetTimeOfDay(GetParam().hour, GetParam().minute, GetParam().second);
  h.Start(600);
  FakeLink& link = *h.link_ptr;
  const int32_t start = ClockSeconds(h.console);
  EXPECT_THROW(GetKey(h.console), DoorEnded);

  std::string sent = link.Sent();
  size_t warn = sent.find(kWarning);
  size_t out = sent.find(kTimeOut);
  ASSERT_NE(warn, std::string::npos) << sent;
  ASSERT_NE(out, std::string::npos);
  EXPECT_LT(warn, out);
  // Both at the first clock second past their limit, day-corrected.
  auto elapsed_at = [&](int index) {
    int32_t now = ClockSecondsAt(link.write_times[index]);
    if (now < start) now += 87391;
    return now - start;
  };
  // WaitForKey compares with greater-than: at a limit of 240 the warning needs more than 240 - 30
  // = 210 seconds, and the hang-up more than 240.
  EXPECT_EQ(elapsed_at(WriteIndex(link, "**** Warning")), 211);
  EXPECT_EQ(elapsed_at(WriteIndex(link, "**** User inactivity")), 241);
  // Then the pause, DTR down and up, and the end.
  EXPECT_EQ(link.dtr_history, (std::vector<bool>{false, true}));
  EXPECT_EQ(link.deinitialise_calls, 1);
  EXPECT_EQ(h.console.screen.RowTextTrimmed(25).find("Hanging up..."), 32u);
  // It waited in poll() with real timeouts, not in a loop of zero waits.
  EXPECT_LT(h.clock.poll_calls, 400);
}

// Midnight comes 10 seconds into AcrossMidnight and 90 into JustBeforeMidnight, so in both the
// warning and the hang-up fall after the wrap.
INSTANTIATE_TEST_SUITE_P(Times, InactivityTest,
                         ::testing::Values(InactivityCase{"Noon", 12, 0, 0},
                                           InactivityCase{"AcrossMidnight", 23, 59, 50},
                                           InactivityCase{"JustBeforeMidnight", 23, 58, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each WaitForKey takes its own start time: the waits total about 400 seconds, yet neither reaches
// the 211 that would warn.
TEST(WaitForKey, AnyKeyRestartsTheCountAtTheNextWait) {
  ConsoleHarness h;
  h.Start(600);
  FakeLink& link = *h.link_ptr;
  link.InputAt(h.clock.NowMs() + 200000, "a");
  EXPECT_EQ(GetKey(h.console), "a");
  link.InputAt(h.clock.NowMs() + 200000, "b");
  EXPECT_EQ(GetKey(h.console), "b");
  EXPECT_EQ(link.Sent().find("Warning"), std::string::npos);
}

// WaitForKey returns a waiting key only after the warning check, so a key arriving in second 211
// is delivered and the warning still goes out.
TEST(WaitForKey, KeyAtTheWarningStillGetsTheWarning) {
  ConsoleHarness h;
  h.Start(600);
  FakeLink& link = *h.link_ptr;
  ConsoleHarness probe;  // same start time: when 211 clock seconds have passed
  probe.Start(600);
  AdvanceToClockSecond(probe, ClockSeconds(probe.console), 211);
  link.InputAt(probe.clock.NowMs(), "k");
  EXPECT_EQ(GetKey(h.console), "k");
  EXPECT_NE(link.Sent().find(kWarning), std::string::npos);
}

// ReadKey takes the link's byte before it looks at the keyboard, so the "c" is consumed and lost.
TEST(ReadKey, LocalKeyReplacesTheCallersByte) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input("c");
  h.terminal.Type("L");
  EXPECT_EQ(ReadKey(h.console), "L");
  EXPECT_EQ(ReadKey(h.console), "");
}

TEST(ReadKey, LocalModeWithoutKeyIsEmptyAndCallsNoLink) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start();
  EXPECT_EQ(ReadKey(h.console), "");
  EXPECT_FALSE(KeyWaiting(h.console));
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
  // 68 is 0x44, so this key is character 0 followed by 0x44.
  h.terminal.Key(FakeTerminal::Extended(68));
  EXPECT_TRUE(LocalKeyWaiting(h.console));
  EXPECT_EQ(GetKey(h.console), kKeyF10);
}

TEST(KeyWaiting, ConsumesNothing) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input("q");
  EXPECT_TRUE(KeyWaiting(h.console));
  EXPECT_TRUE(KeyWaiting(h.console));
  EXPECT_EQ(ReadKey(h.console), "q");
  EXPECT_FALSE(KeyWaiting(h.console));
}

TEST(FlushInput, DropsBothSides) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input("abc");
  h.terminal.Type("xy");
  FlushInput(h.console);
  EXPECT_EQ(h.link_ptr->purge_receive_calls, 1);
  EXPECT_FALSE(KeyWaiting(h.console));
}

TEST(SetInactivityLimit, MinutesBecomeSeconds) {
  ConsoleHarness h;
  h.Start();
  SetInactivityLimit(h.console, 4);
  EXPECT_EQ(h.console.state.inactivity_limit, 240);
}

// A zero byte counts as well: its string has length one, so GetKey's test for an empty key does
// not skip it.
TEST(GetKey, EveryByteValueIsAKey) {
  ConsoleHarness h;
  h.Start();
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  h.link_ptr->Input(all);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(GetKey(h.console), std::string(1, static_cast<char>(i)));
}

}  // namespace
}  // namespace qelmo
