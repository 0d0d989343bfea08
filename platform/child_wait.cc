#include "platform/child_wait.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/clock.h"

namespace qelmo {
namespace {

constexpr size_t kReadBuffer = 65536;

struct OutputState {
  bool open = true;
  int64_t next_read = 0;  // not polled before this time
};

// Reads what `output` holds without waiting; false when its sink refused
// more. A pipe at its end (or failing) is closed for the loop.
bool ReadOutput(const ChildOutput& output, OutputState& state, int64_t now) {
  char buffer[kReadBuffer];
  for (int reads = 0; reads < kOutputReadsPerWake; ++reads) {
    const ssize_t n = read(output.fd, buffer, sizeof buffer);
    if (n > 0) {
      if (output.sink && !output.sink(std::string_view(buffer, static_cast<size_t>(n)))) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) state.open = false;
    break;
  }
  state.next_read = now + output.gather_ms;
  return true;
}

}  // namespace

ChildWaitResult WaitForChild(ChildProcess& child, const ChildWaitOptions& o) {
  ChildWaitResult r;
  std::vector<OutputState> outputs(o.outputs.size());
  for (const ChildOutput& output : o.outputs) {
    fcntl(output.fd, F_SETFL, fcntl(output.fd, F_GETFL) | O_NONBLOCK);
  }
  const int64_t start = MonotonicMs();
  const int64_t deadline = o.time_limit_ms > 0 ? start + o.time_limit_ms : 0;
  int64_t next_check = start + o.check_every_ms;
  int64_t kill_at = 0;
  bool ended = false;

  auto end_child = [&](int64_t now) {
    if (r.last_signal != 0 || ended) return;
    r.last_signal = o.grace_ms > 0 ? SIGTERM : SIGKILL;
    child.Signal(r.last_signal);
    kill_at = now + o.grace_ms;
  };
  auto stop = [&](ChildStop why, int64_t now) {
    if (r.stop == ChildStop::kNone) r.stop = why;
    end_child(now);
  };
  auto reading = [&] {
    return r.stop == ChildStop::kNone &&
           std::any_of(outputs.begin(), outputs.end(), [](const OutputState& s) { return s.open; });
  };

  std::vector<struct pollfd> slots;
  std::vector<int> slot_watch;   // index into o.watches, or -1
  std::vector<int> slot_output;  // index into o.outputs, or -1
  for (;;) {
    const int64_t now = MonotonicMs();
    if (!ended && child.Ended()) {
      // A zombie still, so its group id cannot be reused while it is signalled.
      ended = true;
      if (o.kill_group_when_ended) child.Signal(SIGKILL);
    }
    if (ended && !(o.read_until_closed && reading())) break;
    if (deadline > 0 && r.stop == ChildStop::kNone && now >= deadline) {
      stop(ChildStop::kTimeLimit, now);
      if (ended) break;
    }
    if (!ended && r.last_signal == 0) {
      bool end = o.end_requested != nullptr && o.end_requested();
      if (!end && o.check && now >= next_check) {
        try {
          end = o.check();
        } catch (...) {
          // The caller's error path: the child is ended first.
          r.error = std::current_exception();
          end = true;
        }
        next_check = now + o.check_every_ms;
      }
      if (end) end_child(now);
    } else if (!ended && r.last_signal == SIGTERM && now >= kill_at) {
      child.Signal(SIGKILL);
      r.last_signal = SIGKILL;
    }

    int64_t timeout = -1;
    auto sooner = [&](int64_t at) {
      const int64_t wait = std::max<int64_t>(0, at - now);
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    };
    if (!ended && r.last_signal == 0 && o.check) sooner(next_check);
    if (!ended && r.last_signal == SIGTERM) sooner(kill_at);
    if (deadline > 0 && r.stop == ChildStop::kNone) sooner(deadline + 1);

    slots.clear();
    slot_watch.clear();
    slot_output.clear();
    if (!ended && r.last_signal == 0) {
      for (size_t i = 0; i < o.watches.size(); ++i) {
        slots.push_back({o.watches[i].fd, o.watches[i].events, 0});
        slot_watch.push_back(static_cast<int>(i));
        slot_output.push_back(-1);
      }
    }
    if (r.stop == ChildStop::kNone) {
      for (size_t i = 0; i < o.outputs.size(); ++i) {
        if (!outputs[i].open) continue;
        if (now < outputs[i].next_read) {
          sooner(outputs[i].next_read);
          continue;
        }
        slots.push_back({o.outputs[i].fd, POLLIN, 0});
        slot_watch.push_back(-1);
        slot_output.push_back(static_cast<int>(i));
      }
    }
    const int wait_ms = static_cast<int>(std::min<int64_t>(timeout, INT_MAX));
    int ready;
    if (ended) {
      // Only the outputs are waited for now: the pidfd stays readable.
      struct timespec ts = {wait_ms / 1000, static_cast<long>(wait_ms % 1000) * 1000000};
      ready = ppoll(slots.data(), slots.size(), wait_ms < 0 ? nullptr : &ts, o.sleep_mask);
    } else {
      ready = WaitForChildOr(child, slots.data(), slots.size(), wait_ms, o.sleep_mask);
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      r.wait_errno = errno;
      if (r.stop == ChildStop::kNone) r.stop = ChildStop::kWaitFailed;
      break;
    }
    if (ready == 0) continue;
    for (size_t s = 0; s < slots.size(); ++s) {
      if (slots[s].revents == 0 || slot_watch[s] < 0) continue;
      if (o.watches[static_cast<size_t>(slot_watch[s])].on_ready(slots[s].revents)) end_child(MonotonicMs());
    }
    for (size_t s = 0; s < slots.size() && r.stop == ChildStop::kNone; ++s) {
      if (slots[s].revents == 0 || slot_output[s] < 0) continue;
      const size_t i = static_cast<size_t>(slot_output[s]);
      if (!ReadOutput(o.outputs[i], outputs[i], MonotonicMs())) stop(ChildStop::kSinkRefused, MonotonicMs());
    }
  }

  if (r.stop == ChildStop::kNone) {
    for (const ChildWatch& watch : o.watches) {
      if (watch.again_at_end) watch.on_ready(POLLIN);
    }
    // What the child left, read without waiting for whoever else holds a pipe.
    for (size_t i = 0; i < o.outputs.size(); ++i) {
      if (outputs[i].open && !ReadOutput(o.outputs[i], outputs[i], MonotonicMs())) {
        r.stop = ChildStop::kSinkRefused;
        break;
      }
    }
  }
  // Whatever the child left in its group.
  if (r.last_signal != 0 || r.stop != ChildStop::kNone || o.kill_group_when_ended) child.Signal(SIGKILL);
  r.code = child.Reap();
  return r;
}

}  // namespace qelmo
