// Signals the door handles: SIGPIPE is ignored (a write to a vanished peer
// then fails with EPIPE, which the link reports as a carrier loss), and
// SIGHUP or SIGTERM only set a flag that the console's carrier check treats
// as a carrier loss, so the door still ends through its normal path.
#ifndef QELMO_DOOR_CONSOLE_SIGNALS_H_
#define QELMO_DOOR_CONSOLE_SIGNALS_H_

namespace qelmo {

// Idempotent.
void InstallSignalHandlers();

// A SIGHUP or SIGTERM has arrived since start (or since the last clear).
bool HangupSignalled();

// For tests that raise the signal themselves.
void ClearHangupSignal();

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SIGNALS_H_
