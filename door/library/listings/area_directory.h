// The area directory: the file areas the caller may use, each with its
// selection label, two or three to a line, paged with "More Areas..."; the
// caller's choice starts the listing of that area.
//
// Labels: with hot keys on, area n is the character 64 + n ("A" for 1, "["
// to "`" for 27-32, lower case from 33); areas beyond 191 have no character
// left and are shown with a blank label, which cannot be chosen. With hot
// keys off, the number, with a leading blank below 10.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_AREA_DIRECTORY_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_AREA_DIRECTORY_H_

#include <string>
#include <string_view>

#include "door/core/navigation.h"

namespace qelmo {

struct Door;

struct DirectoryLayout {
  int name_width;       // column width of an area name
  int first_threshold;  // area before which "More Areas..." is first shown
  int page_size;        // areas per page after that
};
// 3 areas per line: 21, 70, 69; any other value: 31, 47, 46.
DirectoryLayout LayoutFor(int areas_per_line);

std::string AreaLabel(int n, bool hot_keys);

// Name column width for area n: one narrower from area 100 on with hot keys
// off (the label has three digits).
int NameWidth(const DirectoryLayout& layout, int n, bool hot_keys);

// The area number an answer chooses: with hot keys, the code of its first
// character - 64; otherwise its numeric value (0 without digits). The
// answer is upper-cased first when there are fewer than 34 areas.
int ChosenArea(std::string answer, bool hot_keys, int area_count);

// The directory screen and what follows it; returns where to go when the
// caller leaves the file lists (the main menu, or a request started from a
// listing).
Next ShowAreaDirectory(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_AREA_DIRECTORY_H_
