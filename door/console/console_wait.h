// The one place where the door waits, and the local terminal's drawing.
//
// ConsoleWait draws the local screen on the local terminal when it changed
// (a call with timeout 0 at most every 40 ms, so streaming output is not
// held for the sysop's screen; the cell model is always brought up to date),
// then blocks in Clock::Poll on the link and the local keyboard, with a
// timeout up to the caller's next clock event; nothing spins. A descriptor
// that reports a hang-up or error is polled no more: the link is then marked
// broken (the carrier check ends the door), the local terminal is left alone.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_

namespace qelmo {

struct Console;

inline constexpr int kMaxWaitMs = 1000;

// The local terminal no longer shows the screen model (an outside program or
// the sysop's shell had it): the next wait draws the whole screen again.
void MarkLocalScreenStale(Console& c);
// MarkLocalScreenStale, then draw the whole screen now.
void RedrawLocal(Console& c);
// True once the caller's line was found broken (a hang-up or error on it).
bool LinkBroken(Console& c);
// Waits |ticks| ticks (about 18.2 a second); reads no key.
void PauseTicks(Console& c, int ticks);

// For the console's own files:
// Blocks for at most `timeout_ms` (capped at kMaxWaitMs, so the carrier is
// re-read at least that often), then lets the link and the local terminal
// move what poll() reported. Consumes no key. `for_output`: the caller waits
// for the link to take more output, so a link whose output goes to a
// descriptor of its own (stdio on two pipes) has that polled for POLLOUT.
void ConsoleWait(Console& c, int timeout_ms, bool for_output = false);

// Draws the cell model on the local terminal if it changed since last drawn.
void RenderLocal(Console& c);

// Handing the local terminal to a program and taking it back: SuspendLocal
// draws what is due, then suspends the terminal; ResumeLocal resumes it and
// has the whole screen drawn again with the next render (RenderLocal).
// Nothing without a local terminal.
void SuspendLocal(Console& c);
void ResumeLocal(Console& c);

// The wait before an outside program gets the line: as WaitOutputEmpty,
// but done once nothing is left that the program could overtake or drop
// (Link::OutputAheadOfProgram): on a socket, once the door's own queue is
// in the kernel, since the program's bytes follow it on the same stream.
void WaitOutputBeforeProgram(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
