// The page browser: after each page of a file listing, and at its end, a
// command line on row 24 and (with ANSI graphics) the tag status on row 23;
// the caller moves a highlight over the file rows and tags or untags files
// for a batch download. The page is read back from the local screen, so the
// browser works on exactly what the caller and the sysop see.
//
// Tagging is refused, in this order, by: the download ratio (unless the file
// is free or the caller exempt), an offline file (no size; nothing shown),
// the daily limit ("Over Limit  ", also for a total the 16-bit K counter
// cannot hold), the 30-file limit ("Tag Limit!!!") and the time left ("No
// More Time"); each message covers the name field until the next key. A row
// whose name is not a plain file name is never tagged.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_BROWSER_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_BROWSER_H_

#include <array>
#include <string>
#include <string_view>

#include "door/console/console.h"
#include "door/library/listings/listing.h"

namespace qelmo {

struct Door;

inline constexpr int kPageRows = 22;

// The 22 text rows of the page on the screen.
struct PageRows {
  std::array<std::string, kPageRows + 1> text;  // [1..22], 80 characters each

  // First 12 visible characters.
  std::string Name(int row) const { return text[static_cast<size_t>(row)].substr(0, 12); }
  // Characters 13-20 trimmed; "0" when empty or when it starts with a
  // character after "9" (" OFFLINE").
  std::string Size(int row) const;
  bool BeginsWithBlank(int row) const { return text[static_cast<size_t>(row)][0] == ' '; }
  // Not blank in column 1, a "." among the first 12 characters, and not the
  // end-of-list line ("End ").
  bool IsFileRow(int row) const;
  bool AnyFileRow() const;
};

// Rows 1-22 of the console's local screen as they are now.
PageRows ReadPage(Console& c);

// Row 23: " Tags: n Tag K: k Limit K:l DLTime: m RemTime: r" in cyan.
void ShowTagStatus(Door& d);

// The browser for the page just shown, after `lead_in` (the end-of-list
// line, or nothing at a full page). Keys typed ahead are dropped before
// anything of it is written, so an answer sent as soon as any of it shows
// is kept. Resets s.line_counter (1 with graphics, 0 without).
ListStep Browse(Door& d, Listing& s, std::string_view lead_in = {});

// A key from the browser or typed during a listing: C clears the tag
// counts, D and U leave for the download and upload requests, V for the
// archive view (when one is configured), Q back to the directory (from the
// new-files list to the main menu); anything else lets the listing go on
// after blanking the two bottom rows (the command line, without graphics).
ListStep HandleListKey(Door& d, Listing& s, const std::string& key);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_BROWSER_H_
