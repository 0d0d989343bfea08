// The local screen's emulator on a worker thread during long displays.
#include "door/console/local_feeder.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <utility>

namespace qelmo {

void FeedDisplayText(ScreenModel& screen, std::string_view text) {
  while (!text.empty()) {
    const void* at = std::memchr(text.data(), '\b', text.size());
    if (at == nullptr) {
      screen.Feed(text);
      return;
    }
    const size_t run = static_cast<size_t>(static_cast<const char*>(at) - text.data());
    if (run > 0) screen.Feed(text.substr(0, run));
    screen.Feed("\b \b");  // erase left of the cursor; the caller gets a bare BS
    text.remove_prefix(run + 1);
  }
}

LocalFeeder::LocalFeeder(ScreenModel& screen) : screen_(screen) {
  // The thread inherits the mask in force when it is made: all blocked, so
  // every signal is taken on the door's thread.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

LocalFeeder::~LocalFeeder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void LocalFeeder::Hand(std::string& text) {
  if (text.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  fed_.wait(lock, [this] { return queued_bytes_ <= kMaxWaiting; });
  const bool was_idle = queued_.empty() && !feeding_;
  queued_bytes_ += text.size();
  queued_.push_back(std::move(text));
  if (!spare_.empty()) {
    text = std::move(spare_.back());
    spare_.pop_back();
  }
  text.clear();
  lock.unlock();
  // A thread that is feeding looks at the queue again before it sleeps.
  if (was_idle) work_.notify_one();
}

void LocalFeeder::Sync() {
  std::unique_lock<std::mutex> lock(mutex_);
  fed_.wait(lock, [this] { return queued_.empty() && !feeding_; });
}

bool LocalFeeder::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.empty() && !feeding_;
}

void LocalFeeder::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, and everything is fed
    std::string run = std::move(queued_.front());
    queued_.pop_front();
    queued_bytes_ -= run.size();
    feeding_ = true;
    lock.unlock();
    fed_.notify_all();  // room for the door again
    try {
      FeedDisplayText(screen_, run);
    } catch (...) {
      // Only the sysop's mirror of the screen is behind; the caller's
      // output must go on.
    }
    run.clear();
    lock.lock();
    spare_.push_back(std::move(run));
    feeding_ = false;
    if (queued_.empty()) fed_.notify_all();
  }
}

}  // namespace qelmo
