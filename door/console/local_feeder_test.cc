#include "door/console/local_feeder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_test_util.h"
#include "door/console/door_exit.h"
#include "door/console/local_screen.h"
#include "door/console/show_text.h"
#include "door/console/sysop_keys.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

// Threads of this process. The first thread a process makes may bring a
// helper of the runtime's with it (ThreadSanitizer's), so one is made and
// joined first.
int ThreadCount() {
  static const bool settled = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)settled;
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

// The count once joined threads have left /proc: a thread may still be
// listed there for a moment after its join has returned (the kernel wakes
// the joiner before it has released the task, longer so on a busy
// machine). Read again until it is `expected`, for at most 5 s; a thread
// that is still running keeps the count above it.
int ThreadCountOnceSettled(int expected) {
  int n = ThreadCount();
  for (int i = 0; i < 5000 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadCount();
  }
  return n;
}

// A coloured listing with erases, cursor moves, tabs, backspaces and, when
// asked, form feeds: a long display as a caller gets one.
std::string Listing(size_t size, bool form_feeds) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "\x1b[1;3" + std::to_string(i % 8) + "m\xc9\xcd\xbb FILE" + std::to_string(i) +
            ".ZIP\t12345 \x1b[0;36mA description\b\b\bof fair length\x1b[K\r\n";
    if (i % 53 == 7) text += "\x1b[s\x1b[3;70H*\x1b[u";
    if (i % 71 == 9) text += std::string(90, 'w') + "\r\n";
    if (form_feeds && i % 1500 == 700) text += "\f";
  }
  return text;
}

// Rows 1 to `rows` (the status line on row 25 is the time check's).
void ExpectSameScreen(const ScreenModel& got, const ScreenModel& want, int rows = ScreenModel::kRows) {
  for (int r = 1; r <= rows; ++r) {
    ASSERT_EQ(got.RowText(r), want.RowText(r)) << "row " << r;
    for (int col = 1; col <= ScreenModel::kColumns; ++col) {
      ASSERT_EQ(got.Cell(r, col).attr, want.Cell(r, col).attr) << "row " << r << " column " << col;
    }
  }
  EXPECT_EQ(got.CursorRow(), want.CursorRow());
  EXPECT_EQ(got.CursorColumn(), want.CursorColumn());
  EXPECT_EQ(got.CurrentAttribute(), want.CurrentAttribute());
}

struct EventHarness : ConsoleHarness {
  EventHarness(uint64_t at, std::function<void(EventHarness&)> event) {
    auto link = std::make_unique<EventLink>(&clock);
    link->at = at;
    link->event = [this, event] { event(*this); };
    link_ptr = link.get();
    pending = std::move(link);
    Start();
  }
};

// Handed over in chunks of every size, some beyond what may wait, the text
// ends as the same screen as fed byte by byte on one thread.
TEST(LocalFeeder, SameScreenAsFedByteByByte) {
  const std::string text = Listing(600 * 1024, false);
  const ScreenModel::Options options{.protect_status_row = true, .form_feed_clears = false};
  ScreenModel got(options);
  {
    LocalFeeder feeder(got);
    std::mt19937 random(16);
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min<size_t>(text.size() - at, random() % 3 == 0 ? random() % 200000 : random() % 5000 + 1);
      std::string chunk = text.substr(at, n);
      feeder.Hand(chunk);
      EXPECT_TRUE(chunk.empty());
      at += n;
      if (random() % 50 == 0) {
        feeder.Sync();
        EXPECT_TRUE(feeder.Idle());
      }
    }
  }  // the destructor feeds the rest
  ScreenModel want(options);
  for (char ch : text) {
    if (ch == '\b') {
      want.Feed("\b \b");
    } else {
      want.Feed(std::string_view(&ch, 1));
    }
  }
  ExpectSameScreen(got, want);
}

// A long display through the engine: the local screen is fed off the
// door's thread in the middle of it, the worker may still feed when the
// display returns and is gone at the door's next touch of the screen, and
// the text window ends as the text shown byte by byte would leave it.
TEST(LocalFeeder, LongDisplayEndsAsShownByteByByte) {
  const int threads_before = ThreadCount();
  int threads_during = 0;
  const std::string text = Listing(400 * 1024, true);
  EventHarness got(300 * 1024, [&](EventHarness&) { threads_during = ThreadCount(); });
  ShowText(got.console, text, TextMode::kText, "");
  EXPECT_EQ(got.Sent(), text);
  EXPECT_EQ(threads_during, threads_before + 1);
  Print(got.console, "Choice: ");  // the next prompt: the display is fed whole before it
  EXPECT_EQ(ThreadCountOnceSettled(threads_before), threads_before);
  EXPECT_EQ(Bookkeeping(got.console).feeder, nullptr);

  ConsoleHarness want;
  want.Start();
  for (char ch : text) ShowLocal(want.console, std::string_view(&ch, 1));
  ShowLocal(want.console, "Choice: ");
  ExpectSameScreen(got.console.screen, want.console.screen, ScreenModel::kRows - 1);
}

// However a long display is cut short by the end of the door, no thread
// outlives it.
TEST(LocalFeeder, DoorEndingInALongDisplayLeavesNoThread) {
  struct Case {
    const char* name;
    std::function<void(EventHarness&)> event;
  };
  const Case cases[] = {
      {"carrier lost", [](EventHarness& h) { h.link_ptr->DropCarrier(); }},
      {"sysop's Alt-H", [](EventHarness& h) { h.terminal.Key(FakeTerminal::Alt(kScanAltH)); }},
      {"time limit", [](EventHarness& h) { h.clock.Advance(2LL * 3600 * 1000); }},
  };
  const std::string text = Listing(300 * 1024, false);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const int threads_before = ThreadCount();
    int threads_during = 0;
    EventHarness h(150 * 1024, [&](EventHarness& harness) {
      threads_during = ThreadCount();
      tc.event(harness);
    });
    EXPECT_THROW(ShowText(h.console, text, TextMode::kText, ""), DoorEnded);
    EXPECT_EQ(threads_during, threads_before + 1);
    EXPECT_EQ(ThreadCountOnceSettled(threads_before), threads_before);
    EXPECT_LT(h.link_ptr->bytes_written, text.size());
  }
}

}  // namespace
}  // namespace qelmo
