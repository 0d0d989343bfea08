// Where door code meets a failure from below. The platform, the readers and
// the helpers report a failure as a Status carrying its DOS code
// (common/status.h); the door ends the work in hand with a DoorError
// (console/door_exit.h) carrying the run-time code that the general error
// handler shows and writes to "error.qx". These are the one way from the
// one to the other, so each DOS code always becomes the same run-time code
// (platform/dos_error.h RuntimeErrorFromDosError). Where a failure is
// normal (a list that is not there), the door looks at the Status itself.
#ifndef QELMO_DOOR_CORE_DOOR_ERROR_H_
#define QELMO_DOOR_CORE_DOOR_ERROR_H_

#include <string>

#include "common/dos_code.h"
#include "common/status.h"
#include "door/console/door_exit.h"

namespace qelmo {

// The run-time code `status` stands for (53 for DOS code 2, 76 for 3, 61
// for a full disk, ...); kErrNone when it is ok.
RunTimeCode RunTimeCodeOf(const Status& status);

// The DoorError for a failed `status`, `what` its text (which the caller
// words: the texts the door shows and logs are its own, not the reason).
DoorError DoorErrorOf(const Status& status, const std::string& what);

// Throws DoorErrorOf(status, what) unless `status` is ok.
void ThrowIfFailed(const Status& status, const std::string& what);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DOOR_ERROR_H_
