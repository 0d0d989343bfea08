#include "checkers/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Dies with the checker, even when the checker is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setsid();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(null_fd, STDIN_FILENO);
    dup2(options.capture_stdout ? out_pipe[1] : STDERR_FILENO, STDOUT_FILENO);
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

  if (out_pipe[0] >= 0) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size_t room = options.capture_limit - std::min(options.capture_limit, result.output.size());
      result.output.append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    close(out_pipe[0]);
  }
  int exec_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof exec_errno)) {
    result.failure = std::string("cannot start ") + program + ": " + std::strerror(exec_errno);
    return result;
  }
  if (waited != pid) {
    result.failure = std::string("lost track of ") + program + ": " + std::strerror(errno);
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace qelmo
