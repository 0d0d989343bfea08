// The area table editor: flsearch.qx one record at a time, with the keys of
// the protocol editor (F3/F4 page, F6 delete on disk at once, F7 add, F9
// record 1, F10 store and save, F8 leave). A missing or unreadable
// flsearch.qx is replaced by a one-line default after a message; an empty
// one shows an empty record 1.
//
// F10 writes only records whose path was ever set (an added record that was
// paged away from stays out); F6 writes every other record as it is.
//
// A save writes back what was read unless the sysop changed it: names are
// loaded whole, and a field left as it was shown keeps the record's own
// value (a name longer than the field, a path longer than its field, the
// security's digits). The name field is kMaxAreaNameLength wide, for loaded
// and added records alike: the door's area directory shows at most that
// many characters of a name (31 with two areas per line, 21 with three).
//
// Choices of this editor: the first kMaxAreaRecords records of a longer file
// are kept (the sysop is told once on opening); F7 at the limit sounds the
// error chirp; after the last record is deleted the form shows an empty
// record 1, as for an empty file; a save or delete that cannot be written
// tells the sysop, leaves the file as it was and keeps the form and the
// edits in memory.
#ifndef QELMO_EDITOR_AREA_EDITOR_H_
#define QELMO_EDITOR_AREA_EDITOR_H_

#include "editor/editor_console.h"

namespace qelmo {

inline constexpr int kMaxAreaRecords = 200;
inline constexpr std::size_t kMaxAreaNameLength = 31;

void RunAreaEditor(Editor& editor);

}  // namespace qelmo

#endif  // QELMO_EDITOR_AREA_EDITOR_H_
