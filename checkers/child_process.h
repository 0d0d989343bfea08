// Starting the outside tools the checkers rely on (clamscan, unzip, 7z, lha,
// arj, lsar, unar, zip) and waiting for them.
//
// A tool is started directly (platform/spawn.h), never through a shell, and
// a bare name is looked up along PATH in absolute directories only: an empty
// or relative entry would mean the current directory, where callers'
// uploads lie, so a file there never stands in for a tool.
//
// The child reads /dev/null and runs in a session of its own, so no tool can
// prompt the sysop or read keys through /dev/tty. Nothing a tool prints
// reaches our stdout or stderr as it is: its stdout is captured (capped),
// and its stderr joins that or is kept apart as its messages (capped). A
// tool's messages can name an archive's members, whose names the archive's
// maker chose, so they are ours to show in printable form (checker_args.h).
// The tool dies with the checker. Every run is bounded in wall-clock time,
// CPU (RLIMIT_CPU) and, optionally, the bytes it writes (how a compressed
// stream's expansion is bounded); past a bound its whole process group is
// killed and the result says which bound ended it. However the tool ends,
// its group is killed and every member reaped (the caller becomes a child
// subreaper) before RunChild returns.
#ifndef QELMO_CHECKERS_CHILD_PROCESS_H_
#define QELMO_CHECKERS_CHILD_PROCESS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

struct ToolRunOptions {
  bool capture_stdout = false;           // else the child's stdout joins its messages
  bool capture_stderr = false;           // with capture_stdout: its stderr joins the captured stdout
  size_t capture_limit = 64 * 1024;      // bytes kept of a captured stdout; the rest is read and dropped
  std::string working_dir;               // empty: ours
  int wall_seconds = 60;                 // the run is stopped after this long; 0: no limit
  int cpu_seconds = 30;                  // CPU seconds for the tool (each process of it); 0: no limit
  unsigned long long output_bound = 0;   // with capture_stdout: stopped once more than this arrived; 0: no limit
  // With capture_stdout: every piece of the output within output_bound is
  // handed here as it arrives (how expanded data is kept for the scan); a
  // false answer stops the run, "output not stored" in stopped_by.
  std::function<bool(std::string_view)> output_sink;
};

// Bytes kept of a tool's messages; the rest is read and dropped.
inline constexpr size_t kMessageCap = 16 * 1024;

// How a tool that was started ended.
struct ToolRunResult {
  int exit_code = -1;    // the exit status when the child exited normally
  int signal = 0;        // the signal that ended it, 0 when it exited
  std::string output;    // captured stdout
  std::string messages;  // the tool's stderr when it does not join `output`, raw (first kMessageCap bytes)
  unsigned long long output_bytes = 0;  // all the bytes the tool wrote to a captured stdout
  std::string stopped_by;  // set when a bound ended the run: "time limit (60 s)", "CPU limit (30 s)", ...

  bool ExitedWith(int code) const { return stopped_by.empty() && signal == 0 && exit_code == code; }
};

// FindExecutable (platform/program_search.h) under the checkers' name: the
// absolute path of `name` along `path_list`, or "".
std::string FindTool(std::string_view name, std::string_view path_list);

// Starts argv[0] (looked up as FindTool does along $PATH) with `argv` as its
// words and waits for it, within the bounds of `options`. An error, with the
// reason for the local message, when it could not be started (not found,
// not executable, fork or exec failed) or its end was lost.
Result<ToolRunResult> RunChild(const std::vector<std::string>& argv, const ToolRunOptions& options = {});

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CHILD_PROCESS_H_
