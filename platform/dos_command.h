// The door's own small DOS-style command interpreter. It runs the command
// lines and batch files the door writes ("dl.bat", "s.bat", protocol and
// tape commands, "del" / "REN" of the tools) on a Linux host, and never hands
// any text to /bin/sh: every program is started directly with fork/exec, so
// ";", "|", ">", "$(...)" and backticks in a line are plain argument text.
//
// A line is split into words at blanks and tabs; double quotes group blanks
// into a word and are removed ("" gives an empty word). A leading "@"
// suppresses the echo of that batch line. Built-ins (names in any case):
//   ECHO OFF | ECHO ON | ECHO | ECHO text | ECHO.   REM ...   :label
//   X:                 change to drive X (stays when the cwd is already on X,
//                      else goes to X's root; one cwd, not one per drive)
//   CD | CHDIR [dir]   print the cwd in DOS form, or change to dir (DOS or
//                      host path, any case); "CD\" and "CD.." work too
//   DEL | ERASE path   wildcards * and ? in the last component, matched as
//                      FindFirst does (MatchesDosPattern; dot-files are
//                      hidden and left alone)
//   REN | RENAME src dst   src any case, may hold wildcards; dst is a bare
//                      name (wildcards take the source's characters), put in
//                      src's directory; an existing dst is never overwritten
//   COPY src [dst]     file to file or into a directory, keeping the mtime
//   CALL prog [args]   runs a batch file and comes back (16 deep at most)
//   EXIT               ends the whole run
// Messages (and ECHO output, and the echo of batch lines) go to the local
// side through the `LocalSink`, by default the door's stderr.
//
// Any other line names a program. Lookup ignores case, and a ".EXE", ".COM"
// or ".BAT" suffix may be present or absent ("Scan.exe" finds scan.exe,
// SCAN.EXE or scan). A name with a directory part (C:\TOOLS\DSZ.EXE,
// ./prog, /usr/bin/sz) is looked up in that directory only. A bare name is
// looked up along PATH; the current directory is searched first only for a
// name written with ".BAT" (the door's own "dl.bat" and "s.bat"). Callers
// upload into the directories programs run in, so a file that arrived there
// must never stand in for a configured program such as "Scan.exe".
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
//
// Attach::kLocal: the child inherits stdin/stdout/stderr. Attach::kCaller:
// stdin and stdout are the caller's descriptor (made blocking while the child
// runs, restored afterwards); stderr stays the door's. No other descriptor
// reaches a child. The door blocks in waitpid meanwhile, with SIGINT and
// SIGQUIT ignored (as system() does); the child starts with default signal
// dispositions and an empty signal mask.
#ifndef QELMO_PLATFORM_DOS_COMMAND_H_
#define QELMO_PLATFORM_DOS_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"

namespace qelmo {

// Receives every text the interpreter shows on the local side; texts carry
// their own "\r\n".
using LocalSink = std::function<void(std::string_view)>;

// Writes to the door's stderr.
LocalSink StderrSink();

// The words of a command line (see above). Empty or blank lines give none.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The new name for `source_name` under REN's `target_pattern`: in each part
// (name, extension) "?" takes the source's character at that place and "*"
// the rest of the source's part; other characters stand as written.
std::string RenameTarget(std::string_view source_name, std::string_view target_pattern);

struct ProgramLocation {
  std::string host_path;
  bool batch = false;  // a ".bat" file, run by the interpreter
};

// Finds a program as described above; `path_list` is PATH's value (colon-
// separated host directories). False when nothing fits.
bool FindProgram(std::string_view name, std::string_view path_list, ProgramLocation* found);

// The host form of a program argument that is a DOS path on a mapped drive
// (keeping a leading "@"); every other argument unchanged.
std::string TranslateArgument(std::string_view argument);

// Starts `host_path` with `argv` (argv[0] included) and waits. Returns the
// exit code, 128 + signal, or -1 when it could not be started (errno kept).
int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd);

// Built-ins, usable alone. `args` are the words after the command name.
// Each returns 0 or a DOS error code and reports failures on `out` with the
// DOS message ("File not found", "Duplicate file name or file not found",
// "Invalid directory", "Invalid drive", ...).
int DosChangeDrive(char drive, const LocalSink& out);
int DosChangeDir(const std::vector<std::string>& args, const LocalSink& out);
int DosDelete(const std::vector<std::string>& args, const LocalSink& out);
int DosRename(const std::vector<std::string>& args, const LocalSink& out);
int DosCopy(const std::vector<std::string>& args, const LocalSink& out);

// The DOS form of the current directory ("C:\BBS"; a host path when the cwd
// is on no mapped drive).
std::string DosCurrentDir();

class DosCommandInterpreter : public CommandRunner {
 public:
  DosCommandInterpreter();
  explicit DosCommandInterpreter(LocalSink local);

  int Run(const std::string& command_line, Attach attach, int caller_fd = -1) override;
  int RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd = -1) override;
  int RunShell() override;
  void SetLineCheck(std::function<bool()> line_dropped) override { line_dropped_ = std::move(line_dropped); }

  // The code the last Run or RunShell returned.
  int last_exit_code() const { return last_exit_code_; }

 private:
  LocalSink local_;
  std::function<bool()> line_dropped_;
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
