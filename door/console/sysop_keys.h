// The sysop-key and carrier check, also handing back the link status it
// read, so that the output wait and the key test need one status call.
#ifndef QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_
#define QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_

#include "door/console/console.h"

namespace qelmo {

inline constexpr int kScanAltJ = 36;  // shell
inline constexpr int kScanAltH = 35;  // hang up

// CheckSysopKeys; in local mode the status is the default (empty transmit
// buffer, no data, carrier).
LinkStatus CheckSysopKeysStatus(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SYSOP_KEYS_H_
