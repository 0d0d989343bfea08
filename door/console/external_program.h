// Outside programs that talk to the caller: the hand-off of the line and the
// local terminal, and taking both back.
#ifndef QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_
#define QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/command_runner.h"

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
};

// How long the line is left quiet after a program that had it, in ticks
// (about half a second): a caller's receiver that has just been sent its
// last frame may still be reading, and would take what the door says next
// as part of it.
inline constexpr int kLineSettleTicks = 9;

// The one way the door runs an outside program while a caller is on: waits
// until all output has left or is queued where the program cannot get ahead
// of it (WaitOutputBeforeProgram), drops what the caller typed, lends the program
// the local terminal and the line (blocking, Link::HandOver), then takes
// both back however the run ends (ReopenLink), leaves the line quiet for
// kLineSettleTicks after a program that had it, and drops what the program
// left unread on the line, so that no stray protocol byte answers the next
// prompt. While it runs, the runner's line check ends it when the caller's
// line drops or the session's time runs out; the door then ends the same way
// (CarrierLost, TimeLimitExceeded). Returns the program's exit code as the
// runner gives it; -1 when the console has no runner.
int RunExternal(Console& c, const ExternalProgram& program);

// Runs a program of the door's own after the session has ended (the
// caller's hang-up, the time limit, the sysop's keys) while the door still
// finishes work that must not be left half done, such as checking files
// already received: nothing touches the caller's line, and neither the line
// nor the clock ends the program (a hang-up signal still does, by the
// runner's own rule). The local terminal is lent as by RunExternal.
// kCaller counts as kLocalNoInput. The program's exit code; -1 when the
// console has no runner.
int RunAfterSessionEnd(Console& c, const ExternalProgram& program);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_EXTERNAL_PROGRAM_H_
