// The local screen: the cell model that mirrors the caller's screen, with
// the status line on row 25 kept out of the scrolling window.
#include <algorithm>
#include <cstring>
#include <string>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/local_screen.h"

namespace qelmo {
namespace {

// Row 25 was written over: the minutes must be written again at the next
// time check.
void StatusRowTouched(Console& c, int row) {
  if (row == ScreenModel::kRows) Bookkeeping(c).last_minutes_shown = -100000;
}

// ShowLocal without the flush: form feed and backspace are done here, runs
// between them go to the emulator whole. `form_feeds`: false when the text
// is known to hold none (the pending display pieces), so it is not searched.
void ShowLocalNow(Console& c, std::string_view text, bool form_feeds = true) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin;
  // The next form feed and backspace at or after `start` (end when none).
  auto next = [end](const char* from, char ch) {
    const void* at = from < end ? std::memchr(from, ch, static_cast<size_t>(end - from)) : nullptr;
    return at != nullptr ? static_cast<const char*>(at) : end;
  };
  const char* ff = form_feeds ? next(start, '\f') : end;
  const char* bs = next(start, '\b');
  while (start < end) {
    const char* stop = std::min(ff, bs);
    if (stop > start) c.screen.Feed(std::string_view(start, static_cast<size_t>(stop - start)));
    if (stop == end) break;
    if (*stop == '\f') {
      ClearLocal(c);
      ff = next(stop + 1, '\f');
    } else {
      c.screen.Feed("\b \b");  // erase left of the cursor; the caller gets a bare BS
      bs = next(stop + 1, '\b');
    }
    start = stop + 1;
  }
}

}  // namespace

void FlushLocal(Console& c) {
  if (Bookkeeping(c).local_pending.empty()) return;
  // No form feed in there, so nothing below comes back here.
  ShowLocalNow(c, Bookkeeping(c).local_pending, /*form_feeds=*/false);
  Bookkeeping(c).local_pending.clear();
}

void ShowLocal(Console& c, std::string_view text) {
  FlushLocal(c);
  ShowLocalNow(c, text);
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
  FlushLocal(c);
  c.screen.Clear();
  UpdateClock(c, ClockUpdate::kRedrawStatus);
}

void WriteAt(Console& c, std::string_view text, int row, int column) {
  FlushLocal(c);
  c.screen.WriteAt(text, row, column);
  StatusRowTouched(c, row);
}

void WriteAtColour(Console& c, std::string_view text, int row, int column, uint8_t attribute) {
  FlushLocal(c);
  c.screen.WriteAtColour(text, row, column, attribute);
  StatusRowTouched(c, row);
}

}  // namespace qelmo
