// Runs a DOS-style command line or batch file and waits for it. Built-ins
// (ECHO, X:, CD/CHDIR, DEL/ERASE, REN/RENAME, COPY) run in-process; every
// other line starts a program directly with exec, never through /bin/sh, so
// no text a caller typed can become shell syntax.
//
// The exit code returned is that of the last program the line or batch
// started (0 when none); a program that cannot be started yields a nonzero
// code and a message on the local side.
#ifndef QELMO_PLATFORM_COMMAND_RUNNER_H_
#define QELMO_PLATFORM_COMMAND_RUNNER_H_

#include <string>

namespace qelmo {

enum class Attach {
  kLocal,   // inherits the sysop's terminal (the door's own stdin/stdout/stderr)
  kCaller,  // stdin and stdout are the caller's link descriptor
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // `caller_fd` is used with Attach::kCaller only.
  virtual int Run(const std::string& command_line, Attach attach, int caller_fd = -1) = 0;
  // The sysop's interactive shell ($SHELL, else /bin/sh) on the local terminal.
  virtual int RunShell() = 0;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_COMMAND_RUNNER_H_
