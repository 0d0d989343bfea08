// The end of the console: hang-up, carrier loss and the end of the door.
// Ending the door (EndDoor, and everything that calls it) throws DoorEnded
// (door_exit.h), which unwinds to main; no file is written on that path.
// The time limit and the inactivity hang-up end it the same way
// (console_internal.h).
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_END_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_END_H_

namespace qelmo {

struct Console;

// Deinitialises the link and throws DoorEnded{0}.
[[noreturn]] void EndDoor(Console& c);
// Drops DTR for a moment, so that the modem hangs up.
void HangUp(Console& c);
// The "NO CARRIER" message, then EndDoor.
[[noreturn]] void CarrierLost(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_END_H_
