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

void LocalFeeder::Queue(std::unique_lock<std::mutex>& lock, Handed text) {
  fed_.wait(lock, [this] { return queued_bytes_ <= kMaxWaiting; });
  const bool was_idle = queued_.empty() && !feeding_;
  queued_bytes_ += text.text().size();
  queued_.push_back(std::move(text));
  lock.unlock();
  // A thread that is feeding looks at the queue again before it sleeps.
  if (was_idle) work_.notify_one();
}

void LocalFeeder::Hand(std::string& text) {
  if (text.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  Handed handed;
  handed.own = std::move(text);
  text.clear();
  if (!spare_.empty()) {
    text = std::move(spare_.back());
    spare_.pop_back();
  }
  Queue(lock, std::move(handed));
}

void LocalFeeder::Lend(std::string_view text) {
  if (text.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  Handed handed;
  handed.lent = text;
  Queue(lock, std::move(handed));
}

void LocalFeeder::KeepLent() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Handed& handed : queued_) {
    if (handed.lent.empty()) continue;
    handed.own.assign(handed.lent);
    handed.lent = {};
  }
  fed_.wait(lock, [this] { return !feeding_lent_; });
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
    Handed run = std::move(queued_.front());
    queued_.pop_front();
    queued_bytes_ -= run.text().size();
    feeding_ = true;
    feeding_lent_ = !run.lent.empty();
    lock.unlock();
    fed_.notify_all();  // room for the door again
    try {
      FeedDisplayText(screen_, run.text());
    } catch (...) {
      // Only the sysop's mirror of the screen is behind; the caller's
      // output must go on.
    }
    run.own.clear();
    lock.lock();
    if (run.lent.empty()) spare_.push_back(std::move(run.own));
    feeding_ = false;
    feeding_lent_ = false;
    fed_.notify_all();
  }
}

}  // namespace qelmo
