// The door's context for one run, in its parts: the console (the caller's
// line, the local screen, the clock), the sysop's configuration, the
// caller's session (session_state.h: who is calling, what the host handed
// over, the colours, the counters) and the file library's state
// (library_state.h: the areas, the protocols, the tags). One Door exists per
// run; the place loop hands it to each place, and a screen or helper that
// needs less takes only its parts.
#ifndef QELMO_DOOR_CORE_DOOR_H_
#define QELMO_DOOR_CORE_DOOR_H_

#include <string>

#include "common/door_config.h"
#include "door/console/console.h"
#include "door/core/library_state.h"
#include "door/core/session_state.h"

namespace qelmo {

struct Door {
  Console console;
  DoorConfig config;
  SessionState session;
  LibraryState library;

  // Written to stderr by main once the door has let go of the sysop's
  // terminal: a start-up failure's reason (ReportStartUpFailure, which
  // leaves it empty when stderr is the caller's line).
  std::string local_exit_message;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DOOR_H_
