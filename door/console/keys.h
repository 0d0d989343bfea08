// Keys from the caller or the local keyboard, the key test, and the wait for
// a key with its inactivity warning and hang-up. Every wait blocks in
// ConsoleWait (console_internal.h); nothing spins.
#ifndef QELMO_DOOR_CONSOLE_KEYS_H_
#define QELMO_DOOR_CONSOLE_KEYS_H_

#include <string>

namespace qelmo {

struct Console;

// A key as the key model has it: one byte from the caller; from the local
// keyboard one, or two for an extended key (character 0, then its scan code).
using Key = std::string;

// Extended keys as the key model has them.
inline const Key kKeyF10 = Key("\0\x44", 2);
inline const Key kKeyUp = Key("\0\x48", 2);
inline const Key kKeyDown = Key("\0\x50", 2);

// The next key without waiting ("" when none); a sysop's key wins over the
// caller's. Runs the sysop keys and the time check.
Key ReadKey(Console& c);
bool KeyWaiting(Console& c);
// Waits until a key is there (not consumed), with the sysop keys, the time
// check and the inactivity hang-up running meanwhile. What the link holds
// (an OutputBatch's queue) is handed to its descriptor first.
void WaitForKey(Console& c);
// WaitForKey, then ReadKey.
Key GetKey(Console& c);
// Drops what the caller typed ahead.
void FlushInput(Console& c);
void SetInactivityLimit(Console& c, int minutes);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_KEYS_H_
