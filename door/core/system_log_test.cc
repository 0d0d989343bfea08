// The system log's line prefix in each BBS layout.
#include "door/core/system_log.h"

#include <gtest/gtest.h>


namespace qelmo {
namespace {

TEST(SystemLogTest, PrefixOfEachLayout) {
  WallTime t;
  t.year = 1991;
  t.month = 12;
  t.day = 21;
  t.hour = 14;
  t.minute = 5;
  t.second = 9;
  EXPECT_EQ(LogDate(t), "21-Dec-91");
  EXPECT_EQ(SystemLogPrefix("Remote Access", 1, "21-Dec-91", t), "> 14:05:09  RA01");
  EXPECT_EQ(SystemLogPrefix("Remote Access", 12, "21-Dec-91", t), "> 14:05:09  RA012");
  EXPECT_EQ(SystemLogPrefix("QuickBBS", 12, "20-Dec-91", t), "20-Dec-91 14:05");  // the start-up date stays
  t.month = 1;
  t.day = 2;
  t.year = 2005;
  EXPECT_EQ(LogDate(t), "02-Jan-05");
}

}  // namespace
}  // namespace qelmo
