// The statistics arithmetic and the text of each ratio case.
#include "door/session/statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/colour_set.h"

namespace qelmo {
namespace {

TEST(StatisticsTest, RatioAndAllowance) {
  // No uploads count as 1 K, which avoids a division by zero.
  EXPECT_EQ(DownloadRatio(350, 0), 350);
  EXPECT_EQ(DownloadRatio(350, 100), 3);
  EXPECT_EQ(DownloadRatio(120, 50), 2);
  EXPECT_EQ(AllowedK(50, 10), 500);
  // The 1 K minimum applies here too, so a caller with no uploads is still allowed 1 * 10 K.
  EXPECT_EQ(AllowedK(0, 10), 10);
  EXPECT_EQ(AllowedK(32767, 10), 327670);  // 32-bit, no overflow
}

TEST(StatisticsTest, TextOfTheThreeRatioCases) {
  // With colours off the codes are empty, so the expected text holds no escape sequences.
  const ColourSet plain = MakeColourSet(false);
  StatisticsFigures f;
  f.user_full_name = "Jane Doe";
  f.ratio_k_per_k = 10;
  f.upload_k = 50;
  f.download_k = 120;
  // Set after the counters, because the text functions print download_ratio as given and do not
  // compute it. Here 120 / 50 gives 2, below the limit of 10.
  f.download_ratio = DownloadRatio(f.download_k, f.upload_k);
  f.downloads = 4;
  f.uploads = 2;
  f.minutes_left = 45;
  f.daily_k_left = 700;
  EXPECT_EQ(StatisticsText(f, plain),
            "The Qelmo Stats for Jane Doe\r\n\r\n\r\n"
            "BBS D/L Ratio = 10 K to 1 K\r\n"
            "Your Current D/L Ratio = 2 to 1\r\n\r\n"
            "Your Ratio will be exceeded after Downloading 380 More K\r\n\r\n"
            "Number of Downloads = 4 Files For a total of 120 K\r\n\r\n"
            "Number of Uploads = 2 Files For a total of 50 K\r\n\r\n"
            "Time Remaining = 45 Mins.... You may D/L 700 More K today(if time permits)\r\n\r\n");
  f.upload_k = 10;
  f.download_k = 100;
  // Computed again because the counters changed; a stale 2 would select the message for a caller
  // still under the limit.
  f.download_ratio = DownloadRatio(f.download_k, f.upload_k);
  EXPECT_NE(StatisticsText(f, plain).find("= 10 to 1\r\n\r\nYour Download Ratio has Currently been Exceeded\r\n\r\n"),
            std::string::npos);
  f.ratio_exempt = true;
  const std::string exempt = StatisticsText(f, plain);
  EXPECT_NE(exempt.find("= 10 to 1 (Your Security level ignores Ratio Limits!)\r\n\r\nNumber of Downloads"),
            std::string::npos);
  // The exemption is still set, so this text also carries the note; the search covers just the
  // part before it.
  const std::string coloured = StatisticsText(f, MakeColourSet(true));
  EXPECT_NE(coloured.find("\x1b[0;1;34mYour Current D/L Ratio =\x1b[0;1;37m 10\x1b[0;1;34m to \x1b[0;1;37m1"),
            std::string::npos);
}

}  // namespace
}  // namespace qelmo
