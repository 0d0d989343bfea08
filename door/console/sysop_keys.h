// The sysop's keys on the local keyboard (Alt-J shell, Alt-H hang-up) and
// the carrier check, run at every key poll and output wait.
#ifndef QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_
#define QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_

namespace qelmo {

struct Console;

inline constexpr int kScanAltJ = 36;  // shell
inline constexpr int kScanAltH = 35;  // hang up

// Runs a waiting Alt key (others are dropped); a lost carrier, a broken
// link or a hang-up signal ends the door (CarrierLost).
void CheckSysopKeys(Console& c);
// A key waiting on the local keyboard.
bool LocalKeyWaiting(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_
