// The local screen: the cell model that mirrors the caller's screen, with
// the status line on row 25 kept out of the scrolling window.
#ifndef QELMO_DOOR_CONSOLE_LOCAL_SCREEN_H_
#define QELMO_DOOR_CONSOLE_LOCAL_SCREEN_H_

#include <cstdint>
#include <string_view>

namespace qelmo {

struct Console;

// Writes on the local screen only.
void ShowLocal(Console& c, std::string_view text);
// A message on the status line.
void StatusMessage(Console& c, std::string_view text);
void ClearLocal(Console& c);
// Writes at a row and column (1-based) of the local screen.
void WriteAt(Console& c, std::string_view text, int row, int column);
void WriteAtColour(Console& c, std::string_view text, int row, int column, uint8_t attribute);

// Brings the cell model up to date with what the display wrote: feeds the
// pending display pieces to it, once the worker feeding a long display has
// fed its share. Whatever reads `c.screen` itself calls this first; the
// writes above do it for themselves.
void FlushLocal(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_LOCAL_SCREEN_H_
