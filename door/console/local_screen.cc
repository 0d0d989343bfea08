// The local screen: the cell model that mirrors the caller's screen, with
// the status line on row 25 kept out of the scrolling window.
#include <cstring>
#include <string>

#include "door/console/console.h"

namespace qelmo {
namespace {

// Row 25 was written over: the minutes must be written again at the next
// time check.
void StatusRowTouched(Console& c, int row) {
  if (row == ScreenModel::kRows) c.state.last_minutes_shown = -100000;
}

}  // namespace

void ShowLocal(Console& c, std::string_view text) {
  // Runs without form feed or backspace go to the emulator whole; the cell
  // model applies the row-25 rule before each character itself.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch != '\f' && ch != '\b') continue;
    if (i > start) c.screen.Feed(text.substr(start, i - start));
    if (ch == '\f') {
      ClearLocal(c);
    } else {
      c.screen.Feed("\b \b");  // erase left of the cursor; the caller gets a bare BS
    }
    start = i + 1;
  }
  if (start < text.size()) c.screen.Feed(text.substr(start));
}

void StatusMessage(Console& c, std::string_view text) {
  WriteAt(c, std::string(80, ' '), 25, 1);
  int column = (80 - static_cast<int>(text.size())) / 2;
  if (column < 1) {
    column = 1;
    text = text.substr(0, 80);
  }
  WriteAt(c, text, 25, column);
}

void ClearLocal(Console& c) {
  c.screen.Clear();
  UpdateClock(c, 2);
}

void WriteAt(Console& c, std::string_view text, int row, int column) {
  c.screen.WriteAt(text, row, column);
  StatusRowTouched(c, row);
}

void WriteAtColour(Console& c, std::string_view text, int row, int column, uint8_t attribute, int page) {
  (void)page;  // one text page
  c.screen.WriteAtColour(text, row, column, attribute);
  StatusRowTouched(c, row);
}

}  // namespace qelmo
