// The archive viewer: an outside door-like program that talks to the caller
// itself and asks which archive to show. The door hands it the line and
// takes it back; it stores nothing.
//
// Since the viewer, not the door, asks for the name, the door tells it which
// directories the caller may see: QELMO_VIEW_AREAS in the viewer's
// environment holds the host directories of the caller's listed areas (the
// accessible areas and, with tape restore on, the tape directory), one per
// line ("\n" between them), in table order, and nothing else; it is always
// set, empty for a caller with no area, so a value the door inherited never
// reaches the viewer. A viewer shows only archives found there (the demo's
// viewer does so and shows nothing without the variable). An area whose
// host directory cannot be named on one line is left out.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_

#include <string>
#include <vector>

#include "door/console/console.h"

namespace qelmo {

inline constexpr char kViewAreasVariable[] = "QELMO_VIEW_AREAS";

// The value of QELMO_VIEW_AREAS for the DOS directories `area_paths`.
std::string ViewAreasValue(const std::vector<std::string>& area_paths);

// Runs `command` exactly as configured through the command interpreter (on
// the caller's line, or on the sysop's terminal in local mode) with
// RunExternal: output drained and input dropped before, the local terminal
// handed over, the link re-initialised and stray input dropped after; the
// viewer's environment holds QELMO_VIEW_AREAS for `area_paths`. A viewer
// that cannot be started is reported by the interpreter on the local side;
// the door goes on.
void ViewArchive(Console& c, const std::string& command, const std::vector<std::string>& area_paths);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_
