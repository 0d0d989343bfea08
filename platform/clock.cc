/*
 * Supplies local wall time, monotonic milliseconds and an interruptible wait, with an optional
 * test override that starts at a chosen moment and runs at a chosen speed. The constructor parses
 * the override once and stores a wall-clock base beside a monotonic base. Now scales the monotonic
 * time gone by and adds it to the wall base, while Poll divides its timeout by the same factor, so
 * both stay in step. With or without an override, Now ends in FromEpochMs and writes the
 * one-second cache kept in the object.
 */
#include "platform/clock.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text_util.h"

namespace qelmo {
namespace {

// Does not check the length of `text`, so the caller must have made sure that at + count lies
// inside it. `*value` stays as it was when a character is no digit.
bool Digits(std::string_view text, size_t at, size_t count, int* value) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// `month` must be 1 to 12, since it indexes the table. 2000 is a leap year by the 400 rule, 2100
// is not by the 100 rule.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// `*last` holds the broken-down second last asked for (`*last_second`):
// the door reads the clock at every write and key test, and the zone's
// rules need to be looked up only when the second changes.
WallTime FromEpochMs(int64_t epoch_ms, int64_t* last_second, WallTime* last) {
  int64_t seconds = epoch_ms / 1000;
  int64_t millis = epoch_ms % 1000;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ms gives
  // second 0 and -1 ms, which becomes second -1 and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  if (seconds != *last_second) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    WallTime w;
    w.year = local.tm_year + 1900;
    w.month = local.tm_mon + 1;
    w.day = local.tm_mday;
    w.hour = local.tm_hour;
    w.minute = local.tm_min;
    w.second = local.tm_sec;
    *last = w;
    *last_second = seconds;
  }
  // The milliseconds go on a copy, so the cached value stays good for every reading within its
  // second.
  WallTime w = *last;
  w.millisecond = static_cast<int>(millis);
  return w;
}

}  // namespace

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string HourMinute(const WallTime& t) { return TwoDigits(t.hour) + ":" + TwoDigits(t.minute); }

std::string HourMinuteSecond(const WallTime& t) { return HourMinute(t) + ":" + TwoDigits(t.second); }

std::optional<time_t> LocalEpochSeconds(const WallTime& t) {
  // The date comparison below cannot see these: mktime would turn 10:60 into 11:00 on the same
  // day.
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    return std::nullopt;
  }
  tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;  // whatever the zone has on that day
  tm check = local;
  const time_t when = mktime(&check);
  // mktime folds 31 February into March; such a date is no date.
  if (when == static_cast<time_t>(-1) || check.tm_mday != t.day || check.tm_mon != t.month - 1) return std::nullopt;
  return when;
}

bool ParseTestClock(std::string_view text, WallTime* start, double* scale) {
  constexpr size_t kStamp = 19;  // "YYYY-MM-DD HH:MM:SS"
  // The fixed positions read below, up to index 18, rely on this length.
  if (text.size() < kStamp) return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
  WallTime w;
  if (!Digits(text, 0, 4, &w.year) || !Digits(text, 5, 2, &w.month) || !Digits(text, 8, 2, &w.day) ||
      !Digits(text, 11, 2, &w.hour) || !Digits(text, 14, 2, &w.minute) || !Digits(text, 17, 2, &w.second)) {
    return false;
  }
  if (w.year < 1970 || w.month < 1 || w.month > 12 || w.day < 1 || w.day > DaysInMonth(w.year, w.month) ||
      w.hour > 23 || w.minute > 59 || w.second > 59) {
    return false;
  }
  double factor = 1.0;
  if (text.size() > kStamp) {
    if (text[kStamp] != 'x') return false;
    const std::string number(text.substr(kStamp + 1));
    // strtod alone would also take blanks, a sign, an exponent or "inf", so the characters are
    // limited first. "1.2.3" passes here, but strtod stops at the second point and the end check
    // refuses it.
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    factor = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !std::isfinite(factor) || factor <= 0) return false;
  }
  *start = w;
  *scale = factor;
  return true;
}

SystemClock::SystemClock() : SystemClock(std::getenv("QELMO_TEST_CLOCK")) {}

SystemClock::SystemClock(const char* test_clock) {
  if (test_clock == nullptr) return;
  WallTime start;
  double scale = 1.0;
  if (!ParseTestClock(test_clock, &start, &scale)) return;
  const std::optional<time_t> t = LocalEpochSeconds(start);
  if (!t) return;
  overridden_ = true;
  scale_ = scale;
  base_epoch_ms_ = static_cast<int64_t>(*t) * 1000;
  base_monotonic_ms_ = MonotonicMs();
}

WallTime SystemClock::Now() {
  if (overridden_) {
    // At scale 60, 20 real milliseconds count as 1200. Using the monotonic clock keeps a change of
    // the system time out of the result.
    const double elapsed = static_cast<double>(MonotonicMs() - base_monotonic_ms_) * scale_;
    return FromEpochMs(base_epoch_ms_ + static_cast<int64_t>(elapsed), &last_second_, &last_);
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromEpochMs(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, &last_second_, &last_);
}

int SystemClock::Poll(struct pollfd* fds, int nfds, int timeout_ms) {
  int wait_ms = timeout_ms < 0 ? -1 : timeout_ms;
  if (overridden_ && wait_ms > 0) {
    // A faster clock waits less real time; a nonzero wait stays nonzero.
    const double real = std::ceil(static_cast<double>(wait_ms) / scale_);
    // A scale below 1 lengthens the wait, so the limit is tested before the cast: a double beyond
    // the range of int has no defined conversion.
    wait_ms = real >= INT_MAX ? INT_MAX : std::max(1, static_cast<int>(real));
  }
  const int64_t deadline = wait_ms < 0 ? 0 : MonotonicMs() + wait_ms;
  for (;;) {
    const int ready = ::poll(fds, static_cast<nfds_t>(nfds), wait_ms);
    if (ready >= 0 || errno != EINTR) return ready;
    // After a signal only the rest of the wait is slept, so repeated signals cannot stretch it. A
    // wait of -1 or 0 is repeated unchanged.
    if (wait_ms > 0) {
      const int64_t left = deadline - MonotonicMs();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace qelmo
