// Output to the caller and the local screen: Print and its variants, and
// the link's buffer and DTR control.
//
// A write waits only for room on the link (WaitOutputRoom, output_wait.cc),
// and so runs the sysop's keys and the carrier check.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_

#include <string_view>

namespace qelmo {

struct Console;

// To the caller and the local screen, after the time check.
void Print(Console& c, std::string_view text);
void PrintLine(Console& c, std::string_view text);  // text and CR LF
void NewLines(Console& c, int n);
// Print without the time check.
void PrintNoClock(Console& c, std::string_view text);
// To the caller only, without waiting for room.
void SendToCaller(Console& c, std::string_view text);
void SendBell(Console& c);
// A form feed, then the status line drawn again.
void ClearScreen(Console& c);
// Drops what is queued for the caller: the link's queue, and the kernel's
// where the device allows it (a terminal or serial port).
void FlushOutput(Console& c);
// Hands what the link still holds to its descriptor now, without waiting
// (Print does this itself outside the display engine's piece loop).
void PushOutput(Console& c);
void DtrControl(Console& c, bool on);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
