#include "xfer/driver_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/program_search.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace qelmo {
namespace {

constexpr int kForwarded[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// lrzsz rewrites its progress line for every block, thousands of small
// writes a second. After each read the report is left to gather for a
// while and then taken in one large read, so the adapter wakes a few times
// a second instead of once per line. The pipe is made big enough to hold
// what gathers meanwhile (a full pipe only makes the driver wait the rest
// of the pause: sz says some 60 KB per MB sent, over 200 KB in a pause on a
// fast line); the driver's end still wakes the wait at once.
constexpr size_t kReportRead = 65536;
constexpr int kReportGatherMs = 20;
constexpr int kReportPipeBytes = 1024 * 1024;

// The adapter's environment with the run's own settings in place of
// inherited ones.
std::vector<std::string> DriverEnvironment(const DriverRun& run) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& entry : run.extra_env) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string prefix = entry.substr(0, eq + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    env.push_back(entry);
  }
  return env;
}

// The driver's PATH: the one in the environment it gets.
std::string DriverSearchPath(const std::vector<std::string>& env) {
  std::string path_value = kDefaultPath;
  for (const std::string& e : env) {
    if (e.compare(0, 5, "PATH=") == 0) path_value = e.substr(5);
  }
  return path_value;
}

}  // namespace

void HoldEndingSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : kForwarded) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
}

Result<int> RunDriver(const DriverRun& run) {
  if (run.argv.empty()) {
    return Status::Error("no driver");
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : kForwarded) sigaddset(&mask, sig);
  sigaddset(&mask, SIGCHLD);
  // Blocked from here on and left blocked: a signal that comes after the
  // driver ended must not cut the adapter off before it has written the log.
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  UniqueFd signal_fd(signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK));
  PipeFds report;
  if (!signal_fd || !MakePipe(&report)) {
    return StatusFromErrno(errno, "cannot set up the driver run");
  }
  SpawnOptions spawn;
  spawn.environment = DriverEnvironment(run);
  int find_errno = 0;
  spawn.program = FindExecutable(run.argv[0], DriverSearchPath(spawn.environment), &find_errno);
  if (spawn.program.empty()) {
    return StatusFromErrno(find_errno, "cannot start " + run.argv[0]);
  }
  spawn.argv = run.argv;
  spawn.stderr_fd = report.write_end.get();
  spawn.group = ChildGroup::kInherit;
  spawn.death_signal = SIGTERM;
  spawn.working_dir = run.cwd;
  spawn.working_dir_fd = run.cwd_fd;
  ChildProcess child;
  int start_errno = 0;
  const bool started = Spawn(spawn, &child, &start_errno);
  report.write_end.reset();
  if (!started) {
    return StatusFromErrno(start_errno, "cannot start " + run.argv[0]);
  }
  UniqueFd report_fd = std::move(report.read_end);
  fcntl(report_fd.get(), F_SETFL, fcntl(report_fd.get(), F_GETFL) | O_NONBLOCK);
  fcntl(report_fd.get(), F_SETPIPE_SZ, kReportPipeBytes);  // a smaller pipe only costs wake-ups

  bool exited = false;
  std::vector<char> buffer(kReportRead);
  int64_t gather_until = 0;  // the report is not read before this time
  auto drain = [&] {
    for (;;) {
      ssize_t n = read(report_fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        if (run.on_report) run.on_report(std::string_view(buffer.data(), static_cast<size_t>(n)));
        gather_until = MonotonicMs() + kReportGatherMs;
        continue;
      }
      if (n == 0 || (errno != EINTR)) {
        if (n == 0) report_fd.reset();
        return;
      }
    }
  };
  while (!exited) {
    pollfd fds[3];
    int count = 0;
    fds[count++] = {signal_fd.get(), POLLIN, 0};
    int report_index = -1;
    int timeout = -1;
    if (report_fd) {
      const int64_t gather_left = gather_until - MonotonicMs();
      if (gather_left > 0) {
        timeout = static_cast<int>(gather_left);
      } else {
        report_index = count;
        fds[count++] = {report_fd.get(), POLLIN, 0};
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
      while (read(signal_fd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo != SIGCHLD) child.Signal(static_cast<int>(info.ssi_signo));
      }
      exited = child.Ended();
    }
  }
  // Reaped here; when poll failed, nothing is left to do but wait.
  int code = child.Reap();
  if (code < 0) code = 128;  // the status was lost: no success to report
  // What the driver wrote before it ended; a grandchild holding the pipe
  // open does not keep us waiting.
  if (report_fd) {
    if (run.watch_fd >= 0 && run.on_watch) run.on_watch();
    drain();
  }
  return code;
}

}  // namespace qelmo
