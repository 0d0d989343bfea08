// GETFIELD: prompted line input that builds a value of up to `length`
// characters, each checked against the field's type, and returns it without
// leading blanks together with the key that ended input. Used for the door
// configuration file's name.
//
// Types: "I"/"i" digits; "W"/"w" digits and "-" only first; "A" letters,
// digits, "-" and blank, letters upper-cased; "a" the same without the case
// change; "B"/"b" letters; "YN"/"yn" Y, y, N, n; "F"/"f" digits, "." and
// "-" only first; "x", "X" or "" any character, "X" upper-casing letters.
// Any other type accepts nothing.
//
// Keys: Left, Right, Home, End, Ins, Del, Backspace edit; Tab, Enter and Esc
// end input (Esc keeps the text, it does not cancel); any other extended key
// ends input too, its exit key being the character whose code is its scan
// code (Up gives character 72). A rejected key gives the error sound when
// sound is on. Keyboard only: the editor never switches the mouse on.
#ifndef QELMO_EDITOR_GETFIELD_H_
#define QELMO_EDITOR_GETFIELD_H_

#include <string>

#include "editor/editor_console.h"

namespace qelmo {

struct GetFieldRequest {
  int row = 1;
  int column = 1;
  int length = 1;
  std::string type;
  int fill_code = ' ';
  int foreground = 7;        // while editing: background * 16 + foreground
  int background = 0;
  int final_foreground = 7;  // the result's colours when input ends
  int final_background = 0;
  int start_insert = 0;      // > 0 starts in insert mode
  int insert_cursor_start = kInsertCursorStart;        // cursor lines start..7
  int overwrite_cursor_start = kOverwriteCursorStart;
  int sound_on = 1;
  std::string initial_text;
};

void GETFIELD(Editor& editor, const GetFieldRequest& request, std::string* result,
              std::string* exit_key);

// Whether `type` accepts character `ch` typed at 1-based position `position`
// (after the upper-casing of types "A" and "X").
bool GetFieldAccepts(const std::string& type, char ch, int position);

}  // namespace qelmo

#endif  // QELMO_EDITOR_GETFIELD_H_
