/*
 * Moves the session from place to place: each handler returns the next place to run, and RunDoor
 * feeds it back in until an exception leaves the loop.
 */
#include "door/session/dispatcher.h"

#include <exception>

#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/core/door.h"
#include "door/session/error_handler.h"
#include "door/session/menu.h"
#include "door/session/menu_dispatch.h"
#include "door/session/startup.h"

namespace qelmo {

Next RunPlace(Door& d, const Next& at) {
  switch (at.place) {
    case Place::kFinishStartUp:
      return FinishStartUp(d);
    case Place::kColourSetup:
      return ColourSetup(d);
    case Place::kMainMenu:
      return ShowMainMenu(d);
    case Place::kReadKey:
      // The key travels inside the returned Next, and the following step reads it from there.
      return {Place::kDispatchKey, GetKey(d.console)};
    case Place::kDispatchKey:
      return DispatchMenuKey(d, at.key);
  }
  return BackToMenu();
}

void RunDoor(Door& d, Next next) {
  for (;;) {
    try {
      next = RunPlace(d, next);
    } catch (const std::exception& e) {
      // This call leaves by throwing DoorEnded, which the try above no longer covers, so the
      // failed place is not run again.
      GeneralErrorHandler(d, ErrorCodeOf(e));
    }
  }
}

}  // namespace qelmo
