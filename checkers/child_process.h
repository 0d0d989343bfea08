// Starting the outside tools the checkers rely on (clamscan, unzip, 7z, lha,
// arj, lsar, unar, zip) and waiting for them.
//
// A tool is started directly (platform/spawn.h), never through a shell, with
// the words it is given and nothing else. A bare tool name is looked up along
// PATH, in absolute directories only (platform/program_search.h): an empty or
// relative PATH entry would mean the current directory, which is where
// callers' uploads lie, so a file found there never stands in for a tool.
//
// The child reads /dev/null, starts a session of its own (so it has no
// controlling terminal and no tool can prompt the sysop or read keys through
// /dev/tty), and is killed when the checker that started it dies, so that no
// tool outlives the door that ran the checker. Nothing a tool prints reaches
// our stdout or stderr as it is: its stdout is captured (capped), and its
// stderr either joins that or is kept apart as its messages (capped; with
// an uncaptured stdout, that goes there too). A tool's messages can name an
// archive's members, whose names the archive's maker chose, so they are ours
// to show in printable form (checker_args.h), never the tool's to write to
// the sysop's terminal or to a caller attached to our stdout.
//
// Every run is bounded: a wall-clock limit (the parent waits on the child's
// pidfd and its output with poll, never spinning), a CPU limit set in the
// child (RLIMIT_CPU: SIGXCPU at the limit, SIGKILL a second later), and
// optionally a limit on the bytes the tool writes to its stdout (how the
// expanded size of a compressed stream is bounded). Past a bound the
// tool's whole process group is killed and the result says which bound
// ended it. Whatever way the tool ends, its process group is killed and
// every member reaped before RunChild returns: the caller becomes a child
// subreaper, so the tool's orphaned helpers are its to reap, and no helper a
// tool left running in its group survives the run.
#ifndef QELMO_CHECKERS_CHILD_PROCESS_H_
#define QELMO_CHECKERS_CHILD_PROCESS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

struct ToolRunOptions {
  bool capture_stdout = false;           // else the child's stdout joins its messages
  bool capture_stderr = false;           // with capture_stdout: its stderr joins the captured stdout
  size_t capture_limit = 64 * 1024;      // bytes kept of a captured stdout; the rest is read and dropped
  std::string working_dir;               // empty: ours
  int wall_seconds = 60;                 // the run is stopped after this long; 0: no limit
  int cpu_seconds = 30;                  // CPU seconds for the tool (each process of it); 0: no limit
  unsigned long long output_bound = 0;   // with capture_stdout: stopped once more than this arrived; 0: no limit
};

// Bytes kept of a tool's messages; the rest is read and dropped.
inline constexpr size_t kMessageCap = 16 * 1024;

struct ToolRunResult {
  bool started = false;  // false: not found, not executable, or fork/exec failed
  int exit_code = -1;    // the exit status when the child exited normally
  int signal = 0;        // the signal that ended it, 0 when it exited
  std::string output;    // captured stdout
  std::string messages;  // the tool's stderr when it does not join `output`, raw (first kMessageCap bytes)
  std::string failure;   // why it did not start, for the local message
  unsigned long long output_bytes = 0;  // all the bytes the tool wrote to a captured stdout
  std::string stopped_by;  // set when a bound ended the run: "time limit (60 s)", "CPU limit (30 s)", ...

  bool ExitedWith(int code) const { return started && stopped_by.empty() && signal == 0 && exit_code == code; }
};

// FindExecutable (platform/program_search.h) under the checkers' name: the
// absolute path of `name` along `path_list`, or "".
std::string FindTool(std::string_view name, std::string_view path_list);

// Starts argv[0] (looked up as FindTool does along $PATH) with `argv` as its
// words and waits for it, within the bounds of `options`.
ToolRunResult RunChild(const std::vector<std::string>& argv, const ToolRunOptions& options = {});

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CHILD_PROCESS_H_
