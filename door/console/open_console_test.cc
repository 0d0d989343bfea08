/*
 * Drives OpenConsole from drop files written into a temporary directory, with a fake link,
 * terminal and clock in place of the real ones. The failing starts check what reaches the local
 * screen and that nothing goes to the caller; the others check the console state, the bytes sent
 * and the status line. Input queued before the call plays the caller's waiting keys, since
 * OpenConsole reads two before it returns. ReopenLink is tried at the end, with a link and in
 * local mode.
 */
#include <gtest/gtest.h>

#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/open_console.h"
#include "door/console/session_clock.h"
#include "platform/dos_error.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// The order of the members matters: the directory must exist before it is entered. With no drop
// path set, OpenConsole looks in the current directory.
struct OpenConsoleTest : ::testing::Test {
  TempDir dir;
  ScopedChdir cd{dir.path()};
  ConsoleHarness h;
};

TEST_F(OpenConsoleTest, MissingDropFileShowsTheMessageLocallyOnly) {
  EXPECT_THROW(OpenConsole(h.console, 3), DoorEnded);
  // The error text starts with CR LF on a cleared screen, so row 1 stays blank and the message is
  // on row 2.
  EXPECT_EQ(h.console.screen.RowTextTrimmed(1), "");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(2), "ERROR: DORINFO3.DEF or LOCAL.DEF not found.");
  EXPECT_EQ(h.terminal.beep_count, 1);
  EXPECT_EQ(h.open_link_calls, 0);
  EXPECT_GE(h.terminal.render_count, 1);  // the sysop sees it before the end
}

TEST_F(OpenConsoleTest, NodeZeroIsNodeOne) {
  EXPECT_THROW(OpenConsole(h.console, 0), DoorEnded);
  EXPECT_EQ(h.console.state.node_text, "1");
  EXPECT_EQ(h.console.screen.RowTextTrimmed(2), "ERROR: DORINFO1.DEF or LOCAL.DEF not found.");
}

// A file that is found but cannot be read in full raises DoorError, not the DoorEnded of a missing
// one.
TEST_F(OpenConsoleTest, ShortDropFileIsAReadError) {
  dir.Write("DORINFO1.DEF", "only\r\nthree\r\nlines\r\n");
  try {
    OpenConsole(h.console, 1);
    FAIL();
  } catch (const DoorError& e) {
    EXPECT_EQ(e.code(), kErrInputPastEnd);
  }
}

TEST_F(OpenConsoleTest, LinkThatCannotInitialiseSendsNothing) {
  dir.Write("dorinfo1.def", DropFileText("COM2", 45));
  h.pending->initialise_result = false;
  EXPECT_THROW(OpenConsole(h.console, 1), DoorEnded);
  // The opener gets the port as the drop file numbers it, while comm_port counts from 0: COM1
  // gives 1 here and 0 there.
  EXPECT_EQ(h.open_link_port, 2);
  EXPECT_TRUE(h.link_ptr->writes.empty());
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 0);
  EXPECT_EQ(h.console.screen.RowTextTrimmed(2),
            "ERROR: Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate.");
  EXPECT_EQ(h.terminal.beep_count, 1);
}

TEST_F(OpenConsoleTest, LineThatCannotBeOpenedSendsNothing) {
  dir.Write("dorinfo1.def", DropFileText("COM1", 45));
  h.console.open_link = [](int) { return std::unique_ptr<Link>(); };
  EXPECT_THROW(OpenConsole(h.console, 1), DoorEnded);
  EXPECT_EQ(h.console.screen.RowTextTrimmed(2),
            "ERROR: Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate.");
}

