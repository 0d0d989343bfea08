// Navigation. Every screen returns the next place instead of calling it, and
// RunDoor runs one place after another in a loop, so a session of any
// length needs constant stack. The door ends by DoorEnded unwinding out of
// RunDoor to main.
//
// RunDoor is also where the general error handler sits: a DoorError (or any
// other exception) from a place goes to GeneralErrorHandler, which ends the
// door.
#ifndef QELMO_DOOR_SESSION_DISPATCHER_H_
#define QELMO_DOOR_SESSION_DISPATCHER_H_

#include <string>

#include "door/session/door.h"

namespace qelmo {

enum class Place {
  kFinishStartUp,  // start-up from the log date on: banner, minimum baud
  kColourSetup,    // colours from graphics_mode, then the main menu
  kMainMenu,       // show the menu, then the prompt
  kReadKey,        // take a key without showing anything, then dispatch it
  kDispatchKey,    // run the function of `key`
};

struct Next {
  Place place = Place::kMainMenu;
  std::string key;  // kDispatchKey only
};

// One step: runs `at` and returns where to go next.
Next RunPlace(Door& d, const Next& at);

// Runs places from `first` until the door ends (DoorEnded propagates).
[[noreturn]] void RunDoor(Door& d, Next first);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_DISPATCHER_H_
