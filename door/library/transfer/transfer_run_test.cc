#include "door/library/transfer/transfer_run.h"

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(EndedTooFastTest, ElapsedAgainstTheExpectedTime) {
  // 460800 / 2400 * 11.5 / 60 * 0.75 = 27.6 minutes.
  EXPECT_TRUE(EndedTooFast(460800, 2400, 0.75f, 27));
  EXPECT_FALSE(EndedTooFast(460800, 2400, 0.75f, 28));
  // An expectation of exactly 0 becomes 1 minute.
  EXPECT_TRUE(EndedTooFast(0, 2400, 0.95f, 0));
  EXPECT_FALSE(EndedTooFast(0, 2400, 0.95f, 1));
}

}  // namespace
}  // namespace qelmo
