// The caller's part of the door context: what start-up learns about the
// caller and the session, what the host handed over (where its files are,
// the user record, the caller's counts) and the colour set the caller's
// graphics choose. Filled by RunStartUp; afterwards only the menus and
// transfers change it.
#ifndef QELMO_DOOR_CORE_SESSION_STATE_H_
#define QELMO_DOOR_CORE_SESSION_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "door/core/bbs_kind.h"
#include "door/core/caller_counts.h"
#include "door/core/colour_set.h"
#include "door/core/drop_location.h"
#include "door/core/exit_info.h"

namespace qelmo {

struct SessionState {
  std::string config_file_name;   // command-line argument, else "Qelmo.cnf"
  std::string graphics_mode;      // "1" ANSI colour; anything else plain text
  std::string com_port_name;      // drop-file port field, e.g. "COM2"
  int16_t fossil_port = 0;        // COM digit - 1, never negative
  std::string user_full_name;     // first name, one blank, last name
  std::string start_directory;    // at most 64 characters
  std::string dszlog_path;        // DSZLOG
  std::string sysop_chat_key;     // F10
  // Wider than the BBS's 16 bits: a sysop's unlimited caller (40000 and
  // more) must neither wrap negative nor be cut when handed on.
  int32_t minutes_left = 0;
  // The record's 16-bit rate read unsigned (so 38400 and 57600 stay
  // positive); 0 (a local session) becomes 2400.
  int32_t baud_rate = 0;
  int32_t user_security = 0;
  std::array<std::string, 4> user_flag_strings;  // sets A-D, "X" or "-" per flag
  bool ratio_exempt = false;
  bool download_allowed = false;
  bool upload_allowed = false;
  bool ignore_download_hours = false;
  std::string today_date;         // mm-dd-yy
  std::string previous_call_date; // the record's last-call date before today's went in
  int32_t daily_k_left = 0;
  // False where the host gives no daily limit (DOOR32.SYS, a DORINFO alone,
  // WWIV's zeros): then no download is refused for it and daily_k_left
  // means nothing.
  bool daily_limit_known = true;
  std::string log_date;           // dd-Mon-yy
  std::string crlf = "\r\n";
  int download_ratio = 0;         // refreshed each time the main menu is shown

  // The host's kind, fixed by the build: the log layouts and the record.
  BbsKind bbs_kind = BbsKind::kRemoteAccess;
  ColourSet colours;              // from graphics_mode (ColourSetup)
  // Where the host's files are, as start-up found them; an empty host
  // path means DORINFO<node>.DEF in bbs_path.
  DropLocation drop_location;
  // Without a user record the counters live in `caller` alone.
  UserRecord user_record;
  CallerFacts caller;             // who the caller is to the host, the counts
};

// The caller chose ANSI colour (graphics mode "1").
inline bool GraphicsOn(const SessionState& s) { return s.graphics_mode == "1"; }

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_SESSION_STATE_H_
