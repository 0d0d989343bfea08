// Signals the door handles. SIGPIPE is ignored (a write to a vanished peer
// then fails with EPIPE, which the link reports as a carrier loss). SIGHUP,
// SIGTERM, SIGINT and SIGQUIT only set a flag that the console's carrier
// check treats as a carrier loss, so the door still ends through its normal
// path and the sysop's terminal is put back. The wait for a child program
// watches the same flag and ends the child's process group.
//
// Start-up also undoes what a parent may have left behind: SIGCHLD goes back
// to its default (an inherited "ignore" makes the kernel reap children by
// itself, so no exit code could be read) and the signal mask is emptied.
#ifndef QELMO_PLATFORM_SIGNALS_H_
#define QELMO_PLATFORM_SIGNALS_H_

#include <signal.h>

namespace qelmo {

// The signals that end the door like a hang-up.
inline constexpr int kHangupSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Idempotent.
void InstallSignalHandlers();

// A hang-up signal has arrived since start.
bool HangupSignalled();

}  // namespace qelmo

#endif  // QELMO_PLATFORM_SIGNALS_H_
