// The session clock: a tick count since local midnight taken from the wall
// clock, the minutes left on the status line and the time limit.
#include "door/console/session_clock.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/local_screen.h"

namespace qelmo {
namespace {

constexpr int64_t kDayMs = 86400000;

int64_t MsOfDay(const WallTime& t) {
  int64_t ms = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return std::clamp<int64_t>(ms, 0, kDayMs - 1);
}

// The timer wraps to 0 after 1573039; the wall clock's last two
// milliseconds of the day would otherwise read 1573040.
int32_t TicksAt(int64_t ms_of_day) {
  return static_cast<int32_t>(std::min<int64_t>(ms_of_day * 1193180 / 65536000, kTicksPerDay - 1));
}

// First millisecond of the day at which the tick count is at least `tick`
// (0 <= tick <= kTicksPerDay; kTicksPerDay is the next midnight).
int64_t MsOfTick(int64_t tick) {
  if (tick >= kTicksPerDay) return kDayMs;
  return (tick * 65536000 + 1193180 - 1) / 1193180;
}

// Milliseconds from `now_ms` (of today) until tick `tick`, where a tick of
// kTicksPerDay or more lies in the next day.
int MsUntilTodayTick(int64_t now_ms, int64_t tick) {
  int64_t at = tick < kTicksPerDay ? MsOfTick(tick) : kDayMs + MsOfTick(tick - kTicksPerDay);
  int64_t wait = at - now_ms;
  return static_cast<int>(std::clamp<int64_t>(wait, 1, INT_MAX));
}

}  // namespace

int32_t TickCount(Console& c) { return TicksAt(MsOfDay(c.clock->Now())); }

int32_t ClockSeconds(Console& c) { return TickCount(c) / 18; }

int32_t ClockSecondsSince(Console& c, int32_t reference) {
  int32_t now = ClockSeconds(c);
  if (now < reference) now += kClockSecondsPerDay;
  return now;
}

int64_t ClockMsSince(Console& c, int64_t reference) {
  const int64_t now = MsOfDay(c.clock->Now());
  return now < reference ? now + kDayMs : now;
}

int32_t SecondsLeft(Console& c) {
  // In 64 bits: a time_allowed near the 32-bit limit (an unlimited caller)
  // must not overflow the sum.
  const int64_t left = int64_t{c.state.session_start} + c.state.time_allowed -
                       ClockSecondsSince(c, c.state.session_start);
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

int MsUntilClockSecond(Console& c, int32_t target, int32_t reference) {
  int64_t now_ms = MsOfDay(c.clock->Now());
  int32_t now = TicksAt(now_ms) / 18;
  int64_t t = target;
  if (now < reference) t -= kClockSecondsPerDay;  // already past midnight
  if (t <= now) return 1;
  // Clock second t of today starts at tick 18t; beyond the day's last second
  // it is second t - 87391 of tomorrow.
  int64_t tick = t <= kClockSecondsPerDay ? 18 * t : kTicksPerDay + 18 * (t - kClockSecondsPerDay);
  return MsUntilTodayTick(now_ms, tick);
}

int MsUntilTick(Console& c, int64_t target, int32_t reference) {
  int64_t now_ms = MsOfDay(c.clock->Now());
  int32_t now = TicksAt(now_ms);
  if (now < reference) target -= kTicksPerDay;
  if (target <= now) return 1;
  return MsUntilTodayTick(now_ms, target);
}

int MsUntilClockEvent(Console& c) {
  int32_t left = SecondsLeft(c);
  if (left <= 0) return 1;
  // The minutes shown (left / 60 + 1) change when `left` drops below the
  // current multiple of 60; the limit falls at left = 0.
  int32_t ahead = std::min(left % 60 + 1, left);
  int32_t now = ClockSecondsSince(c, c.state.session_start);
  return MsUntilClockSecond(c, now + ahead, c.state.session_start);
}

void StartClock(Console& c) {
  c.state.session_start = ClockSeconds(c);
  Bookkeeping(c).last_minutes_shown = -100000;
}

void UpdateClock(Console& c, ClockUpdate code) {
  if (code == ClockUpdate::kTimeCheck) {
    int32_t left = SecondsLeft(c);
    int minutes = left / 60 + 1;
    // Writing the same figure again changes nothing on the screen; skipping
    // it keeps the local terminal from redrawing on every key poll.
    if (minutes != Bookkeeping(c).last_minutes_shown) {
      WriteAt(c, NumberText(minutes) + " min. ", 25, 72);
      Bookkeeping(c).last_minutes_shown = minutes;
    }
    if (left <= 0) TimeLimitExceeded(c);
  } else if (code == ClockUpdate::kRedrawStatus) {
    DrawStatusLine(c);
  }
}

int MinutesLeft(Console& c) {
  UpdateClock(c, ClockUpdate::kTimeCheck);
  // Not cut to 16 bits: 40000 minutes must not turn into -25535.
  return static_cast<int>(int64_t{SecondsLeft(c)} / 60 + 1);
}

}  // namespace qelmo
