// The one place where the door waits. Draws the local screen on the local
// terminal when it changed, then blocks in Clock::Poll on the link's
// descriptor (for the events it wants) and the local keyboard for at most
// `timeout_ms` (capped at one second, so the carrier is re-read at least that
// often), then lets both move what poll() reported. Consumes no key.
//
// A descriptor that reports a hang-up or error is polled no more: the link
// is then marked broken (the carrier check ends the door), the local
// terminal is left alone.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_

#include "door/console/console.h"

namespace qelmo {

inline constexpr int kMaxWaitMs = 1000;

// `for_output`: the caller waits for the link to take more output, so a link
// whose output goes to a descriptor of its own (stdio on two pipes) has that
// descriptor polled for POLLOUT as well.
void ConsoleWait(Console& c, int timeout_ms, bool for_output = false);

// Draws the cell model on the local terminal if it changed since last drawn.
void RenderLocal(Console& c);

// Handing the local terminal to a program and taking it back: SuspendLocal
// draws what is due, then suspends the terminal; ResumeLocal resumes it and
// draws the whole screen again. Nothing without a local terminal.
void SuspendLocal(Console& c);
void ResumeLocal(Console& c);

// The wait before each Print: until the link may queue more (the door's
// queue below a block, or the serial line's queue empty), with the checks of
// WaitOutputEmpty.
void WaitOutputRoom(Console& c);

// The wait before an outside program gets the line: as WaitOutputEmpty,
// but done once nothing is left that the program could overtake or drop
// (Link::OutputAheadOfProgram): on a socket, once the door's own queue is
// in the kernel, since the program's bytes follow it on the same stream.
void WaitOutputBeforeProgram(Console& c);

// The inactivity ending: the time-out line, a pause, hang-up and EndDoor.
// Nothing on the way out waits for the caller to take output.
[[noreturn]] void InactivityTimeOut(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_WAIT_H_
