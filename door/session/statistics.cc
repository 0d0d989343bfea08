/*
 * Turns the caller's transfer counts into coloured text and sends it to the console.
 * ShowStatistics copies the session's figures into one StatisticsFigures, and the text functions
 * format that without touching console or session. The head goes out first, then the minutes are
 * read, stored in the session and printed in the time line, and the screen waits for Enter.
 */
#include "door/session/statistics.h"

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/line_input.h"
#include "door/console/session_clock.h"
#include "door/core/session_state.h"

namespace qelmo {
namespace {

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

}  // namespace

int16_t DownloadRatio(int16_t download_k, int16_t upload_k) {
  // The 1 avoids a division by zero: 300 K down with nothing uploaded gives a ratio of 300.
  const int divisor = upload_k == 0 ? 1 : upload_k;
  return static_cast<int16_t>(download_k / divisor);
}

int32_t AllowedK(int16_t upload_k, int16_t ratio_k_per_k) {
  // Widened because the product can pass the 16-bit range: 2000 K at a ratio of 20 is 40000.
  const int32_t base = upload_k == 0 ? 1 : upload_k;
  return base * ratio_k_per_k;
}

std::string StatisticsHead(const StatisticsFigures& f, const ColourSet& k) {
  std::string s;
  s += k.cyan + "The Qelmo Stats for " + k.bright_cyan + f.user_full_name + Lines(3);
  s += k.bright_green + "BBS D/L Ratio =" + k.bright_white + NumberText(f.ratio_k_per_k) + k.bright_green + " K to " +
       k.bright_white + "1" + k.bright_green + " K" + Lines(1);
  s += k.bright_blue + "Your Current D/L Ratio =" + k.bright_white + NumberText(f.download_ratio) + k.bright_blue +
       " to " + k.bright_white + "1";
  if (f.ratio_exempt) s += k.bright_cyan + " (Your Security level ignores Ratio Limits!)";
  s += Lines(2);
  if (!f.ratio_exempt) {
    // With a ratio of 3, 100 K up and 250 K down, the caller's ratio is 2 and 3 * 100 - 250 = 50 K
    // remain. At 300 K down it reaches 3, which already counts as exceeded.
    if (f.ratio_k_per_k > f.download_ratio) {
      s += k.yellow + "Your Ratio will be exceeded after Downloading" + k.bright_white +
           NumberText(AllowedK(f.upload_k, f.ratio_k_per_k) - f.download_k) + k.yellow + " More K" + Lines(2);
    } else {
      s += k.bright_red + "Your Download Ratio has Currently been Exceeded" + Lines(2);
    }
  }
  s += k.bright_magenta + "Number of Downloads =" + k.bright_white + NumberText(f.downloads) + k.bright_magenta +
       " Files For a total of" + k.bright_white + NumberText(f.download_k) + k.magenta + " K" + Lines(2);
  s += k.bright_cyan + "Number of Uploads =" + k.bright_white + NumberText(f.uploads) + k.bright_cyan +
       " Files For a total of" + k.bright_white + NumberText(f.upload_k) + k.cyan + " K" + Lines(2);
  return s;
}

// Without a known limit the line says "any", since daily_k_left is then no real allowance.
std::string StatisticsTimeLine(const StatisticsFigures& f, const ColourSet& k) {
  return k.bright_red + "Time Remaining =" + k.bright_white + NumberText(f.minutes_left) + k.bright_red +
       " Mins.... You may D/L" + k.bright_white + (f.daily_limit_known ? NumberText(f.daily_k_left) : " any") +
       k.bright_red +
       " More K today(if time permits)" + Lines(2);
}

std::string StatisticsText(const StatisticsFigures& f, const ColourSet& k) {
  return StatisticsHead(f, k) + StatisticsTimeLine(f, k);
}

void ShowStatistics(Console& c, SessionState& s, int16_t ratio_k_per_k) {
  ClearScreen(c);
  StatisticsFigures f;
  f.user_full_name = s.user_full_name;
  f.ratio_k_per_k = ratio_k_per_k;
  // Taken as the session holds it, not worked out again from the totals below.
  f.download_ratio = s.download_ratio;
  f.ratio_exempt = s.ratio_exempt;
  const CallerTotals totals = CurrentTotals(s);
  f.downloads = totals.downloads;
  f.download_k = totals.download_k;
  f.uploads = totals.uploads;
  f.upload_k = totals.upload_k;
  f.daily_k_left = s.daily_k_left;
  f.daily_limit_known = s.daily_limit_known;
  // The minutes in f are still 0 here, which is harmless because the head does not use them.
  Print(c, StatisticsHead(f, s.colours));
  // The minutes are read just before the line that shows them.
  f.minutes_left = MinutesLeft(c);
  s.minutes_left = f.minutes_left;
  Print(c, StatisticsTimeLine(f, s.colours));
  HitEnter(c);
}

}  // namespace qelmo
