// The file-name search: every file of every accessible area directory that
// matches a DOS wildcard name, with its size. It reads the directories, not
// the lists, so it also finds files that no FILES.BBS lists. Only a plain
// file name is searched for: a name with a drive, "\", "/" or ".." finds
// nothing. The door's own and quarantined files (offered_files.h) are not
// shown.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_NAME_SEARCH_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_NAME_SEARCH_H_

#include <span>
#include <string>

#include "common/area_table.h"
#include "door/core/colour_set.h"
#include "door/core/navigation.h"
#include "platform/find_file.h"

namespace qelmo {

struct Console;

// yellow name padded to 14, bright_white size with a leading blank,
// bright_green blanks to 9 columns for the size, "Bytes".
std::string NameSearchRow(const ColourSet& k, const DirEntry& entry);

// Menu S over the caller's `areas`; ends at the main menu.
Next FileNameSearch(Console& c, const ColourSet& k, std::span<const Area> areas);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_NAME_SEARCH_H_
