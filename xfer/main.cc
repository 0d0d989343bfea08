// qelmo-xfer: the transfer adapter between the door and lrzsz (see
// xfer/xfer_run.h). Only the words before the driver are the adapter's own
// options (--send, --receive, --help, --version); everything after the
// driver word is the driver's and passes through untouched.
#include <signal.h>
#include <sys/prctl.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/program_options.h"
#include "xfer/xfer_run.h"

namespace {

constexpr char kHelp[] = R"(Runs an lrzsz protocol driver (sz, sb, sx to send; rz, rb, rx to receive, or
their l-prefixed names; any other driver after --send or --receive) on the
caller's line, which is the adapter's standard input and output, and writes
the transfer log the door reads to the file DSZLOG names: one line per file,
"z" sent whole, "Z" received whole and stored, "E" failed, skipped or refused.
The driver's report is copied to the adapter's standard error (the sysop's
side), never to the line.

  qelmo-xfer sz -b C:\FILES\UTILS\PKZ204G.ZIP @C:\BBS\DL.LST
  qelmo-xfer rz -b            receive into the current directory (restricted)
  qelmo-xfer rz NAME          store the one received file as NAME

Adapter options (before the driver only):
  --send, --receive  the direction of a driver not named above
  -h, --help         this text
  -V, --version      the program's version
Every word after DRIVER goes to the driver (verbosity options are dropped;
receiving refuses -y, -+, -r, -U, -C). FILE is a DOS path through the drive
map or a host path; @LIST names a file listing one file per line.

Environment:
  DSZLOG         the transfer log to write (DOS or host path); unset: no log
  QELMO_DRIVE_X  host directory of DOS drive X:
  PATH           where the driver is found
  TMPDIR         scratch space for a received NAME

Exit codes:
  0      all files transferred
  1      some files failed, were refused or could not be logged
  2      a command line the adapter cannot carry out (nothing transferred)
  127    the driver cannot be started
  128    the driver reported a protocol failure
  128+N  the driver ended by signal N

See qelmo-xfer(1).
)";

constexpr qelmo::ProgramText kProgram = {
    "qelmo-xfer", "qelmo-xfer [--send | --receive] DRIVER [OPTIONS] [FILE | @LIST | NAME]...", kHelp};

// -1 when the words go on to the adapter; else the exit code.
int CheckOwnOptions(const std::vector<std::string>& words) {
  bool direction = false;
  for (const std::string& word : words) {
    if (qelmo::ClassifyOption(word) == qelmo::StandardOption::kNone) return -1;  // the driver
    if (word == "--send" || word == "--receive") {
      if (direction) return qelmo::UsageError(kProgram, "more than one direction given", std::cerr);
      direction = true;
      continue;
    }
    return qelmo::AnswerOption(kProgram, word, std::cout, std::cerr);
  }
  return qelmo::UsageError(kProgram, "no protocol driver given", std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const int code = CheckOwnOptions(words); code >= 0) return code;
  // The door started us; should it go away without ending our group, the
  // hang-up is passed on to the driver like any other.
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  // A local side that went away must not end the adapter before the driver.
  signal(SIGPIPE, SIG_IGN);
  return qelmo::RunXfer(words);
}
