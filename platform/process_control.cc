#include "platform/process_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/host_fs.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace qelmo {
namespace {

constexpr int kLineCheckMs = 1000;

// The report pipe holds what a child says in a gather pause: lrzsz rewrites
// its progress line for every block, some 600 KB for a 10 MB file on a fast
// line, and in the default 64 KB it would wait for the door (and its
// transfer with it), and at its end have the door read the rest in 20 ms
// steps. Where the kernel gives less, the pipe stays as it is.
constexpr int kReportPipeBytes = 1024 * 1024;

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
  int code = -1;
  int ended_by = 0;  // the last signal the door sent the group, 0 if none
  std::exception_ptr error;  // thrown by the line check
};

// The read end of a child's stderr pipe (ChildOptions::report): each chunk
// read goes on to `forward_fd` (-1: nowhere) and into the report.
class ReportPipe {
 public:
  ReportPipe(int read_fd, int forward_fd, ProgramReport* report)
      : fd_(read_fd), forward_fd_(forward_fd), report_(report) {}
  int fd() const { return open_ ? fd_ : -1; }
  // May the pipe be polled now, or is what comes still left to gather?
  bool Ready(int64_t now) const { return open_ && now >= next_read_; }
  int64_t next_read() const { return next_read_; }
  // Reads what is there without waiting, at most kMaxReads buffers (a
  // grandchild that keeps writing must not hold the door here).
  void Read(int64_t now) {
    constexpr int kMaxReads = 16;
    char buffer[65536];
    for (int reads = 0; reads < kMaxReads; ++reads) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        const std::string_view chunk(buffer, static_cast<size_t>(n));
        if (forward_fd_ >= 0) WriteAll(forward_fd_, chunk);
        report_->Add(chunk);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) open_ = false;
      break;
    }
    next_read_ = now + kReportGatherMs;
  }

 private:
  int fd_;
  int forward_fd_;
  ProgramReport* report_;
  bool open_ = true;
  int64_t next_read_ = 0;
};

// Waits for the child as the header describes. Hang-up signals are blocked
// by the caller; they are let through only while this sleeps in ppoll.
WaitResult WaitForChild(ChildProcess& child, const ChildOptions& options, bool watch_caller,
                        const sigset_t& sleep_mask, ReportPipe* report) {
  WaitResult r;
  int64_t next_line_check = MonotonicMs() + kLineCheckMs;
  int64_t kill_at = 0;
  auto end_group = [&](int64_t now) {
    child.Signal(SIGTERM);
    r.ended_by = SIGTERM;
    kill_at = now + kGraceSeconds * 1000;
  };
  while (!child.Ended()) {
    const int64_t now = MonotonicMs();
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
      if (end) end_group(now);
    } else if (r.ended_by == SIGTERM && now >= kill_at) {
      child.Signal(SIGKILL);
      r.ended_by = SIGKILL;
    }

    int64_t timeout = -1;
    auto sooner = [&](int64_t at) {
      const int64_t wait = std::max<int64_t>(0, at - now);
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    };
    if (r.ended_by == 0 && options.line_dropped) sooner(next_line_check);
    if (r.ended_by == SIGTERM) sooner(kill_at);

    struct pollfd slots[2];
    nfds_t count = 0;
    int caller_slot = -1;
    int report_slot = -1;
    if (watch_caller && r.ended_by == 0) {
      caller_slot = static_cast<int>(count);
      slots[count++] = {options.caller_fd, 0, 0};  // no read: POLLHUP/POLLERR only
    }
    if (report != nullptr && report->fd() >= 0) {
      if (report->Ready(now)) {
        report_slot = static_cast<int>(count);
        slots[count++] = {report->fd(), POLLIN, 0};
      } else {
        sooner(report->next_read());
      }
    }
    int ready = WaitForChildOr(child, slots, count, static_cast<int>(timeout), &sleep_mask);
    if (ready > 0 && caller_slot >= 0 && (slots[caller_slot].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      end_group(MonotonicMs());
    }
    if (ready > 0 && report_slot >= 0 && slots[report_slot].revents != 0) report->Read(MonotonicMs());
  }
  if (report != nullptr && report->fd() >= 0) report->Read(MonotonicMs());  // what the child left
  if (r.ended_by != 0) child.Signal(SIGKILL);  // whatever the child left in its group
  r.code = child.Reap();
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
  SpawnOptions spawn;
  spawn.program = host_path;
  spawn.argv = argv;
  spawn.environment = options.environment;
  spawn.stdin_fd = STDIN_FILENO;
  spawn.stdout_fd = STDOUT_FILENO;
  spawn.stderr_fd = STDERR_FILENO;
  if (to_caller) {
    spawn.stdin_fd = spawn.stdout_fd = options.caller_fd;
    if (SameOpenFile(STDERR_FILENO, options.caller_fd)) spawn.stderr_fd = kDevNull;
  } else if (options.attach == Attach::kLocalNoInput) {
    spawn.stdin_fd = kDevNull;
  }
  // The report pipe takes the child's stderr; its bytes go on to where
  // stderr would have gone.
  PipeFds report_pipe;
  std::optional<ReportPipe> report;
  if (options.report != nullptr && MakePipe(&report_pipe)) {
    fcntl(report_pipe.read_end.get(), F_SETFL, fcntl(report_pipe.read_end.get(), F_GETFL) | O_NONBLOCK);
    fcntl(report_pipe.read_end.get(), F_SETPIPE_SZ, kReportPipeBytes);
    report.emplace(report_pipe.read_end.get(), spawn.stderr_fd == kDevNull ? -1 : spawn.stderr_fd, options.report);
    spawn.stderr_fd = report_pipe.write_end.get();
  }
  if (IsOurForegroundTerminal(spawn.stdin_fd)) {
    spawn.foreground_terminal = spawn.stdin_fd;
  } else if (IsOurForegroundTerminal(spawn.stdout_fd)) {
    spawn.foreground_terminal = spawn.stdout_fd;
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
    for (int fd : {spawn.stdin_fd, spawn.stdout_fd, spawn.stderr_fd}) {
      if (fd != kDevNull && fd != report_pipe.write_end.get()) blocking.Add(fd);
    }
    ChildProcess child;
    const bool started = Spawn(spawn, &child, &spawn_errno);
    report_pipe.write_end.reset();  // the child's end: the pipe closes when it ends
    if (started) {
      WaitResult waited = WaitForChild(child, options, to_caller, sleep_mask, report ? &*report : nullptr);
      error = waited.error;
      if (waited.ended_by != 0) {
        result = 128 + waited.ended_by;
      } else if (waited.code >= 0) {
        result = waited.code;
      } else {
        spawn_errno = ECHILD;
      }
    }
    if (spawn.foreground_terminal >= 0) tcsetpgrp(spawn.foreground_terminal, getpgrp());
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (error) std::rethrow_exception(error);
  if (result < 0) errno = spawn_errno;
  return result;
}

}  // namespace qelmo
