// Chat between the sysop and the caller on one shared screen, with word
// wrap at column 80.
#ifndef QELMO_DOOR_CONSOLE_SYSOP_CHAT_H_
#define QELMO_DOOR_CONSOLE_SYSOP_CHAT_H_

namespace qelmo {

struct Console;

// Runs until the sysop ends the chat.
void SysopChat(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SYSOP_CHAT_H_
