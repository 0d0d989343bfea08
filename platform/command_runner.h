// Runs a DOS-style command line or batch file and waits for it. Built-ins
// (ECHO, X:, CD/CHDIR, DEL/ERASE, REN/RENAME, COPY) run in-process; every
// other line starts a program directly with exec, never through /bin/sh, so
// no text a caller typed can become shell syntax.
//
// Lines come from CommandLine (command_line.h), which refuses caller text
// that could change what a line does. Programs are looked up on the search
// path with the door's helper directory first and never in the current
// directory; the door names its own batch files by their exact host path.
//
// The exit code returned is that of the last program the line or batch
// started (0 when none); a program that cannot be started yields a nonzero
// code and a message on the local side. A child the door had to end (hang-up
// signal, caller hang-up, dropped line) gives 128 + the signal sent.
#ifndef QELMO_PLATFORM_COMMAND_RUNNER_H_
#define QELMO_PLATFORM_COMMAND_RUNNER_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qelmo {

class ProgramReport;

enum class Attach {
  kLocal,         // inherits the sysop's terminal (the door's own stdin/stdout/stderr)
  kCaller,        // stdin and stdout are the caller's link descriptor
  kLocalNoInput,  // stdout/stderr as kLocal, stdin /dev/null: reads nobody's keys
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // `caller_fd` is used with Attach::kCaller only.
  virtual int Run(const std::string& command_line, Attach attach, int caller_fd = -1) = 0;
  // Starts one program the door names itself, with `argv` as its words
  // (argv[0] is looked up as a command-line program name would be); no word
  // is split, quoted or taken for a built-in.
  virtual int RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd = -1) = 0;
  // Asked while a child runs: true once the caller's line has dropped (the
  // carrier on a serial line). The runner then ends the child's process group.
  virtual void SetLineCheck(std::function<bool()> line_dropped) = 0;
  // Variables ("NAME", value) that the programs started from now on see in
  // their environment, replacing inherited ones of the same name; an empty
  // set goes back to the door's own environment. A runner that starts no
  // real programs may ignore it.
  virtual void SetChildEnvironment(std::vector<std::pair<std::string, std::string>> variables) {
    static_cast<void>(variables);
  }
  // What the programs started from now on say on the local side (their
  // stderr, the runner's own messages) is also kept in `report`, until it
  // is set back to nullptr. A runner that starts no real programs may
  // ignore it.
  virtual void SetReport(ProgramReport* report) { static_cast<void>(report); }
  // The sysop's interactive shell ($SHELL, else /bin/sh) on the local terminal.
  virtual int RunShell() = 0;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_COMMAND_RUNNER_H_
