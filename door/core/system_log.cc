/*
 * Builds the stamps for each BBS kind's logs and appends lines to the system log. WriteSystemLog
 * puts SystemLogPrefix before the message and leaves the line end to WriteSystemLogLine.
 */
#include "door/core/system_log.h"

#include "common/text_util.h"
#include "door/core/door.h"
#include "door/core/log_file.h"

namespace qelmo {

std::string LogDate(const WallTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1 to 12 counts as January, which keeps the index inside the table.
  const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
  return TwoDigits(t.day) + "-" + kMonths[month - 1] + "-" + TwoDigits(t.year % 100);
}

std::string ShortLogPrefix(BbsKind kind, std::string_view log_date, const WallTime& now) {
  if (kind == BbsKind::kQuickBbs) return std::string(log_date) + " " + HourMinute(now);
  return "> " + HourMinuteSecond(now);
}

std::string SystemLogPrefix(BbsKind kind, int node_number, std::string_view log_date, const WallTime& now) {
  std::string prefix = ShortLogPrefix(kind, log_date, now);
  // The "0" is fixed text, not padding: node 12 gives "RA012".
  if (kind == BbsKind::kRemoteAccess) prefix += "  RA0" + IntToText(node_number);
  return prefix;
}

std::string DoorLogPrefix(BbsKind kind, std::string_view log_date, const WallTime& now) {
  if (kind == BbsKind::kQuickBbs) return ShortLogPrefix(kind, log_date, now);
  // Takes "21-Dec" from "21-Dec-91"; a shorter date is used whole.
  return "> " + std::string(log_date.substr(0, 6)) + " " + HourMinuteSecond(now);
}

void WriteSystemLog(Door& d, std::string_view message) {
  // Only the time is fresh: the date comes from the session and stays the same past midnight.
  const WallTime now = d.console.clock->Now();
  WriteSystemLogLine(d, SystemLogPrefix(d.session.bbs_kind, d.config.node_number, d.session.log_date, now) +
                            std::string(message));
}

void WriteSystemLogLine(Door& d, std::string_view line) {
  AppendToLog(d.config.bbs_log_file, std::string(line) + "\r\n", "system log");
}

}  // namespace qelmo
