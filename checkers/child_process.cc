#include "checkers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace qelmo {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindTool(std::string_view name, std::string_view path_list) {
  if (name.empty()) return "";
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? path : "";
  }
  size_t start = 0;
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string_view dir = path_list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // never the current directory
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

ToolRunResult RunChild(const std::vector<std::string>& argv, const ToolRunOptions& options) {
  ToolRunResult result;
  if (argv.empty()) {
    result.failure = "no program named";
    return result;
  }
  const char* path_env = std::getenv("PATH");
  std::string program = FindTool(argv[0], path_env != nullptr ? path_env : "");
  if (program.empty()) {
    result.failure = argv[0] + " not found on PATH";
    return result;
  }

  // Everything the child needs is prepared before fork; between fork and
  // exec only async-signal-safe calls follow.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* working_dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();

  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    result.failure = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return result;
  }
  int out_pipe[2] = {-1, -1};
  if (options.capture_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(null_fd);
    return result;
  }
  int report[2];  // carries exec's errno back; EOF means exec succeeded
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(null_fd);
    if (out_pipe[0] >= 0) {
      close(out_pipe[0]);
      close(out_pipe[1]);
    }
    return result;
  }

  // Orphaned helpers of the tool are re-parented to us, so that the whole
  // group can be reaped below.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct rlimit cpu_limit {};
  cpu_limit.rlim_cur = static_cast<rlim_t>(options.cpu_seconds);
  cpu_limit.rlim_max = static_cast<rlim_t>(options.cpu_seconds) + 1;
  const bool limit_cpu = options.cpu_seconds > 0;
  struct rlimit no_core {};

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Dies with the checker, even when the checker is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setsid();
    if (limit_cpu) setrlimit(RLIMIT_CPU, &cpu_limit);
    // No core file from a tool that crashes or meets its CPU bound: it runs
    // where the caller's uploads lie.
    setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(null_fd, STDIN_FILENO);
    dup2(options.capture_stdout ? out_pipe[1] : STDERR_FILENO, STDOUT_FILENO);
    if (options.capture_stdout && options.capture_stderr) dup2(out_pipe[1], STDERR_FILENO);
    int err = 0;
    if (working_dir != nullptr && chdir(working_dir) != 0) {
      err = errno;
    } else {
      syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
      execve(program.c_str(), args.data(), environ);
      err = errno;
    }
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int fork_errno = errno;
  close(null_fd);
  close(report[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (pid < 0) {
    close(report[0]);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    result.failure = std::string("cannot start ") + argv[0] + ": " + std::strerror(fork_errno);
    return result;
  }

  int exec_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  const bool exec_failed = n == static_cast<ssize_t>(sizeof exec_errno);

  int out_fd = out_pipe[0];
  int pidfd = exec_failed ? -1 : static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string watch_error;
  if (!exec_failed && pidfd < 0) watch_error = std::string("cannot watch ") + program + ": " + std::strerror(errno);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.wall_seconds);
  bool leader_done = exec_failed || pidfd < 0;
  while (!leader_done || out_fd >= 0) {
    if (!watch_error.empty()) break;
    int timeout_ms = -1;
    if (options.wall_seconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.stopped_by = "time limit (" + std::to_string(options.wall_seconds) + " s)";
        break;
      }
      timeout_ms = static_cast<int>(std::min<long long>(left.count() + 1, 1000LL * 3600));
    }
    struct pollfd fds[2];
    nfds_t count = 0;
    if (!leader_done) fds[count++] = {pidfd, POLLIN, 0};
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    int ready = poll(fds, count, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      watch_error = std::string("cannot wait for ") + program + ": " + std::strerror(errno);
      break;
    }
    if (ready == 0) continue;  // the deadline check above ends it
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == pidfd) {
        // The tool has ended (a zombie, so its group id cannot be reused):
        // what it left running in its group goes with it, which also ends
        // their hold on the output pipe.
        leader_done = true;
        kill(-pid, SIGKILL);
        continue;
      }
      char buffer[65536];
      ssize_t got = read(out_fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        close(out_fd);
        out_fd = -1;
        continue;
      }
      result.output_bytes += static_cast<unsigned long long>(got);
      size_t room = options.capture_limit - std::min(options.capture_limit, result.output.size());
      result.output.append(buffer, std::min(room, static_cast<size_t>(got)));
      if (options.output_bound > 0 && result.output_bytes > options.output_bound) {
        result.stopped_by = "output limit (" + std::to_string(options.output_bound) + " bytes)";
      }
    }
    if (!result.stopped_by.empty()) break;
  }
  kill(-pid, SIGKILL);  // a no-op when the group is already gone
  if (out_fd >= 0) close(out_fd);
  if (pidfd >= 0) close(pidfd);

  int status = 0;
  struct rusage usage {};
  pid_t waited;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  int wait_errno = errno;
  // The group's other members, now our children or our children's: each is
  // dead or dying, so this ends.
  for (;;) {
    pid_t other = waitpid(-pid, nullptr, 0);
    if (other > 0 || (other < 0 && errno == EINTR)) continue;
    break;
  }
  if (exec_failed) {
    result.failure = std::string("cannot start ") + program + ": " + std::strerror(exec_errno);
    return result;
  }
  if (!watch_error.empty()) {
    result.failure = watch_error;
    return result;
  }
  if (waited != pid) {
    result.failure = std::string("lost track of ") + program + ": " + std::strerror(wait_errno);
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    long long cpu_used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    if (result.stopped_by.empty() && limit_cpu &&
        (result.signal == SIGXCPU || (result.signal == SIGKILL && cpu_used >= options.cpu_seconds))) {
      result.stopped_by = "CPU limit (" + std::to_string(options.cpu_seconds) + " s)";
    }
  }
  return result;
}

}  // namespace qelmo
