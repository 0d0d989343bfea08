// The line editor used for every typed answer, and the Enter pause.
//
// Only printable text goes into a line: CR ends it, ESC and BS edit it, and
// every other control byte (below 32, and 127) is dropped, as is an extended
// key from the local keyboard and byte 255. CP437 characters 128-254 are
// text, so a caller can type in his own language; where a line becomes a
// file name, the caller's name rules refuse them. A line feed must never
// reach a batch file the door writes from a typed name.
#ifndef QELMO_DOOR_CONSOLE_LINE_INPUT_H_
#define QELMO_DOOR_CONSOLE_LINE_INPUT_H_

#include <string>
#include <string_view>

namespace qelmo {

struct Console;

// Shows `prompt`, then reads a line of at most `maximum` characters on a
// field painted in `field_colour` (an ANSI sequence, or "" for none). A
// negative `maximum` reads -maximum characters, upper-cased.
std::string InputLine(Console& c, std::string_view prompt, std::string_view field_colour, int maximum);
// "Hit Enter To Continue..." and a one-character line.
void HitEnter(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_LINE_INPUT_H_
