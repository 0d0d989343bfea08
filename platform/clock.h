// Wall clock and blocking wait. Everything in the door that waits goes
// through Clock::Poll, so a test clock can make minutes pass at once.
//
// SystemClock reads the local time and waits in poll(2). For end-to-end
// tests only, QELMO_TEST_CLOCK="YYYY-MM-DD HH:MM:SS[xSCALE]" starts the
// clock at that local time and runs it SCALE times faster (poll timeouts
// shrink by the same factor), so a session's minutes pass in seconds.
#ifndef QELMO_PLATFORM_CLOCK_H_
#define QELMO_PLATFORM_CLOCK_H_

#include <poll.h>

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelmo {

struct WallTime {
  int year = 1991;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// "hh:mm" and "hh:mm:ss", two digits each.
std::string HourMinute(const WallTime& t);
std::string HourMinuteSecond(const WallTime& t);

// The local time `t` as seconds since the epoch; nothing for a date that
// does not exist (31 February) or a field out of range.
std::optional<time_t> LocalEpochSeconds(const WallTime& t);

// Milliseconds of CLOCK_MONOTONIC: for deadlines that no change of the wall
// clock may move.
int64_t MonotonicMs();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime Now() = 0;
  // Same contract as poll(2); timeout_ms -1 waits without limit.
  virtual int Poll(struct pollfd* fds, int nfds, int timeout_ms) = 0;
};

// Reads a QELMO_TEST_CLOCK value: "YYYY-MM-DD HH:MM:SS", optionally followed
// by "x" and a scale factor above 0 ("2026-12-21 23:59:50x60"). False (and
// nothing set) for any other text or an impossible date.
bool ParseTestClock(std::string_view text, WallTime* start, double* scale);

class SystemClock : public Clock {
 public:
  SystemClock();  // reads QELMO_TEST_CLOCK
  // The same with the override text given (nullptr: the real clock). A text
  // that does not parse is ignored.
  explicit SystemClock(const char* test_clock);
  WallTime Now() override;
  int Poll(struct pollfd* fds, int nfds, int timeout_ms) override;

 private:
  bool overridden_ = false;
  double scale_ = 1.0;
  int64_t base_epoch_ms_ = 0;     // wall time the override starts at
  int64_t base_monotonic_ms_ = 0; // monotonic time when it was read
  // The local time of the epoch second Now last read, so that the zone is
  // looked up once a second, not at every reading.
  int64_t last_second_ = INT64_MIN;
  WallTime last_;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_CLOCK_H_
