// The place loop (the places themselves are in door/core/navigation.h):
// RunDoor runs one place after another. The door ends by DoorEnded
// unwinding out of RunDoor to main.
//
// RunDoor is also where the general error handler sits: a DoorError (or any
// other exception) from a place goes to GeneralErrorHandler, which ends the
// door.
#ifndef QELMO_DOOR_SESSION_DISPATCHER_H_
#define QELMO_DOOR_SESSION_DISPATCHER_H_

#include "door/core/navigation.h"

namespace qelmo {

struct Door;

// One step: runs `at` and returns where to go next.
Next RunPlace(Door& d, const Next& at);

// Runs places from `first` until the door ends (DoorEnded propagates).
[[noreturn]] void RunDoor(Door& d, Next first);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_DISPATCHER_H_
