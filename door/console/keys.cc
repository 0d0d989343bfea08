// Key primitives: a key from the caller or the local keyboard, the key test,
// and the wait for a key with its inactivity warning and hang-up.
#include <poll.h>

#include <algorithm>
#include <string>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/console/sysop_keys.h"

namespace qelmo {

Key ReadKey(Console& c) {
  CheckSysopKeys(c);
  UpdateClock(c, ClockUpdate::kTimeCheck);
  Key key;
  if (!c.state.local_mode && c.link) {
    int byte = c.link->ReadByte();
    if (byte >= 0) key.assign(1, static_cast<char>(byte));
  }
  if (LocalKeyWaiting(c)) {
    LocalKey local = c.local->ReadKey();
    if (!local.key.empty()) key = local.key;  // the sysop's key wins
  }
  return key;
}

bool KeyWaitingWithRoom(Console& c, bool* room) {
  LinkStatus status = CheckSysopKeysStatus(c);
  *room = status.transmit_empty;
  if (!c.state.local_mode && c.link && status.data_ready) return true;
  return LocalKeyWaiting(c);
}

bool KeyWaiting(Console& c) {
  bool room;
  return KeyWaitingWithRoom(c, &room);
}

void WaitForKey(Console& c) {
  // What an OutputBatch holds is the caller's to read before the answer.
  PushOutput(c);
  const int32_t start = ClockSeconds(c);
  // Output waits inside this one (the warning) count inactivity from here.
  struct KeyWaitMark {
    ConsoleBookkeeping& b;
    int32_t saved;
    KeyWaitMark(ConsoleBookkeeping& books, int32_t at) : b(books), saved(books.key_wait_start) { b.key_wait_start = at; }
    ~KeyWaitMark() { b.key_wait_start = saved; }
  } mark(Bookkeeping(c), start);
  bool warned = false;
  for (;;) {
    UpdateClock(c, ClockUpdate::kTimeCheck);
    const bool key = KeyWaiting(c);
    const int32_t elapsed = ClockSecondsSince(c, start) - start;
    const int limit = c.state.inactivity_limit;
    if (elapsed > limit - 30 && !warned) {
      SendBell(c);
      SendBell(c);
      PrintLine(c, "\r\n\r\n**** Warning - inactivity time out in 30 seconds!");
      warned = true;
    }
    if (elapsed > limit) InactivityTimeOut(c);
    if (key) return;
    // Sleep until the next thing that can happen without a key: the
    // warning, the hang-up, a new minute on the status line, the time limit.
    int timeout = MsUntilClockEvent(c);
    if (!warned) timeout = std::min(timeout, MsUntilClockSecond(c, start + limit - 29, start));
    timeout = std::min(timeout, MsUntilClockSecond(c, start + limit + 1, start));
    ConsoleWait(c, timeout);
  }
}

Key GetKey(Console& c) {
  UpdateClock(c, ClockUpdate::kTimeCheck);
  for (;;) {
    WaitForKey(c);
    Key key = ReadKey(c);
    if (!key.empty()) return key;
  }
}

void FlushInput(Console& c) {
  if (!c.state.local_mode && c.link) c.link->PurgeReceive();
  if (c.local != nullptr) {
    // Keys the terminal holds but has not decoded yet go too, as the
    // link's purge drops what the kernel holds.
    if (c.local->InputDescriptor() >= 0) c.local->Service(POLLIN);
    while (c.local->KeyWaiting()) c.local->ReadKey();
  }
}

void SetInactivityLimit(Console& c, int minutes) { c.state.inactivity_limit = minutes * 60; }

}  // namespace qelmo
