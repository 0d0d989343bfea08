#include "xfer/driver_process.h"

#include <stdlib.h>

#include <cstdio>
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
  const Result<int> ran = RunDriver(run);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  EXPECT_EQ(*ran, 3);
  EXPECT_EQ(report, "kept 1 C\n");
  unsetenv("QELMO_TEST_INHERITED");
  unsetenv("ZMODEM_RESTRICTED");
}

// lrzsz's way of reporting: thousands of small writes, the last one just
// before it ends. All of it arrives, in order, however it was gathered.
TEST(DriverProcessTest, ManySmallReportWritesArriveWholeAndInOrder) {
  DriverRun run;
  run.argv = {"sh", "-c",
              "i=0; while [ $i -lt 3000 ]; do printf '\\rBytes Sent: %6d/ 3000   BPS:1   ETA 00:00  ' $i >&2; "
              "i=$((i+1)); done; printf '\\rBytes Sent:   3000   BPS:1  \\n' >&2"};
  std::string report;
  int chunks = 0;
  run.on_report = [&](std::string_view chunk) {
    report += chunk;
    ++chunks;
  };
  const Result<int> ran = RunDriver(run);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  EXPECT_EQ(*ran, 0);
  std::string expected;
  char line[64];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(line, sizeof line, "\rBytes Sent: %6d/ 3000   BPS:1   ETA 00:00  ", i);
    expected += line;
  }
  expected += "\rBytes Sent:   3000   BPS:1  \n";
  EXPECT_EQ(report, expected);
  EXPECT_LT(chunks, 3000);  // gathered, not one read per write
}

TEST(DriverProcessTest, MissingProgramIsAnErrorWithTheReason) {
  for (const char* program : {"qelmo-no-such-driver", "/nonexistent/rz"}) {
    DriverRun run;
    run.argv = {program};
    const Result<int> ran = RunDriver(run);
    ASSERT_FALSE(ran.ok()) << program;
    EXPECT_EQ(ran.status().dos_code(), kDosFileNotFound) << program;
    EXPECT_NE(ran.status().reason().find("No such file"), std::string::npos) << ran.status().reason();
  }
}

}  // namespace
}  // namespace qelmo
