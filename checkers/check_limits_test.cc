/*
 * Checks how environment overrides combine with the built-in defaults, and how the expansion
 * allowance follows from the ratio, its floor and the total. The first test works on the real
 * process environment, so it clears the six variables before its first read and again at the end.
 * The second starts from a default-built struct and needs no environment.
 */
#include "checkers/check_limits.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(CheckLimitsTest, DefaultsAndOverrides) {
  unsetenv("QELMO_CHECK_SECONDS");
  unsetenv("QELMO_CHECK_CPU_SECONDS");
  unsetenv("QELMO_CHECK_TOTAL_SECONDS");
  unsetenv("QELMO_CHECK_EXPANDED_BYTES");
  unsetenv("QELMO_CHECK_RATIO");
  unsetenv("QELMO_CHECK_RATIO_FROM");
  CheckLimits limits = CheckLimitsFromEnvironment();
  EXPECT_EQ(limits.wall_seconds, 60);
  EXPECT_EQ(limits.cpu_seconds, 30);
  EXPECT_EQ(limits.total_seconds, 300);
  EXPECT_EQ(limits.expanded_bytes, 1073741824u);
  EXPECT_EQ(limits.ratio, 100u);
  EXPECT_EQ(limits.ratio_from, 67108864u);

  // Each variable is judged alone: a malformed or zero value falls back to its own default, while
  // a number that is too large is cut to 86400 instead of being dropped.
  setenv("QELMO_CHECK_SECONDS", "2", 1);
  setenv("QELMO_CHECK_CPU_SECONDS", "9999999", 1);  // capped at a day
  setenv("QELMO_CHECK_TOTAL_SECONDS", "45", 1);
  setenv("QELMO_CHECK_EXPANDED_BYTES", "12x", 1);   // malformed: the default
  setenv("QELMO_CHECK_RATIO", "0", 1);              // zero: the default
  setenv("QELMO_CHECK_RATIO_FROM", "1000", 1);
  limits = CheckLimitsFromEnvironment();
  EXPECT_EQ(limits.wall_seconds, 2);
  EXPECT_EQ(limits.cpu_seconds, 86400);
  EXPECT_EQ(limits.total_seconds, 45);
  EXPECT_EQ(limits.expanded_bytes, 1073741824u);
  EXPECT_EQ(limits.ratio, 100u);
  EXPECT_EQ(limits.ratio_from, 1000u);
  for (const char* name : {"QELMO_CHECK_SECONDS", "QELMO_CHECK_CPU_SECONDS", "QELMO_CHECK_TOTAL_SECONDS",
                           "QELMO_CHECK_EXPANDED_BYTES", "QELMO_CHECK_RATIO", "QELMO_CHECK_RATIO_FROM"}) {
    unsetenv(name);
  }
}

TEST(CheckLimitsTest, AllowedExpansionIsTheRatioPastItsFloorAndNeverPastTheTotal) {
  CheckLimits limits;
  const uint64_t mib = uint64_t{1} << 20;
  // 1000 times 100 is 100000 bytes, far below 64 MiB, so the floor decides.
  EXPECT_EQ(AllowedExpansion(limits, 1000), 64 * mib);         // small archives: the floor
  EXPECT_EQ(AllowedExpansion(limits, 2 * mib), 200 * mib);     // 100 times its size
  EXPECT_EQ(AllowedExpansion(limits, 100 * mib), 1024 * mib);  // never past 1 GiB
  // This product does not fit in 64 bits; the answer must still be the total.
  EXPECT_EQ(AllowedExpansion(limits, UINT64_MAX), 1024 * mib);
  // A total below the 64 MiB floor wins over it, even for an archive of 0 bytes.
  limits.expanded_bytes = 10;
  EXPECT_EQ(AllowedExpansion(limits, 0), 10u);
}

}  // namespace
}  // namespace qelmo
