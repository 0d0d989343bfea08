#include "platform/process_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string_view>

#include "platform/child_wait.h"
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

// Compares device and inode, so duplicates of one descriptor match. A failed fstat counts as
// different.
bool SameOpenFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A terminal the door holds in the foreground: the child's group takes it.
bool IsOurForegroundTerminal(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp(); }

// Clears O_NONBLOCK on the descriptors a child gets and puts it back.
class BlockingWhileRunning {
 public:
  // Only a descriptor that was non-blocking and could be changed is remembered, so the destructor
  // leaves the others alone. With stdout and stderr on one non-blocking terminal, stdout is saved
  // and stderr is skipped.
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

}  // namespace

std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value) {
  std::vector<std::string> env;
  std::string entry = std::string(name) + "=" + std::string(value);
  bool placed = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view current = *e;
    // The '=' must follow the name directly, so setting PATH leaves PATHEXT alone. The new entry
    // takes the place of the first match and further matches are dropped.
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

// Unlike EnvironmentWith, the new entry goes to the end. `name` and `value` must not point into
// `environment`, whose entries are erased before they are used.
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
  ChildWaitOptions wait;
  if (options.report != nullptr && MakePipe(&report_pipe)) {
    fcntl(report_pipe.read_end.get(), F_SETPIPE_SZ, kReportPipeBytes);
    const int forward_fd = spawn.stderr_fd == kDevNull ? -1 : spawn.stderr_fd;
    ProgramReport* report = options.report;
    wait.outputs.push_back({report_pipe.read_end.get(),
                            [forward_fd, report](std::string_view chunk) {
                              if (forward_fd >= 0) WriteAll(forward_fd, chunk);
                              report->Add(chunk);
                              return true;
                            },
                            kReportGatherMs});
    spawn.stderr_fd = report_pipe.write_end.get();
  }
  if (to_caller) {
    // Polled without reading: its hang-up ends the child.
    wait.watches.push_back({options.caller_fd, 0, [](short revents) {
                              return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
                            }});
  }
  wait.check = options.line_dropped;
  wait.check_every_ms = kLineCheckMs;
  wait.end_requested = HangupSignalled;
  wait.grace_ms = kGraceSeconds * 1000;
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
  wait.sleep_mask = &sleep_mask;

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
      const ChildWaitResult waited = WaitForChild(child, wait);
      error = waited.error;
      if (waited.last_signal != 0) {
        result = 128 + waited.last_signal;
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
