// The start-up helpers: flag strings, dates and the daily allowance.
#include "door/session/startup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qelmo {
namespace {

TEST(StartUpHelpersTest, FlagsDatesAndAllowance) {
  // Characters run from the low bit: 5 is 4 + 1, giving X at places 1 and 3.
  EXPECT_EQ(FlagStringOf(5), "X-X-----");
  EXPECT_EQ(FlagStringOf(128), "-------X");
  std::array<std::string, 4> flags = {FlagStringOf(5), "--------", "--------", FlagStringOf(128)};
  EXPECT_TRUE(HoldsFlag(flags, 1, 1));
  EXPECT_TRUE(HoldsFlag(flags, 1, 3));
  EXPECT_FALSE(HoldsFlag(flags, 1, 2));
  EXPECT_TRUE(HoldsFlag(flags, 4, 8));
  EXPECT_FALSE(HoldsFlag(flags, 4, 7));
  // Set 0 is below the first set and number 9 is past the eight flags, so both give false without
  // reading a string.
  EXPECT_FALSE(HoldsFlag(flags, 0, 1));
  EXPECT_FALSE(HoldsFlag(flags, 1, 9));
  EXPECT_EQ(DailyAllowance(1000, 300, "06-01-94", "06-01-94"), 700);
  EXPECT_EQ(DailyAllowance(1000, 300, "05-31-94", "06-01-94"), 1000);
  WallTime t;
  t.year = 2024;
  t.month = 6;
  t.day = 1;
  // The month comes first and the year keeps its last two digits.
  EXPECT_EQ(TodayDate(t), "06-01-24");
}

}  // namespace
}  // namespace qelmo
