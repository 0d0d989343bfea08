// The door's two error endings.
//
// StartUpErrorEnding: the message of the start-up phase at fault, one blank
// line, "Hit Enter To Continue...", and the end of the door. Nothing is
// written: not the user record, not the system log, not "error.qx".
//
// GeneralErrorHandler: the error code shown to the caller, a line appended
// to "error.qx" in the door's current directory, and the ordinary return to
// the BBS (the user record written back). It never resumes the interrupted
// work. A further error while it runs, or an "error.qx" that cannot be
// written, ends the door at once without writing anything more, so neither
// the user record nor the BBS's files are touched on that path.
#ifndef QELMO_DOOR_SESSION_ERROR_HANDLER_H_
#define QELMO_DOOR_SESSION_ERROR_HANDLER_H_

#include <exception>
#include <string>
#include <string_view>

#include "door/core/door.h"
#include "platform/clock.h"

namespace qelmo {

// mm-dd-yyyy hh:mm:ss " Error code:" code-as-number CR LF
// ("12-21-1991 14:05:09 Error code: 53\r\n").
std::string ErrorLogLine(const WallTime& now, int code);

// The run-time code for an exception that is not a DoorError: 7 out of
// memory, 6 overflow, 5 for every other failure.
int ErrorCodeOf(const std::exception& e);

// `local_only`: the configuration phase, shown on the local screen alone and
// followed by CR LF; the other phases go to the caller too, without newline.
[[noreturn]] void StartUpErrorEnding(Door& d, std::string_view message, bool local_only);

[[noreturn]] void GeneralErrorHandler(Door& d, int code);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_ERROR_HANDLER_H_