TEST_F(OpenConsoleTest, OpensClearsAndShowsTheStatusLine) {
  dir.Write("DORINFO1.DEF", DropFileText("COM1", 45, "9600"));
  // The first key is dropped and the second is not the bar, so only the two form feeds go out.
  h.link_ptr->Input("x?");
  OpenConsole(h.console, 1);
  Console& c = h.console;
  EXPECT_FALSE(c.state.local_mode);
  EXPECT_EQ(c.state.comm_port, 0);
  EXPECT_EQ(c.state.ansi_screens, 1);
  EXPECT_EQ(c.state.time_allowed, 2700);
  EXPECT_EQ(c.state.inactivity_limit, 120);
  EXPECT_EQ(h.open_link_port, 1);
  EXPECT_EQ(h.link_ptr->initialise_calls, 1);
  EXPECT_EQ(h.Sent(), "\f\f");
  EXPECT_EQ(c.screen.RowText(25).substr(71, 9), std::string(9, ' '));  // until the next time check
  UpdateClock(c, ClockUpdate::kTimeCheck);
  const std::string row = c.screen.RowText(25);
  EXPECT_EQ(row.substr(1, 8), "John Doe");
  EXPECT_EQ(row.substr(39, 4), "9600");
  // 45 minutes are 2700 seconds; the display shows one more than the whole minutes left, hence 46.
  EXPECT_EQ(row.substr(71, 9), " 46 min. ");
}

// The local screen is the browser's copy of the caller's: a full line
// followed by CR LF takes two rows on an ANSI-BBS terminal, one on an
// ordinary (UTF-8) terminal.
TEST_F(OpenConsoleTest, LocalScreenWrapsAsTheCallersTerminal) {
  for (const bool ordinary : {false, true}) {
    ConsoleHarness harness;
    dir.Write("DORINFO1.DEF", DropFileText("COM1", 45));
    harness.pending->ordinary_terminal = ordinary;
    OpenConsole(harness.console, 1);
    Print(harness.console, std::string(80, '=') + "\r\nnext");
    // With deferred wrap the cursor stays on row 1 after the 80th character, so CR LF leads to row
    // 2; otherwise it has already moved to row 2 and CR LF leads to row 3.
    EXPECT_EQ(harness.console.screen.RowTextTrimmed(ordinary ? 2 : 3), "next") << "ordinary " << ordinary;
  }
}

TEST_F(OpenConsoleTest, BarKeyShowsTheBuiltInName) {
  dir.Write("DORINFO1.DEF", DropFileText("COM1", 45));
  h.link_ptr->Input("x|");
  OpenConsole(h.console, 1);
  EXPECT_EQ(h.Sent(), "\fNorvel\r\n\f");
  // Position times byte for the name: 78 + 222 + 342 + 472 + 505 + 648 = 2267.
  EXPECT_TRUE(BuiltInNameIntact());
}

TEST_F(OpenConsoleTest, FirstStrayKeyIsDiscarded) {
  dir.Write("DORINFO1.DEF", DropFileText("COM1", 45));
  h.link_ptr->Input("|");
  OpenConsole(h.console, 1);
  EXPECT_EQ(h.Sent(), "\f\f");
}

TEST_F(OpenConsoleTest, LocalModeCallsNoLinkFunction) {
  // Node 2 has no DORINFO2.DEF, so the fallback name is used, and COM0 means no caller's line.
  dir.Write("local.def", DropFileText("COM0", 30));
  OpenConsole(h.console, 2);
  EXPECT_TRUE(h.console.state.local_mode);
  EXPECT_EQ(h.open_link_calls, 0);
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
  EXPECT_EQ(h.console.screen.RowText(25).substr(39, 10), "Local Mode");
  Print(h.console, "hello");
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
}

TEST_F(OpenConsoleTest, OpeningAgainReinitialisesTheSameLink) {
  dir.Write("DORINFO1.DEF", DropFileText("COM1", 10));
  OpenConsole(h.console, 1);
  AdvanceToClockSecond(h, h.console.state.session_start, 120);
  EXPECT_EQ(MinutesLeft(h.console), 9);
  dir.Write("DORINFO1.DEF", DropFileText("COM1", 25));
  OpenConsole(h.console, 1);
  EXPECT_EQ(h.open_link_calls, 1);
  EXPECT_EQ(h.link_ptr->initialise_calls, 2);
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 0);
  // The clock starts afresh with the new 25 minutes; had the 120 seconds still counted, this would
  // be 24.
  EXPECT_EQ(MinutesLeft(h.console), 26);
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
