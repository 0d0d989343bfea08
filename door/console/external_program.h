// Outside programs that talk to the caller: the hand-off of the line and the
// local terminal, and taking both back.
#ifndef QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_
#define QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_

#include <string>
#include <utility>
#include <vector>

#include "door/console/console.h"
#include "door/console/line_settle.h"
#include "platform/command_runner.h"
#include "platform/program_report.h"

namespace qelmo {

struct Console;

struct ExternalProgram {
  // What runs: a command line for the command interpreter, or, when `argv`
  // is not empty, that one program started directly with these words.
  std::string command_line;
  std::vector<std::string> argv;
  // kCaller: on the caller's line (protocol drivers, the archive viewer); on
  // the sysop's terminal in local mode or when the link has no descriptor a
  // program can use. kLocalNoInput: programs that must read nobody's keys
  // (the virus scanner, the tape command). kLocal: the sysop's terminal.
  Attach attach = Attach::kCaller;
  // Variables set in this program's environment only ("NAME", value).
  std::vector<std::pair<std::string, std::string>> environment;
  // When set, what the program and the interpreter say on the local side
  // during the run is also kept here (CommandRunner::SetReport).
  ProgramReport* report = nullptr;
};

// After a program that had the line, the door says and reads nothing until
// the line has settled (line_settle.h).

// The one way the door runs an outside program while a caller is on. Before:
// output drained (WaitOutputBeforeProgram) and typed-ahead input dropped;
// the program gets the local terminal and the line (Link::HandOver); after,
// however it ended: both taken back (ReopenLink), the line's settling begun
// (above) and what the program left unread dropped, so no stray protocol
// byte answers the next prompt. A lost line or the session's time ends the
// program, and then the door (CarrierLost, TimeLimitExceeded). Returns the
// program's exit code as the runner gives it; -1 without a runner.
int RunExternal(Console& c, const ExternalProgram& program);

// A program of the door's own run after the session has ended, while the
// door finishes work that must not be left half done (checking files already
// received): nothing touches the caller's line, and neither the line nor the
// clock ends the program (a hang-up signal still does). kCaller counts as
// kLocalNoInput. The exit code; -1 without a runner.
int RunAfterSessionEnd(Console& c, const ExternalProgram& program);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_
