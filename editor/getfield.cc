/*
 * Reads one line of typed input on the text screen and hands back the text and the key that ended
 * it. GETFIELD is a loop over ReadKey in which extended keys move, edit or end input, a few
 * control characters are handled next, and whatever is left goes through GetFieldAccepts before it
 * enters the text. LineInput holds the text, cursor position and mode that all these branches
 * share, and draws them. Changes to the text are followed by Redraw, plain cursor moves by
 * PlaceCursor alone.
 */
#include "editor/getfield.h"

#include <algorithm>
#include <string_view>

#include "editor/editor_keys.h"

namespace qelmo {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAlphanumeric =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789 ";

bool Contains(std::string_view set, char ch) { return set.find(ch) != std::string_view::npos; }

// Changes a to z only; CP437 letters above 127 stay as they are.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

// The line being typed: its text, the 1-based cursor position p and the mode.
struct LineInput {
  // Both references point at GETFIELD's arguments, so this object must not outlive the call.
  Editor& editor;
  const GetFieldRequest& request;
  std::string text;
  // Stays between 1 and text.size() + 1, which is what keeps the erase, insert and index
  // operations at p - 1 within the text.
  int p = 1;
  bool insert = false;

  int EditAttr() const { return request.background * 16 + request.foreground; }

  void PlaceCursor() {
    SetCursorPosition(editor.screen, request.row, request.column + p - 1);
    SetCursorShape(editor.screen,
                   insert ? request.insert_cursor_start : request.overwrite_cursor_start, 7);
  }

  void Redraw() {
    PutText(editor.screen, text, request.row, request.column, EditAttr());
    // With length 12 and "Qelmo." in the text, 6 cells of fill follow it; a full field has none.
    int rest = request.length - static_cast<int>(text.size());
    if (rest > 0) {
      PutText(editor.screen, std::string(rest, static_cast<char>(request.fill_code)), request.row,
              request.column + static_cast<int>(text.size()), EditAttr());
    }
    PlaceCursor();
  }

  void Error() {
    if (request.sound_on == 1) ErrorChirp(editor);
  }
};

}  // namespace

// The minus test looks at the cursor position, so the caller must pass the position before it
// advances.
bool GetFieldAccepts(const std::string& type, char ch, int position) {
  if (type == "I" || type == "i") return Contains(kDigits, ch);
  if (type == "W" || type == "w") return Contains(kDigits, ch) || (ch == '-' && position == 1);
  if (type == "A" || type == "a") return Contains(kAlphanumeric, ch);
  if (type == "B" || type == "b") return Contains(kLetters, ch);
  if (type == "YN" || type == "yn") return Contains("YyNn", ch);
  if (type == "F" || type == "f") return Contains("01234567890.", ch) || (ch == '-' && position == 1);
  if (type == "x" || type == "X" || type.empty()) return true;
  return false;
}

