// Helpers of the session clock shared by the console's waits: seconds left,
// and how long until a given tick or clock second, so that each wait can
// block in poll() exactly up to its next event.
//
// The tick count runs 0..1573039 over a day (1193180/65536 Hz since local
// midnight); a clock second is 18 ticks, 0..87391. Readings compared with an
// earlier one are day-corrected (+1573040 ticks, or +87391 clock seconds, when
// smaller), so one midnight crossing is covered.
#ifndef QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_
#define QELMO_DOOR_CONSOLE_SESSION_CLOCK_H_

#include <cstdint>

#include "door/console/console.h"

namespace qelmo {

inline constexpr int32_t kTicksPerDay = 1573040;
inline constexpr int32_t kClockSecondsPerDay = 87391;  // 1573040 \ 18

// session_start + time_allowed - now, now day-corrected against session_start,
// computed in 64 bits and saturated to the 32-bit range.
int32_t SecondsLeft(Console& c);

// Clock seconds now, day-corrected against `reference`.
int32_t ClockSecondsSince(Console& c, int32_t reference);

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
