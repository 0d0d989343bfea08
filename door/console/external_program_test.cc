// RunExternal: the line and the local terminal handed to an outside program
// and taken back, with nothing the door or the program left behind on the
// line reaching the other.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/external_program.h"
#include "door/console/keys.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(RunExternal, DrainsPurgesHandsOverAndTakesBack) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  link.caller_descriptor = 7;
  Print(h.console, "Starting the viewer...");
  const int64_t leaves = h.clock.NowMs() + 1500;
  link.output_leaves_at_ms = leaves;  // still on its way to the caller
  link.Input("yy");                   // typed ahead: not the program's
  h.terminal.Type("k");
  h.runner.exit_codes.push_back(3);
  const int initialised = link.initialise_calls;
  const int rendered = h.terminal.render_count;

  bool ran = false;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    ran = true;
    EXPECT_GE(h.clock.NowMs(), leaves);  // everything had left before
    EXPECT_EQ(link.ReadByte(), -1);      // the typed-ahead bytes were dropped
    EXPECT_FALSE(h.terminal.KeyWaiting());
    EXPECT_EQ(h.terminal.suspend_count, 1);
    EXPECT_EQ(h.terminal.resume_count, 0);
    EXPECT_EQ(link.hand_overs, 1);  // blocking descriptors for the program
    ASSERT_TRUE(h.runner.line_check);
    EXPECT_FALSE(h.runner.line_check());
    link.Input("**\x18" "B0800000000");  // a driver's last frame, unread
  };
  ExternalProgram viewer;
  viewer.command_line = "ZIPVIEW /P1";
  EXPECT_EQ(RunExternal(h.console, viewer), 3);
  ASSERT_TRUE(ran);

  ASSERT_EQ(h.runner.calls.size(), 1u);
  EXPECT_EQ(h.runner.calls[0].command_line, "ZIPVIEW /P1");
  EXPECT_EQ(h.runner.calls[0].attach, Attach::kCaller);
  EXPECT_EQ(h.runner.calls[0].caller_fd, 7);
  EXPECT_TRUE(h.runner.programs.empty());
  EXPECT_EQ(h.terminal.resume_count, 1);
  EXPECT_GT(h.terminal.render_count, rendered);  // redrawn after the program
  EXPECT_EQ(link.initialise_calls, initialised + 1);
  EXPECT_FALSE(h.runner.line_check);             // no check left behind
  // The program's stray bytes do not answer the next prompt.
  EXPECT_EQ(ReadKey(h.console), "");
}

// A driver that ends with the caller's side quiet and everything it sent
// taken: what the door says next is held for the quiet time and goes out
// at its end.
TEST(RunExternal, AQuietLineSettlesWithinTheQuietTime) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  link.caller_descriptor = 7;
  int64_t ended = -1;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) { ended = h.clock.NowMs(); };
  ExternalProgram driver;
  driver.argv = {"sz", "FILE.ZIP"};
  const uint64_t sent_before = link.bytes_written;
  RunExternal(h.console, driver);
  ASSERT_GE(ended, 0);
  Print(h.console, "Updating");
  Print(h.console, " Counters");
  EXPECT_EQ(link.bytes_written, sent_before);  // held
  PushOutput(h.console);
  EXPECT_GE(h.clock.NowMs() - ended, kLineQuietMs);
  EXPECT_LE(h.clock.NowMs() - ended, kLineQuietMs + 2);
  ASSERT_FALSE(link.write_times.empty());
  EXPECT_GE(link.write_times.back() - ended, kLineQuietMs);
  EXPECT_EQ(link.Sent().substr(link.Sent().size() - 17), "Updating Counters");

  // A program on the local side alone does not wait.
  ExternalProgram scanner;
  scanner.argv = {"scan", "FILE.ZIP"};
  scanner.attach = Attach::kLocalNoInput;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) { ended = h.clock.NowMs(); };
  RunExternal(h.console, scanner);
  EXPECT_LT(h.clock.NowMs() - ended, 100);
}

