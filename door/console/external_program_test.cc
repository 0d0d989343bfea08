// RunExternal: the line and the local terminal handed to an outside program
// and taken back, with nothing the door or the program left behind on the
// line reaching the other.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

TEST(RunExternal, TheLineIsLeftQuietAfterAProgramOnIt) {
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
  // Nothing of the door's reaches the line for the settle time after the
  // driver, so a receiver still reading its last frame cannot swallow it.
  EXPECT_GE(h.clock.NowMs() - ended, kLineSettleTicks * 1000 / 19);
  EXPECT_EQ(link.bytes_written, sent_before);

  // A program on the local side alone does not wait.
  ExternalProgram scanner;
  scanner.argv = {"scan", "FILE.ZIP"};
  scanner.attach = Attach::kLocalNoInput;
  h.runner.on_run = [&](const FakeCommandRunner::Call&) { ended = h.clock.NowMs(); };
  RunExternal(h.console, scanner);
  EXPECT_LT(h.clock.NowMs() - ended, 100);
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
