// Output to the caller and the local screen: Print and its variants, and the
// link's buffer and DTR control.
#include <poll.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/line_settle.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "platform/link/link_io.h"

namespace qelmo {
namespace {

// The display engine waits (and so passes the pieces on to the local
// screen) once per link block of output; the cap only bounds the buffer
// should that ever change (PassLocal keeps up to a block for the worker of
// a long display).
constexpr size_t kLocalPendingLimit = 2 * kLinkBlock;

// After a text went into the link's queue: handed to the descriptor now,
// unless a display or an OutputBatch collects the queue into blocks.
void AfterQueued(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (b.batch_output) return;
  if (b.output_batches > 0) {
    const int64_t now = CoarseMilliseconds();
    if (now - b.output_pushed_ms < kOutputBatchHoldMs) return;
    b.output_pushed_ms = now;
  }
  PushOutput(c);
}

}  // namespace

OutputBatch::OutputBatch(Console& c) : c_(c) {
  ConsoleBookkeeping& b = Bookkeeping(c_);
  if (b.output_batches++ == 0) b.output_pushed_ms = CoarseMilliseconds();
}

OutputBatch::~OutputBatch() {
  const bool last = --Bookkeeping(c_).output_batches == 0;
  PushOutput(c_);
  if (last) FlushLocal(c_);
}

void Print(Console& c, std::string_view text) {
  UpdateClock(c, ClockUpdate::kTimeCheck);
  PrintNoClock(c, text);
}

void PrintNoClock(Console& c, std::string_view text) {
  Link* link = ActiveLink(c);
  if (link != nullptr && !HeldWhileSettling(c, text)) {
    WaitOutputRoom(c);
    link->WriteBlock(text);
    AfterQueued(c);
  }
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (b.output_batches > 0 && std::memchr(text.data(), '\f', text.size()) == nullptr) {
    // Inside a batch the local screen is fed at the next wait, after the
    // caller's queue has gone out: the caller reads while the door feeds.
    b.local_pending.append(text);
    if (b.local_pending.size() >= kLocalPendingLimit) PassLocal(c);
  } else {
    ShowLocal(c, text);
  }
  b.bytes_since_input_check += text.size();
}

void PrintPiece(Console& c, std::string_view text, bool room) {
  Link* link = ActiveLink(c);
  if (link != nullptr && !HeldWhileSettling(c, text)) {
    if (!room) WaitOutputRoom(c);
    link->WriteBlock(text);
    AfterQueued(c);
  }
  if (std::memchr(text.data(), '\f', text.size()) != nullptr) {
    ShowLocal(c, text);  // flushes first
  } else {
    Bookkeeping(c).local_pending.append(text);
    if (Bookkeeping(c).local_pending.size() >= kLocalPendingLimit) PassLocal(c);
  }
  if (Bookkeeping(c).batch_output) Bookkeeping(c).display_bytes += text.size();
  Bookkeeping(c).bytes_since_input_check += text.size();
}

void PrintLine(Console& c, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Print(c, line);
}

void NewLines(Console& c, int n) {
  for (int i = 0; i < n; ++i) Print(c, "\r\n");
}

void SendToCaller(Console& c, std::string_view text) {
  Link* link = ActiveLink(c);
  if (link != nullptr && !HeldWhileSettling(c, text)) link->WriteBlock(text);
}

void SendBell(Console& c) { SendToCaller(c, "\a"); }

void ClearScreen(Console& c) {
  Print(c, "\f");
  UpdateClock(c, ClockUpdate::kRedrawStatus);
}

void FlushOutput(Console& c) {
  Bookkeeping(c).settle_held.clear();
  if (Link* link = ActiveLink(c)) link->PurgeTransmit();
}

void PushOutput(Console& c) {
  SettleLine(c);
  if (Link* link = ActiveLink(c)) link->Service(POLLOUT);
}

void DtrControl(Console& c, bool on) {
  SettleLine(c);  // what the door said before the hang-up goes first
  if (Link* link = ActiveLink(c)) link->SetDtr(on);
}

}  // namespace qelmo
