// EditField: edits a fixed-width value in place on the text screen, cell by
// cell, until one of the first n + 1 keys of the exit-key table is pressed,
// and returns that key's index. The value's length is the field's width and
// never changes.
//
// Editing keys: Ins (insert/overwrite, overwrite at every call), Del,
// Backspace, Left, Right, Home, End (just after the last non-blank), Ctrl+Home
// (blank all, cursor home), Ctrl+End (blank from the cursor on),
// Ctrl+Backspace (blank from the first cell through the cursor's), and the
// printable characters 32-126 of the allowed set (empty set: all). Any other
// key, a character outside the set, typing past the last cell, or inserting
// into a full field rings the display's bell and changes nothing.
//
// The field is shown with the attribute's nibbles exchanged and the blink bit
// cleared; the cursor's shape and position are put back on return.
#ifndef QELMO_EDITOR_EDIT_FIELD_H_
#define QELMO_EDITOR_EDIT_FIELD_H_

#include <string>
#include <string_view>

#include "editor/editor_console.h"

namespace qelmo {

inline constexpr int kExitKeyCount = 51;

// The exit-key table: index 0 Esc, 1 Enter, 2 Ctrl+Enter, 3 Tab,
// 4 Shift+Tab, 5 Up, 6 Down, 7 PgUp, 8 PgDn, 9 Ctrl+G, 10 Ctrl+A,
// 11-20 F1-F10, 21-30 Shift+F1-F10, 31-40 Ctrl+F1-F10, 41-50 Alt+F1-F10.
extern const int kExitKeys[kExitKeyCount];

// Indexes the forms act on.
namespace exit_key {
inline constexpr int kUp = 5;
inline constexpr int kPgUp = 7;
inline constexpr int kPgDn = 8;
constexpr int F(int n) { return 10 + n; }
}  // namespace exit_key

// The attribute a field is shown in: its nibbles exchanged, the blink bit
// cleared (((attr & 15) << 4 | attr >> 4) & 127).
int FieldAttr(int attribute);

// exit_key_count n: the first n + 1 table entries end editing; 0 or less
// means all 51.
int EditField(Editor& editor, std::string_view allowed, std::string& value, int row, int column,
              int attribute, int exit_key_count);

}  // namespace qelmo

#endif  // QELMO_EDITOR_EDIT_FIELD_H_
