/*
 * Reduces a message to one line and hands it to the local screen, "error.qx" and the system log in
 * turn.
 */
#include "door/core/sysop_report.h"

#include <cstdio>

#include "door/console/console.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/system_log.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {

std::string ErrorLogStamp(const WallTime& now) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d:%02d", now.month, now.day, now.year, now.hour,
                now.minute, now.second);
  return buffer;
}

std::string SysopReportText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Tested as unsigned: a signed char of 128 or more would be negative and be dropped with the
    // control bytes, and accented letters with it.
    if (byte >= 32 && byte != 127) out += ch;
  }
  const size_t first = out.find_first_not_of(' ');
  // Nothing but blanks or control bytes gives an empty text.
  if (first == std::string::npos) return "";
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() > kMaxSysopReportText) out.resize(kMaxSysopReportText);
  return out;
}

std::string SysopErrorLogLine(const WallTime& now, std::string_view text) {
  return ErrorLogStamp(now) + " Error: " + SysopReportText(text) + "\r\n";
}

void ReportToSysop(Door& d, std::string_view text) {
  Console& c = d.console;
  const std::string line = SysopReportText(text);
  ShowLocal(c, line + "\r\n");
  const WallTime now = c.clock->Now();
  if (!AppendLogLine(HostPath("error.qx"), SysopErrorLogLine(now, line)).ok()) {
    ShowLocal(c, "error.qx could not be written\r\n");
  }
  // Last because it may throw; by then the screen has the text and "error.qx" has been tried.
  WriteSystemLog(d, "  " + line);
}

}  // namespace qelmo
