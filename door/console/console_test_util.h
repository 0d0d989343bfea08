// Helpers shared by the console's tests.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_

#include <string>

#include "door/console/console.h"
#include "door/console/session_clock.h"
#include "tests/support/fakes.h"

namespace qelmo {

// A 12-line drop file.
inline std::string DropFileText(const std::string& com, int minutes, const std::string& speed = "2400") {
  return "Test BBS\r\nSam\r\nSysop\r\n" + com + "\r\n" + speed +
         " BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nSpringfield\r\n1\r\n100,x\r\n" +
         std::to_string(minutes) + "\r\n";
}

// Moves fake time forward to the first millisecond at which `n` clock
// seconds (day-corrected) have passed since clock second `start`.
inline void AdvanceToClockSecond(ConsoleHarness& h, int32_t start, int n) {
  while (ClockSecondsSince(h.console, start) - start < n) h.clock.Advance(1);
}

// Clock seconds of a fake time, as the console computes them.
inline int32_t ClockSecondsAt(int64_t ms) {
  int64_t of_day = ms % 86400000;
  return static_cast<int32_t>(of_day * 1193180 / 65536000 / 18);
}

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_
