// Where a start-up failure's reason goes: stderr only when it is not the
// caller's line, error.qx only when no sysop terminal showed it.
#include "door/core/door.h"
#include "door/session/error_handler.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "door/console/console.h"
#include "door/console/door_exit.h"
#include "platform/link/link_fd.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Puts `fd` on descriptor 2 for its lifetime.
class StderrOn {
 public:
  explicit StderrOn(int fd) : saved_(dup(2)) { dup2(fd, 2); }
  ~StderrOn() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(StderrIsCallersLineTest, ComparesTheFileBehindDescriptorTwo) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  TempDir dir;
  const int log_fd = open(dir.Write("stderr.txt", "").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(log_fd, 0);
  Console c;
  c.link = FdLink::ForDescriptor(line[1]);
  ASSERT_TRUE(c.link);
  {
    StderrOn err(dup(line[1]));  // another descriptor for the same socket
    EXPECT_TRUE(StderrIsCallersLine(c));
  }
  {
    StderrOn err(log_fd);
    EXPECT_FALSE(StderrIsCallersLine(c));
  }
  // Before the line is open: stdin/stdout count only when a port is on stdio.
  c.link.reset();
  {
    StderrOn err(0);
    unsetenv("QELMO_COM2");
    EXPECT_FALSE(StderrIsCallersLine(c));
    setenv("QELMO_COM2", "stdio", 1);
    EXPECT_TRUE(StderrIsCallersLine(c));
    unsetenv("QELMO_COM2");
  }
  close(log_fd);
  close(line[0]);
}

TEST(ReportStartUpFailureTest, ErrorLogOnlyWithoutASysopTerminal) {
  TempDir dir;
  ScopedChdir in(dir.path());
  for (const bool present : {true, false}) {
    ConsoleHarness h(true);
    h.terminal.present = present;
    Door d;
    d.console = std::move(h.console);
    d.console.local = &h.terminal;
    d.console.clock = &h.clock;
    ReportStartUpFailure(d, "\r\nWhy it failed\r\n");
    EXPECT_EQ(d.local_exit_message, "Qelmo: Why it failed");
  }
  // One line, from the run without a terminal only.
  const std::string log = dir.Read("error.qx");
  EXPECT_EQ(log.find("Start-up error: Why it failed\r\n"), 20u) << log;
  EXPECT_EQ(log.size(), 20u + 31u) << log;
}

TEST(StartUpErrorEndingTest, NobodyToPressEnterEndsAtOnceAsAFailure) {
  TempDir dir;
  ScopedChdir in(dir.path());
  ConsoleHarness h(true);  // local mode: no line to the caller
  h.terminal.present = false;
  h.Start();
  Door d;
  d.console = std::move(h.console);
  d.console.local = &h.terminal;
  d.console.clock = &h.clock;
  const int64_t before = h.clock.NowMs();
  try {
    StartUpErrorEnding(d, "Error in EXITINFO.BBS, or file not found!", false, "C:\\BBS\\EXITINFO.BBS, error code 53");
    FAIL() << "returned";
  } catch (const DoorEnded& ended) {
    EXPECT_EQ(ended.exit_code, kExitStartUpFailure);
    EXPECT_EQ(ended.reason, "Error in EXITINFO.BBS, or file not found! (C:\\BBS\\EXITINFO.BBS, error code 53)");
  }
  EXPECT_EQ(h.clock.NowMs(), before);  // no wait at all
  EXPECT_NE(dir.Read("error.qx").find(" Start-up error: Error in EXITINFO.BBS"), std::string::npos);
}

TEST(ErrorHandlerTest, ErrorLogLineAndCodes) {
  WallTime t;
  t.year = 1991;
  t.month = 12;
  t.day = 21;
  t.hour = 14;
  t.minute = 5;
  t.second = 9;
  EXPECT_EQ(ErrorLogLine(t, RunTimeCode{53}), "12-21-1991 14:05:09 Error code: 53\r\n");
  EXPECT_EQ(Number(ErrorCodeOf(DoorError(RunTimeCode{62}))), 62);
  EXPECT_EQ(Number(ErrorCodeOf(std::bad_alloc())), 7);
  EXPECT_EQ(Number(ErrorCodeOf(std::overflow_error("x"))), 6);
  EXPECT_EQ(Number(ErrorCodeOf(std::out_of_range("x"))), 5);
}

}  // namespace
}  // namespace qelmo
