// The archive viewer: an outside door-like program that talks to the caller
// itself. The door hands it the line and takes it back; it stores nothing.
#ifndef QELMO_DOOR_LIBRARY_ARCHIVE_VIEW_H_
#define QELMO_DOOR_LIBRARY_ARCHIVE_VIEW_H_

#include <string>

#include "door/console/console.h"

namespace qelmo {

// Runs `command` exactly as configured through the command interpreter (on
// the caller's line, or on the sysop's terminal in local mode) with
// RunExternal: output drained and input dropped before, the local terminal
// handed over, the link re-initialised and stray input dropped after. A
// viewer that cannot be started is reported by the interpreter on the local
// side; the door goes on.
void ViewArchive(Console& c, const std::string& command, int fossil_port);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_ARCHIVE_VIEW_H_
