// Starting one program and waiting for it.
//
// Standard descriptors by Attach:
//   kLocal         the door's stdin, stdout and stderr;
//   kLocalNoInput  stdin /dev/null, stdout and stderr the door's;
//   kCaller        stdin and stdout the caller's descriptor; stderr the
//                  door's, or /dev/null when that is the caller's line too,
//                  so a driver's messages never land in its data stream.
// The descriptors a child gets are made blocking while it runs (a program
// expects blocking standard descriptors; the flag lives in the open file the
// door shares) and get their flags back afterwards. No other descriptor
// reaches a child. The child starts with default signal dispositions and an
// empty signal mask.
//
// Each child runs in its own process group. When its stdin or stdout is the
// terminal the door holds in the foreground, the child's group is the
// foreground while it runs (so it may read keys; ^C reaches the child), and
// the door takes the terminal back afterwards.
//
// The wait never spins: it sleeps in poll on the child's pidfd and wakes for
// (a) a hang-up signal (signals.h: SIGHUP, SIGTERM, SIGINT, SIGQUIT), (b) a
// hang-up of the caller's descriptor with kCaller (polled without reading),
// (c) `line_dropped`, asked about once a second (the carrier of a serial
// line). On any of them the door ends the child's group: SIGTERM, SIGKILL
// kGraceSeconds later if it is still there, and SIGKILL to whatever is left
// in the group once the child has ended; the result is then 128 + the last
// signal sent, whatever the child itself returned. A `line_dropped` that
// throws ends the group the same way; the exception then leaves SpawnAndWait.
//
// A child also gets SIGKILL from the kernel when the door dies (a door killed
// with SIGKILL). What can remain: grandchildren that left the child's
// process group or started a new session, and grandchildren still running
// after the child ended by itself (they are not looked for).
#ifndef QELMO_PLATFORM_PROCESS_CONTROL_H_
#define QELMO_PLATFORM_PROCESS_CONTROL_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"
#include "platform/program_report.h"

namespace qelmo {

// Seconds between the SIGTERM and the SIGKILL that end a child's group.
inline constexpr int kGraceSeconds = 3;

struct ChildOptions {
  Attach attach = Attach::kLocal;
  int caller_fd = -1;  // with Attach::kCaller
  // Asked while the child runs; true ends it (see above).
  std::function<bool()> line_dropped;
  // The child's environment ("NAME=value" each); empty means the door's own.
  std::vector<std::string> environment;
  // When set, the child's stderr is a pipe: what comes through it goes on
  // to where stderr would have gone (nowhere when that is the caller's
  // line) and into `report`. Read while the child runs, at most every
  // kReportGatherMs, so a program that rewrites a progress line for every
  // block does not wake the door for each; what is left when the child
  // ends is read without waiting for whoever else holds the pipe.
  ProgramReport* report = nullptr;
};

inline constexpr int kReportGatherMs = 20;

// Starts `host_path` with `argv` (argv[0] included) and waits. Returns the
// exit code, 128 + signal, or -1 when it could not be started (errno kept).
int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, const ChildOptions& options);
int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd);

// The door's environment with `name` set to `value` (added or replaced).
std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value);

// Sets `name` to `value` in an environment of "NAME=value" entries (added,
// or replacing every entry of that name).
void SetVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_PROCESS_CONTROL_H_