// Nothing of the door's reaches the line while the caller's side has not
// yet taken what the driver sent (its receiver may still be reading the
// last frame, and would swallow the door's next words with it).
TEST(RunExternal, TheDoorWaitsUntilTheCallersSideHasTakenTheDriversLastFrame) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  link.caller_descriptor = 7;
  int64_t ended = -1;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    ended = h.clock.NowMs();
    link.output_leaves_at_ms = ended + 300;  // "OO" still on its way
  };
  ExternalProgram driver;
  driver.argv = {"sz", "FILE.ZIP"};
  const uint64_t sent_before = link.bytes_written;
  RunExternal(h.console, driver);
  ASSERT_GE(ended, 0);
  Print(h.console, "Menu");
  EXPECT_EQ(link.bytes_written, sent_before);
  PushOutput(h.console);
  EXPECT_GE(h.clock.NowMs() - ended, 300 + kLineQuietMs);
  EXPECT_LE(h.clock.NowMs() - ended, 300 + 16 + kLineQuietMs);
  ASSERT_FALSE(link.write_times.empty());
  EXPECT_GE(link.write_times.back() - ended, 300 + kLineQuietMs);
}

// The door's own work after the driver (the accounting) runs during the
// quiet time: output after work that outlasted it goes at once, with no
// second wait. A trailing byte that came during the work is dropped all the
// same, and the quiet time counts again from the look that found it.
TEST(RunExternal, WorkAfterTheDriverRunsDuringTheQuietTime) {
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "a trailing byte during the work" : "a quiet line");
    ConsoleHarness h;
    h.Start();
    FakeLink& link = *h.link_ptr;
    link.caller_descriptor = 7;
    int64_t ended = -1;
    h.runner.on_run = [&](const FakeCommandRunner::Call&) {
      ended = h.clock.NowMs();
      if (trailing) link.InputAt(ended + 1, "O");
    };
    ExternalProgram driver;
    driver.argv = {"rz", "-b"};
    RunExternal(h.console, driver);
    ASSERT_GE(ended, 0);
    h.clock.Advance(kLineQuietMs + 1);  // the accounting
    const uint64_t sent_before = link.bytes_written;
    Print(h.console, "Menu");
    if (trailing) {
      EXPECT_EQ(link.bytes_written, sent_before);
      EXPECT_EQ(ReadKey(h.console), "");
      EXPECT_EQ(h.clock.NowMs() - ended, 2 * kLineQuietMs + 1);
    } else {
      EXPECT_EQ(link.bytes_written, sent_before + 4);
      EXPECT_EQ(h.clock.NowMs() - ended, kLineQuietMs + 1);
    }
    EXPECT_EQ(link.Sent().substr(link.Sent().size() - 4), "Menu");
    EXPECT_FALSE(KeyWaiting(h.console));
  }
}

struct TrailingCase {
  const char* name;
  int byte_microseconds;                         // the line's speed; 0 a socket
  std::vector<std::pair<int, std::string>> bytes;  // ms after the driver's end, bytes
  int settled_after_ms;                          // at least
};

void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

class RunExternalTrailingTest : public ::testing::TestWithParam<TrailingCase> {};

// What the caller's side still sends just after the driver's end (a
// sender's "OO", a repeated header, a key typed into the terminal program's
// transfer window) is dropped, each byte starting the quiet time again, and
// answers no prompt; on a serial line the quiet time is some bytes long.
TEST_P(RunExternalTrailingTest, BytesJustAfterTheDriversEndAreNotKeys) {
  const TrailingCase& tc = GetParam();
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  link.caller_descriptor = 7;
  link.byte_microseconds = tc.byte_microseconds;
  int64_t ended = -1;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    ended = h.clock.NowMs();
    for (const auto& [after_ms, bytes] : tc.bytes) link.InputAt(ended + after_ms, bytes);
  };
  ExternalProgram driver;
  driver.argv = {"rz", "-b"};
  RunExternal(h.console, driver);
  ASSERT_GE(ended, 0);
  EXPECT_EQ(ReadKey(h.console), "");
  EXPECT_GE(h.clock.NowMs() - ended, tc.settled_after_ms);
  EXPECT_LE(h.clock.NowMs() - ended, tc.settled_after_ms + 2);
  EXPECT_FALSE(KeyWaiting(h.console));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunExternalTrailingTest,
    ::testing::Values(
        TrailingCase{"ZmodemOverAndOut", 0, {{1, "O"}, {2, "O"}}, 2 + kLineQuietMs},
        TrailingCase{"RepeatedHeaderThenAMenuKey", 0, {{0, "**\x18" "B0800000000022d\r\n"}, {1, "R"}},
                     1 + kLineQuietMs},
        // 2400 bit/s: 4167 us a byte, so four bytes' time is 17 ms.
        TrailingCase{"SlowSerialLine", 4167, {{4, "O"}, {8, "O"}, {20, "G"}}, 20 + 17}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller's side that never stops sending holds the door no longer than
// kLineSettleMaxMs; what came until then is dropped all the same.
TEST(RunExternal, ACallerWhoKeepsSendingHoldsTheDoorAtMostTheSettleTime) {
  ConsoleHarness h;
  h.Start();
  FakeLink& link = *h.link_ptr;
  link.caller_descriptor = 7;
  int64_t ended = -1;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    ended = h.clock.NowMs();
    for (int ms = 0; ms < 2 * kLineSettleMaxMs; ++ms) link.InputAt(ended + ms, "x");
  };
  ExternalProgram driver;
  driver.argv = {"sz", "FILE.ZIP"};
  RunExternal(h.console, driver);
  ASSERT_GE(ended, 0);
  EXPECT_EQ(ReadKey(h.console), "");
  EXPECT_GE(h.clock.NowMs() - ended, kLineSettleMaxMs);
  EXPECT_LE(h.clock.NowMs() - ended, kLineSettleMaxMs + 2);
}

