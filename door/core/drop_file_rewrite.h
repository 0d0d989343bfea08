// The drop file rewrite (doc/drop-file.md, "The rewrite"): how the door hands
// its remaining time on to the programs it starts and back to the BBS. The
// file in bbs_path is replaced atomically under the directory lock, so no
// crash leaves it half-written. The console reads its own copy from the
// current directory (drop_file.h); the two are the same file only when the
// door runs in bbs_path.
//
// Results are run-time error codes (platform/dos_error.h): 0; 53 file
// missing; 76 directory missing or drive unmapped; 62 fewer than 12 lines
// (the file is left as it was); else the code of the failed host call.
#ifndef QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
#define QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_

#include <cstdint>
#include <string>

#include "platform/dos_error.h"

namespace qelmo {

// Rewrites bbs_path + "dorinfo<node>.def" with line 12 as read, or with
// `new_time` as `minutes_left`, written whole (an unlimited caller's 40000
// stays 40000). `user_security` (may be null) receives line 11 once the 12
// lines have been read.
RunTimeCode RewriteDropFile(const std::string& bbs_path_dos, int node_number, bool new_time, int32_t minutes_left,
                            int32_t* user_security);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DROP_FILE_REWRITE_H_
