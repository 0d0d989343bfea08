#include "xfer/driver_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {
namespace {

constexpr int kForwarded[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// lrzsz rewrites its progress line for every block, thousands of small
// writes a second. After each read the report is left to gather for a
// while and then taken in one large read, so the adapter wakes a few times
// a second instead of once per line. The pipe is made big enough to hold
// what gathers meanwhile (a full pipe only makes the driver wait the rest
// of the pause); the driver's end still wakes the wait at once.
constexpr size_t kReportRead = 65536;
constexpr int kReportGatherMs = 20;
constexpr int kReportPipeBytes = 256 * 1024;

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What the child needs, all made before fork: after it the child may only
// call async-signal-safe functions (no allocation, no setenv, no PATH
// search of execvp).
struct ChildPlan {
  std::string program;             // the host path to exec
  std::vector<std::string> env;    // the adapter's environment with extra_env set
  std::vector<char*> argv;         // into run.argv
  std::vector<char*> envp;         // into env
  int start_errno = 0;             // the program cannot be found: reported by the child
};

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The PATH search execvp would make, in the environment the driver gets.
std::string FindProgram(const std::string& name, const std::string& path_value, int* error) {
  if (name.find('/') != std::string::npos) return name;
  std::string_view rest = path_value;
  *error = ENOENT;
  for (;;) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) {
      *error = 0;
      return candidate;
    }
    if (access(candidate.c_str(), F_OK) == 0) *error = EACCES;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return name;
}

void MakePlan(const DriverRun& run, ChildPlan* plan) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) plan->env.emplace_back(*e);
  for (const std::string& entry : run.extra_env) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string prefix = entry.substr(0, eq + 1);
    std::erase_if(plan->env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    plan->env.push_back(entry);
  }
  std::string path_value = "/usr/local/bin:/usr/bin:/bin";  // execvp's default
  for (const std::string& e : plan->env) {
    if (e.compare(0, 5, "PATH=") == 0) path_value = e.substr(5);
  }
  plan->program = FindProgram(run.argv[0], path_value, &plan->start_errno);
  for (const std::string& word : run.argv) plan->argv.push_back(const_cast<char*>(word.c_str()));
  plan->argv.push_back(nullptr);
  for (std::string& e : plan->env) plan->envp.push_back(e.data());
  plan->envp.push_back(nullptr);
}

// Only async-signal-safe calls: everything it reads was made before fork.
[[noreturn]] void StartChild(const DriverRun& run, const ChildPlan& plan, pid_t parent, int report_fd,
                             int status_fd) {
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
  if (dup2(report_fd, STDERR_FILENO) < 0) _exit(127);
  for (int sig : kForwarded) signal(sig, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = plan.start_errno;
  if (err == 0 && run.cwd_fd >= 0) {
    if (fchdir(run.cwd_fd) != 0) err = errno;
  } else if (err == 0 && !run.cwd.empty() && chdir(run.cwd.c_str()) != 0) {
    err = errno;
  }
  if (err == 0) {
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    err = errno;
  }
  ssize_t ignored = write(status_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

void HoldEndingSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : kForwarded) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
}

int RunDriver(const DriverRun& run, std::string* error) {
  if (run.argv.empty()) {
    *error = "no driver";
    return 127;
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : kForwarded) sigaddset(&mask, sig);
  sigaddset(&mask, SIGCHLD);
  // Blocked from here on and left blocked: a signal that comes after the
  // driver ended must not cut the adapter off before it has written the log.
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  int signal_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  int report[2] = {-1, -1};
  int status[2] = {-1, -1};
  if (signal_fd < 0 || pipe2(report, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
    *error = std::string("cannot set up the driver run: ") + strerror(errno);
    for (int fd : {signal_fd, report[0], report[1], status[0], status[1]}) {
      if (fd >= 0) close(fd);
    }
    return 127;
  }
  ChildPlan plan;
  MakePlan(run, &plan);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) StartChild(run, plan, parent, report[1], status[1]);
  close(report[1]);
  close(status[1]);
  if (pid < 0) {
    *error = std::string("cannot start ") + run.argv[0] + ": " + strerror(errno);
    close(report[0]);
    close(status[0]);
    close(signal_fd);
    return 127;
  }
  int start_errno = 0;
  ssize_t got;
  do {
    got = read(status[0], &start_errno, sizeof start_errno);
  } while (got < 0 && errno == EINTR);
  close(status[0]);
  bool started = got != static_cast<ssize_t>(sizeof start_errno);
  fcntl(report[0], F_SETFL, fcntl(report[0], F_GETFL) | O_NONBLOCK);
  fcntl(report[0], F_SETPIPE_SZ, kReportPipeBytes);  // a smaller pipe only costs wake-ups

  int report_fd = report[0];
  bool exited = false;
  int wait_status = 0;
  std::vector<char> buffer(kReportRead);
  int64_t gather_until = 0;  // the report is not read before this time
  auto drain = [&] {
    for (;;) {
      ssize_t n = read(report_fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (run.on_report) run.on_report(std::string_view(buffer.data(), static_cast<size_t>(n)));
        gather_until = NowMs() + kReportGatherMs;
        continue;
      }
      if (n == 0 || (errno != EINTR)) {
        if (n == 0) {
          close(report_fd);
          report_fd = -1;
        }
        return;
      }
    }
  };
  while (!exited) {
    pollfd fds[3];
    int count = 0;
    fds[count++] = {signal_fd, POLLIN, 0};
    int report_index = -1;
    int timeout = -1;
    if (report_fd >= 0) {
      const int64_t gather_left = gather_until - NowMs();
      if (gather_left > 0) {
        timeout = static_cast<int>(gather_left);
      } else {
        report_index = count;
        fds[count++] = {report_fd, POLLIN, 0};
      }
    }
    int watch_index = -1;
    if (run.watch_fd >= 0) {
      watch_index = count;
      fds[count++] = {run.watch_fd, POLLIN, 0};
    }
    if (poll(fds, static_cast<nfds_t>(count), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The watch first: it must act while the driver is still busy.
    if (watch_index >= 0 && (fds[watch_index].revents & POLLIN) && run.on_watch) run.on_watch();
    if (report_index >= 0 && fds[report_index].revents != 0) drain();
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;
      while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo != SIGCHLD) kill(pid, static_cast<int>(info.ssi_signo));
      }
      pid_t done;
      do {
        done = waitpid(pid, &wait_status, WNOHANG);
      } while (done < 0 && errno == EINTR);
      if (done == pid) exited = true;
    }
  }
  if (!exited) {
    // poll failed: nothing left to do but wait.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  // What the driver wrote before it ended; a grandchild holding the pipe
  // open does not keep us waiting.
  if (report_fd >= 0) {
    if (run.watch_fd >= 0 && run.on_watch) run.on_watch();
    drain();
    if (report_fd >= 0) close(report_fd);
  }
  close(signal_fd);

  if (!started) {
    *error = std::string("cannot start ") + run.argv[0] + ": " + strerror(start_errno);
    return 127;
  }
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 128;
}

}  // namespace qelmo
