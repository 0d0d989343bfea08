// The one door context: console, configuration, what start-up learned about
// the caller, the colour set, the copy of the user record, the two tables
// and the tag list. One Door exists per run and every screen takes it by
// reference.
#ifndef QELMO_DOOR_CORE_DOOR_H_
#define QELMO_DOOR_CORE_DOOR_H_

#include <string>

#include "common/area_table.h"
#include "common/door_config.h"
#include "common/protocol_table.h"
#include "door/console/console.h"
#include "door/core/bbs_kind.h"
#include "door/core/caller_counts.h"
#include "door/core/colour_set.h"
#include "door/core/drop_location.h"
#include "door/core/exit_info.h"
#include "door/core/session_state.h"
#include "door/core/tag_list.h"

namespace qelmo {

struct Door {
  Console console;
  DoorConfig config;
  SessionState session;
  ColourSet colours;
  // The user record (exit_info.h); without one the counters live in
  // `caller` alone.
  UserRecord user_record;
  // Where the host's files are (drop_location.h), as start-up found them;
  // an empty host path means DORINFO<node>.DEF in bbs_path.
  DropLocation drop_location;
  // Who the caller is to the host and the counters (caller_counts.h).
  CallerFacts caller;
  ProtocolTable protocols;
  AreaTable areas;
  bool restored_files_pending = false;
  int download_ratio = 0;  // refreshed each time the main menu is shown
  BbsKind bbs_kind = BbsKind::kRemoteAccess;  // fixed by the build
  TagList tags;

  // Written to stderr by main once the door has let go of the sysop's
  // terminal: a start-up failure's reason (ReportStartUpFailure, which
  // leaves it empty when stderr is the caller's line).
  std::string local_exit_message;
};

// The caller chose ANSI colour (graphics mode "1").
inline bool GraphicsOn(const Door& d) { return d.session.graphics_mode == "1"; }

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DOOR_H_
