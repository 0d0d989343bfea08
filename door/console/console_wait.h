// The one place where the door waits, and the local terminal's drawing.
//
// ConsoleWait (console_internal.h) draws the local screen on the local
// terminal when it changed (a call with timeout 0 at most every 40 ms, so
// streaming output is not held for the sysop's screen; the cell model is
// always brought up to date), then blocks in Clock::Poll on the link and the
// local keyboard, with a timeout up to the caller's next clock event;
// nothing spins. A descriptor that reports a hang-up or error is polled no
// more: the link is then marked broken (the carrier check ends the door),
// the local terminal is left alone.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_

namespace qelmo {

struct Console;

// The local terminal no longer shows the screen model (an outside program or
// the sysop's shell had it): the next wait draws the whole screen again.
void MarkLocalScreenStale(Console& c);
// MarkLocalScreenStale, then draw the whole screen now.
void RedrawLocal(Console& c);
// True once the caller's line was found broken (a hang-up or error on it).
bool LinkBroken(Console& c);
// Waits |ticks| ticks (about 18.2 a second); reads no key.
void PauseTicks(Console& c, int ticks);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
