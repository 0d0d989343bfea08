// The rules a download is checked against: the ratio, the transfer-time
// estimate and the daily allowance.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_CHECKS_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_CHECKS_H_

#include <cstdint>

namespace qelmo {

struct RatioFacts {
  bool free_file = false;
  bool ratio_exempt = false;
  int32_t downloads = 0;                     // the caller's download count
  int32_t downloads_before_ratio_check = 0;  // configured
  int32_t ratio_k_per_k = 0;                 // configured
  int32_t download_ratio = 0;                // the caller's K down per K up
};

// True when the ratio refuses the download: a file that is not free, a
// caller who is not exempt, at least downloads_before_ratio_check downloads
// and a configured ratio below the caller's.
bool RatioRefuses(const RatioFacts& facts);

// Estimated minutes for `bytes` at `baud_rate`: (bytes / (baud / 12)) / 60
// in whole-number division, at least 1 (a rate below 12 counts as 12).
int32_t TransferMinutes(int64_t bytes, int32_t baud_rate);

// True when the whole kilobytes of `combined_bytes` are above the allowance
// left today.
bool ExceedsDailyLimit(int64_t combined_bytes, int32_t daily_k_left);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_CHECKS_H_
