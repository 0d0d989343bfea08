#include "checkers/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/child_wait.h"
#include "platform/program_search.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace qelmo {

std::string FindTool(std::string_view name, std::string_view path_list) { return FindExecutable(name, path_list); }

Result<ToolRunResult> RunChild(const std::vector<std::string>& argv, const ToolRunOptions& options) {
  if (argv.empty()) {
    return Status::Error("no program named");
  }
  const char* path_env = std::getenv("PATH");
  std::string program = FindTool(argv[0], path_env != nullptr ? path_env : "");
  if (program.empty()) {
    return Status::Error(argv[0] + " not found on PATH");
  }

  SpawnOptions spawn;
  spawn.program = program;
  spawn.argv = argv;
  spawn.working_dir = options.working_dir;
  spawn.group = ChildGroup::kOwnSession;
  spawn.death_signal = SIGKILL;  // dies with the checker, even one killed outright
  spawn.cpu_seconds = options.cpu_seconds > 0 ? static_cast<rlim_t>(options.cpu_seconds) : 0;
  // No core file from a tool that crashes or meets its CPU bound: it runs
  // where the caller's uploads lie.
  spawn.no_core_file = true;
  spawn.stdin_fd = kDevNull;
  PipeFds out_pipe;
  PipeFds message_pipe;
  const bool joined = options.capture_stdout && options.capture_stderr;
  if ((options.capture_stdout && !MakePipe(&out_pipe)) || (!joined && !MakePipe(&message_pipe))) {
    return Status::Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  spawn.stdout_fd = options.capture_stdout ? out_pipe.write_end.get() : message_pipe.write_end.get();
  spawn.stderr_fd = joined ? out_pipe.write_end.get() : message_pipe.write_end.get();

  // Orphaned helpers of the tool are re-parented to us, so that the whole
  // group can be reaped below.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ChildProcess child;
  int spawn_errno = 0;
  const bool started = Spawn(spawn, &child, &spawn_errno);
  out_pipe.write_end.reset();
  message_pipe.write_end.reset();
  if (!started) {
    return Status::Error(std::string("cannot start ") + program + ": " + std::strerror(spawn_errno));
  }

  ToolRunResult result;
  UniqueFd out_fd = std::move(out_pipe.read_end);
  UniqueFd message_fd = std::move(message_pipe.read_end);
  auto take_output = [&](std::string_view piece) {
    const unsigned long long before = result.output_bytes;
    result.output_bytes += piece.size();
    const size_t room = options.capture_limit - std::min(options.capture_limit, result.output.size());
    result.output.append(piece.substr(0, room));
    const bool over_bound = options.output_bound > 0 && result.output_bytes > options.output_bound;
    if (options.output_sink) {
      // Only what lies within the bound is handed on.
      size_t keep = piece.size();
      if (over_bound) keep = static_cast<size_t>(options.output_bound - std::min(options.output_bound, before));
      if (keep > 0 && !options.output_sink(piece.substr(0, keep))) {
        result.stopped_by = "output not stored";
        return false;
      }
    }
    if (over_bound) {
      result.stopped_by = "output limit (" + std::to_string(options.output_bound) + " bytes)";
      return false;
    }
    return true;
  };
  auto take_messages = [&](std::string_view piece) {
    const size_t room = kMessageCap - std::min(kMessageCap, result.messages.size());
    result.messages.append(piece.substr(0, room));
    return true;
  };
  // The output first, then the messages.
  ChildWaitOptions wait;
  if (out_fd) wait.outputs.push_back({out_fd.get(), take_output});
  if (message_fd) wait.outputs.push_back({message_fd.get(), take_messages});
  wait.time_limit_ms = options.wall_seconds * 1000;
  // The tool has ended (a zombie, so its group id cannot be reused): what it
  // left running in its group goes with it, which also ends their hold on
  // the output pipe.
  wait.kill_group_when_ended = true;
  wait.read_until_closed = true;
  const ChildWaitResult waited = WaitForChild(child, wait);
  const int wait_errno = errno;  // a lost status's (Reap keeps it)
  if (waited.stop == ChildStop::kTimeLimit) {
    result.stopped_by = "time limit (" + std::to_string(options.wall_seconds) + " s)";
  }
  out_fd.reset();
  message_fd.reset();

  const int code = waited.code;
  // The group's other members, now our children or our children's: each is
  // dead or dying, so this ends.
  for (;;) {
    pid_t other = waitpid(-child.pid(), nullptr, 0);
    if (other > 0 || (other < 0 && errno == EINTR)) continue;
    break;
  }
  if (waited.stop == ChildStop::kWaitFailed) {
    return Status::Error(std::string("cannot wait for ") + program + ": " + std::strerror(waited.wait_errno));
  }
  if (code < 0) {
    return Status::Error(std::string("lost track of ") + program + ": " + std::strerror(wait_errno));
  }
  result.signal = child.end_signal();
  if (result.signal == 0) {
    result.exit_code = code;
  } else {
    const struct rusage& usage = child.usage();
    long long cpu_used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    if (result.stopped_by.empty() && options.cpu_seconds > 0 &&
        (result.signal == SIGXCPU || (result.signal == SIGKILL && cpu_used >= options.cpu_seconds))) {
      result.stopped_by = "CPU limit (" + std::to_string(options.cpu_seconds) + " s)";
    }
  }
  return result;
}

}  // namespace qelmo
