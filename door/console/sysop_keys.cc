// The sysop's keys on the local keyboard and the carrier check, run at every
// key poll and output wait.
#include "door/console/sysop_keys.h"

#include "door/console/console.h"
#include "door/console/console_end.h"
#include "door/console/console_internal.h"
#include "door/console/dos_shell.h"
#include "door/console/line_settle.h"
#include "platform/signals.h"

namespace qelmo {

bool LocalKeyWaiting(Console& c) { return c.local != nullptr && c.local->MayHaveKey() && c.local->KeyWaiting(); }

LinkStatus CheckSysopKeysStatus(Console& c) {
  LinkStatus status;
  const bool on_line = !c.state.local_mode && c.link;
  // No key from the caller before the line has settled after a program.
  if (on_line) SettleLine(c);
  if (on_line) status = c.link->Status();

  if (LocalKeyWaiting(c) && c.local->PeekKey().alt) {
    LocalKey key = c.local->ReadKey();
    if (key.scan == kScanAltJ) {
      DosShell(c);
    } else if (key.scan == kScanAltH) {
      HangUp(c);
      EndDoor(c);
    }
    // Any other Alt key is dropped.
  }

  if (on_line && (!status.carrier || Bookkeeping(c).link_broken)) CarrierLost(c);
  // SIGHUP/SIGTERM: the line (or the BBS) is gone.
  if (HangupSignalled()) CarrierLost(c);
  return status;
}

void CheckSysopKeys(Console& c) { CheckSysopKeysStatus(c); }

}  // namespace qelmo
