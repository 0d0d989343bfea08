/*
 * Checks the override text, the scaled clock, the shrinking poll timeouts and the conversion
 * between local time and epoch seconds. Most clock tests pass the override text straight to the
 * constructor, so they do not depend on the environment. The two tests that do change a
 * process-wide variable save it first and put it back, since later tests run in the same process.
 * Because time runs on while a test executes, readings are mostly compared with a lower bound
 * where a fast clock may have moved.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qelmo {
namespace {

// Local time as epoch milliseconds, to compare two readings.
int64_t EpochMs(const WallTime& w) {
  tm local{};
  local.tm_year = w.year - 1900;
  local.tm_mon = w.month - 1;
  local.tm_mday = w.day;
  local.tm_hour = w.hour;
  local.tm_min = w.minute;
  local.tm_sec = w.second;
  // Lets mktime decide whether daylight saving time applies, so the result agrees with what
  // localtime_r gave.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local)) * 1000 + w.millisecond;
}

// `scale` counts only when `ok` is true; refused texts are checked against the sentinel set in the
// loop.
struct ParseCase {
  const char* text;
  bool ok;
  double scale;
};

TEST(ParseTestClock, AcceptsOnlyTheExactForm) {
  const ParseCase cases[] = {
      {"2026-12-21 23:59:50", true, 1.0},
      {"2026-12-21 23:59:50x60", true, 60.0},
      {"2024-02-29 00:00:00x2.5", true, 2.5},
      {"", false, 0},
      {"2026-12-21", false, 0},
      {"2026-13-01 00:00:00", false, 0},
      {"2026-02-29 00:00:00", false, 0},
      {"2026-04-31 10:00:00", false, 0},
      {"2026-12-21 24:00:00", false, 0},
      {"2026-12-21 23:60:00", false, 0},
      {"2026-12-21 23:59:60", false, 0},
      {"2026-12-21T23:59:50", false, 0},
      {"2026-12-21 23:59:50 ", false, 0},
      {"2026-12-21 23:59:50x", false, 0},
      {"2026-12-21 23:59:50x0", false, 0},
      {"2026-12-21 23:59:50x-5", false, 0},
      {"2026-12-21 23:59:50xabc", false, 0},
      {"2026-12-21 23:59:50X60", false, 0},
      {"26-12-21 23:59:50xx", false, 0},
      {"2026-1a-21 23:59:50", false, 0},
  };
  for (const ParseCase& c : cases) {
    WallTime start;
    // The parser never yields a negative scale, so finding -1 afterwards shows that a refused text
    // left the output alone.
    double scale = -1;
    EXPECT_EQ(ParseTestClock(c.text, &start, &scale), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(scale, c.scale) << c.text;
    } else {
      EXPECT_EQ(scale, -1) << c.text;
    }
  }
  WallTime start;
  double scale = 0;
  ASSERT_TRUE(ParseTestClock("2026-12-21 23:59:50x60", &start, &scale));
  EXPECT_EQ(start.year, 2026);
  EXPECT_EQ(start.month, 12);
  EXPECT_EQ(start.day, 21);
  EXPECT_EQ(start.hour, 23);
  EXPECT_EQ(start.minute, 59);
  EXPECT_EQ(start.second, 50);
}

TEST(SystemClock, StartsAtTheOverride) {
  SystemClock clock("2026-12-21 10:20:30");
  const WallTime now = clock.Now();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 12);
  EXPECT_EQ(now.day, 21);
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 20);
  // Real time passes between construction and reading, so the second may already be past 30.
  EXPECT_GE(now.second, 30);
}

TEST(SystemClock, InvalidOverrideIsIgnored) {
  // The text has the right shape and only digits, so it gets as far as the range check before it
  // is refused. The clock then runs on the real time.
  SystemClock clock("1900-99-99 99:99:99");
  const WallTime now = clock.Now();
  EXPECT_NE(now.year, 1900);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(SystemClock, ReadsTheEnvironment) {
  const char* old = getenv("QELMO_TEST_CLOCK");
  // The value is copied because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("QELMO_TEST_CLOCK", "2030-01-02 03:04:05", 1);
  SystemClock clock;
  // The variable is read only in the constructor, so it can be restored before Now is called and
  // before an expectation can fail.
  if (saved) {
    setenv("QELMO_TEST_CLOCK", saved->c_str(), 1);
  } else {
    unsetenv("QELMO_TEST_CLOCK");
  }
  const WallTime now = clock.Now();
  EXPECT_EQ(now.year, 2030);
  EXPECT_EQ(now.day, 2);
  EXPECT_EQ(now.hour, 3);
}

TEST(SystemClock, ScaledTimeRunsFasterAndWaitsShrink) {
  SystemClock clock("2026-06-10 12:00:00x60");
  const WallTime before = clock.Now();
  // 1200 clock milliseconds are 20 real ones at 60 times the speed.
  EXPECT_EQ(clock.Poll(nullptr, 0, 1200), 0);
  const WallTime after = clock.Now();
  // poll with no descriptors is a plain sleep. It lasts at least its timeout, so the scaled clock
  // must have moved by the full 1200 ms.
  EXPECT_GE(EpochMs(after) - EpochMs(before), 1200);
}

// The local time is looked up once a second: readings taken many times a
// second, across seconds, a midnight and a new year, never go back and
// always name the second their milliseconds belong to.
TEST(SystemClock, ReadingsAcrossSecondsNeverGoBack) {
  // At 1000 times the speed the last two seconds of the year take about two real milliseconds, so
  // the loop ends quickly and still reads the clock often.
  SystemClock clock("2026-12-31 23:59:58x1000");
  WallTime last = clock.Now();
  int seconds_seen = 0;
  while (last.year == 2026) {
    const WallTime now = clock.Now();
    ASSERT_GE(EpochMs(now), EpochMs(last));
    if (now.second != last.second) ++seconds_seen;
    last = now;
  }
  // The changes from 58 to 59 and from 59 to 0 make the two; more are counted if the loop is held
  // up.
  EXPECT_GE(seconds_seen, 2);
  EXPECT_EQ(last.month, 1);
  EXPECT_EQ(last.day, 1);
  EXPECT_EQ(last.hour, 0);
}

TEST(SystemClock, ScaledClockCrossesMidnight) {
  SystemClock clock("2026-12-21 23:59:58x100");
  EXPECT_EQ(clock.Now().day, 21);
  // 3000 clock milliseconds are 30 real ones, and 23:59:58 plus 3 seconds is 00:00:01 on the next
  // day.
  EXPECT_EQ(clock.Poll(nullptr, 0, 3000), 0);
  const WallTime after = clock.Now();
  EXPECT_EQ(after.year, 2026);
  EXPECT_EQ(after.month, 12);
  EXPECT_EQ(after.day, 22);
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.minute, 0);
  EXPECT_GE(after.second, 1);
}

TEST(SystemClock, PollReportsReadyDescriptors) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  SystemClock clock("2026-06-10 12:00:00x1000");
  pollfd p{fds[0], POLLIN, 0};
  EXPECT_EQ(clock.Poll(&p, 1, 5), 0);  // nothing yet; the wait shrinks to 1 ms, not 0
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  // Waiting without limit returns at once here because a byte is already in the pipe.
  EXPECT_EQ(clock.Poll(&p, 1, -1), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  // The byte has not been read, so the descriptor is still ready for a clock without override,
  // even with a timeout of 0.
  SystemClock real(nullptr);
  p.revents = 0;
  EXPECT_EQ(real.Poll(&p, 1, 0), 1);
  close(fds[0]);
  close(fds[1]);
}

// The clock texts of the log lines, and local times as epoch seconds: a
// date that does not exist is none, however mktime would fold it.
TEST(ClockTextTest, ClockTextsAndLocalEpochSeconds) {
  WallTime t{1994, 6, 1, 7, 5, 9, 0};
  EXPECT_EQ(HourMinute(t), "07:05");
  EXPECT_EQ(HourMinuteSecond(t), "07:05:09");

  const char* zone = getenv("TZ");
  const std::optional<std::string> saved_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
  // A fixed zone makes the epoch seconds below the same on every machine; 2 January 1970 at
  // 00:00:01 is 86400 + 1.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LocalEpochSeconds(WallTime{1970, 1, 2, 0, 0, 1, 0}), std::optional<time_t>(86401));
  EXPECT_EQ(LocalEpochSeconds(WallTime{2024, 2, 29, 12, 0, 0, 0}), std::optional<time_t>(1709208000));
  // The first two dates would fold into March, and month 13 into the next year. The last three
  // each have one time field a single step past its limit.
  for (const WallTime& no_date : {WallTime{1994, 2, 31, 12, 0, 0, 0}, WallTime{1993, 2, 29, 0, 0, 0, 0},
                                  WallTime{1994, 13, 1, 0, 0, 0, 0}, WallTime{1994, 6, 1, 24, 0, 0, 0},
                                  WallTime{1994, 6, 1, 0, 60, 0, 0}, WallTime{1994, 6, 1, 0, 0, 60, 0}}) {
    EXPECT_FALSE(LocalEpochSeconds(no_date).has_value()) << no_date.year << "-" << no_date.month << "-" << no_date.day;
  }
  if (saved_zone) {
    setenv("TZ", saved_zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps the zone it last loaded, so restoring the variable needs this call to take
  // effect.
  tzset();
}

}  // namespace
}  // namespace qelmo
