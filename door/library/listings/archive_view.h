// The archive viewer: an outside door-like program that talks to the caller
// itself and asks which archive to show; the door hands it the line and
// takes it back, and stores nothing.
//
// Since the viewer, not the door, takes the name, the door tells it which
// directories the caller may see: QELMO_VIEW_AREAS holds the host
// directories of the caller's listed areas (with tape restore on, the tape
// directory too), one per line in table order, and nothing else. It is
// always set, empty for a caller with no area, so an inherited value never
// reaches the viewer; an area whose directory cannot be named on one line is
// left out. A viewer shows only archives found there.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_

#include <string>
#include <vector>

#include "door/console/console.h"

namespace qelmo {

inline constexpr char kViewAreasVariable[] = "QELMO_VIEW_AREAS";

// The value of QELMO_VIEW_AREAS for the DOS directories `area_paths`.
std::string ViewAreasValue(const std::vector<std::string>& area_paths);

// Runs `command` as configured through the command interpreter with
// RunExternal, QELMO_VIEW_AREAS set for `area_paths`. A viewer that cannot
// be started is reported by the interpreter on the local side; the door
// goes on.
void ViewArchive(Console& c, const std::string& command, const std::vector<std::string>& area_paths);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_ARCHIVE_VIEW_H_
