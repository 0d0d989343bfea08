// What the checkers share: their command line, the uploaded file it names,
// their exit codes and their messages on the local side.
//
// Command line: one file name and the program's options, in any order.
// Options are "/" followed by a known option name in any case ("/NOMEM",
// "/nomem", "/V", "/v"); every other word is a file name, so a host path
// ("/srv/bbs/upload/FILE.ZIP") is a file name too, and a name starting with
// "-" is never an option. The file name is a DOS path, a host path or a name
// in the current directory, matched case-insensitively (the door upper-cases
// the names it hands over); it must name a regular file (a symbolic link,
// directory or device is refused).
//
// Exit codes, as the door reads them:
//   0  passed: clean, or sound, or nothing to test
//   1  a virus was found; the file has been renamed (see virus_scan.h)
//   2  not passed: a damaged archive, or the file could not be checked at
//      all (no such file, a bad command line, a missing or failing tool)
// So nothing that went wrong ever reads as clean; the door holds such an
// upload back as "Corrupted Archive", and the local side says why.
//
// Messages go to stderr, which the door keeps on the sysop's side; they end
// in CR LF, and control characters of names and tool findings show as "?".
#ifndef QELMO_CHECKERS_CHECKER_ARGS_H_
#define QELMO_CHECKERS_CHECKER_ARGS_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckVirus = 1;
inline constexpr int kCheckFailed = 2;

struct CheckerArgs {
  std::string file;                  // as given
  std::vector<std::string> options;  // upper-cased names, without the "/"
  std::string error;                 // set when the line is not usable
};

// Splits `words` (argv without argv[0]) by the rules above; `known` holds
// the upper-cased option names.
CheckerArgs ParseCheckerArgs(const std::vector<std::string>& words, const std::vector<std::string>& known);

bool HasOption(const CheckerArgs& args, std::string_view option);

// The absolute host path of the regular file `name` names; an error ("no
// such file", "not a regular file", ...) when there is none.
Result<std::string> ResolveUploadFile(std::string_view name);

// `text` as common/terminal_text.h shows outside text, with every control
// (CR and LF too) shown as "?": what a tool prints about an archive may
// hold a member's name, which the archive's maker chose.
std::string Printable(std::string_view text);

// Writes "`program`: `text`" + CR LF, with `text` made printable.
void LocalLine(std::ostream& local, std::string_view program, std::string_view text);

// What the tool `tool` said (`messages`, raw): each non-empty line as
// "`program`: `tool`: line" through LocalLine, at most kToolLinesShown of
// them and then how many more there were.
inline constexpr int kToolLinesShown = 20;
void LocalToolLines(std::ostream& local, std::string_view program, std::string_view tool,
                    std::string_view messages);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CHECKER_ARGS_H_
