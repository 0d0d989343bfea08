// Helpers shared by the console's tests.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "door/console/console_internal.h"
#include "tests/support/console/fakes.h"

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

// A link that runs `event` (once) just before the write that takes it to
// `at` bytes or beyond: something happens in the middle of a display.
class EventLink : public FakeLink {
 public:
  using FakeLink::FakeLink;
  void WriteBlock(std::string_view bytes) override {
    if (event && bytes_written + bytes.size() >= at) {
      std::function<void()> run = std::move(event);
      event = nullptr;
      run();
    }
    FakeLink::WriteBlock(bytes);
  }
  uint64_t at = 0;
  std::function<void()> event;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_TEST_UTIL_H_
