/*
 * Runs a program with its two output streams captured, and searches /proc for processes by command
 * line. RunIn makes a pipe per stream, forks, drains both pipes to end of file and only then reaps
 * the child, because a child blocked on a full pipe would not exit. NoProcessMentions repeats the
 * /proc scan every 10 ms until it finds no match or gives up.
 */
#include "tests/support/program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

bool MentionedNow(const std::string& part) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // A process may end between readdir and this read; its command line then comes back as "".
    std::string cmdline = ReadWholeFile(std::string("/proc/") + entry->d_name + "/cmdline");
    // The kernel separates arguments with NUL bytes. As spaces, they let `part` span arguments:
    // "sz", "-b" is found by "sz -b".
    for (char& c : cmdline) {
      if (c == '\0') c = ' ';
    }
    if (cmdline.find(part) != std::string::npos) found = true;
  }
  closedir(proc);
  return found;
}

}  // namespace

ProgramRun RunIn(const std::string& dir, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  std::vector<char*> args;
  // These pointers borrow argv's strings, which outlive both the fork and the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // 120 means the directory could not be entered and 121 that the exec failed, so a test can
    // tell them apart.
    if (chdir(dir.c_str()) != 0) _exit(120);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // The copies made by dup2 lack close-on-exec, so they survive execv while the original pipe
    // ends close.
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(args[0], args.data());
    _exit(121);
  }
  // While the parent held a write end, read would not report end of file and the loop below would
  // not finish.
  close(out[1]);
  close(err[1]);
  ProgramRun run;
  // Both pipes at once, so a program that fills one is never stuck.
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream stays in the array without waking
        // the loop.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by signal 9 gives 137.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

bool NoProcessMentions(const std::string& part) {
  for (int i = 0; i < 500; ++i) {
    if (!MentionedNow(part)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace qelmo
