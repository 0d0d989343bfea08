// The door's own small DOS-style command interpreter. It runs the command
// lines and batch files the door writes ("dl.bat", "s.bat", protocol and
// tape commands, "del" / "REN" of the tools) on a Linux host, and never hands
// any text to /bin/sh: every program is started directly with fork/exec, so
// ";", "|", ">", "$(...)" and backticks in a line are plain argument text.
//
// A line is split into words as SplitCommandLine does (command_split.h). A
// leading "@" suppresses the echo of that batch line. Besides the built-ins
// of dos_builtins.h (X:, CD, DEL, REN, COPY) the executor knows:
//   ECHO OFF | ECHO ON | ECHO | ECHO text | ECHO.   REM ...   :label
//   CALL prog [args]   runs a batch file and comes back (16 deep at most)
//   EXIT               ends the whole run
// Messages (and ECHO output, and the echo of batch lines) go to the local
// side through the `LocalSink`, by default the door's stderr.
//
// Any other line names a program, found as program_search.h describes (the
// door's helper directory first, never the current directory: the door runs
// its own batch files by the exact host path it wrote) and started as
// process_control.h describes (own process group; the wait ends the group
// on a hang-up signal, a caller hang-up or a dropped line).
//
// A batch file (".bat", any case) runs in this interpreter; echo is on when
// a run starts. Naming another batch file from a batch line passes control to
// it for good (DOS: the first batch does not continue); CALL returns.
// %-variables are not expanded.
//
// Arguments of native programs that are DOS paths on a mapped drive
// ("X:\..." or "X:/...", also after a leading "@", as in @C:\DOOR\DL.LST)
// reach the program as host paths; all other arguments pass unchanged.
//
// Exit code of Run: that of the last program the line or batch started (0
// when none). A program killed by a signal gives 128 + signal. A program that
// cannot be found or started prints "Bad command or file name" on the local
// side and gives 127. Built-ins leave the code alone, as in DOS.
#ifndef QELMO_PLATFORM_DOS_COMMAND_H_
#define QELMO_PLATFORM_DOS_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"
#include "platform/command_split.h"
#include "platform/dos_builtins.h"
#include "platform/process_control.h"
#include "platform/program_report.h"
#include "platform/program_search.h"

namespace qelmo {

// Writes to the door's stderr.
LocalSink StderrSink();

// The host form of a program argument that is a DOS path on a mapped drive
// (keeping a leading "@"); every other argument unchanged.
std::string TranslateArgument(std::string_view argument);

class DosCommandInterpreter : public CommandRunner {
 public:
  DosCommandInterpreter();
  explicit DosCommandInterpreter(LocalSink local);

  int Run(const std::string& command_line, Attach attach, int caller_fd = -1) override;
  int RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd = -1) override;
  int RunShell() override;
  void SetLineCheck(std::function<bool()> line_dropped) override { line_dropped_ = std::move(line_dropped); }
  void SetChildEnvironment(std::vector<std::pair<std::string, std::string>> variables) override {
    child_variables_ = std::move(variables);
  }
  void SetReport(ProgramReport* report) override { report_ = report; }

  // The code the last Run or RunShell returned.
  int last_exit_code() const { return last_exit_code_; }

 private:
  // How the programs of one run start: the search path (the door's helper
  // directory first) and the PATH children see, the line check.
  ChildOptions Options(Attach attach, int caller_fd, std::string* search_path) const;

  // The local side: `local_`, and the report while one is set.
  LocalSink Sink() const;

  LocalSink local_;
  ProgramReport* report_ = nullptr;
  std::function<bool()> line_dropped_;
  std::vector<std::pair<std::string, std::string>> child_variables_;
  int last_exit_code_ = 0;
};

// The door's two-halves exit-code watch: construct it before running an
// outside program (start watching), run through Run, then Stop() gives the
// exit code of the last program that ended while watching, 0 when none did.
// Works with any CommandRunner, so the door's tests can use a fake.
class ExitCodeCapture {
 public:
  ExitCodeCapture() = default;
  int Run(CommandRunner& runner, const std::string& command_line, Attach attach,
          int caller_fd = -1) {
    code_ = runner.Run(command_line, attach, caller_fd);
    return code_;
  }
  int Stop() const { return code_; }

 private:
  int code_ = 0;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_COMMAND_H_
