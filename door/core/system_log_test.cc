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
  EXPECT_EQ(SystemLogPrefix(BbsKind::kRemoteAccess, 1, "21-Dec-91", t), "> 14:05:09  RA01");
  EXPECT_EQ(SystemLogPrefix(BbsKind::kRemoteAccess, 12, "21-Dec-91", t), "> 14:05:09  RA012");
  EXPECT_EQ(SystemLogPrefix(BbsKind::kQuickBbs, 12, "20-Dec-91", t), "20-Dec-91 14:05");  // the start-up date stays
  t.month = 1;
  t.day = 2;
  t.year = 2005;
  EXPECT_EQ(LogDate(t), "02-Jan-05");
}

// The door logs' stamp and the short one of the warning lines.
TEST(SystemLogTest, DoorLogAndShortPrefixes) {
  WallTime t;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  EXPECT_EQ(ShortLogPrefix(BbsKind::kRemoteAccess, "21-Dec-91", t), "> 09:05:07");
  EXPECT_EQ(ShortLogPrefix(BbsKind::kQuickBbs, "21-Dec-91", t), "21-Dec-91 09:05");
  EXPECT_EQ(DoorLogPrefix(BbsKind::kRemoteAccess, "21-Dec-91", t), "> 21-Dec 09:05:07");
  EXPECT_EQ(DoorLogPrefix(BbsKind::kQuickBbs, "21-Dec-91", t), "21-Dec-91 09:05");
  EXPECT_EQ(BbsKindName(BbsKind::kQuickBbs), "QuickBBS");
  EXPECT_EQ(BbsKindName(BbsKind::kRemoteAccess), "Remote Access");
}

}  // namespace
}  // namespace qelmo
