// Waiting for a started child (spawn.h): the one run-and-wait loop of the
// door (process_control.h), the checkers' tools (checkers/child_process.h)
// and the transfer adapter's driver (xfer/driver_process.h). What differs
// between them is an option here.
//
// The loop never spins: it sleeps in ppoll on the child's pidfd (spawn.h
// WaitForChildOr), the outputs and the watched descriptors, with timeouts
// only for what is due at a time (a check, the grace period, a gathered
// output, the time limit). It wakes
//   - for what a child writes to an output: read without waiting, at most
//     kOutputReadsPerWake buffers at a time (a grandchild that keeps writing
//     cannot hold the caller there), each piece handed to the output's sink;
//     a pipe left to gather after a read is not polled again for gather_ms;
//   - for a watched descriptor: its callback runs, and may ask for the end;
//   - for `check`, asked every check_every_ms, and `end_requested`, asked at
//     every wake-up (a hang-up flag a signal handler sets while the loop
//     sleeps with `sleep_mask`); either may ask for the end.
// The end of a child still running: SIGTERM to its group, SIGKILL grace_ms
// later when it is still there (grace_ms 0: SIGKILL at once). A stop (the
// time limit, a sink that refuses more, a wait that failed) ends it the same
// way and reads no more output. Once the child has ended, the watches with
// again_at_end run once more and the outputs are read once more (with
// read_until_closed: until every writer has closed them, within the time
// limit); then the group gets SIGKILL for whatever is left in it when the
// loop ended or stopped the child, or always with kill_group_when_ended; the
// child is reaped.
#ifndef QELMO_PLATFORM_CHILD_WAIT_H_
#define QELMO_PLATFORM_CHILD_WAIT_H_

#include <poll.h>
#include <signal.h>

#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/spawn.h"

namespace qelmo {

inline constexpr int kOutputReadsPerWake = 16;

// The read end of a pipe from the child (made non-blocking by the loop; the
// caller keeps owning it).
struct ChildOutput {
  int fd = -1;
  // Each piece read; false stops the run (ChildStop::kSinkRefused).
  std::function<bool(std::string_view)> sink;
  // After a read the pipe is left this long before it is read again, so a
  // program that rewrites a progress line for every block does not wake
  // the caller for each.
  int gather_ms = 0;
};

// A descriptor polled while the child runs and is not being ended.
struct ChildWatch {
  int fd = -1;
  short events = POLLIN;  // 0: only hang-up and errors, never reading
  // With what poll reported; true ends the child.
  std::function<bool(short revents)> on_ready;
  // Runs once more (with POLLIN) after the child has ended, before the last
  // read of the outputs.
  bool again_at_end = false;
};

struct ChildWaitOptions {
  std::vector<ChildOutput> outputs;  // read in this order
  std::vector<ChildWatch> watches;   // looked at before the outputs
  // Asked every check_every_ms while the child runs; true ends it. What it
  // throws ends the child too, and is kept in ChildWaitResult::error.
  std::function<bool()> check;
  int check_every_ms = 1000;
  bool (*end_requested)() = nullptr;
  int time_limit_ms = 0;  // 0: none
  int grace_ms = 0;
  bool kill_group_when_ended = false;
  bool read_until_closed = false;
  const sigset_t* sleep_mask = nullptr;  // nullptr: the current mask
};

enum class ChildStop { kNone, kTimeLimit, kSinkRefused, kWaitFailed };

struct ChildWaitResult {
  int code = -1;         // ChildProcess::Reap(): exit code, 128 + signal, -1 lost
  int last_signal = 0;   // the last signal the loop sent to end the child, 0 none
  ChildStop stop = ChildStop::kNone;
  int wait_errno = 0;    // with kWaitFailed
  std::exception_ptr error;  // thrown by `check`
};

ChildWaitResult WaitForChild(ChildProcess& child, const ChildWaitOptions& options);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_CHILD_WAIT_H_
