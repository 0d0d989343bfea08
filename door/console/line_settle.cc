// The wait after a program that had the line, kept pending while the door
// works and finished before it next talks to the caller.
#include "door/console/line_settle.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "door/console/console_internal.h"
#include "door/console/console_wait.h"
#include "platform/signals.h"

namespace qelmo {
namespace {

// What came until the end is dropped with the rest.
void EndSettle(Console& c, Link* link) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  b.settle_pending = false;
  if (link != nullptr) link->PurgeReceive();
  if (b.settle_held.empty() || link == nullptr) {
    b.settle_held.clear();
    return;
  }
  const std::string held = std::move(b.settle_held);
  b.settle_held.clear();
  link->WriteBlock(held);
  link->Service(POLLOUT);
}

}  // namespace

void BeginLineSettle(Console& c) {
  Link* link = ActiveLink(c);
  if (link == nullptr) return;
  ConsoleBookkeeping& b = Bookkeeping(c);
  b.settle_pending = true;
  b.settle_start_ms = ClockMsSince(c, 0);
  b.settle_quiet_from_ms = b.settle_start_ms;
  b.settle_quiet_ms = std::max<int>(kLineQuietMs, (kLineQuietBytes * link->ByteMicroseconds() + 999) / 1000);
  b.settle_look_ms = 1;
  b.settle_held.clear();
  LineSettled(c);
}

bool LineSettled(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (!b.settle_pending) return true;
  Link* link = ActiveLink(c);
  if (link == nullptr) {
    EndSettle(c, nullptr);
    return true;
  }
  const int64_t now = ClockMsSince(c, b.settle_start_ms);
  const LinkStatus status = link->Status();
  // The next read or write ends the door; no wait would block.
  if (now - b.settle_start_ms >= kLineSettleMaxMs || !status.carrier || HangupSignalled()) {
    EndSettle(c, link);
    return true;
  }
  if (status.data_ready) {
    link->PurgeReceive();
    b.settle_quiet_from_ms = now;
  }
  if (link->OutputQueued() != 0 || now - b.settle_quiet_from_ms < b.settle_quiet_ms) return false;
  EndSettle(c, link);
  return true;
}

void SettleLine(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  while (!LineSettled(c)) {
    Link* link = ActiveLink(c);
    const int64_t now = ClockMsSince(c, b.settle_start_ms);
    const int64_t left = b.settle_start_ms + kLineSettleMaxMs - now;
    int64_t timeout = b.settle_quiet_from_ms + b.settle_quiet_ms - now;
    // While the other side still holds output, nothing wakes the wait when
    // it takes it: the door looks again soon, then less often.
    if (link != nullptr && link->OutputQueued() != 0) {
      timeout = std::max<int64_t>(timeout, b.settle_look_ms);
      b.settle_look_ms = std::min(b.settle_look_ms * 2, 16);
    }
    ConsoleWait(c, static_cast<int>(std::clamp<int64_t>(timeout, 1, std::max<int64_t>(left, 1))));
  }
}

bool HeldWhileSettling(Console& c, std::string_view text) {
  if (LineSettled(c)) return false;
  Bookkeeping(c).settle_held.append(text);
  return true;
}

}  // namespace qelmo
