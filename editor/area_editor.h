// The area table editor: flsearch.qx in the record editor (record_editor.h).
// Its own rules: an empty file shows an empty record 1; F7's record is empty
// in the table and shows the copies " ", " ", "N", "5", "XX", each padded
// only when its field is entered; F10 writes only records whose path was
// ever set (an added record that was paged away from stays out), while F6
// writes every other record as it is.
//
// A save writes back what was read unless the sysop changed it: names are
// loaded whole, and a field left as it was shown keeps the record's own
// value (a name longer than the field, a path longer than its field, the
// security's digits). The name field is kMaxAreaNameLength wide, for loaded
// and added records alike: the door's area directory shows at most that
// many characters of a name (31 with two areas per line, 21 with three).
#ifndef QELMO_EDITOR_AREA_EDITOR_H_
#define QELMO_EDITOR_AREA_EDITOR_H_

#include <cstddef>

#include "editor/editor_console.h"

namespace qelmo {

inline constexpr int kMaxAreaRecords = 200;
inline constexpr std::size_t kMaxAreaNameLength = 31;

void RunAreaEditor(Editor& editor);

}  // namespace qelmo

#endif  // QELMO_EDITOR_AREA_EDITOR_H_
