// The one place where the door waits, and the local terminal's drawing.
#include "door/console/console_wait.h"

#include <poll.h>

#include <cstdlib>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace qelmo {
namespace {

// While output streams without a wait: about 25 drawings a second.
constexpr int64_t kBusyDrawIntervalMs = 40;

}  // namespace

void RenderLocal(Console& c) {
  FlushLocal(c);
  if (c.local == nullptr || Bookkeeping(c).local_gone) return;
  uint64_t generation = c.screen.Generation();
  if (generation == Bookkeeping(c).rendered_generation) return;
  c.local->Render(c.screen);
  Bookkeeping(c).rendered_generation = generation;
  Bookkeeping(c).rendered_at_ms = MonotonicMs();
}

void MarkLocalScreenStale(Console& c) { Bookkeeping(c).rendered_generation = ~uint64_t{0}; }

bool LinkBroken(Console& c) { return Bookkeeping(c).link_broken; }

void RedrawLocal(Console& c) {
  MarkLocalScreenStale(c);
  RenderLocal(c);
}

void SuspendLocal(Console& c) {
  StopLocalFeeder(c);  // a program or the shell is next: no thread across the fork
  FlushLocal(c);
  if (c.local == nullptr) return;
  // The terminal draws the last screen itself, after leaving raw mode.
  c.local->Suspend(c.screen);
  Bookkeeping(c).rendered_generation = c.screen.Generation();
}

void ResumeLocal(Console& c) {
  if (c.local != nullptr) c.local->Resume();
  // Drawn whole with the door's next output or wait, not at once: the
  // screen from before the program shows the prompt that started it, and a
  // sysop who answered that stale prompt at once would have the key dropped
  // with the keys typed ahead of the door's next screen.
  MarkLocalScreenStale(c);
}

void ConsoleWait(Console& c, int timeout_ms, bool for_output) {
  // A look that does not block (the display engine's key test between
  // blocks of output) draws a changed screen on the sysop's terminal only
  // now and then, so the caller's output is not held for the sysop's
  // screen; a real wait, and a terminal marked stale, always get what is
  // due. The cell model itself is kept up to date either way.
  // While a worker feeds the local screen (a long display), a wait for
  // room on the link streams as well: drawing would first wait for the
  // worker, and the caller's line would be held for the sysop's screen.
  // Nor does a streaming look wait for a worker that is still busy: the
  // sysop's screen is drawn at the first such look that finds it idle.
  const ConsoleBookkeeping& b = Bookkeeping(c);
  const bool streaming = timeout_ms == 0 || (for_output && b.feeder != nullptr);
  if (!streaming || b.rendered_generation == ~uint64_t{0} ||
      (MonotonicMs() - b.rendered_at_ms >= kBusyDrawIntervalMs && !LocalFeederBusy(c))) {
    RenderLocal(c);
  } else {
    PassLocal(c);
  }
  Bookkeeping(c).bytes_since_input_check = 0;
  ++Bookkeeping(c).wait_count;

  struct pollfd fds[3];
  int n = 0;
  int link_index = -1;
  int output_index = -1;
  int local_index = -1;
  Link* link = ActiveLink(c);
  if (link != nullptr && !Bookkeeping(c).link_broken && link->Descriptor() >= 0) {
    link_index = n;
    fds[n++] = {link->Descriptor(), link->WantedEvents(), 0};  // no POLLIN while its buffer is full
    const int out = link->OutputDescriptor();
    if (for_output && out >= 0 && out != link->Descriptor()) {
      output_index = n;
      fds[n++] = {out, POLLOUT, 0};
    }
  }
  if (c.local != nullptr && !Bookkeeping(c).local_gone && c.local->InputDescriptor() >= 0) {
    local_index = n;
    fds[n++] = {c.local->InputDescriptor(), POLLIN, 0};
  }

  if (timeout_ms < 0 || timeout_ms > kMaxWaitMs) timeout_ms = kMaxWaitMs;
  if (HangupSignalled()) timeout_ms = 0;
  int ready = c.clock->Poll(fds, n, timeout_ms);
  if (ready <= 0) {
    // Nothing reported (or EINTR): let the link still move queued output.
    for (int i = 0; i < n; ++i) fds[i].revents = 0;
  }

  constexpr short kBroken = POLLHUP | POLLERR | POLLNVAL;
  if (link != nullptr) {
    short revents = link_index >= 0 ? fds[link_index].revents : 0;
    if (output_index >= 0) revents |= fds[output_index].revents;
    link->Service(revents);
    if (revents & kBroken) Bookkeeping(c).link_broken = true;
  }
  if (local_index >= 0) {
    short revents = fds[local_index].revents;
    c.local->Service(revents);
    if (revents & kBroken) Bookkeeping(c).local_gone = true;
  }
}

void PauseTicks(Console& c, int ticks) {
  int n = std::abs(ticks);
  if (n == 0) return;
  int32_t start = TickCount(c);
  for (;;) {
    int64_t now = TickCount(c);
    if (now < start) now += kTicksPerDay;
    if (now - start >= n) return;
    ConsoleWait(c, MsUntilTick(c, int64_t{start} + n, start));
  }
}

}  // namespace qelmo
