// Starting a program: the one fork/exec of the door and its helpers.
//
// Everything the child needs (argv, environment, descriptors) is prepared
// before fork, and between fork and exec the child makes only
// async-signal-safe calls. The child gets default signal dispositions and an
// empty signal mask, its own process group or session (or the foreground)
// as asked, the parent-death signal (it exits at once when the parent is
// already gone), the working directory, the standard descriptors and no
// other, and the resource limits asked for. A failure before the program
// runs comes back as the errno of the step that failed, so Spawn knows
// whether the program started.
//
// The program is started by its host path, never looked up here: callers
// find it first (program_search.h), so one rule decides which file runs.
//
// ChildProcess holds a started child (by pidfd where the kernel has them);
// nothing started through it is left unreaped. Waiting for it, with what it
// writes, bounds and its end: child_wait.h.
#ifndef QELMO_PLATFORM_SPAWN_H_
#define QELMO_PLATFORM_SPAWN_H_

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace qelmo {

// Stands for /dev/null in a standard-descriptor slot.
inline constexpr int kDevNull = -2;

enum class ChildGroup {
  kInherit,     // the parent's group: who ends the parent's group ends it too
  kOwnGroup,    // a new process group led by the child
  kOwnSession,  // a new session: no controlling terminal at all
};

struct SpawnOptions {
  std::string program;                  // host path, as execve takes it
  std::vector<std::string> argv;        // argv[0] included
  std::vector<std::string> environment; // "NAME=value" each; empty: ours
  int stdin_fd = 0;                     // a descriptor, or kDevNull
  int stdout_fd = 1;
  int stderr_fd = 2;
  ChildGroup group = ChildGroup::kOwnGroup;
  int foreground_terminal = -1;         // with kOwnGroup: the group takes it
  int death_signal = SIGKILL;           // sent by the kernel when we die; 0 none
  std::string working_dir;              // "" keeps ours
  int working_dir_fd = -1;              // or a directory descriptor (wins)
  rlim_t cpu_seconds = 0;               // RLIMIT_CPU when above 0 (hard: one more; never above ours)
  bool no_core_file = false;            // RLIMIT_CORE 0: a crash leaves no core where it ran
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // A child still running is ended (SIGKILL to its group when it has one)
  // and reaped: none outlives its owner.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Readable once the child has ended; -1 on kernels without pidfds.
  int pidfd() const { return pidfd_.get(); }
  bool own_group() const { return own_group_; }
  bool running() const { return pid_ > 0 && !reaped_; }

  // True once the child has ended (it stays a zombie, so its group id is
  // not reused while we may still signal the group).
  bool Ended();
  // Sends `sig` to the child's group (to the child alone without one).
  void Signal(int sig);
  // Waits for the exit and returns the exit code, or 128 + N for signal N;
  // -1 (errno kept) when the status was lost (a parent that ignores SIGCHLD).
  int Reap();
  // After Reap: the signal that ended the child, 0 when it exited.
  int end_signal() const;
  // After Reap: the CPU time the child (and the children it reaped) used.
  const struct rusage& usage() const { return usage_; }

 private:
  friend bool Spawn(const SpawnOptions&, ChildProcess*, int*);
  pid_t pid_ = -1;
  UniqueFd pidfd_;
  bool own_group_ = false;
  bool reaped_ = false;
  bool lost_ = false;
  int status_ = 0;
  struct rusage usage_ {};
};

// Starts the program. False with *error_number set when it could not be
// started (fork failed, or a step in the child up to execve did).
bool Spawn(const SpawnOptions& options, ChildProcess* child, int* error_number);

// Sleeps until the child ends, one of `fds` is ready, or `timeout_ms` have
// passed (-1: no limit), in ppoll with `sleep_mask` (nullptr: the current
// mask). The child's pidfd is polled along; without one the sleep is cut
// to a tenth of a second so the caller looks again (Ended). Returns what
// ppoll returned, with the revents of `fds` filled in.
int WaitForChildOr(ChildProcess& child, struct pollfd* fds, nfds_t count, int timeout_ms,
                   const sigset_t* sleep_mask = nullptr);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_SPAWN_H_
