/*
 * Ends a session, either back to the BBS or by dropping the line, and checks the hours in which
 * transfers may run. Both endings write the user record and then hand back the minutes before
 * EndDoor, which does not return. LogOffTimer runs out into Goodbye and CheckTransferHours into
 * ReturnToBbs, so either one returns only when the session goes on.
 */
#include "door/core/session_end.h"

#include <optional>
#include <string>

#include "door/console/console.h"
#include "door/console/console_end.h"
#include "door/console/console_output.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/core/door.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/exit_info.h"
#include "door/core/system_log.h"

namespace qelmo {

namespace {

// The minutes left back in a DOOR.SYS, which the host may read when the
// door ends (the other formats got theirs when the time last changed).
void HandBackTime(Door& d) {
  if (d.session.drop_location.format != DropFormat::kDoorSys) return;
  HandOnMinutes(d, MinutesLeft(d.console), nullptr);
}

}  // namespace

void ReturnToBbs(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  WriteExitInfo(d.session.user_record, d.session.today_date);
  HandBackTime(d);
  ClearScreen(c);
  std::string bbs_name;
  DropField(c.drop, 11, bbs_name);
  if (bbs_name.empty()) bbs_name = d.config.bbs_name;  // a DOOR.SYS names no BBS
  Print(c, k.bright_blue + "Returning to " + k.yellow + bbs_name + k.bright_blue + " . . .");
  Print(c, k.white);
  EndDoor(c);
}

void Goodbye(Door& d) {
  Console& c = d.console;
  Print(c, "Thanks for using the Qelmo!....Bye...");
  WriteExitInfo(d.session.user_record, d.session.today_date);
  HandBackTime(d);
  // Logged after the record and the minutes, so a log that cannot be written costs neither; its
  // DoorError leaves before HangUp.
  WriteSystemLog(d, "  Normal Loggoff from Qelmo");
  Print(c, d.session.colours.white);
  HangUp(c);
  EndDoor(c);
}

void LogOffTimer(Door& d, bool ring_bell) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const std::string& crlf = d.session.crlf;
  Print(c, crlf + k.bright_red + "Logoff in 15 secs  <" + k.bright_white + "L" + k.bright_red + ">ogOff Now <" +
               k.bright_white + "A" + k.bright_red + ">bort" + crlf);
  for (int i = 0; i < 15; ++i) {
    // Without a key the answer is the whole list "LA", which equals neither "A" nor "L", so the
    // count goes on.
    const std::optional<Key> key = ShowPrompt(c, k.bright_white + ".", "LA", PromptHow::kNoWait);
    // The pause comes before the key is looked at, so even L or A waits out its dot.
    PauseTicks(c, 18);  // one second
    if (key == "A") return;
    if (key == "L") break;
    if (ring_bell) SendBell(c);
  }
  Goodbye(d);
}

bool TransferHoursAllow(const DoorConfig& config, int hour, int minute) {
  const int start_hour = config.download_hours_start_hour;
  const int start_minute = config.download_hours_start_minute;
  const int end_hour = config.download_hours_end_hour;
  const int end_minute = config.download_hours_end_minute;
  // With 9:30 to 17:15, 9:29 fails here, 17:14 passes both tests and 17:15 fails the second. With
  // 22:00 to 6:00, 3:00 fails here and 23:00 fails the second.
  if (start_hour > hour || (start_hour == hour && start_minute > minute)) return false;
  if (end_hour < hour || (end_hour == hour && end_minute <= minute)) return false;
  return true;
}

void CheckTransferHours(Door& d) {
  if (d.session.ignore_download_hours) return;
  const WallTime now = d.console.clock->Now();
  if (TransferHoursAllow(d.config, now.hour, now.minute)) return;
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  NewLines(c, 2);
  // The window is shown from the config's text fields, while the decision used the hour and minute
  // numbers, so the two must agree.
  Print(c, k.bright_red + "Sorry File Transfers are only allowed between " + k.bright_white +
               d.config.download_hours_start + k.bright_red + " and " + k.bright_white + d.config.download_hours_end);
  NewLines(c, 1);
  // Waits because ReturnToBbs clears the screen, which would wipe the message unread.
  HitEnter(c);
  ReturnToBbs(d);
}

}  // namespace qelmo
