// The session clock: a tick count since local midnight taken from the wall
// clock, the minutes left on the status line and the time limit.
//
// The tick count runs 0..1573039 over a day (1193180/65536 Hz since local
// midnight); a clock second is 18 ticks, 0..87391. Readings compared with an
// earlier one are day-corrected (+1573040 ticks, or +87391 clock seconds, when
// smaller), so one midnight crossing is covered.
#ifndef QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_
#define QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_

#include <cstdint>

namespace qelmo {

struct Console;

inline constexpr int32_t kTicksPerDay = 1573040;
inline constexpr int32_t kClockSecondsPerDay = 87391;  // 1573040 / 18

// How UpdateClock is asked (the numbers are the codes of the time check).
enum class ClockUpdate : int {
  kTimeCheck = 0,      // minutes on the status line; the time limit ends the call
  kReadOnly = 1,       // read the clock, show nothing
  kRedrawStatus = 2,   // redraw the status line (the minutes follow at the next check)
};

int32_t TickCount(Console& c);     // ticks since local midnight
int32_t ClockSeconds(Console& c);  // TickCount / 18, rounded down
// Marks the start of the session.
void StartClock(Console& c);
void UpdateClock(Console& c, ClockUpdate code);
int MinutesLeft(Console& c);
// The time-limit message, hang-up, then EndDoor.
[[noreturn]] void TimeLimitExceeded(Console& c);

// For the console's own waits, so that each can block in poll() exactly up
// to its next event:
// session_start + time_allowed - now, now day-corrected against session_start,
// computed in 64 bits and saturated to the 32-bit range.
int32_t SecondsLeft(Console& c);

// Clock seconds now, day-corrected against `reference`.
int32_t ClockSecondsSince(Console& c, int32_t reference);

// Milliseconds since local midnight now, day-corrected against `reference`
// (an earlier reading; 0 for none), for waits shorter than a tick.
int64_t ClockMsSince(Console& c, int64_t reference);

// Milliseconds (at least 1) until the day-corrected clock seconds, compared
// with `reference`, reach `target`.
int MsUntilClockSecond(Console& c, int32_t target, int32_t reference);

// Milliseconds (at least 1) until the day-corrected tick count, compared with
// `reference`, reaches `target`.
int MsUntilTick(Console& c, int64_t target, int32_t reference);

// Milliseconds until the minutes on the status line change or the time
// limit is reached, whichever comes first.
int MsUntilClockEvent(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_
