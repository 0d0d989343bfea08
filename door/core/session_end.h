// The ordinary ends of a session and the transfer-hours rule.
//
// ReturnToBbs and Goodbye write the user record (WriteExitInfo: the
// session's own last-call date applied to the record as the file holds it,
// so every counter written during the session stays) and end the door
// (DoorEnded); only Goodbye logs a line in the BBS system log and drops the
// line. A failure on the way (the record or the log cannot be written)
// throws DoorError for the general error handler; what was written before
// it stays written.
#ifndef QELMO_DOOR_CORE_SESSION_END_H_
#define QELMO_DOOR_CORE_SESSION_END_H_

#include "common/door_config.h"

namespace qelmo {

struct Door;

[[noreturn]] void ReturnToBbs(Door& d);
[[noreturn]] void Goodbye(Door& d);

// The log-off count-down after a download: 15 dots a second apart, each
// with a bell when `ring_bell` (the caller asked for the sound alarm); L
// logs off at once, A aborts. Returns only when the caller aborted (the
// caller of this then shows the main menu); otherwise ends in Goodbye.
void LogOffTimer(Door& d, bool ring_bell);

// The transfer window rule for a time of day: allowed from the start
// (inclusive) to the end (exclusive); a window whose start is not before its
// end allows nothing.
bool TransferHoursAllow(const DoorConfig& config, int hour, int minute);

// Returns when transfers are allowed now (or the caller is exempt);
// otherwise tells the caller the window and returns him to the BBS.
void CheckTransferHours(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_SESSION_END_H_
