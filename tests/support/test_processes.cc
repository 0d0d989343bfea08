/*
 * Starts child programs and learns how they fare by polling /proc, pid files and the kernel's lock
 * table. The polling loops sleep between a fixed number of rounds, so a stuck program ends in a
 * failure value; WaitForChild alone blocks until the child ends. Reaping matters too: an ended
 * child stays a zombie until its parent waits for it, and the checks here treat that state as
 * ended.
 */
#include "tests/support/test_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qelmo {
namespace {

bool GoneNow(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the pid exists. A zombie still passes, hence
  // the look at its state below.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain ")", so the last one is sought.
  // In "123 (a) b) Z 1" the state Z lies two characters after it.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

}  // namespace

pid_t StartOnLine(const std::vector<std::string>& argv, int link_fd, const std::string& cwd, int err_fd,
                  const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(link_fd, 0);
    dup2(link_fd, 1);
    if (err_fd < 0) err_fd = open("/dev/null", O_WRONLY);
    if (err_fd >= 0) dup2(err_fd, 2);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    // putenv keeps the pointer, which stays valid here until exec replaces the process. LC_ALL
    // comes afterwards and so overrides an entry in env.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    setenv("LC_ALL", "C", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(121);
  }
  // Parent and child both set the group, so it exists whichever of them runs first.
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitUntilAsleep(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 3000; ++i) {
    const std::string stat = ReadWholeFile(proc + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
    if (stat[close + 2] == 'S') {
      // In a system call, not just between two: /proc/PID/syscall names it
      // ("running" otherwise). Where it cannot be read (no ptrace rights)
      // the state alone has to do.
      const std::string call = ReadWholeFile(proc + "/syscall");
      // A leading -1 means blocked outside a system call, so the loop looks again.
      if (call.empty() || (call.compare(0, 7, "running") != 0 && call.compare(0, 2, "-1") != 0)) return true;
    }
    usleep(2000);
  }
  return false;
}

int BlockedLockRequests(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  // "1: -> OFDLCK ADVISORY  WRITE -1 fe:00:10953655 0 EOF": a request
  // waiting behind lock 1, on device fe:00, inode 10953655.
  char device[64];
  // The spaces at both ends force a whole-field match: inode 109 does not match 1095.
  std::snprintf(device, sizeof device, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const std::string locks = ReadWholeFile("/proc/locks");
  int count = 0;
  size_t start = 0;
  while (start < locks.size()) {
    size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string_view line(locks.data() + start, end - start);
    // Only waiting requests carry the arrow; locks already held are not counted.
    if (line.find(" -> ") != std::string_view::npos && line.find(device) != std::string_view::npos) ++count;
    start = end + 1;
  }
  return count;
}

bool WaitForBlockedLockRequests(const std::string& path, int count) {
  for (int i = 0; i < 3000; ++i) {
    if (BlockedLockRequests(path) >= count) return true;
    usleep(10000);
  }
  return false;
}

std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.Write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

pid_t WaitForPidFile(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    const std::string text = ReadWholeFile(path);
    // The final newline shows the number is complete; without it, "12" could be read while "123"
    // is still being written.
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::atoi(text.c_str()));
    usleep(10000);
  }
  return -1;
}

bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (GoneNow(pid)) return true;
    usleep(10000);
  }
  return false;
}

std::string Payload(size_t size, int seed) {
  std::string data(size, '\0');
  // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. Bits 16 to
  // 23 are taken because the low bits of such a generator repeat quickly. Seed 0 starts at x = 1,
  // and its first byte is 0xC6.
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<char>(x >> 16);
  }
  return data;
}

}  // namespace qelmo
