// The console's own bookkeeping (ConsoleBookkeeping in console.h), for the
// files of door/console and their tests only.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_

#include "door/console/console.h"

namespace qelmo {

inline ConsoleBookkeeping& Bookkeeping(Console& c) { return c.bookkeeping_; }

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_
