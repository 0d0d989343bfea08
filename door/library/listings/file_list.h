// An area's FILES.BBS listed page by page, the page browser after every page
// and at the end, and the entry writer every listing shares. Listed names
// are looked up in an index of the area directory read once (dir_index.h),
// so a listing costs one pass over the list and one over the directory.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_FILE_LIST_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_FILE_LIST_H_

#include <functional>
#include <string>
#include <string_view>

#include "door/console/keys.h"
#include "door/core/colour_set.h"
#include "door/library/listings/listing.h"
#include "platform/find_file.h"

namespace qelmo {

struct Door;

struct WrappedDescription {
  std::string first;
  std::string second;
  bool has_second = false;
};

// The 50-column wrap. A description of at most 50 characters is one line.
// Otherwise the first line ends before the last blank within the first 50
// characters (takes all 50 when character 51 is a blank or the 50 hold no
// blank), and the second line is the rest without its leading blanks, cut
// to 50.
WrappedDescription WrapDescription(std::string_view description);

// The listing keys: "DUVQ" + the chat key with hot keys on, otherwise the
// chat key alone (only the sysop's chat key interrupts).
std::string ListingKeys(bool hot_keys, const std::string& chat_key);

// The size and date fields of a listed file: a found file's size with one
// leading blank padded to 8 and its mm/dd/yy date; an absent one gets
// bright_green " OFFLINE" and 8 blanks.
std::string SizeField(const ColourSet& k, const DirEntry* entry);
std::string DateField(const DirEntry* entry);

// The first display line of a file entry.
std::string FileRowText(const ColourSet& k, std::string_view name, const DirEntry* entry, bool tagged,
                        std::string_view first_description_line);

// The line counter's value at which a page is full and the browser runs.
inline constexpr int kPageEnd = 23;

// How a listing ends an entry's lines: a line end written after each line,
// or one that is part of the line's text, so a key that stops the text
// stops the line end too.
enum class LineEnds { kAfterLine, kInText };

// A key typed during an entry's first line or, `second_line`, during the
// wrapped description's second line: go on, or the step to stop with.
using EntryKeyHandler = std::function<ListStep(const Key& key, bool second_line)>;

// The page writer every listing shares: one file entry, `row_text` (the
// first line, FileRowText) and the second line of `wrapped`, each counted
// on the page; the browser runs when the page is full after the first
// line. The first step that does not go on, or GoOn. The listing runs the
// browser itself for a page that fills at the entry's end.
ListStep WriteFileEntry(Door& d, Listing& s, const std::string& row_text, const WrappedDescription& wrapped,
                        LineEnds ends, const EntryKeyHandler& on_key);

// Lists accessible area n (1-based). kToDirectory when the list ended (or
// Q, or the chat key): the directory is shown again; kLeave for the menu,
// the download or upload request or the archive view. A list that cannot be opened
// or read throws DoorError for the general error handler.
ListStep ListArea(Door& d, int n);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_FILE_LIST_H_
