#include "door/library/downloads/download_checks.h"

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(RatioRefusesTest, Table) {
  struct Case {
    RatioFacts facts;
    bool refused;
  } cases[] = {
      // 100 K down, 10 K up: ratio 10, configured 10: allowed; 110 K: 11, refused.
      {{false, false, 9, 5, 10, 10}, false},
      {{false, false, 9, 5, 10, 11}, true},
      // Fewer downloads than downloads_before_ratio_check: never refused.
      {{false, false, 4, 5, 10, 50}, false},
      {{false, false, 5, 5, 10, 50}, true},
      {{true, false, 9, 5, 10, 50}, false},   // free file
      {{false, true, 9, 5, 10, 50}, false},   // exempt caller
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RatioRefuses(c.facts), c.refused)
        << c.facts.downloads << " " << c.facts.ratio_k_per_k << " " << c.facts.download_ratio;
  }
}

TEST(TransferMinutesTest, EstimateAndLimit) {
  EXPECT_EQ(TransferMinutes(250000, 2400), 20);
  EXPECT_EQ(TransferMinutes(5000, 2400), 1);
  EXPECT_EQ(TransferMinutes(0, 2400), 1);
  EXPECT_EQ(TransferMinutes(12000, 0), 200);       // a rate below 12 counts as 12
  EXPECT_EQ(TransferMinutes(int64_t{1} << 40, 2400), 91625968);  // beyond 32 bits, no overflow
  EXPECT_FALSE(ExceedsDailyLimit(60000, 100));      // 58 K
  EXPECT_TRUE(ExceedsDailyLimit(110000, 100));      // 107 K
  EXPECT_FALSE(ExceedsDailyLimit(102400, 100));     // exactly 100 K
}

}  // namespace
}  // namespace qelmo
