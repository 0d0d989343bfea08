// Small helpers for tests that start programs and check what became of
// them, and for test data: they only wait (bounded), asserting nothing about
// time.
#ifndef QELMO_TESTS_SUPPORT_TEST_PROCESSES_H_
#define QELMO_TESTS_SUPPORT_TEST_PROCESSES_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qelmo {

// Writes an executable "#!/bin/sh" script `name` into `dir`; its full path.
std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& body);

// The number in a file a program writes ("123\n"), once it is there; -1
// when it does not appear within 30 s.
pid_t WaitForPidFile(const std::string& path);

// The process has ended (gone, or a zombie nobody reaps): waits up to 5 s,
// since a killed process is finished by the kernel a moment after the
// signal is sent.
bool ProcessGone(pid_t pid);

// Starts `argv` (argv[0] a path or a name on PATH) in `cwd` as a program
// on a line: stdin and stdout on `link_fd`, stderr on `err_fd` (-1:
// /dev/null), the "NAME=value" entries of `env` and LC_ALL=C added to our
// environment, in a process group of its own (so a test can see that
// nothing of it is left). Its pid; an exec failure ends it with 121.
pid_t StartOnLine(const std::vector<std::string>& argv, int link_fd, const std::string& cwd, int err_fd = -1,
                  const std::vector<std::string>& env = {});

// Waits for the child `pid` to end: its exit code, or 128 + the signal
// that ended it.
int WaitForChild(pid_t pid);

// The process has gone to sleep in a system call (waiting for a lock, a
// pipe, a timer: whatever it waits for), within 30 s; false when it did
// not, or ended.
bool WaitUntilAsleep(pid_t pid);

// Lock requests waiting in the kernel (blocked fcntl or flock calls) on the
// file `path`, as /proc/locks lists them; -1 when `path` cannot be found.
int BlockedLockRequests(const std::string& path);

// Waits until at least `count` lock requests wait on `path`, within 30 s.
bool WaitForBlockedLockRequests(const std::string& path, int count);

// `size` bytes of reproducible, incompressible data for transfer tests.
std::string Payload(size_t size, int seed);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_TEST_PROCESSES_H_
