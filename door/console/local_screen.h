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

// For the console's own files:
// Feeds the pending display pieces (PrintPiece, console_output.h) to the
// local screen. Everything that writes, reads or draws the local screen
// calls this first: ShowLocal, WriteAt, WriteAtColour, ClearLocal,
// RenderLocal, and the end of a display. Waits for the worker feeding a
// long display first (SyncLocal), so that the screen is the door's again.
void FlushLocal(Console& c);
// Waits until the worker feeding a long display has fed all it was handed
// (nothing without one); after the display, also stops and joins it.
// Whatever touches `c.screen` itself calls this or FlushLocal first.
void SyncLocal(Console& c);
// Whether a worker still has text of a display to feed.
bool LocalFeederBusy(Console& c);
// The display engine's hand-off of pending pieces: once the display is long,
// to the worker (started here, during a display only), in large blocks and
// without waiting for it; otherwise FlushLocal.
void PassLocal(Console& c);
// The end of a display: a worker is handed the rest and left to feed it
// while the door goes on (the next SyncLocal ends it); without one, or when
// the display ends in an exception, the pieces are fed at once.
void EndDisplayLocal(Console& c);
// Stops and joins the worker, once it has fed all it was handed (nothing
// without one): before a program or the sysop's shell is started, so no
// thread is alive across a fork.
void StopLocalFeeder(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_LOCAL_SCREEN_H_
