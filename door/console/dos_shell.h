// The sysop's shell: the local terminal is handed to an interactive shell
// and taken back; the caller is told and waits.
#ifndef QELMO_DOOR_CONSOLE_DOS_SHELL_H_
#define QELMO_DOOR_CONSOLE_DOS_SHELL_H_

namespace qelmo {

struct Console;

void DosShell(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_DOS_SHELL_H_
