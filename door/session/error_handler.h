// The door's two error endings, and how a start-up failure reaches a sysop
// who is not at the machine.
//
// StartUpErrorEnding: the message of the start-up phase at fault, one blank
// line, "Hit Enter To Continue...", and the end of the door with exit code 1
// (kExitStartUpFailure). The Enter is waited for only when somebody saw the
// message: the sysop at a local terminal, or the caller when the message went
// down an open line. The user record and the system log are not written.
//
// Every start-up failure (these, a configuration file that cannot be opened,
// and the console's own: no drop file, a line that cannot be opened) is
// reported by ReportStartUpFailure: the reason goes to stderr once the door
// has let go of the terminal, unless stderr is the caller's line, and, when
// no sysop terminal is present (the BBS ran the door with stdin on
// /dev/null), a line is appended to "error.qx" in the current directory, so
// a failure nobody watched is still on record. A sysop at the terminal has
// read it on the screen, so "error.qx" is left alone then.
//
// GeneralErrorHandler: the error code shown to the caller, a line appended
// to "error.qx" in the door's current directory, and the ordinary return to
// the BBS (the user record written back); the door exits with code 2
// (kExitAfterError). It never resumes the interrupted work. A further error
// while it runs, or an "error.qx" that cannot be written, ends the door at
// once without writing anything more, so neither the user record nor the
// BBS's files are touched on that path.
#ifndef QELMO_DOOR_SESSION_ERROR_HANDLER_H_
#define QELMO_DOOR_SESSION_ERROR_HANDLER_H_

#include <exception>
#include <string>
#include <string_view>

#include "door/core/door.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace qelmo {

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

// Records `reason` as described above: d.local_exit_message for main to
// write to stderr, and the "error.qx" line when no sysop terminal is present.
void ReportStartUpFailure(Door& d, std::string_view reason);

// `local_only`: the configuration phase, shown on the local screen alone and
// followed by CR LF; the other phases go to the caller too, without newline.
// `detail` (may be empty) says what exactly failed, for the report only.
[[noreturn]] void StartUpErrorEnding(Door& d, std::string_view message, bool local_only,
                                     std::string_view detail = {});

[[noreturn]] void GeneralErrorHandler(Door& d, RunTimeCode code);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_ERROR_HANDLER_H_
