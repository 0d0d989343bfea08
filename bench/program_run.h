// A reference program run as the bench runs the door: started straight
// (fork and exec, no shell), its output either dropped or read by the bench
// from a socketpair as the door's line is read, and waited for with wait4
// for its peak memory. Output to /dev/null is not a fair reference for a
// search: GNU grep notices it and stops at the first match.
#ifndef QELMO_BENCH_PROGRAM_RUN_H_
#define QELMO_BENCH_PROGRAM_RUN_H_

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bench/paired.h"

namespace qelmo::bench {

struct ProgramRun {
  double seconds = -1;  // exec to end (and, when read, to the output's end)
  long peak_kb = -1;    // ru_maxrss
  size_t bytes = 0;     // output read
  size_t lines = 0;     // LF in the output read
  int exit_code = -1;
};

enum class Output { kDropped, kRead };

inline ProgramRun RunProgram(const std::vector<std::string>& argv, Output output = Output::kRead,
                             const std::string& dir = "") {
  ProgramRun r;
  int sv[2] = {-1, -1};
  if (output == Output::kRead && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const Steady::time_point start = Steady::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(output == Output::kRead ? sv[1] : null_fd, 1);
    dup2(null_fd, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return r;
  if (output == Output::kRead) {
    close(sv[1]);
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
