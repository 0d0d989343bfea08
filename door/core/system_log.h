// The BBS system log (bbs_log_file) and the stamps the door's log lines
// start with. Each BBS kind has its own layout:
//   short prefix  Remote Access "> " hh:mm:ss            ("> 14:05:09")
//                 QuickBBS      log_date " " hh:mm       ("21-Dec-91 14:05")
//   system log    Remote Access the short prefix "  RA0" node ("> 14:05:09  RA01")
//                 QuickBBS      the short prefix
//   door logs     Remote Access "> " dd-Mon " " hh:mm:ss ("> 21-Dec 14:05:09")
//                 QuickBBS      the short prefix
#ifndef QELMO_DOOR_CORE_SYSTEM_LOG_H_
#define QELMO_DOOR_CORE_SYSTEM_LOG_H_

#include <string>
#include <string_view>

#include "door/core/bbs_kind.h"
#include "platform/clock.h"

namespace qelmo {

struct Door;

// dd-Mon-yy with the month names "Jan" to "Dec".
std::string LogDate(const WallTime& t);

std::string ShortLogPrefix(BbsKind kind, std::string_view log_date, const WallTime& now);
std::string SystemLogPrefix(BbsKind kind, int node_number, std::string_view log_date, const WallTime& now);
// "Download.log" and "Uploads.log".
std::string DoorLogPrefix(BbsKind kind, std::string_view log_date, const WallTime& now);

// Appends prefix + message + CR LF to bbs_log_file (a DOS or host path).
// Throws DoorError with the run-time code when the line cannot be written.
void WriteSystemLog(Door& d, std::string_view message);
// The same without the prefix: `line` + CR LF.
void WriteSystemLogLine(Door& d, std::string_view line);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_SYSTEM_LOG_H_
