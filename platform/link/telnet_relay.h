// A clean 8-bit line for a program run on a telnet line (a protocol driver
// such as sz or rz, which knows nothing of telnet): the program gets one end
// of a socket pair as its stdin and stdout, and a small process forked from
// the door passes bytes between the other end and the caller's line through
// the line's telnet codec, both ways (255 doubled on the way out, commands
// taken out and answered on the way in, no CR folding once binary is
// agreed).
//
// Lifetime: the relay ends when the caller's line ends (end of file, hang-up
// or error: the program's end then reads end of file too), or once the door
// ends the hand-over (EndTelnetRelay shuts the program's end down, whoever
// else still holds it), after passing on everything the program wrote,
// waiting at most kLinkDrainMs for the caller to take it. It dies with the
// door (PR_SET_PDEATHSIG) and holds no other descriptor of the door. Its
// waits are poll() calls, and, while a side streams (data in two rounds in
// a row), a pause of a fraction of a millisecond that lets the side's small
// writes gather into one read; an idle relay blocks in poll, it never spins.
#ifndef QELMO_PLATFORM_LINK_TELNET_RELAY_H_
#define QELMO_PLATFORM_LINK_TELNET_RELAY_H_

#include <sys/types.h>

#include "platform/link/telnet_codec.h"
#include "platform/unique_fd.h"

namespace qelmo {

struct TelnetRelay {
  pid_t pid = -1;
  UniqueFd program_fd;  // the program's end: its stdin and stdout
};

inline bool RelayRunning(const TelnetRelay& r) { return r.pid > 0; }

// Starts a relay between the line (`line_in`, `line_out`; the same
// descriptor for a socket) and a new socket pair, with a copy of `codec`.
// False (nothing started) when the pair or the process cannot be made.
bool StartTelnetRelay(TelnetRelay& relay, int line_in, int line_out, const TelnetCodec& codec);

// The same relay with the bytes passed as they are, for a program run on a
// terminal line (a pty): the program's terminal calls (lrzsz's tcflush of
// its own last bytes, its mode changes) then reach a socket, never the
// caller's terminal.
bool StartPlainRelay(TelnetRelay& relay, int line_in, int line_out);

// Ends the hand-over: the program's end is shut down and closed, then the
// relay is waited for (bounded by its drain). Nothing when none runs.
void EndTelnetRelay(TelnetRelay& relay);

// The relay's work, in the process that runs it; returns when it ends.
// Exposed for tests and the benchmark, which run it on descriptors of
// their own. All three descriptors are made non-blocking.
void RunTelnetRelay(int line_in, int line_out, int program_fd, TelnetCodec codec);
void RunPlainRelay(int line_in, int line_out, int program_fd);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_TELNET_RELAY_H_
