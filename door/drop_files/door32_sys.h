// DOOR32.SYS, as today's BBS hosts write it: 11 text lines (CR LF or LF
// ends, a trailing Ctrl-Z allowed), one value a line:
//    1 comm type: 0 local, 1 serial, 2 telnet
//    2 handle: a descriptor the door inherits, -1 for standard input and
//      output (under type 1 the port number)
//    3 line speed          4 the host's name (its software, or the board's)
//    5 user number         6 real name          7 handle (alias)
//    8 security level      9 minutes left (WWIV: seconds)
//   10 emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics, or the
//      word ANSI or ASCII (Maximus NG)
//   11 node (not used: the door's own setting names the node)
// The door shows and logs line 7, the name the caller logs on with (line 6
// when line 7 is empty), as the host wrote it. Line 4 names the host for
// Synchronet ("Synchronet BBS ...") and WWIV ("WWIV 5.9.0"), whose line 9
// holds seconds; Maximus NG shows itself by the word on line 10.
//
// Filled for the console: com_port_text "COM0" for a local session (type 0
// with handle 0), else "COM1" (under type 1 "COM" + the port of line 2,
// 1-9); speed text "<speed> BAUD"; graphics "1" for every emulation but
// ASCII; no counters (a DOOR32.SYS carries none). Lines past the 11th, and
// everything after a Ctrl-Z, are not read; a kept text is cut at 255 bytes.
#ifndef QELMO_DOOR_DROP_FILES_DOOR32_SYS_H_
#define QELMO_DOOR_DROP_FILES_DOOR32_SYS_H_

#include <string_view>

#include "door/drop_files/drop_file.h"

namespace qelmo {

// kBadContents with `problem` naming the line for fewer than 10 lines, a
// comm type other than 0-2, a handle below -1, a speed, level or time that
// is no whole number, an emulation outside the list above, or no name.
DropFileStatus ParseDoor32Sys(std::string_view contents, DropFile* drop, DropProblem* problem = nullptr);

}  // namespace qelmo

#endif  // QELMO_DOOR_DROP_FILES_DOOR32_SYS_H_
