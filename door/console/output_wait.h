// The waits for the caller to take output. Every one runs the sysop's keys
// and the carrier check and, while the caller takes nothing, the time limit
// and the inactivity hang-up, so that no caller holds the node by not
// reading. A write waits only for room (WaitOutputRoom, console_internal.h).
#ifndef QELMO_DOOR_CONSOLE_OUTPUT_WAIT_H_
#define QELMO_DOOR_CONSOLE_OUTPUT_WAIT_H_

namespace qelmo {

struct Console;

// Waits until everything written has left: the link's queue and, where the
// device tells, the kernel's (Link::OutputQueued).
void WaitOutputEmpty(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_OUTPUT_WAIT_H_
