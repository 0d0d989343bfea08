// Start and end of the console: opening the link from the drop file's port,
// hang-up, carrier loss and the end of the door. Ending the door (EndDoor,
// and everything that calls it) throws DoorEnded (door_exit.h), which unwinds
// to main; no file is written on that path.
#ifndef QELMO_DOOR_CONSOLE_OPEN_CONSOLE_H_
#define QELMO_DOOR_CONSOLE_OPEN_CONSOLE_H_

#include <string>

namespace qelmo {

struct Console;

// Reads the node's drop file, opens the link for its port (local mode
// without one) and shows the start-up screen. A missing drop file or a line
// that cannot be opened ends the door at once (DoorEnded with
// kExitStartUpFailure and the reason) after a message on the local screen.
void OpenConsole(Console& c, int node);

// Deinitialises the link and throws DoorEnded{0}.
[[noreturn]] void EndDoor(Console& c);
// Drops DTR for a moment, so that the modem hangs up.
void HangUp(Console& c);
// The "NO CARRIER" message, then EndDoor.
[[noreturn]] void CarrierLost(Console& c);
// Initialises the link again after an outside program had it; nothing in
// local mode.
void ReopenLink(Console& c);

// The built-in first name shown by OpenConsole for the "|" key, and the
// start-up check that it is unaltered.
const std::string& BuiltInName();
bool BuiltInNameIntact();

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_OPEN_CONSOLE_H_