void GETFIELD(Editor& editor, const GetFieldRequest& request, std::string* result,
              std::string* exit_key) {
  // A negative length would turn into a huge count in substr and keep the whole initial text; as 0
  // it keeps none.
  const int length = std::max(request.length, 0);
  LineInput f{editor, request, request.initial_text.substr(0, length)};
  f.insert = request.start_insert > 0;
  // Typing goes on after the initial text. If that already fills the field, p is length + 1 and a
  // character is refused until the cursor moves back.
  f.p = static_cast<int>(f.text.size()) + 1;
  if (f.text.empty()) {
    PutText(editor.screen, std::string(length, static_cast<char>(request.fill_code)), request.row,
            request.column, f.EditAttr());
  } else {
    // Initial text is followed by blanks here; the fill characters appear only with the first
    // Redraw.
    PutText(editor.screen, std::string(length, ' '), request.row, request.column, f.EditAttr());
    PutText(editor.screen, f.text, request.row, request.column, f.EditAttr());
  }
  f.PlaceCursor();

  const bool upper = request.type == "A" || request.type == "X";
  std::string exit;
  for (;;) {
    int k = ReadKey(editor);
    // Runs before the type check, so the check and the text both see the capital. The unsigned
    // cast keeps codes above 127 from turning negative and passing for extended keys.
    if (k > 0 && upper) k = static_cast<unsigned char>(Upper(static_cast<char>(k)));
    if (k < 0) {
      const int len = static_cast<int>(f.text.size());
      switch (k) {
        case key::kLeft:
          if (f.p > 1) --f.p;
          f.PlaceCursor();
          continue;
        case key::kRight:
          if (len >= f.p) ++f.p;
          f.PlaceCursor();
          continue;
        case key::kHome:
          f.p = 1;
          f.PlaceCursor();
          continue;
        case key::kEnd:
          // In a full field End stops on the last cell, not after it: 4 characters in length 4
          // give min(5, 4) = 4, so overwriting works at once. Right can still go on to 5.
          f.p = std::min(len + 1, std::max(length, 1));
          f.PlaceCursor();
          continue;
        case key::kIns:
          f.insert = !f.insert;
          f.PlaceCursor();
          continue;
        case key::kDel:
          if (f.text.empty()) {
            f.Error();
          } else {
            // Past the text there is nothing to delete, and that stays silent; only an empty text
            // gives the error sound.
            if (f.p <= len) f.text.erase(f.p - 1, 1);
            f.Redraw();
          }
          continue;
        default:
          // Up arrives as -72 and leaves as character 72, "H".
          exit = std::string(1, static_cast<char>(-k));
          break;
      }
      // The break in the default case leaves only the switch; this one ends the input loop.
      break;
    }
    // Backspace and the ending keys are taken out before the type check, since types "x" and "X"
    // would accept them as characters.
    if (k == key::kBackspace) {
      if (!f.text.empty() && f.p > 1) {
        // p is 1-based, so the character left of the cursor has index p - 2: with p = 4 the third
        // character goes.
        f.text.erase(f.p - 2, 1);
        --f.p;
        // The cells after the shorter text show the fill again.
        f.Redraw();
      } else {
        f.Error();
      }
      continue;
    }
    if (k == key::kTab || k == key::kEnter || k == key::kEsc) {
      exit = std::string(1, static_cast<char>(k));
      break;
    }
    const char ch = static_cast<char>(k);
    if (!GetFieldAccepts(request.type, ch, f.p)) {
      f.Error();
      continue;
    }
    const int len = static_cast<int>(f.text.size());
    if (!f.insert) {
      if (f.p > length) {
        f.Error();
        continue;
      }
      // Directly after the text overwriting has nothing to replace and appends instead.
      if (f.p > len) {
        f.text.push_back(ch);
      } else {
        f.text[f.p - 1] = ch;
      }
    } else {
      // Counts typed blanks as text, so a field that ends in blanks is still full for inserting.
      if (len >= length) {
        f.Error();
        continue;
      }
      f.text.insert(f.p - 1, 1, ch);
    }
    ++f.p;
    f.Redraw();
  }

  *exit_key = exit;
  // Trailing blanks stay in the result; a text of blanks alone becomes empty.
  const std::size_t first = f.text.find_first_not_of(' ');
  *result = first == std::string::npos ? std::string() : f.text.substr(first);
  PutText(editor.screen, *result, request.row, request.column,
          request.final_background * 16 + request.final_foreground);
  // Dropping leading blanks shortens the text, so the cells after the result are blanked, in the
  // editing colours and not the final ones.
  const int rest = length - static_cast<int>(result->size());
  if (rest > 0) {
    PutText(editor.screen, std::string(rest, ' '), request.row,
            request.column + static_cast<int>(result->size()), f.EditAttr());
  }
  // The cursor stays hidden on return; a caller that needs it must set a shape again.
  SetCursorShape(editor.screen, kHiddenCursorStart, kHiddenCursorEnd);
}

}  // namespace qelmo
