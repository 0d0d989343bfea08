#include "xfer/driver_process.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

// The driver is found on PATH and gets the adapter's environment with the
// run's own settings in place of inherited ones (all made before fork).
TEST(DriverProcessTest, ProgramOnPathGetsTheRunsEnvironment) {
  setenv("QELMO_TEST_INHERITED", "kept", 1);
  setenv("ZMODEM_RESTRICTED", "0", 1);
  DriverRun run;
  run.argv = {"sh", "-c", "echo \"$QELMO_TEST_INHERITED $ZMODEM_RESTRICTED $LC_ALL\" >&2; exit 3"};
  run.extra_env = {"LC_ALL=C", "ZMODEM_RESTRICTED=1"};
  std::string report;
  run.on_report = [&](std::string_view chunk) { report += chunk; };
  std::string error;
  EXPECT_EQ(RunDriver(run, &error), 3) << error;
  EXPECT_EQ(report, "kept 1 C\n");
  unsetenv("QELMO_TEST_INHERITED");
  unsetenv("ZMODEM_RESTRICTED");
}

TEST(DriverProcessTest, MissingProgramIs127WithTheReason) {
  for (const char* program : {"qelmo-no-such-driver", "/nonexistent/rz"}) {
    DriverRun run;
    run.argv = {program};
    std::string error;
    EXPECT_EQ(RunDriver(run, &error), 127) << program;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qelmo
