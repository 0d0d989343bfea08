// The editor's text screen: 25 by 80 cells, each a CP437 character and an
// attribute byte (background in the high nibble), the cursor's position and
// shape, and the stack of saved window areas. Screens are built here and the
// console shows the model only when it waits for a key, so a whole form
// appears at once however fast the keys come. Rows and columns count from 1;
// writes outside the screen are dropped, never wrapped around.
#ifndef QELMO_EDITOR_TEXT_SCREEN_H_
#define QELMO_EDITOR_TEXT_SCREEN_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qelmo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// One OpenWindow's saved area: rows top..bottom, columns left..right (already
// clipped to the screen), cells row by row.
struct SavedWindow {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  std::vector<Cell> cells;
};

struct TextScreen {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  // Scan lines of the cursor in the 8-line character cell of a colour
  // display: 6-7 an underline, 4-7 a half block; a start beyond 7 (the
  // editor's 11-12) hides it.
  int cursor_start = 6;
  int cursor_end = 7;
  std::vector<SavedWindow> windows;
};

// Cursor shapes of a colour display.
inline constexpr int kInsertCursorStart = 4;
inline constexpr int kOverwriteCursorStart = 6;
inline constexpr int kHiddenCursorStart = 11;
inline constexpr int kHiddenCursorEnd = 12;

// The cell at (row, column); nullptr outside the screen.
Cell* CellAt(TextScreen& screen, int row, int column);
const Cell* CellAt(const TextScreen& screen, int row, int column);

// True when the cursor shape shows nothing (start beyond the cell's 8 lines
// or after the end line).
bool CursorHidden(const TextScreen& screen);

// (background & 15) * 16 + foreground.
int MakeAttr(int foreground, int background);

// Writes `text` from (row, column) on, each character with `attr`, running
// on into the next row as the PC's screen memory does and stopping after row
// 25 column 80; the cursor does not move.
void PutText(TextScreen& screen, std::string_view text, int row, int column, int attr);

// A framed box filled with spaces, every cell in `attr`. Styles: 0 blanks,
// 1 double, 2 single, 3 double across / single down, 4 single across /
// double down, 5 solid; any other style draws blanks. shadow == 1 turns the
// attribute of the two columns right of the box (rows top+1..bottom) and of
// row bottom+1 (columns left+2..right+2) into 8, keeping their characters.
void DrawBox(TextScreen& screen, int top, int left, int bottom, int right, int attr, int style,
             int shadow);

// Saves rows top..bottom+1, columns left..right+2 (the box and its shadow)
// on the window stack, then draws the box as DrawBox does.
void OpenWindow(TextScreen& screen, int top, int left, int bottom, int right, int attr, int style,
                int shadow);

// Puts back the most recently saved area and drops it; nothing when the
// stack is empty.
void CloseWindow(TextScreen& screen);

// Every cell blank in light grey on black, cursor home (the CLS of the
// editor).
void ClearScreen(TextScreen& screen);

// The full-screen backdrop: 2000 light-shade characters (176) in blue on
// light grey (113).
void WriteBackdrop(TextScreen& screen);

void SetCursorPosition(TextScreen& screen, int row, int column);
void SetCursorShape(TextScreen& screen, int start, int end);

// The characters of one row, for tests and diagnostics.
std::string_view RowText(const TextScreen& screen, int row, std::array<char, kScreenColumns>* buffer);

}  // namespace qelmo

#endif  // QELMO_EDITOR_TEXT_SCREEN_H_
