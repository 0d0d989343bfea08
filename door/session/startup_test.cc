// The start-up helpers: flag strings, dates and the daily allowance.
#include "door/session/startup.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace qelmo {
namespace {

TEST(StartUpHelpersTest, FlagsDatesAndAllowance) {
  // 5 is binary 101, so bits 0 and 2 put an X at characters 1 and 3.
  EXPECT_EQ(FlagStringOf(5), "X-X-----");
  EXPECT_EQ(FlagStringOf(128), "-------X");
  std::array<std::string, 4> flags = {FlagStringOf(5), "--------", "--------", FlagStringOf(128)};
  EXPECT_TRUE(HoldsFlag(flags, 1, 1));
  EXPECT_TRUE(HoldsFlag(flags, 1, 3));
  EXPECT_FALSE(HoldsFlag(flags, 1, 2));
  EXPECT_TRUE(HoldsFlag(flags, 4, 8));
  EXPECT_FALSE(HoldsFlag(flags, 4, 7));
  // Set and flag numbers start at 1, so 0 and 9 must be refused before they are turned into
  // indexes.
  EXPECT_FALSE(HoldsFlag(flags, 0, 1));
  EXPECT_FALSE(HoldsFlag(flags, 1, 9));
  // The 300 K counts against the limit only when both dates match; after a call on an earlier day
  // the full 1000 is back.
  EXPECT_EQ(DailyAllowance(1000, 300, "06-01-94", "06-01-94"), 700);
  EXPECT_EQ(DailyAllowance(1000, 300, "05-31-94", "06-01-94"), 1000);
  WallTime t;
  t.year = 2024;
  t.month = 6;
  t.day = 1;
  EXPECT_EQ(TodayDate(t), "06-01-24");
}

// QELMO_DAILY_K: unset or blank is no limit; a whole number of K (0 too)
// is the limit; anything else is refused, naming the setting.
TEST(StartUpHelpersTest, DailyKSetting) {
  struct Case {
    const char* value;
    std::optional<int32_t> limit;
    bool ok;
  };
  // 2147483648 has ten digits, passes the length check and fails against INT32_MAX; 99999999999 is
  // refused by its length, before any conversion.
  const Case cases[] = {
      {"", std::nullopt, true},          {"  ", std::nullopt, true},     {"500", 500, true},
      {" 200 ", 200, true},              {"0", 0, true},                 {"2147483647", 2147483647, true},
      {"2147483648", std::nullopt, false}, {"99999999999", std::nullopt, false}, {"-5", std::nullopt, false},
      {"500K", std::nullopt, false},     {"none", std::nullopt, false},  {"1 000", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Result<std::optional<int32_t>> got = ParseDailyK(c.value);
    // A mismatch ends the test here, so the branches below read a value only from a success and a
    // reason only from a failure.
    ASSERT_EQ(got.ok(), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(*got, c.limit) << c.value;
    } else {
      // The reason quotes the value untrimmed, so it is searched for exactly as given.
      EXPECT_NE(got.status().reason().find(std::string("QELMO_DAILY_K=") + c.value), std::string::npos)
          << got.status().reason();
    }
  }
}

}  // namespace
}  // namespace qelmo
