// The bounds every check runs within, so that no upload can hold a node's
// CPU or time: a hostile archive (a "bomb" that expands a few KB into GBs,
// or one that lies about its sizes) ends as "could not be checked" (exit 2)
// once a bound is reached.
//
//   wall_seconds     60 s       each archive tool run (listing, test,
//                               stream decompression, unpacking); the
//                               virus scan gets twice this (clamscan, for
//                               loading its database; or all of clamd's
//                               answers together)
//   cpu_seconds      30 s       likewise, as RLIMIT_CPU of each tool
//                               process; clamscan twice
//   total_seconds    300 s      all the archive tool runs of one check
//                               together (archives inside archives)
//   expanded_bytes   1 GiB      the most an upload may expand to in all
//                               (everything unpacked from it, at every
//                               depth, and every archive cut out of it)
//   ratio            100        ... and, once the expansion is past
//   ratio_from       64 MiB     ratio_from, at most ratio times the size
//                               of the archive itself
//
// Each can be set by an environment variable of the checker (a decimal
// number; an empty, malformed or zero value keeps the default):
// QELMO_CHECK_SECONDS, QELMO_CHECK_CPU_SECONDS, QELMO_CHECK_TOTAL_SECONDS,
// QELMO_CHECK_EXPANDED_BYTES, QELMO_CHECK_RATIO, QELMO_CHECK_RATIO_FROM.
#ifndef QELMO_CHECKERS_CHECK_LIMITS_H_
#define QELMO_CHECKERS_CHECK_LIMITS_H_

#include <cstdint>
#include <string>

namespace qelmo {

struct CheckLimits {
  int wall_seconds = 60;
  int cpu_seconds = 30;
  int total_seconds = 300;
  uint64_t expanded_bytes = uint64_t{1} << 30;
  uint64_t ratio = 100;
  uint64_t ratio_from = uint64_t{64} << 20;
};

// The defaults above with the environment's overrides.
CheckLimits CheckLimitsFromEnvironment();

// The most an archive of `archive_bytes` may expand to under `limits`.
uint64_t AllowedExpansion(const CheckLimits& limits, uint64_t archive_bytes);

// The usage text's lines on the limits and their variables, CR LF ended.
std::string CheckLimitsUsage();

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CHECK_LIMITS_H_