TEST(RunExternal, LineCheckReportsTheCallerDroppingTheLine) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->caller_descriptor = 7;
  std::vector<bool> seen;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    seen.push_back(h.runner.line_check());
    h.link_ptr->DropCarrier();
    seen.push_back(h.runner.line_check());
  };
  ExternalProgram driver;
  driver.argv = {"sz", "-b", "FILE.ZIP"};
  // The program the check ended leaves the door ending as for carrier loss.
  EXPECT_THROW(RunExternal(h.console, driver), DoorEnded);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  ASSERT_EQ(h.runner.programs.size(), 1u);
  EXPECT_EQ(h.runner.programs[0], (std::vector<std::string>{"sz", "-b", "FILE.ZIP"}));
  EXPECT_GE(h.link_ptr->line_checks, 2);
}

TEST(RunExternal, ProgramOutlastingTheSessionTimeIsEndedAndTheDoorEnds) {
  // A driver on a link that stays open but silent never ends by itself.
  ConsoleHarness h;
  h.Start(2);
  h.link_ptr->caller_descriptor = 7;
  std::vector<bool> seen;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) {
    seen.push_back(h.runner.line_check());
    h.clock.Advance(3 * 60 * 1000);
    seen.push_back(h.runner.line_check());
  };
  ExternalProgram driver;
  driver.argv = {"sz", "-b", "FILE.ZIP"};
  EXPECT_THROW(RunExternal(h.console, driver), DoorEnded);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_NE(h.Sent().find("TIME LIMIT EXCEEDED"), std::string::npos);
}

struct AttachCase {
  const char* name;
  bool local_mode;
  int caller_descriptor;
  Attach asked;
  Attach given;
  int given_fd;
  bool line_check;  // the runner watches the caller's line
};

void PrintTo(const AttachCase& c, std::ostream* os) { *os << c.name; }

class RunExternalAttachTest : public ::testing::TestWithParam<AttachCase> {};

TEST_P(RunExternalAttachTest, WhereTheProgramRuns) {
  const AttachCase& tc = GetParam();
  ConsoleHarness h(tc.local_mode);
  h.Start();
  h.link_ptr->caller_descriptor = tc.caller_descriptor;
  bool checked = false;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) { checked = static_cast<bool>(h.runner.line_check); };
  ExternalProgram program;
  program.command_line = "PROGRAM";
  program.attach = tc.asked;
  RunExternal(h.console, program);
  ASSERT_EQ(h.runner.calls.size(), 1u);
  EXPECT_EQ(h.runner.calls[0].attach, tc.given);
  EXPECT_EQ(h.runner.calls[0].caller_fd, tc.given_fd);
  EXPECT_EQ(checked, tc.line_check);
  EXPECT_EQ(h.terminal.suspend_count, 1);
  EXPECT_EQ(h.terminal.resume_count, 1);
  if (tc.local_mode) {
    EXPECT_EQ(h.link_ptr->total_calls(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunExternalAttachTest,
    ::testing::Values(
        AttachCase{"DriverOnTheLine", false, 7, Attach::kCaller, Attach::kCaller, 7, true},
        AttachCase{"LinkWithoutADescriptorForPrograms", false, -1, Attach::kCaller, Attach::kLocal, -1, true},
        AttachCase{"LocalMode", true, 7, Attach::kCaller, Attach::kLocal, -1, false},
        AttachCase{"ScannerReadsNobody", false, 7, Attach::kLocalNoInput, Attach::kLocalNoInput, -1, true},
        AttachCase{"ScannerInLocalMode", true, -1, Attach::kLocalNoInput, Attach::kLocalNoInput, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
