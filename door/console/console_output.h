// Output helpers for the display engine: the key test that also reports the
// link status it read, and a Print without the time check and without the
// output wait, for a piece written right after a status that showed room.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_

#include <string_view>

#include "door/console/console.h"

namespace qelmo {

// KeyWaiting; `room` is set when the link's transmit buffer may take more
// (always in local mode).
bool KeyWaitingWithRoom(Console& c, bool* room);

// PrintNoClock when the caller has just seen room on the link and nothing
// was written since.
void PrintWithKnownRoom(Console& c, std::string_view text);

// One piece of the display engine: PrintNoClock (PrintWithKnownRoom when
// `room`), except that the local screen gets the text later, in one run with
// the pieces before and after it (Console::local_pending). A piece with a
// form feed flushes and is shown at once, so the status line is redrawn at
// the same point as before.
void PrintPiece(Console& c, std::string_view text, bool room);

// Feeds the pending display pieces to the local screen. Everything that
// writes, reads or draws the local screen calls this first: ShowLocal,
// WriteAt, WriteAtColour, ClearLocal, RenderLocal, and the end of a display.
void FlushLocal(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
