// Output to the caller and the local screen: Print and its variants, the
// waits for the link to take more, and the link's buffer and DTR control.
//
// Print waits only for room (WaitOutputRoom). Every output wait runs the
// sysop keys and carrier check and, while the caller takes nothing, the time
// limit and the inactivity hang-up, so that no caller holds the node by not
// reading.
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
// Waits until everything written has left: the link's queue and, where the
// device tells, the kernel's (Link::OutputQueued).
void WaitOutputEmpty(Console& c);
// Drops what is queued for the caller: the link's queue, and the kernel's
// where the device allows it (a terminal or serial port).
void FlushOutput(Console& c);
// Hands what the link still holds to its descriptor now, without waiting
// (Print does this itself outside the display engine's piece loop).
void PushOutput(Console& c);
void DtrControl(Console& c, bool on);

// While one lives, Print and its variants leave their text in the link's
// queue, which goes to the descriptor a block at a time (as the display
// engine's pieces do), instead of one system call per text. Nothing waits
// longer for it: every wait for a key first hands the link what is queued
// (WaitForKey), so does any wait for room or for the line to empty, and
// so does the batch's end; a text printed kOutputBatchHoldMs or more after
// the last hand-off goes at once, so a slow stretch (a list on a slow
// disk) still shows its progress. Batches nest.
inline constexpr int kOutputBatchHoldMs = 20;
class OutputBatch {
 public:
  explicit OutputBatch(Console& c);
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

 private:
  Console& c_;
};

// For the console's own files:
// The wait before each Print: until the link may queue more (the door's
// queue below a block, or the serial line's queue empty).
void WaitOutputRoom(Console& c);

// PrintNoClock when the caller has just seen room on the link and nothing
// was written since.
void PrintWithKnownRoom(Console& c, std::string_view text);

// One piece of the display engine: PrintNoClock (PrintWithKnownRoom when
// `room`), except that the local screen gets the text later, in one run with
// the pieces before and after it (FlushLocal, local_screen.h). A piece with
// a form feed flushes and is shown at once, so the status line is redrawn at
// the same point as before.
void PrintPiece(Console& c, std::string_view text, bool room);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
