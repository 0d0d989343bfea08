// The new-files list: every listed file of every accessible area whose
// directory date is on or after a cut-off date, as a listing with the page
// browser and tagging. Comment lines and files missing from their
// directory are not shown; Q at the browser goes back to the main menu.
//
// The cut-off date is typed as mm-dd-yy and read by position (characters
// 1-2 month, 4-5 day, 7-8 year, each by its leading number); the default is
// the caller's previous call date. Whole dates compare, year first: the
// file's year is known in full, and a typed two-digit year is taken in the
// window 1980-2079 (80-99 are 19xx, 00-79 are 20xx), so 01-15-24 is after
// files of 1994.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_NEW_FILES_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_NEW_FILES_H_

#include <string_view>

#include "door/core/navigation.h"
#include "platform/find_file.h"

namespace qelmo {

struct Door;

struct CutOffDate {
  int month = 0;
  int day = 0;
  int year = 0;
};

CutOffDate ParseCutOffDate(std::string_view text);

// The year a two-digit year stands for: 80-99 are 1980-1999, 00-79 are
// 2000-2079; other numbers stay as they are.
int YearOfTwoDigits(int year);

// The file's date on or after the cut-off (an entry without full_year is
// taken by its two-digit year).
bool IsNewFile(const DirEntry& entry, const CutOffDate& cut_off);

// Menu N; ends at the main menu (or where a listing command leads).
Next ListNewFiles(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_NEW_FILES_H_
