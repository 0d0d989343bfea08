// The local screen's emulator fed on a worker thread during a long display,
// so that the caller's line is not held while the sysop's screen catches up.
//
// Contract: a LocalFeeder owns one thread that feeds the text it is handed,
// in order, to one ScreenModel. While it holds text nobody else may touch
// that model; Sync waits until it holds none (after Sync, and until the next
// Hand, the model is the door's again). The destructor feeds what is left
// and joins the thread. The thread runs with every signal blocked, so the
// door's signal handlers keep running on the door's thread. Waiting never
// spins: both sides sleep on condition variables.
//
// The console keeps at most one (ConsoleBookkeeping::feeder), started by the
// display engine once a display is long (PassLocal, console_internal.h). It
// may still be feeding when the display ends; it is stopped at the door's
// next touch of the screen after the display (the next prompt, wait or
// redraw), when a display ends in an exception, and before a program or the
// sysop's shell is started.
#ifndef QELMO_DOOR_CONSOLE_LOCAL_FEEDER_H_
#define QELMO_DOOR_CONSOLE_LOCAL_FEEDER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/screen_model.h"

namespace qelmo {

// Feeds display text that holds no form feed: a backspace also erases the
// cell left of the cursor, as the local screen shows it (the caller gets the
// bare backspace); runs between backspaces go to the emulator whole.
void FeedDisplayText(ScreenModel& screen, std::string_view text);

class LocalFeeder {
 public:
  // Text waiting beyond this makes Hand wait for the thread: how far the
  // sysop's screen may fall behind the caller's during a display.
  static constexpr size_t kMaxWaiting = 1024 * 1024;

  explicit LocalFeeder(ScreenModel& screen);
  ~LocalFeeder();
  LocalFeeder(const LocalFeeder&) = delete;
  LocalFeeder& operator=(const LocalFeeder&) = delete;

  // Queues `text` (no form feed in it) and leaves it empty, holding a
  // buffer the thread has finished with where there is one (so that a long
  // display reuses a few buffers instead of growing new ones); waits first
  // while more than kMaxWaiting is queued.
  void Hand(std::string& text);
  // Waits until everything handed over has been fed.
  void Sync();
  // Nothing handed over is still waiting or being fed.
  bool Idle();

 private:
  void Run();

  ScreenModel& screen_;
  std::mutex mutex_;
  std::condition_variable work_;  // text queued, or stop
  std::condition_variable fed_;   // the queue taken, or a run fed
  std::deque<std::string> queued_;  // handed over, not yet taken by the thread
  size_t queued_bytes_ = 0;
  std::vector<std::string> spare_;  // fed, emptied, capacity kept
  bool feeding_ = false;            // the thread is feeding a run it took
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_LOCAL_FEEDER_H_
