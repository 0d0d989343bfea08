#include "xfer/driver_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/child_wait.h"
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
// while and then taken in large reads, so the adapter wakes a few times
// a second instead of once per line. The pipe is made big enough to hold
// what gathers meanwhile (a full pipe only makes the driver wait the rest
// of the pause: sz says some 60 KB per MB sent, over 200 KB in a pause on a
// fast line); the driver's end still wakes the wait at once.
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
  fcntl(report_fd.get(), F_SETPIPE_SZ, kReportPipeBytes);  // a smaller pipe only costs wake-ups

  ChildWaitOptions wait;
  wait.outputs.push_back({report_fd.get(),
                          [&](std::string_view chunk) {
                            if (run.on_report) run.on_report(chunk);
                            return true;
                          },
                          kReportGatherMs});
  // The watch first: it must act while the driver is still busy; and once
  // more when it has ended, before what it wrote last is read.
  if (run.watch_fd >= 0) {
    wait.watches.push_back({run.watch_fd, POLLIN,
                            [&](short revents) {
                              if ((revents & POLLIN) != 0 && run.on_watch) run.on_watch();
                              return false;
                            },
                            true});
  }
  wait.watches.push_back({signal_fd.get(), POLLIN, [&](short) {
                            signalfd_siginfo info;
                            while (read(signal_fd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                              if (info.ssi_signo != SIGCHLD) child.Signal(static_cast<int>(info.ssi_signo));
                            }
                            return false;
                          }});
  const ChildWaitResult waited = WaitForChild(child, wait);
  // A lost status: no success to report.
  return waited.code < 0 ? 128 : waited.code;
}

}  // namespace qelmo
