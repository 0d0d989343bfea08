// The start of the console: the drop file read, the link opened from its
// port, the start-up screen; and the link taken up again after an outside
// program had it. Its end is console_end.h.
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

// Initialises the link again after an outside program had it; nothing in
// local mode.
void ReopenLink(Console& c);

// The built-in first name shown by OpenConsole for the "|" key, and the
// start-up check that it is unaltered.
const std::string& BuiltInName();
bool BuiltInNameIntact();

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_OPEN_CONSOLE_H_
