/*
 * Draws into a TextScreen in memory: text, framed boxes with shadows, and windows whose background
 * can be put back. Box cells go through CellAt, which gives nullptr off the screen, so a box may
 * hang over an edge; PutText walks the flat cell array instead and stops at its end. OpenWindow
 * copies the area before drawing and CloseWindow restores the latest copy, so overlapping windows
 * must be closed in reverse order of opening.
 */
#include "editor/text_screen.h"

#include <algorithm>

namespace qelmo {
namespace {

struct FrameStyle {
  uint8_t top_horizontal, bottom_horizontal, vertical, top_left, top_right, bottom_right,
      bottom_left;
};

// The values are CP437 codes. Style 5 uses full blocks (219) for sides and corners, with half
// blocks (223 on top, 220 at the bottom) between them. An unknown style gets spaces, so its box
// still clears the area.
FrameStyle StyleOf(int style) {
  switch (style) {
    case 1: return {205, 205, 186, 201, 187, 188, 200};
    case 2: return {196, 196, 179, 218, 191, 217, 192};
    case 3: return {205, 205, 179, 213, 184, 190, 212};
    case 4: return {196, 196, 186, 214, 183, 189, 211};
    case 5: return {223, 220, 219, 219, 219, 219, 219};
    default: return {32, 32, 32, 32, 32, 32, 32};
  }
}

void SetCell(TextScreen& screen, int row, int column, uint8_t ch, int attr) {
  if (Cell* cell = CellAt(screen, row, column)) *cell = {ch, static_cast<uint8_t>(attr)};
}

void SetAttr(TextScreen& screen, int row, int column, int attr) {
  if (Cell* cell = CellAt(screen, row, column)) cell->attr = static_cast<uint8_t>(attr);
}

}  // namespace

Cell* CellAt(TextScreen& screen, int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return nullptr;
  return &screen.cells[(row - 1) * kScreenColumns + (column - 1)];
}

const Cell* CellAt(const TextScreen& screen, int row, int column) {
  return CellAt(const_cast<TextScreen&>(screen), row, column);
}

bool CursorHidden(const TextScreen& screen) {
  return screen.cursor_start > 7 || screen.cursor_start > screen.cursor_end;
}

// The background alone is cut to four bits; a foreground above 15 would carry into the
// background's half of the byte.
int MakeAttr(int foreground, int background) { return (background & 15) * 16 + foreground; }

void PutText(TextScreen& screen, std::string_view text, int row, int column, int attr) {
  if (row < 1 || column < 1) return;
  // Row 1 column 78 is position 77, so a fourth character lands on position 80, which is row 2
  // column 1. A row past 25 starts at or beyond the end and writes nothing.
  long pos = static_cast<long>(row - 1) * kScreenColumns + (column - 1);
  const long end = static_cast<long>(screen.cells.size());
  for (char ch : text) {
    if (pos >= end) break;
    screen.cells[pos++] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
  }
}

void DrawBox(TextScreen& screen, int top, int left, int bottom, int right, int attr, int style,
             int shadow) {
  const FrameStyle f = StyleOf(style);
  for (int c = left; c <= right; ++c) SetCell(screen, top, c, f.top_horizontal, attr);
  SetCell(screen, top, left, f.top_left, attr);
  SetCell(screen, top, right, f.top_right, attr);
  for (int r = top + 1; r < bottom; ++r) {
    for (int c = left; c <= right; ++c) SetCell(screen, r, c, ' ', attr);
    SetCell(screen, r, left, f.vertical, attr);
    SetCell(screen, r, right, f.vertical, attr);
  }
  // In a box one row high the top edge is the whole frame; without this test the bottom edge would
  // overwrite it.
  if (bottom > top) {
    for (int c = left; c <= right; ++c) SetCell(screen, bottom, c, f.bottom_horizontal, attr);
    SetCell(screen, bottom, left, f.bottom_left, attr);
    SetCell(screen, bottom, right, f.bottom_right, attr);
  }
  if (shadow != 1) return;
  for (int r = top + 1; r <= bottom; ++r) {
    SetAttr(screen, r, right + 1, 8);
    SetAttr(screen, r, right + 2, 8);
  }
  for (int c = left + 2; c <= right + 2; ++c) SetAttr(screen, bottom + 1, c, 8);
}

void OpenWindow(TextScreen& screen, int top, int left, int bottom, int right, int attr, int style,
                int shadow) {
  SavedWindow saved;
  saved.top = std::max(top, 1);
  saved.left = std::max(left, 1);
  // The extra row and columns are where a shadow falls, saved even when none is asked for. The
  // clipping also keeps CellAt from returning nullptr in the loop below.
  saved.bottom = std::min(bottom + 1, kScreenRows);
  saved.right = std::min(right + 2, kScreenColumns);
  for (int r = saved.top; r <= saved.bottom; ++r) {
    for (int c = saved.left; c <= saved.right; ++c) saved.cells.push_back(*CellAt(screen, r, c));
  }
  screen.windows.push_back(std::move(saved));
  DrawBox(screen, top, left, bottom, right, attr, style, shadow);
}

void CloseWindow(TextScreen& screen) {
  if (screen.windows.empty()) return;
  const SavedWindow& saved = screen.windows.back();
  std::size_t i = 0;
  for (int r = saved.top; r <= saved.bottom; ++r) {
    // The cells are stored without positions, so this loop must visit them in the same order as
    // the one in OpenWindow.
    for (int c = saved.left; c <= saved.right; ++c) *CellAt(screen, r, c) = saved.cells[i++];
  }
  screen.windows.pop_back();
}

void ClearScreen(TextScreen& screen) {
  screen.cells.fill(Cell{' ', 7});
  screen.cursor_row = 1;
  screen.cursor_column = 1;
}

void WriteBackdrop(TextScreen& screen) { screen.cells.fill(Cell{176, 113}); }

void SetCursorPosition(TextScreen& screen, int row, int column) {
  screen.cursor_row = row;
  screen.cursor_column = column;
}

void SetCursorShape(TextScreen& screen, int start, int end) {
  screen.cursor_start = start;
  screen.cursor_end = end;
}

std::string_view RowText(const TextScreen& screen, int row, std::array<char, kScreenColumns>* buffer) {
  for (int c = 1; c <= kScreenColumns; ++c) {
    const Cell* cell = CellAt(screen, row, c);
    (*buffer)[c - 1] = cell ? static_cast<char>(cell->ch) : ' ';
  }
  // The view points into the caller's buffer and is valid only as long as that is; a row off the
  // screen reads as 80 spaces.
  return {buffer->data(), buffer->size()};
}

}  // namespace qelmo
