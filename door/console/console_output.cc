// Output to the caller and the local screen: Print and its variants, the
// wait for the link to take more, and the link's buffer and DTR control.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_wait.h"
#include "door/console/sysop_keys.h"

namespace qelmo {
namespace {

Link* ActiveLink(Console& c) { return (!c.state.local_mode && c.link) ? c.link.get() : nullptr; }

// The display engine waits (and so draws the local screen) every 4 KB of
// output; the cap only bounds the buffer should that ever change.
constexpr size_t kLocalPendingLimit = 8192;

}  // namespace

void Print(Console& c, std::string_view text) {
  UpdateClock(c, ClockUpdate::kTimeCheck);
  PrintNoClock(c, text);
}

void PrintNoClock(Console& c, std::string_view text) {
  if (Link* link = ActiveLink(c)) {
    WaitOutputEmpty(c);
    link->WriteBlock(text);
    if (!Bookkeeping(c).batch_output) PushOutput(c);
  }
  ShowLocal(c, text);
  Bookkeeping(c).bytes_since_input_check += text.size();
}

void PrintWithKnownRoom(Console& c, std::string_view text) {
  if (Link* link = ActiveLink(c)) {
    link->WriteBlock(text);
    if (!Bookkeeping(c).batch_output) PushOutput(c);
  }
  ShowLocal(c, text);
  Bookkeeping(c).bytes_since_input_check += text.size();
}

void PrintPiece(Console& c, std::string_view text, bool room) {
  if (Link* link = ActiveLink(c)) {
    if (!room) WaitOutputEmpty(c);
    link->WriteBlock(text);
    if (!Bookkeeping(c).batch_output) PushOutput(c);
  }
  if (std::memchr(text.data(), '\f', text.size()) != nullptr) {
    ShowLocal(c, text);  // flushes first
  } else {
    Bookkeeping(c).local_pending.append(text);
    if (Bookkeeping(c).local_pending.size() >= kLocalPendingLimit) FlushLocal(c);
  }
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
  if (Link* link = ActiveLink(c)) link->WriteBlock(text);
}

void SendBell(Console& c) { SendToCaller(c, "\a"); }

void ClearScreen(Console& c) {
  Print(c, "\f");
  UpdateClock(c, ClockUpdate::kRedrawStatus);
}

void WaitOutputEmpty(Console& c) {
  Link* link = ActiveLink(c);
  if (link == nullptr) return;
  for (;;) {
    LinkStatus status = CheckSysopKeysStatus(c);
    if (status.transmit_empty) return;
    // A serial line says how long its queue needs; a socket or pty wakes
    // the poll with POLLOUT. Either way the carrier is read again soon.
    int estimate = link->DrainEstimateMs();
    ConsoleWait(c, estimate > 0 ? std::min(estimate, kMaxWaitMs) : kMaxWaitMs, /*for_output=*/true);
  }
}

void FlushOutput(Console& c) {
  if (Link* link = ActiveLink(c)) link->PurgeTransmit();
}

void PushOutput(Console& c) {
  if (Link* link = ActiveLink(c)) link->Service(POLLOUT);
}

void DtrControl(Console& c, bool on) {
  if (Link* link = ActiveLink(c)) link->SetDtr(on);
}

}  // namespace qelmo
