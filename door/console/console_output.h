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

// While one lives, Print and its variants leave their text in the link's
// queue, which goes to the descriptor a block at a time (as the display
// engine's pieces do), instead of one system call per text. Nothing waits
// longer for it: every wait for a key first hands the link what is queued
// (WaitForKey), so does any wait for room or for the line to empty, and
// so does the batch's end; a text printed kOutputBatchHoldMs or more after
// the last hand-off goes at once, so a slow stretch (a list on a slow
// disk) still shows its progress. Batches nest. The local screen gets
// their texts at the next wait (or the batch's end), after the caller's
// queue has gone out, in one run.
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

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_OUTPUT_H_
