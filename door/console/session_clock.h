// The session clock: a tick count since local midnight taken from the wall
// clock, the minutes left on the status line and the time check, which ends
// the door at the time limit (TimeLimitExceeded, console_internal.h).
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

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_
