// The waits for the caller to take output, with the sysop's keys, the time
// limit and the inactivity hang-up running meanwhile.
#include "door/console/output_wait.h"

#include <algorithm>
#include <cstdint>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/session_clock.h"

namespace qelmo {
namespace {

// While only the kernel's queue is left, poll() cannot say when it empties:
// the wait looks again after this long, doubling up to the cap.
constexpr int kDrainLookFirstMs = 10;
constexpr int kDrainLookMaxMs = 250;

enum class OutputGoal { kRoom, kEmpty, kBeforeProgram };

// The caller has stopped taking output and the door must end: what is still
// queued is dropped (it cannot reach the caller in time), so the ending's
// own lines have a chance, and nothing on the way out waits for room.
[[noreturn]] void EndStalled(Console& c, bool time_is_up) {
  Bookkeeping(c).ending = true;
  FlushOutput(c);
  if (time_is_up) TimeLimitExceeded(c);
  InactivityTimeOut(c);
}

// The output wait: the sysop keys and carrier on every pass, and while the
// caller does not take output, the time limit, the minutes on the status
// line and the inactivity hang-up, so that no caller holds the node by not
// reading. No progress (nothing more of the queue leaving) for the
// inactivity limit is inactivity; inside a wait for a key, the key wait's
// start counts.
void WaitOutput(Console& c, OutputGoal goal) {
  Link* link = ActiveLink(c);
  if (link == nullptr) return;
  ConsoleBookkeeping& b = Bookkeeping(c);
  // Read only once the wait is real: most calls find room at once.
  int32_t idle_since = -1;
  size_t last_queued = SIZE_MAX;
  int look_ms = kDrainLookFirstMs;
  for (;;) {
    LinkStatus status = CheckSysopKeysStatus(c);
    if (b.ending) return;
    if (status.transmit_empty && goal == OutputGoal::kRoom) return;
    const size_t queued =
        goal == OutputGoal::kBeforeProgram ? link->OutputAheadOfProgram() : link->OutputQueued();
    if (status.transmit_empty && queued == 0) return;
    if (idle_since < 0) {
      idle_since = b.key_wait_start >= 0 ? b.key_wait_start : ClockSeconds(c);
    } else if (queued < last_queued) {
      if (b.key_wait_start < 0) idle_since = ClockSeconds(c);
      look_ms = kDrainLookFirstMs;
    }
    last_queued = queued;

    if (SecondsLeft(c) <= 0) EndStalled(c, /*time_is_up=*/true);
    UpdateClock(c, ClockUpdate::kTimeCheck);
    const int limit = c.state.inactivity_limit;
    if (ClockSecondsSince(c, idle_since) - idle_since > limit) EndStalled(c, /*time_is_up=*/false);

    // A serial line says how long its queue needs; a socket or pty wakes
    // the poll with POLLOUT while the door holds output; what only the
    // kernel holds is looked at again soon. Either way the carrier is read
    // again within a second, and the next clock event is not overslept.
    int timeout = kMaxWaitMs;
    const int estimate = link->DrainEstimateMs();
    if (estimate > 0) {
      timeout = std::min(estimate, timeout);
    } else if (status.transmit_empty) {
      timeout = look_ms;
      look_ms = std::min(look_ms * 2, kDrainLookMaxMs);
    }
    timeout = std::min(timeout, MsUntilClockEvent(c));
    timeout = std::min(timeout, MsUntilClockSecond(c, idle_since + limit + 1, idle_since));
    ConsoleWait(c, timeout, /*for_output=*/true);
  }
}

}  // namespace

void WaitOutputEmpty(Console& c) { WaitOutput(c, OutputGoal::kEmpty); }

void WaitOutputRoom(Console& c) { WaitOutput(c, OutputGoal::kRoom); }

void WaitOutputBeforeProgram(Console& c) { WaitOutput(c, OutputGoal::kBeforeProgram); }

}  // namespace qelmo
