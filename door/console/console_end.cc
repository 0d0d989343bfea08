// The end of the console: hang-up, carrier loss, the time limit, the
// inactivity hang-up and the end of the door.
#include "door/console/console_end.h"

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "door/console/line_settle.h"
#include "door/console/local_screen.h"

namespace qelmo {

void EndDoor(Console& c) {
  SettleLine(c);  // what is held goes out before the line is closed
  if (!c.state.local_mode && c.link) c.link->Deinitialise();
  RenderLocal(c);
  throw DoorEnded{0};
}

void HangUp(Console& c) {
  StatusMessage(c, "Hanging up...");
  DtrControl(c, false);
  PauseTicks(c, 55);
  DtrControl(c, true);
}

void CarrierLost(Console& c) {
  StatusMessage(c, "NO CARRIER, Communication lost");
  PauseTicks(c, 36);
  EndDoor(c);
}

void TimeLimitExceeded(Console& c) {
  // On the way out nothing waits for the caller to take output.
  Bookkeeping(c).ending = true;
  WriteAt(c, "Exceeded  ", 25, 70);
  SendBell(c);
  PrintNoClock(c, "\r\n****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****\r\n");
  HangUp(c);
  EndDoor(c);
}

void InactivityTimeOut(Console& c) {
  Bookkeeping(c).ending = true;
  PrintLine(c, "\r\n**** User inactivity time out, hanging up...\r\n");
  PauseTicks(c, 54);
  HangUp(c);
  EndDoor(c);
}

}  // namespace qelmo
