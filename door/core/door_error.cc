/*
 * Turns a failed Status into a thrown DoorError in three steps, each function building on the one
 * before it.
 */
#include "door/core/door_error.h"

#include "platform/dos_error.h"

namespace qelmo {

RunTimeCode RunTimeCodeOf(const Status& status) { return RuntimeErrorFromDosError(status.dos_code()); }

DoorError DoorErrorOf(const Status& status, const std::string& what) { return DoorError(RunTimeCodeOf(status), what); }

void ThrowIfFailed(const Status& status, const std::string& what) {
  if (!status.ok()) throw DoorErrorOf(status, what);
}

}  // namespace qelmo
