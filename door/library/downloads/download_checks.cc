/*
 * Judges a planned download by arithmetic on the values passed in, keeping no state between calls.
 */
#include "door/library/downloads/download_checks.h"

#include <climits>
#include <cstdint>

namespace qelmo {

bool RatioRefuses(const RatioFacts& f) {
  return !f.free_file && !f.ratio_exempt && f.downloads >= f.downloads_before_ratio_check &&
         f.ratio_k_per_k < f.download_ratio;
}

int32_t TransferMinutes(int64_t bytes, int32_t baud_rate) {
  int32_t per_second = baud_rate / 12;
  if (per_second < 1) per_second = 1;
  const int64_t minutes = (bytes / per_second) / 60;
  return minutes < 1 ? 1 : static_cast<int32_t>(minutes > INT32_MAX ? INT32_MAX : minutes);
}

// Whole kilobytes are compared: with 100 left, 103423 bytes count as 100 and pass, while 103424
// count as 101.
bool ExceedsDailyLimit(int64_t combined_bytes, int32_t daily_k_left) { return combined_bytes / 1024 > daily_k_left; }

}  // namespace qelmo
