// Problems the door meets during a session that only the sysop can put
// right (a driver or checker that cannot be started, an upload directory
// the door may not write, an upload that could not be checked). The door
// carries on; the sysop is told where a board whose sysop is not at the
// screen keeps such things: the local screen, the BBS system log (the
// system-log prefix, then two blanks and the text) and "error.qx" in the
// current directory ("mm-dd-yyyy hh:mm:ss Error: " and the text).
//
// The text is made one line first: control bytes dropped, outer blanks
// removed, cut at kMaxSysopReportText characters. Texts carry what outside
// programs said (ProgramReport), so nothing in them can end or forge a line.
#ifndef QELMO_DOOR_CORE_SYSOP_REPORT_H_
#define QELMO_DOOR_CORE_SYSOP_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qelmo {

struct Door;

inline constexpr size_t kMaxSysopReportText = 400;

// mm-dd-yyyy hh:mm:ss, as every "error.qx" line starts.
std::string ErrorLogStamp(const WallTime& now);

// `text` as one line for the logs (above).
std::string SysopReportText(std::string_view text);

// ErrorLogStamp + " Error: " + text + CR LF.
std::string SysopErrorLogLine(const WallTime& now, std::string_view text);

// The local screen, "error.qx", then the system log. An "error.qx" that
// cannot be written is said on the local screen; a system log that cannot
// be written throws DoorError as WriteSystemLog does.
void ReportToSysop(Door& d, std::string_view text);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_SYSOP_REPORT_H_
