#include "platform/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/clock.h"

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qelmo {
namespace {

// Without pidfds (kernels before 5.3) waits wake this often to look.
constexpr int kNoPidfdPollMs = 100;

[[noreturn]] void Fail(int status_fd, int err) {
  // The parent takes a full int on the pipe as a failed start. _exit skips the exit handlers and
  // stdio buffers copied from the parent.
  ssize_t ignored = write(status_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Everything the child does, async-signal-safe calls only.
[[noreturn]] void RunChild(const SpawnOptions& o, pid_t parent, char* const* args, char* const* envp,
                           const int* std_fds, int status_fd, const std::vector<int>& open_fds,
                           const struct rlimit* cpu_limit) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // An ignored signal stays ignored across execve, so the parent's ignored SIGPIPE would otherwise
  // reach the program. SIGKILL and SIGSTOP refuse the change, which is harmless.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  if (o.group == ChildGroup::kOwnGroup) {
    setpgid(0, 0);
    if (o.foreground_terminal >= 0) tcsetpgrp(o.foreground_terminal, getpid());
  } else if (o.group == ChildGroup::kOwnSession) {
    setsid();
  }
  if (o.death_signal != 0 && prctl(PR_SET_PDEATHSIG, o.death_signal) != 0) Fail(status_fd, errno);
  // Checked after prctl, because a parent that died before the request would never trigger the
  // death signal.
  if (getppid() != parent) _exit(127);  // the parent is already gone
  if (o.working_dir_fd >= 0) {
    if (fchdir(o.working_dir_fd) != 0) Fail(status_fd, errno);
  } else if (!o.working_dir.empty() && chdir(o.working_dir.c_str()) != 0) {
    Fail(status_fd, errno);
  }
  // Moved out of the way first, so a source in 0-2 is not overwritten
  // before it is copied.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = fcntl(std_fds[i], F_DUPFD_CLOEXEC, 3);
    if (moved[i] < 0) Fail(status_fd, errno);
  }
  // dup2 clears close-on-exec on its target, so 0-2 survive execve while the moved copies close.
  for (int i = 0; i < 3; ++i) {
    if (dup2(moved[i], i) < 0) Fail(status_fd, errno);
  }
  // Marks the descriptors instead of closing them, since status_fd must still carry errors from
  // the steps below.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd : open_fds) {
      if (fd > STDERR_FILENO && fd != status_fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    for (int fd : moved) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (cpu_limit != nullptr && setrlimit(RLIMIT_CPU, cpu_limit) != 0) Fail(status_fd, errno);
  if (o.no_core_file) {
    struct rlimit none = {0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) Fail(status_fd, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(o.program.c_str(), args, envp);
  Fail(status_fd, errno);
}

}  // namespace

bool MakePipe(PipeFds* pipe_fds) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe_fds->read_end.reset(fds[0]);
  pipe_fds->write_end.reset(fds[1]);
  return true;
}

ChildProcess::~ChildProcess() {
  if (!running()) return;
  Signal(SIGKILL);
  Reap();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  if (running()) {
    Signal(SIGKILL);
    Reap();
  }
  pid_ = std::exchange(other.pid_, -1);
  pidfd_ = std::move(other.pidfd_);
  own_group_ = other.own_group_;
  reaped_ = std::exchange(other.reaped_, false);
  lost_ = other.lost_;
  status_ = other.status_;
  usage_ = other.usage_;
  return *this;
}

// WNOWAIT leaves the exit status for Reap. With WNOHANG a child still running also gives rc 0, but
// si_pid stays 0, hence the zeroed info and the pid comparison.
bool ChildProcess::Ended() {
  if (!running()) return true;
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  // ECHILD: reaped already (a parent that ignores SIGCHLD).
  return (rc == 0 && info.si_pid == pid_) || (rc != 0 && errno == ECHILD);
}

void ChildProcess::Signal(int sig) {
  if (!running()) return;
  kill(own_group_ ? -pid_ : pid_, sig);
}

// Blocks until the child ends and keeps the result, so later calls return the same value. An exit
// code comes back as it is and a fatal signal as 128 plus its number, so SIGKILL gives 137; -1
// means the status was lost, 127 that there was no child.
int ChildProcess::Reap() {
  if (pid_ <= 0) return 127;
  if (!reaped_) {
    pid_t waited;
    do {
      waited = wait4(pid_, &status_, 0, &usage_);
    } while (waited < 0 && errno == EINTR);
    const int wait_errno = errno;
    reaped_ = true;
    lost_ = waited != pid_;  // SIGCHLD ignored: the kernel reaped it
    pidfd_.reset();
    errno = wait_errno;
  }
  if (lost_) return -1;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return 128;
}

// Tells a real SIGKILL from a program that exits with 137; it is 0 until Reap has run.
int ChildProcess::end_signal() const {
  return reaped_ && !lost_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

bool Spawn(const SpawnOptions& o, ChildProcess* child, int* error_number) {
  *error_number = 0;
  // These arrays only borrow the strings in o, and are built before fork because allocating in the
  // child is not async-signal-safe.
  std::vector<char*> args;
  for (const std::string& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : o.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* const* child_env = o.environment.empty() ? environ : envp.data();

  // Only where close_range is missing does the child need the list.
  std::vector<int> open_fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') open_fds.push_back(std::atoi(e->d_name));
    }
    closedir(d);
  }
  UniqueFd null_fd;
  int std_fds[3] = {o.stdin_fd, o.stdout_fd, o.stderr_fd};
  for (int& fd : std_fds) {
    if (fd != kDevNull) continue;
    if (!null_fd) null_fd.reset(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd) {
      *error_number = errno;
      return false;
    }
    fd = null_fd.get();
  }
  // SIGXCPU at the limit, SIGKILL a second later; never above a hard limit
  // we were given (raising it is not ours to do).
  struct rlimit cpu_limit {};
  if (o.cpu_seconds > 0) {
    struct rlimit inherited {};
    if (getrlimit(RLIMIT_CPU, &inherited) != 0) inherited.rlim_max = RLIM_INFINITY;
    // With 10 seconds asked and no inherited limit this gives soft 10, hard 11; an inherited hard
    // limit of 5 makes both 5.
    cpu_limit.rlim_max = std::min(o.cpu_seconds + 1, inherited.rlim_max);
    cpu_limit.rlim_cur = std::min(o.cpu_seconds, cpu_limit.rlim_max);
  }
  PipeFds status;
  if (!MakePipe(&status)) {
    *error_number = errno;
    return false;
  }

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) RunChild(o, parent, args.data(), child_env, std_fds, status.write_end.get(), open_fds,
                         o.cpu_seconds > 0 ? &cpu_limit : nullptr);
  if (pid < 0) {
    *error_number = errno;
    return false;
  }
  // The parent's copy must go, or the read below would never see end of file after a successful
  // execve.
  status.write_end.reset();
  if (o.group == ChildGroup::kOwnGroup) {
    setpgid(pid, pid);  // also here: the group exists before anything signals it
    if (o.foreground_terminal >= 0) tcsetpgrp(o.foreground_terminal, pid);
  }
  ChildProcess started;
  started.pid_ = pid;
  started.own_group_ = o.group != ChildGroup::kInherit;
  started.pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  int err = 0;
  ssize_t n;
  // Blocks until execve closes the child's write end (0 bytes) or Fail sends an errno. By a
  // successful return the child has therefore passed its setpgid or setsid call.
  do {
    n = read(status.read_end.get(), &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof err)) {
    started.Reap();
    *error_number = err;
    return false;
  }
  *child = std::move(started);
  return true;
}

int WaitForChildOr(ChildProcess& child, struct pollfd* fds, nfds_t count, int timeout_ms,
                   const sigset_t* sleep_mask) {
  const bool with_pidfd = child.pidfd() >= 0;
  // Without a pidfd the child's end wakes nothing, so even an endless wait is cut to 100 ms; a
  // return of 0 can come before the caller's timeout.
  if (!with_pidfd && (timeout_ms < 0 || timeout_ms > kNoPidfdPollMs)) timeout_ms = kNoPidfdPollMs;
  std::vector<struct pollfd> all;
  all.reserve(count + 1);
  if (with_pidfd) all.push_back({child.pidfd(), POLLIN, 0});
  all.insert(all.end(), fds, fds + count);
  struct timespec ts;
  ts.tv_sec = timeout_ms / 1000;
  ts.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000;
  // The count includes the pidfd, so a positive result with no revents in fds means the child has
  // ended.
  const int ready = ppoll(all.data(), all.size(), timeout_ms < 0 ? nullptr : &ts, sleep_mask);
  const int saved_errno = errno;
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = all[i + (with_pidfd ? 1 : 0)].revents;
  errno = saved_errno;
  return ready;
}

}  // namespace qelmo
