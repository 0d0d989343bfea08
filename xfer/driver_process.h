// Runs one protocol driver and waits for it, without a shell (platform/
// spawn.h); a bare driver name is looked up along the PATH the driver gets,
// in absolute entries only, never in the current directory, where received
// files land (program_search.h).
//
// The driver shares the adapter's standard input and output (the caller's
// link) and its process group, so the door that ends the group ends both;
// its standard error (the report) goes to the adapter, never to the link.
// SIGTERM, SIGHUP, SIGINT and SIGQUIT sent to the adapter are passed on to
// the driver and stay blocked in the adapter afterwards, so it still writes
// its log; the driver gets SIGTERM if the adapter dies first. Waiting never
// spins.
#ifndef QELMO_XFER_DRIVER_PROCESS_H_
#define QELMO_XFER_DRIVER_PROCESS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

struct DriverRun {
  std::vector<std::string> argv;       // argv[0]: a host path, or a name looked up on PATH (as said above)
  std::vector<std::string> extra_env;  // "NAME=value" set for the driver only
  std::string cwd;                     // the driver's directory; "" keeps the adapter's
  int cwd_fd = -1;                     // or a directory descriptor (wins over cwd)
  int watch_fd = -1;                   // polled too; on_watch runs when it is readable
  std::function<void()> on_watch;
  std::function<void(std::string_view)> on_report;  // each chunk of the driver's stderr
};

// Blocks the signals RunDriver passes on, so that one that comes before the
// driver starts waits for it (and is then passed on) instead of ending the
// adapter before it has cleaned up.
void HoldEndingSignals();

// The driver's exit code, 128 + N when a signal N ended it; an error with a
// message when it could not be started.
Result<int> RunDriver(const DriverRun& run);

}  // namespace qelmo

#endif  // QELMO_XFER_DRIVER_PROCESS_H_
