// The one door context: console, configuration, what start-up learned about
// the caller, the colour set, the user record and the two tables. One Door
// exists per run and every screen takes it by reference.
#ifndef QELMO_DOOR_SESSION_DOOR_H_
#define QELMO_DOOR_SESSION_DOOR_H_

#include <functional>
#include <string>

#include "common/area_table.h"
#include "common/door_config.h"
#include "common/protocol_table.h"
#include "door/console/console.h"
#include "door/session/colour_set.h"
#include "door/session/exit_info.h"
#include "door/session/session_state.h"

namespace qelmo {

struct Door {
  Console console;
  DoorConfig config;
  SessionState session;
  ColourSet colours;
  ExitInfoRecord exit_info;
  ProtocolTable protocols;
  AreaTable areas;
  bool restored_files_pending = false;
  bool sound_alarm = false;
  int download_ratio = 0;  // refreshed each time the main menu is shown
  std::string bbs_kind_name;
  int exit_info_length = kExitInfoLengthRemoteAccess;

  // Deletes the files a tape restore put into tape_directory; the menu runs
  // it while restored_files_pending is set. Empty until tape restore exists.
  std::function<void(Door&)> clean_up_restored;

  // A message for the sysop's terminal once the door has let go of it (a
  // configuration file that cannot be opened ends before the console).
  std::string local_exit_message;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_DOOR_H_
