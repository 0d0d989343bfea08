#include "platform/process_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "platform/signals.h"

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qelmo {
namespace {

constexpr int kLineCheckMs = 1000;
// Without pidfds (kernels before 5.3) the wait wakes this often to look.
constexpr int kNoPidfdPollMs = 100;

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool SameOpenFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A terminal the door holds in the foreground: the child's group takes it.
bool IsOurForegroundTerminal(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp(); }

// Clears O_NONBLOCK on the descriptors a child gets and puts it back.
class BlockingWhileRunning {
 public:
  void Add(int fd) {
    if (fd < 0) return;
    for (const auto& [saved_fd, flags] : saved_) {
      if (SameOpenFile(saved_fd, fd)) return;  // one open file, one flag
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0) return;
    if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) saved_.emplace_back(fd, flags);
  }
  ~BlockingWhileRunning() {
    for (const auto& [fd, flags] : saved_) fcntl(fd, F_SETFL, flags);
  }

 private:
  std::vector<std::pair<int, int>> saved_;
};

struct WaitResult {
  int status = 0;
  int ended_by = 0;  // the last signal the door sent the group, 0 if none
  bool reaped = false;
  std::exception_ptr error;  // thrown by the line check
};

// Waits for `pid` as the header describes. Hang-up signals are blocked by
// the caller; they are let through only while this sleeps in ppoll.
WaitResult WaitForChild(pid_t pid, const ChildOptions& options, bool watch_caller, const sigset_t& sleep_mask) {
  WaitResult r;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int64_t next_line_check = NowMs() + kLineCheckMs;
  int64_t kill_at = 0;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: the child stays a zombie, so its group id cannot be reused
    // while the door still signals the group.
    const int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc != 0 && errno != EINTR) break;  // ECHILD: reaped already (SIGCHLD ignored)

    const int64_t now = NowMs();
    if (r.ended_by == 0) {
      bool end = HangupSignalled();
      if (!end && options.line_dropped && now >= next_line_check) {
        try {
          end = options.line_dropped();
        } catch (...) {
          // The door's error path: end the child first, rethrow after.
          r.error = std::current_exception();
          end = true;
        }
        next_line_check = now + kLineCheckMs;
      }
      if (end) {
        kill(-pid, SIGTERM);
        r.ended_by = SIGTERM;
        kill_at = now + kGraceSeconds * 1000;
      }
    } else if (r.ended_by == SIGTERM && now >= kill_at) {
      kill(-pid, SIGKILL);
      r.ended_by = SIGKILL;
    }

    int64_t timeout = -1;
    if (r.ended_by == 0 && options.line_dropped) timeout = std::max<int64_t>(0, next_line_check - now);
    if (r.ended_by == SIGTERM) timeout = std::max<int64_t>(0, kill_at - now);
    if (pidfd < 0 && (timeout < 0 || timeout > kNoPidfdPollMs)) timeout = kNoPidfdPollMs;

    struct pollfd fds[2];
    nfds_t n = 0;
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    const bool caller_slot = watch_caller && r.ended_by == 0;
    if (caller_slot) fds[n++] = {options.caller_fd, 0, 0};  // no read: POLLHUP/POLLERR only
    struct timespec ts;
    ts.tv_sec = timeout / 1000;
    ts.tv_nsec = (timeout % 1000) * 1000000;
    int ready = ppoll(fds, n, timeout < 0 ? nullptr : &ts, &sleep_mask);
    if (ready > 0 && caller_slot && (fds[n - 1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      kill(-pid, SIGTERM);
      r.ended_by = SIGTERM;
      kill_at = NowMs() + kGraceSeconds * 1000;
    }
  }
  if (r.ended_by != 0) kill(-pid, SIGKILL);  // whatever the child left in its group
  pid_t waited;
  do {
    waited = waitpid(pid, &r.status, 0);
  } while (waited < 0 && errno == EINTR);
  r.reaped = waited == pid;
  if (pidfd >= 0) close(pidfd);
  return r;
}

}  // namespace

std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value) {
  std::vector<std::string> env;
  std::string entry = std::string(name) + "=" + std::string(value);
  bool placed = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view current = *e;
    if (current.size() > name.size() && current.substr(0, name.size()) == name && current[name.size()] == '=') {
      if (!placed) env.push_back(entry);
      placed = true;
    } else {
      env.emplace_back(current);
    }
  }
  if (!placed) env.push_back(entry);
  return env;
}

void SetVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  std::erase_if(environment, [name](const std::string& e) {
    return e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=';
  });
  environment.push_back(std::string(name) + "=" + std::string(value));
}

int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd) {
  ChildOptions options;
  options.attach = attach;
  options.caller_fd = caller_fd;
  return SpawnAndWait(host_path, argv, options);
}

int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, const ChildOptions& options) {
  const bool to_caller = options.attach == Attach::kCaller && options.caller_fd >= 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char** child_env = options.environment.empty() ? environ : envp.data();

  // Everything the child needs is prepared before fork; between fork and
  // exec only async-signal-safe calls follow.
  std::vector<int> open_fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') open_fds.push_back(std::atoi(e->d_name));
    }
    closedir(d);
  }
  int null_fd = -1;
  int child_in = STDIN_FILENO, child_out = STDOUT_FILENO, child_err = STDERR_FILENO;
  if (to_caller) {
    child_in = child_out = options.caller_fd;
    if (SameOpenFile(STDERR_FILENO, options.caller_fd)) child_err = -1;
  } else if (options.attach == Attach::kLocalNoInput) {
    child_in = -1;
  }
  if (child_in < 0 || child_err < 0) {
    null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return -1;
    if (child_in < 0) child_in = null_fd;
    if (child_err < 0) child_err = null_fd;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (null_fd >= 0) close(null_fd);
    return -1;
  }

  int terminal = -1;
  if (IsOurForegroundTerminal(child_in)) {
    terminal = child_in;
  } else if (IsOurForegroundTerminal(child_out)) {
    terminal = child_out;
  }

  // Hang-up signals wait until the door sleeps in ppoll; SIGTTOU is held so
  // the door can take its terminal back from the background.
  sigset_t held, old_mask;
  sigemptyset(&held);
  for (int sig : kHangupSignals) sigaddset(&held, sig);
  sigaddset(&held, SIGTTOU);
  sigprocmask(SIG_BLOCK, &held, &old_mask);
  sigset_t sleep_mask = old_mask;
  sigdelset(&sleep_mask, SIGTTOU);

  int result = -1;
  int spawn_errno = 0;
  std::exception_ptr error;
  {
    BlockingWhileRunning blocking;
    blocking.Add(child_in);
    blocking.Add(child_out);
    blocking.Add(child_err);
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
      // Dispositions first, while everything the door handles is blocked.
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
      setpgid(0, 0);
      if (terminal >= 0) tcsetpgrp(terminal, getpid());
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the door is already gone
      if (child_in != STDIN_FILENO) dup2(child_in, STDIN_FILENO);
      if (child_out != STDOUT_FILENO) dup2(child_out, STDOUT_FILENO);
      if (child_err != STDERR_FILENO) dup2(child_err, STDERR_FILENO);
      for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) fcntl(fd, F_SETFD, 0);
      // Every descriptor above stderr closes on exec; the report pipe too, so
      // the parent sees EOF on success.
      if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd : open_fds) {
          if (fd > STDERR_FILENO && fd != report[1]) close(fd);
        }
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(host_path.c_str(), args.data(), child_env);
      int err = errno;
      ssize_t ignored = write(report[1], &err, sizeof err);
      (void)ignored;
      _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
      spawn_errno = errno;
    } else {
      setpgid(pid, pid);  // also here: the group exists before anything signals it
      if (terminal >= 0) tcsetpgrp(terminal, pid);
      int err = 0;
      ssize_t n;
      do {
        n = read(report[0], &err, sizeof err);
      } while (n < 0 && errno == EINTR);
      WaitResult waited = WaitForChild(pid, options, to_caller, sleep_mask);
      error = waited.error;
      if (n == static_cast<ssize_t>(sizeof err)) {
        spawn_errno = err;
      } else if (waited.ended_by != 0) {
        result = 128 + waited.ended_by;
      } else if (waited.reaped) {
        if (WIFEXITED(waited.status)) result = WEXITSTATUS(waited.status);
        else if (WIFSIGNALED(waited.status)) result = 128 + WTERMSIG(waited.status);
      } else {
        spawn_errno = ECHILD;
      }
      if (terminal >= 0) tcsetpgrp(terminal, getpgrp());
    }
    close(report[0]);
  }
  if (null_fd >= 0) close(null_fd);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (error) std::rethrow_exception(error);
  if (result < 0) errno = spawn_errno;
  return result;
}

}  // namespace qelmo
