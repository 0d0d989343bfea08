// The drop file rewrite (doc/drop-file.md, "The rewrite"): how the door hands
// its remaining time on to the programs it starts and back to the BBS, and
// the counters a DOOR.SYS carries back to its host. The file is replaced
// atomically under the directory lock, so no crash leaves it half-written.
//
// By format:
//   DORINFO     exactly 12 lines, CR LF: lines 1-11 as read (an empty line
//               8 becomes one blank), line 12 as read or the minutes left;
//   DOOR.SYS    only line 18 (seconds left, at most 32767) and line 19
//               (minutes left), and after a download lines 29 (downloads)
//               and 30 (K downloaded today); every other byte as it was,
//               the file's own line ends and a trailing Ctrl-Z included;
//   DOOR32.SYS  never written (no host reads it back): the console keeps
//               the time handed on instead (Console::time_handed_on).
//
// Results are run-time error codes (platform/dos_error.h): 0; 53 file
// missing; 76 directory missing or drive unmapped; 62 a file the reader
// refuses (fewer than 12 lines of a DORINFO; the file is left as it was);
// else the code of the failed host call.
#ifndef QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
#define QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "door/core/drop_location.h"
#include "platform/dos_error.h"

namespace qelmo {

// Rewrites bbs_path + "dorinfo<node>.def" with line 12 as read, or with
// `new_time` as `minutes_left`, written whole (an unlimited caller's 40000
// stays 40000). `user_security` (may be null) receives line 11 once the 12
// lines have been read.
RunTimeCode RewriteDropFile(const std::string& bbs_path_dos, int node_number, bool new_time, int32_t minutes_left,
                            int32_t* user_security);

// The same for the located drop file in its own format (see above); the
// security level comes from the format's own line.
RunTimeCode RewriteDropFileAt(const DropLocation& where, bool new_time, int32_t minutes_left,
                              int32_t* user_security);

// A DOOR.SYS's line 29 set to `downloads` and line 30 to `k_today`, each
// when given; nothing for any other format.
RunTimeCode WriteDoorSysCounts(const DropLocation& where, std::optional<int64_t> downloads,
                               std::optional<int64_t> k_today);

// Why a rewrite of `where` failed with `code`, for the sysop: the line the
// reader refused ("DOOR.SYS line 20: expected GR, NG or 7E, ..."), or the
// host path and the system's words ("... Permission denied").
std::string DescribeDropFileTrouble(const DropLocation& where, RunTimeCode code);

struct Door;

// The minutes left handed on in the door's drop file (the new-time rewrite
// of the file start-up located; DORINFO<node>.DEF in bbs_path when start-up
// located none), and to the console's next OpenConsole. `user_security`
// as above. Throws DoorError with the run-time code when the file cannot be
// rewritten.
void HandOnMinutes(Door& d, int32_t minutes_left, int32_t* user_security);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
