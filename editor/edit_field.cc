/*
 * Edits a string in place as a fixed-width field and returns the index in kExitKeys of the key
 * that ended it. The width is the size the string comes in with, and edits keep that size by
 * filling up with spaces, so callers pad beforehand. A key is tested as an exit first and as an
 * editing key after that. Changes go to the screen model at once, and the caller's cursor is put
 * back on leaving.
 */
#include "editor/edit_field.h"

#include "editor/editor_keys.h"

namespace qelmo {

// Positions here are EditField's return values and the scale for exit_key_count, so the order must
// not change: Esc is 0, Up is 5, F10 is 20.
const int kExitKeys[kExitKeyCount] = {
    key::kEsc,       key::kEnter,     key::kCtrlEnter, key::kTab,       key::kShiftTab,
    key::kUp,        key::kDown,      key::kPgUp,      key::kPgDn,      key::kCtrlG,
    key::kCtrlA,     key::F(1),       key::F(2),       key::F(3),       key::F(4),
    key::F(5),       key::F(6),       key::F(7),       key::F(8),       key::F(9),
    key::F(10),      key::ShiftF(1),  key::ShiftF(2),  key::ShiftF(3),  key::ShiftF(4),
    key::ShiftF(5),  key::ShiftF(6),  key::ShiftF(7),  key::ShiftF(8),  key::ShiftF(9),
    key::ShiftF(10), key::CtrlF(1),   key::CtrlF(2),   key::CtrlF(3),   key::CtrlF(4),
    key::CtrlF(5),   key::CtrlF(6),   key::CtrlF(7),   key::CtrlF(8),   key::CtrlF(9),
    key::CtrlF(10),  key::AltF(1),    key::AltF(2),    key::AltF(3),    key::AltF(4),
    key::AltF(5),    key::AltF(6),    key::AltF(7),    key::AltF(8),    key::AltF(9),
    key::AltF(10)};

// Swaps foreground and background and clears the top bit: 23 (7 on 1) becomes 7 * 16 + 1 = 113,
// and 14 gives 224, cut to 96.
int FieldAttr(int attribute) { return ((attribute & 15) * 16 + attribute / 16) & 127; }

namespace {

int ExitIndex(int key_code, int exit_key_count) {
  // A count in range is used as the highest index accepted, so 20 allows 21 keys. Zero, a negative
  // number or one as large as the table allows them all.
  int last = exit_key_count <= 0 || exit_key_count >= kExitKeyCount ? kExitKeyCount - 1
                                                                     : exit_key_count;
  for (int i = 0; i <= last; ++i) {
    if (kExitKeys[i] == key_code) return i;
  }
  return -1;
}

void Redraw(Editor& editor, const std::string& value, int row, int column, int attr, bool insert) {
  SetCursorShape(editor.screen, kHiddenCursorStart, kHiddenCursorEnd);
  PutText(editor.screen, value, row, column, attr);
  SetCursorShape(editor.screen, insert ? kInsertCursorStart : kOverwriteCursorStart, 7);
}

// Removes the character at `index`, shifting the rest left; a space fills
// the last cell.
void RemoveAt(std::string& value, std::size_t index) {
  if (index >= value.size()) return;
  // The length stays the same: "ABCD" without index 1 becomes "ACD ".
  value.erase(index, 1);
  value.push_back(' ');
}

}  // namespace

int EditField(Editor& editor, std::string_view allowed, std::string& value, int row, int column,
              int attribute, int exit_key_count) {
  TextScreen& screen = editor.screen;
  const int saved_row = screen.cursor_row, saved_column = screen.cursor_column;
  const int saved_start = screen.cursor_start, saved_end = screen.cursor_end;
  const int attr = FieldAttr(attribute);
  const std::size_t width = value.size();
  bool insert = false;

  PutText(screen, std::string(width, ' '), row, column, attr);
  Redraw(editor, value, row, column, attr, insert);
  std::size_t index = 0;
  SetCursorPosition(screen, row, column);

  for (;;) {
    const int k = ReadKey(editor);
    const int exit_index = ExitIndex(k, exit_key_count);
    if (exit_index >= 0) {
      // Esc too leaves the edited text in `value`; there is no undo.
      SetCursorShape(screen, saved_start, saved_end);
      SetCursorPosition(screen, saved_row, saved_column);
      return exit_index;
    }
    switch (k) {
      case key::kIns:
        insert = !insert;
        SetCursorShape(screen, insert ? kInsertCursorStart : kOverwriteCursorStart, 7);
        break;
      case key::kDel:
        if (index < width) {
          RemoveAt(value, index);
          Redraw(editor, value, row, column, attr, insert);
        }
        break;
      case key::kBackspace:
        if (index > 0) {
          --index;
          RemoveAt(value, index);
          Redraw(editor, value, row, column, attr, insert);
        }
        break;
      case key::kLeft:
        if (index == 0) {
          editor.console->Bell();
        } else {
          --index;
        }
        break;
      case key::kRight:
        // index may equal width, the place after the last cell, where typing beeps.
        if (index == width) {
          editor.console->Bell();
        } else {
          ++index;
        }
        break;
      case key::kHome:
        index = 0;
        break;
      case key::kEnd:
        // Stops behind the last non-space: "AB  " puts the cursor at index 2.
        index = width;
        while (index > 0 && value[index - 1] == ' ') --index;
        break;
      case key::kCtrlHome:
        index = 0;
        value.assign(width, ' ');
        Redraw(editor, value, row, column, attr, insert);
        break;
      case key::kCtrlEnd:
        for (std::size_t i = index; i < width; ++i) value[i] = ' ';
        Redraw(editor, value, row, column, attr, insert);
        break;
      case key::kCtrlBackspace:
        // Clears from the start through the cursor's cell and leaves the cursor there: "ABCDE" at
        // index 2 becomes "   DE".
        for (std::size_t i = 0; i <= index && i < width; ++i) value[i] = ' ';
        Redraw(editor, value, row, column, attr, insert);
        break;
      default: {
        if (k < 32 || k > 126) {
          editor.console->Bell();
          break;
        }
        const char ch = static_cast<char>(k);
        // An empty allowed set admits any printable ASCII character. The index test also turns
        // away typing into a zero-width field, so value[width - 1] below exists.
        if ((!allowed.empty() && allowed.find(ch) == std::string_view::npos) || index == width) {
          editor.console->Bell();
          break;
        }
        if (insert) {
          // Inserting pushes the last cell out, so it must be blank: "AB  " with X at index 1
          // becomes "AXB ", while "ABCD" only beeps.
          if (value[width - 1] != ' ') {
            editor.console->Bell();
            break;
          }
          value.insert(index, 1, ch);
          value.pop_back();
          Redraw(editor, value, row, column, attr, insert);
        }
        value[index] = ch;
        PutText(screen, std::string_view(&value[index], 1),
                row, column + static_cast<int>(index), attr);
        ++index;
        break;
      }
    }
    SetCursorPosition(screen, row, column + static_cast<int>(index));
  }
}

}  // namespace qelmo
