/*
 * Builds the limits of a check from environment variables and works out how far an archive may
 * expand under them. A variable that is missing or malformed leaves the default of CheckLimits in
 * place.
 */
#include "checkers/check_limits.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace qelmo {
namespace {

// A positive decimal number of at most 15 digits, else `fallback`.
uint64_t NumberFromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  std::string_view digits(text);
  // Fifteen digits stay far below the top of uint64_t, so the loop needs no overflow check.
  if (digits.empty() || digits.size() > 15) return fallback;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Zero counts as unset, which also keeps the division by `ratio` in AllowedExpansion defined.
  return value == 0 ? fallback : value;
}

// A larger number is cut down, not rejected: 100000 gives 86400.
int SecondsFromEnvironment(const char* name, int fallback) {
  // A day at most: the poll timeout and RLIMIT_CPU stay far from overflow.
  return static_cast<int>(std::min<uint64_t>(NumberFromEnvironment(name, static_cast<uint64_t>(fallback)), 86400));
}

}  // namespace

CheckLimits CheckLimitsFromEnvironment() {
  CheckLimits limits;
  limits.wall_seconds = SecondsFromEnvironment("QELMO_CHECK_SECONDS", limits.wall_seconds);
  limits.cpu_seconds = SecondsFromEnvironment("QELMO_CHECK_CPU_SECONDS", limits.cpu_seconds);
  limits.total_seconds = SecondsFromEnvironment("QELMO_CHECK_TOTAL_SECONDS", limits.total_seconds);
  limits.expanded_bytes = NumberFromEnvironment("QELMO_CHECK_EXPANDED_BYTES", limits.expanded_bytes);
  limits.ratio = NumberFromEnvironment("QELMO_CHECK_RATIO", limits.ratio);
  limits.ratio_from = NumberFromEnvironment("QELMO_CHECK_RATIO_FROM", limits.ratio_from);
  return limits;
}

// With the figures in the usage text, 1000 bytes may grow to 67108864 (the floor), 1 MiB to
// 104857600 (by ratio) and 20 MiB to 1073741824 (the cap). `ratio` must not be 0.
uint64_t AllowedExpansion(const CheckLimits& limits, uint64_t archive_bytes) {
  uint64_t by_ratio = archive_bytes > UINT64_MAX / limits.ratio ? UINT64_MAX : archive_bytes * limits.ratio;
  return std::min(limits.expanded_bytes, std::max(limits.ratio_from, by_ratio));
}

// The figures are plain text, not read from CheckLimits, so a changed default has to be changed
// here too.
std::string CheckLimitsUsage() {
  return "limits: QELMO_CHECK_SECONDS (60) and QELMO_CHECK_CPU_SECONDS (30) per tool run, twice for the virus scan;\r\n"
         "QELMO_CHECK_TOTAL_SECONDS (300) for all the archive tool runs of one check;\r\n"
         "QELMO_CHECK_EXPANDED_BYTES (1073741824) in all, and past QELMO_CHECK_RATIO_FROM (67108864)\r\n"
         "at most QELMO_CHECK_RATIO (100) times the archive's size\r\n";
}

}  // namespace qelmo
