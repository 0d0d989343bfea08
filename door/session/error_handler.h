// The door's two error endings, and how a start-up failure reaches a sysop
// who is not at the machine: when no sysop terminal is present (stdin on
// /dev/null) a line goes to "error.qx" in the current directory, since
// nobody read the screen.
#ifndef QELMO_DOOR_SESSION_ERROR_HANDLER_H_
#define QELMO_DOOR_SESSION_ERROR_HANDLER_H_

#include <exception>
#include <string>
#include <string_view>

#include "door/console/console.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace qelmo {

struct Door;

// mm-dd-yyyy hh:mm:ss " Error code:" code-as-number CR LF
// ("12-21-1991 14:05:09 Error code: 53\r\n").
std::string ErrorLogLine(const WallTime& now, RunTimeCode code);

// mm-dd-yyyy hh:mm:ss " Start-up error: " reason CR LF, control bytes of the
// reason turned into blanks and outer blanks removed.
std::string StartUpErrorLogLine(const WallTime& now, std::string_view reason);

// The run-time code for an exception that is not a DoorError: 7 out of
// memory, 6 overflow, 5 for every other failure.
RunTimeCode ErrorCodeOf(const std::exception& e);

// Some QELMO_COMn names "stdio": the caller's line is the door's own
// stdin/stdout, so those are never the sysop's.
bool AnyPortOnStdio();

// Whether descriptor 2 is the caller's line: the same file (st_dev and
// st_ino) as one of the link's descriptors, or as stdin or stdout while a
// port is set to "stdio". Also true when descriptor 2 is not open.
bool StderrIsCallersLine(const Console& c);

// Every start-up failure (StartUpErrorEnding's, a configuration file that
// cannot be opened, the console's own) comes here: `reason` goes to
// d.local_exit_message for main to write to stderr once the door has let go
// of the terminal (left empty when stderr is the caller's line), and to
// "error.qx" when no sysop terminal is present.
void ReportStartUpFailure(Door& d, std::string_view reason);

// A problem found at start-up that does not stop the door but leaves
// something undone (a DSZLOG the drivers cannot write): to stderr once the
// door lets go of the terminal (as ReportStartUpFailure), a line in
// "error.qx" ("... Start-up warning: " text) and one in the BBS system log.
void ReportStartUpWarning(Door& d, std::string_view text);

// The message of the failed start-up phase, a blank line and "Hit Enter To
// Continue..." (waited for only when somebody saw the message: the sysop at
// a local terminal, or the caller down an open line), ReportStartUpFailure,
// and the end of the door with kExitStartUpFailure; the user record and the
// system log are not written. `local_only`: the configuration phase, shown
// on the local screen alone and followed by CR LF; the other phases go to
// the caller too, without newline. `detail` (may be empty) says what
// exactly failed, for the report only.
[[noreturn]] void StartUpErrorEnding(Door& d, std::string_view message, bool local_only,
                                     std::string_view detail = {});

// The error code shown to the caller, a line in "error.qx" in the current
// directory, and the ordinary return to the BBS (the user record written
// back); exits with kExitAfterError and never resumes the interrupted work.
// A further error meanwhile, or an "error.qx" that cannot be written, ends
// the door at once without writing anything more.
[[noreturn]] void GeneralErrorHandler(Door& d, RunTimeCode code);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_ERROR_HANDLER_H_
