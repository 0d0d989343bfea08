// A reference program run as the bench runs the door: started straight
// (fork and exec, no shell), its output either dropped or read by the bench
// from a socketpair as the door's line is read, and waited for with wait4
// for its peak memory. Output to /dev/null is not a fair reference for a
// search: GNU grep notices it and stops at the first match.
#ifndef QELMO_BENCH_PROGRAM_RUN_H_
#define QELMO_BENCH_PROGRAM_RUN_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bench/paired.h"

extern char** environ;

namespace qelmo::bench {

struct ProgramRun {
  double seconds = -1;  // exec to end (and, when read, to the output's end)
  long peak_kb = -1;    // ru_maxrss
  size_t bytes = 0;     // output read
  size_t lines = 0;     // LF in the output read
  int exit_code = -1;
};

enum class Output { kDropped, kRead };

// kSpawn (posix_spawn, a vfork) for times: nothing of the bench's memory
// is copied. kFork for peak memory: a vforked child's ru_maxrss counts the
// high-water mark of the bench's own memory, which it used until its exec
// (grep's peak reads 4.6 MB so, and 2.0 MB forked, as its own VmHWM).
enum class Start { kSpawn, kFork };

inline ProgramRun RunProgram(const std::vector<std::string>& argv, Output output = Output::kRead,
                             const std::string& dir = "", Start how = Start::kSpawn) {
  ProgramRun r;
  int sv[2] = {-1, -1};
  if (output == Output::kRead && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn (a vfork): the figure does not pay for copying the
  // bench's own memory.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output == Output::kRead) {
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const Steady::time_point start = Steady::now();
  pid_t pid = -1;
  if (how == Start::kSpawn) {
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  } else if ((pid = fork()) == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(output == Output::kRead ? sv[1] : null_fd, 1);
    dup2(null_fd, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (output == Output::kRead) close(sv[1]);
  if (pid < 0) {
    if (output == Output::kRead) close(sv[0]);
    return r;
  }
  if (output == Output::kRead) {
    static char buffer[1 << 16];
    for (;;) {
      const ssize_t got = read(sv[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      r.bytes += static_cast<size_t>(got);
      for (ssize_t i = 0; i < got; ++i) r.lines += buffer[i] == '\n';
    }
    close(sv[0]);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.seconds = Seconds(Steady::now() - start);
  r.peak_kb = usage.ru_maxrss;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace qelmo::bench

#endif  // QELMO_BENCH_PROGRAM_RUN_H_
