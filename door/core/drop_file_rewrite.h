// The drop file rewrite: how the door hands its remaining time on to the
// programs it starts and back to the BBS. Reads bbs_path + "dorinfo<node>.def"
// (name matched without regard to case), and writes exactly 12 lines, each
// ended by CR LF: lines 1-11 as read, except that an empty line 8 (the
// caller's last name) becomes a single blank, and line 12 either as read
// (keep-time) or `minutes_left` as plain digits (new-time).
//
// The file is replaced atomically (a temporary file renamed over it) under
// the directory lock, so no crash leaves it half-written and a reader sees
// the old or the new file. The console reads its copy from the current
// directory (drop_file.h); the two are the same file only when the door
// runs in bbs_path. Results are run-time error codes
// (platform/dos_error.h): 0; 53 file missing; 76 directory missing or drive
// unmapped; 62 fewer than 12 lines (the file is left as it was); else the
// code of the failed host call.
#ifndef QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
#define QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_

#include <cstdint>
#include <string>

#include "platform/dos_error.h"

namespace qelmo {

// `user_security` (may be null) receives the value of line 11 once the 12
// lines have been read.
// `minutes_left` is written whole, so an unlimited caller's 40000 stays
// 40000 (the reader takes line 12 as a 32-bit number).
RunTimeCode RewriteDropFile(const std::string& bbs_path_dos, int node_number, bool new_time, int32_t minutes_left,
                            int32_t* user_security);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
