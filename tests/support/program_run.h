// Running a built program or a tool to completion with stdout and stderr
// kept apart, for tests of the helper programs (scan, zzap) on real files.
#ifndef QELMO_TESTS_SUPPORT_PROGRAM_RUN_H_
#define QELMO_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <map>
#include <string>
#include <vector>

namespace qelmo {

struct ProgramRun {
  int code = -1;    // the exit code, or 128 + the signal that ended it
  std::string out;  // the program's stdout: the caller's side when the door attaches it
  std::string err;  // its stderr: the sysop's side
};

// Runs `argv` (argv[0] a full path) in `dir` with stdin /dev/null and `env`
// added to ours (an empty value unsets).
ProgramRun RunIn(const std::string& dir, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env = {});

// True when no process has `part` in its command line (waits up to 5 s for
// killed processes to be finished by the kernel).
bool NoProcessMentions(const std::string& part);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_PROGRAM_RUN_H_
