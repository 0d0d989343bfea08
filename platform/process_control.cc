#include "platform/process_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qelmo {

int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd) {
  bool to_caller = attach == Attach::kCaller && caller_fd >= 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Everything the child needs is prepared before fork; between fork and
  // exec only async-signal-safe calls follow.
  std::vector<int> open_fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') open_fds.push_back(std::atoi(e->d_name));
    }
    closedir(d);
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  int old_flags = -1;
  if (to_caller) {
    old_flags = fcntl(caller_fd, F_GETFL);
    if (old_flags >= 0 && (old_flags & O_NONBLOCK) != 0) {
      fcntl(caller_fd, F_SETFL, old_flags & ~O_NONBLOCK);
    } else {
      old_flags = -1;  // nothing to restore
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (to_caller) {
      if (caller_fd != STDIN_FILENO) dup2(caller_fd, STDIN_FILENO);
      if (caller_fd != STDOUT_FILENO) dup2(caller_fd, STDOUT_FILENO);
      fcntl(STDIN_FILENO, F_SETFD, 0);
      fcntl(STDOUT_FILENO, F_SETFD, 0);
    }
    // Every descriptor above stderr closes on exec; the report pipe too, so
    // the parent sees EOF on success.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd : open_fds) {
        if (fd > STDERR_FILENO && fd != report[1]) close(fd);
      }
    }
    execve(host_path.c_str(), args.data(), environ);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int spawn_errno = 0;
  int result = -1;
  close(report[1]);
  if (pid < 0) {
    spawn_errno = errno;
  } else {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
      spawn_errno = err;
    } else if (waited == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    } else {
      spawn_errno = errno;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (old_flags >= 0) fcntl(caller_fd, F_SETFL, old_flags);
  if (result < 0) errno = spawn_errno;
  return result;
}

}  // namespace qelmo
