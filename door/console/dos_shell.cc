// The sysop's shell: the local terminal is handed to an interactive shell
// and taken back; the caller is told and waits.
#include <string>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/dos_shell.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"

namespace qelmo {

void DosShell(Console& c) {
  PrintLine(c, "\r\n\r\nThe Sysop has shelled to DOS, please wait...");
  StopLocalFeeder(c);  // the screen is written here directly, and the shell is forked
  FlushLocal(c);
  c.screen.Clear();
  c.screen.Feed("\x1b[1;37m");  // bright white
  c.screen.Feed("DOS Shell Function:\r\n\r\nType EXIT to Return to Qelmo    ");
  c.screen.SetCursor(4, 1);
  SuspendLocal(c);
  if (c.runner != nullptr) c.runner->RunShell();
  ResumeLocal(c);
  ClearLocal(c);
  PrintLine(c, "\r\nThe Sysop has returned from DOS, thanks for waiting!\r\n");
  UpdateClock(c, ClockUpdate::kRedrawStatus);
}

}  // namespace qelmo
