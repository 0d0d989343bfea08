/*
 * Tests the judgement by time, the life of the batch file, the local hint and the report to the
 * sysop. The driver tests run on a fake command runner, so no real driver is started.
 * DriverHarness points drive C and the current directory at one scratch directory, where the tests
 * then look for the two report files.
 */
#include "door/library/transfer/transfer_run.h"

#include <sys/stat.h>

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "door/core/door.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(EndedTooFastTest, ElapsedAgainstTheExpectedTime) {
  // 460800 / 2400 * 11.5 / 60 * 0.75 = 27.6 minutes.
  EXPECT_TRUE(EndedTooFast(460800, 2400, 0.75f, 27));
  // Elapsed time is in whole minutes, so 27 and 28 are the nearest values on either side of 27.6.
  EXPECT_FALSE(EndedTooFast(460800, 2400, 0.75f, 28));
  // An expectation of exactly 0 becomes 1 minute.
  EXPECT_TRUE(EndedTooFast(0, 2400, 0.95f, 0));
  // Exactly the expected time is not too fast, as the comparison is a strict "below".
  EXPECT_FALSE(EndedTooFast(0, 2400, 0.95f, 1));
}

// The throw stands in for a hang-up passing through the guard. The file is checked to exist before
// it, so its absence afterwards is the destructor's work.
TEST(TemporaryBatchFileTest, GoesWhenTheRunEndsEvenByAThrowAndNeverTakesAnotherFile) {
  TempDir dir;
  const std::string path = dir.Path("dl.bat");
  struct stat st;
  try {
    TemporaryBatchFile batch(path);
    ASSERT_EQ(Number(batch.Write({"Echo OFF", "driver"}).dos_code()), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    throw std::runtime_error("carrier lost");
  } catch (const std::runtime_error&) {
  }
  EXPECT_NE(stat(path.c_str(), &st), 0);

  // One it did not write stays.
  dir.Write("dl.bat", "someone else's");
  { TemporaryBatchFile unused(path); }
  EXPECT_EQ(stat(path.c_str(), &st), 0);
}

// A Door on the console fakes, drive C: a scratch directory that is also
// the current one (error.qx lands there), the system log C:\SYSTEM.LOG.
struct DriverHarness {
  // The order of the members matters: in_dir is built from dir, so dir must be declared before it,
  // and on the way out in_dir is destroyed while the directory still exists.
  explicit DriverHarness(bool local) : h(local), in_dir(dir.path()) {
    h.Start(60);
    d.console = std::move(h.console);
    // Lets "C:\SYSTEM.LOG" land in the scratch directory; the destructor unsets it so that later
    // tests do not inherit it.
    setenv("QELMO_DRIVE_C", dir.path().c_str(), 1);
    d.config.bbs_log_file = "C:\\SYSTEM.LOG";
    d.config.node_number = 2;
  }
  ~DriverHarness() { unsetenv("QELMO_DRIVE_C"); }
  ConsoleHarness h;
  TempDir dir;
  ScopedChdir in_dir;
  Door d;
};

TEST(RunDriverTest, InLocalModeTheSysopIsToldHowToAbortBeforeTheDriverStarts) {
  for (const bool local : {true, false}) {
    DriverHarness t(local);
    std::string first_row = "not run";
    // The row is read at the moment the driver would run, which proves the hint is there
    // beforehand. If the runner were never called, "not run" would remain and fail both cases.
    t.h.runner.on_run = [&](const FakeCommandRunner::Call&) { first_row = t.d.console.screen.RowTextTrimmed(1); };
    ProgramReport said;
    RunDriver(t.d.console, "qelmo-xfer sz -b C:\\FILES\\A.ZIP", &said);
    EXPECT_EQ(first_row, local ? "Local transfer on this terminal: press Ctrl-X five times to abort it." : "")
        << local;
  }
}

// Only code 127 is reported. The neighbouring 128 and the plain failure 1 leave no file behind,
// even though the driver said something.
TEST(RunDriverTest, ADriverThatCouldNotStartIsReportedAndNoOtherEnd) {
  const std::string fix = "install the driver (lrzsz has sz, rz, sb, rb, sx and rx) or put it on the door's PATH";
  struct Case {
    int code;
    const char* said;
    const char* logged;  // "" for nothing
  };
  const Case cases[] = {
      {127, "qelmo-xfer: cannot start sz: No such file or directory\n",
       "Download protocol Zmodem could not start \"qelmo-xfer sz -b\" (qelmo-xfer: cannot start sz: No such file "
       "or directory): "},
      {127, "", "Download protocol Zmodem could not start \"qelmo-xfer sz -b\" (no such program): "},
      // A driver that ran and failed is the caller's matter ("File not Sent...").
      {1, "sz: skipped: A.ZIP\n", ""},
      {128, "Transfer incomplete\n", ""},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DriverHarness t(false);
    ProgramReport said;
    // The text is added by hand in place of a run's output; the empty one brings out the "no such
    // program" wording.
    said.Add(c.said);
    ReportDriverNotStarted(t.d, c.code, said, "Download protocol Zmodem", "qelmo-xfer sz -b");
    if (std::string(c.logged).empty()) {
      EXPECT_FALSE(t.dir.Exists("error.qx"));
      EXPECT_FALSE(t.dir.Exists("SYSTEM.LOG"));
      continue;
    }
    const std::string text = c.logged + fix;
    // Compared from the end, because the entry begins with a time that changes from run to run.
    EXPECT_TRUE(t.dir.Read("SYSTEM.LOG").ends_with(":00  RA02  " + text + "\r\n")) << t.dir.Read("SYSTEM.LOG");
    EXPECT_TRUE(t.dir.Read("error.qx").ends_with(":00 Error: " + text + "\r\n")) << t.dir.Read("error.qx");
  }
}

}  // namespace
}  // namespace qelmo
