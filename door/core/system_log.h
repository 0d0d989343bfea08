// The BBS system log (bbs_log_file): one line per event, a prefix that
// depends on the BBS, the message text, CR LF. The line is appended with one
// write() on an O_APPEND descriptor, so lines of several nodes never mix.
//   Remote Access: "> " hh:mm:ss "  RA0" node      ("> 14:05:09  RA01")
//   QuickBBS:      log_date " " hh:mm               ("21-Dec-91 14:05")
// Every BBS name other than "QuickBBS" gets the Remote Access layout.
#ifndef QELMO_DOOR_CORE_SYSTEM_LOG_H_
#define QELMO_DOOR_CORE_SYSTEM_LOG_H_

#include <string>
#include <string_view>

#include "door/core/door.h"
#include "platform/clock.h"

namespace qelmo {

// dd-Mon-yy with the month names "Jan" to "Dec".
std::string LogDate(const WallTime& t);

std::string SystemLogPrefix(std::string_view bbs_kind_name, int node_number, std::string_view log_date,
                            const WallTime& now);

// Appends prefix + message + CR LF to bbs_log_file (a DOS or host path).
// Throws DoorError with the run-time code when the line cannot be written.
void WriteSystemLog(Door& d, std::string_view message);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_SYSTEM_LOG_H_
