// Which line the caller is on, from the drop file and the environment.
//
// A port the drop file names (DORINFO line 4, DOOR.SYS line 1: COMn, n >= 1)
// is looked up in QELMO_COMn (link_factory.h); unset, the serial port
// /dev/ttyS<n-1>, used only when the kernel has a serial port there. COM0
// is a local session.
//
// A DOOR32.SYS hands the line over itself (line 1 comm type, line 2 handle):
//   QELMO_COM1 set (QELMO_COMn under comm type 1 with port n)  that line;
//   comm type 0 with handle 0                   a local session;
//   comm type 1 (serial)                        COMn as above, n the port on
//                                               line 2 (1-9, else 1);
//   handle -1                                   standard input and output;
//   comm type 2, handle N                       descriptor N;
//   comm type 0, handle N > 0                   descriptor N when it is a
//                                               socket (WWIV on Linux), else
//                                               a local session.
// A line handed over this way speaks telnet when QELMO_TELNET is "yes", not
// when it is "no"; unset or "auto" by the host: WWIV passes the caller's raw
// telnet stream, every other host names none, so no telnet. (A QELMO_COMn
// setting says telnet itself, with "telnet:".)
#ifndef QELMO_DOOR_DROP_FILES_CALLER_LINE_H_
#define QELMO_DOOR_DROP_FILES_CALLER_LINE_H_

#include <functional>
#include <optional>
#include <string>

#include "door/drop_files/drop_file.h"
#include "platform/link/link_factory.h"

namespace qelmo {

struct CallerLine {
  bool local = false;                  // no line: a local session
  std::optional<LinkSetting> setting;  // the line; nullopt and !local: see problem
  bool handed_over = false;            // from the drop file, not from QELMO_COMn
  int port_number = 0;                 // COMn of a port line (QELMO_COMn), else 0
  // What the sysop would look at, e.g. "QELMO_COM1=fd:3",
  // "QELMO_COM1 unset: /dev/ttyS0", "DOOR32.SYS line 2: descriptor 5 (telnet)".
  std::string described;
  std::string problem;  // a setting that names no line ("QELMO_TELNET=maybe: ...")
};

// The variable's value, null when unset.
using EnvironmentLookup = std::function<const char*(const std::string& name)>;

CallerLine ChooseCallerLine(const DropFile& drop, const EnvironmentLookup& environment);

// ChooseCallerLine with the process environment.
CallerLine ChooseCallerLine(const DropFile& drop);

// Whether the drop file at `host_path` (read in its own format) hands the
// caller over on the door's own standard input and output, before anything
// else is read: then the door's stdin and stdout are no sysop's terminal.
bool DropFileLineIsStdio(const std::string& host_path);

}  // namespace qelmo

#endif  // QELMO_DOOR_DROP_FILES_CALLER_LINE_H_
