// The wait after a program that had the line (RunExternal): begun when the
// program ends, finished before the door next reads a key or hands output
// to the line, so that the door's own work after the program (the
// accounting, the logs) runs during the quiet time instead of after it.
//
// While the wait is pending, what the door prints is held in the console
// (the local screen shows it at once) and goes to the link, in order, as
// soon as a look finds the line settled; whatever reads a key, waits for
// output or ends the line waits for the rest of the quiet time first. Bytes
// from the caller's side are dropped until then, each starting the quiet
// time again, as they always were.
#ifndef QELMO_DOOR_CONSOLE_LINE_SETTLE_H_
#define QELMO_DOOR_CONSOLE_LINE_SETTLE_H_

#include <string_view>

#include "door/console/console.h"

namespace qelmo {

// After a program that had the line, the door says and reads nothing until
// the line has settled: a caller's receiver that has just been sent its
// last frame may still be reading, and would take what the door says next
// as part of it; and the protocol's last bytes from the caller's side (the
// "OO" of a Zmodem sender, a repeated header) must not answer the next
// prompt. Settled means: what the program sent has been taken by the
// caller's side where the device can tell (Link::OutputQueued: a local
// socket's peer has read it, a TCP peer acknowledged it, a serial port or
// terminal sent it), and nothing has come in for kLineQuietMs, or
// kLineQuietBytes byte times where the line has a speed of its own
// (Link::ByteMicroseconds); each byte that comes meanwhile is dropped and
// the quiet time starts again. kLineSettleMaxMs bounds it all (the fixed
// pause the door once made), so that a caller who keeps sending, or a
// device that never says its queue is empty, holds the door no longer.
inline constexpr int kLineQuietMs = 2;
inline constexpr int kLineQuietBytes = 4;
inline constexpr int kLineSettleMaxMs = 500;

// Starts the wait (on the caller's line only), dropping what has come in
// already.
void BeginLineSettle(Console& c);

// One look without waiting: drops what came, and when the line has settled
// (or can no longer: carrier gone, a hang-up signal, kLineSettleMaxMs
// passed) ends the wait and hands the held output to the link. True when no
// wait is pending (any more).
bool LineSettled(Console& c);

// Waits (in ConsoleWait, so the local keyboard and screen live on) until
// LineSettled; returns at once when nothing is pending.
void SettleLine(Console& c);

// For the print functions: true when `text` was held because the wait is
// still pending; false when it may go to the link now.
bool HeldWhileSettling(Console& c, std::string_view text);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_LINE_SETTLE_H_
