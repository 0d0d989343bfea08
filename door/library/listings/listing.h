// What every file listing (an area's list, the new-files list) shares with
// the page browser: the page's line counter, the keys that interrupt the
// output, the area whose files are shown, and where control goes after a
// key.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_LISTING_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_LISTING_H_

#include <string>

#include "door/core/navigation.h"

namespace qelmo {

struct Listing {
  int line_counter = 1;
  // The interrupt keys (ShowPrompt's key list). Hot keys on: "DUVQ" (the
  // new-files list "DUVQM") + the chat key; off: the chat key alone.
  std::string keys;
  int current_area = 0;  // 1-based index into the area table
  bool new_files_mode = false;
};

// After a key in a listing or at its browser: go on listing, back to the
// area directory, or leave the listing for `next`.
struct ListStep {
  enum class Kind { kGoOn, kToDirectory, kLeave };
  Kind kind = Kind::kGoOn;
  Next next;

  static ListStep GoOn() { return {}; }
  static ListStep ToDirectory() { return {Kind::kToDirectory, {}}; }
  static ListStep Leave(Next n) { return {Kind::kLeave, std::move(n)}; }
  bool goes_on() const { return kind == Kind::kGoOn; }
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_LISTING_H_
