/*
 * Builds the stamp that starts a system log line and appends the line to the log. WriteSystemLog
 * takes the time from the door's clock, but a QuickBBS line carries the date stored in the
 * session, so its date does not move on at midnight. A failure to resolve the path or to append
 * ends in a DoorError.
 */
#include "door/core/system_log.h"

#include <cstdio>

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Keeps a field two characters wide: a negative value gives "00" and 105 gives "05".
std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value < 0 ? 0 : value % 100);
  return buffer;
}

}  // namespace

std::string LogDate(const WallTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // An out-of-range month falls back to Jan, which keeps the index inside kMonths.
  const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
  return TwoDigits(t.day) + "-" + kMonths[month - 1] + "-" + TwoDigits(t.year % 100);
}

std::string SystemLogPrefix(std::string_view bbs_kind_name, int node_number, std::string_view log_date,
                            const WallTime& now) {
  if (bbs_kind_name == "QuickBBS") {
    return std::string(log_date) + " " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
  }
  return "> " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second) + "  RA0" +
         IntToText(node_number);
}

void WriteSystemLog(Door& d, std::string_view message) {
  const WallTime now = d.console.clock->Now();
  std::string line = SystemLogPrefix(d.bbs_kind_name, d.config.node_number, d.session.log_date, now);
  line += message;
  line += "\r\n";
  std::string host;
  DosCode host_error = ResolveDosPath(d.config.bbs_log_file, &host);
  // An empty path counts as a missing file, even if it resolves.
  if (host_error == kDosOk && d.config.bbs_log_file.empty()) host_error = kDosFileNotFound;
  if (host_error == kDosOk) host_error = AppendLogLine(host, line);
  if (host_error != kDosOk) throw DoorError(RuntimeErrorFromDosError(host_error), "system log not written");
}

}  // namespace qelmo
