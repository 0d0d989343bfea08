#include "door/core/caller_counts.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/door.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Without a user record the totals are what the host gave plus this
// session, a figure not given counting from the session alone; free files
// count as downloads but not as K.
TEST(CallerCountsTest, TotalsWithoutAUserRecord) {
  Door d;
  d.has_user_record = false;
  d.caller.given.downloads = 20;
  d.caller.given.download_k = 2500;  // uploads and their K not given
  EXPECT_EQ(CurrentTotals(d).downloads, 20);
  EXPECT_EQ(CurrentTotals(d).uploads, 0);
  CountDownload(d, 117, false);
  CountDownload(d, 50, true);
  CountUpload(d, 87);
  const CallerTotals t = CurrentTotals(d);
  EXPECT_EQ(t.downloads, 22);
  EXPECT_EQ(t.download_k, 2617);
  EXPECT_EQ(t.uploads, 1);
  EXPECT_EQ(t.upload_k, 87);
  EXPECT_EQ(d.caller.session.download_k, 117);
}

// A DOOR.SYS gets absolute figures from start-up's, so each write stands
// on its own: lines 29 and 30 after two downloads are start + 2 and start +
// the K, whatever happened to the file in between; without a base for
// line 30 (MBSE's daily limit there) it is left alone.
TEST(CallerCountsTest, DoorSysGetsStartUpFiguresPlusTheSession) {
  TempDir dir;
  std::string lines;
  for (int n = 1; n <= 31; ++n) {
    lines += n == 1 ? "COM1:" : n == 15 ? "50" : n == 19 ? "45" : n == 20 ? "GR" : n == 10 ? "Jane" : "0";
    lines += "\r\n";
  }
  dir.Write("DOOR.SYS", lines);
  Door d;
  d.has_user_record = false;
  d.drop_location.name = "DOOR.SYS";
  d.drop_location.host_path = dir.Path("DOOR.SYS");
  d.drop_location.format = DropFormat::kDoorSys;
  d.caller.door_sys_downloads = 20;
  d.caller.door_sys_k_today = 120;
  CountDownload(d, 100, false);
  CountDownload(d, 17, false);
  std::string want = lines;
  const size_t line29 = [&] {
    size_t at = 0;
    for (int n = 1; n < 29; ++n) at = want.find("\r\n", at) + 2;
    return at;
  }();
  want.replace(line29, 6, "22\r\n237\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);

  d.caller.door_sys_k_today.reset();
  CountDownload(d, 1, false);
  want.replace(line29, 2, "23");
  EXPECT_EQ(dir.Read("DOOR.SYS"), want);
}

}  // namespace
}  // namespace qelmo
