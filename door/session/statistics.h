// The caller's transfer statistics (menu key Y): the BBS's ratio, the
// caller's own, what may still be downloaded before the ratio stops
// downloads, the counters, the time left and today's allowance. It only
// reads; the figures are the ones the download checks use.
#ifndef QELMO_DOOR_SESSION_STATISTICS_H_
#define QELMO_DOOR_SESSION_STATISTICS_H_

#include <cstdint>
#include <string>

#include "door/core/colour_set.h"

namespace qelmo {

struct Console;
struct SessionState;

// download_k / upload_k rounded down, with 1 in place of an upload_k of 0.
int16_t DownloadRatio(int16_t download_k, int16_t upload_k);

// (upload_k, or 1 when it is 0) * ratio_k_per_k.
int32_t AllowedK(int16_t upload_k, int16_t ratio_k_per_k);

struct StatisticsFigures {
  std::string user_full_name;
  int16_t ratio_k_per_k = 0;
  int download_ratio = 0;
  bool ratio_exempt = false;
  int16_t downloads = 0;
  int16_t download_k = 0;
  int16_t uploads = 0;
  int16_t upload_k = 0;
  int minutes_left = 0;
  int32_t daily_k_left = 0;
  bool daily_limit_known = true;  // false: no daily limit from the host
};

// Everything the screen sends after its ClearScreen, up to the Enter pause
// ("\r\n" for each of its new lines): the head, then the time line.
std::string StatisticsHead(const StatisticsFigures& f, const ColourSet& k);
std::string StatisticsTimeLine(const StatisticsFigures& f, const ColourSet& k);
std::string StatisticsText(const StatisticsFigures& f, const ColourSet& k);

// The screen for the caller of `s` against the board's `ratio_k_per_k`:
// ClearScreen, the text, HitEnter; the minutes left it shows go to s. The
// caller returns to the main menu afterwards.
void ShowStatistics(Console& c, SessionState& s, int16_t ratio_k_per_k);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_STATISTICS_H_
