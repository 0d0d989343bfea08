// The start of the console: opening the link from the drop file's port and
// the start-up screens.
#include <cstdlib>
#include <string>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_end.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/console/open_console.h"
#include "door/console/session_clock.h"
#include "door/drop_files/caller_line.h"
#include "door/drop_files/drop_file.h"
#include "platform/dos_error.h"
#include "platform/link/link_factory.h"
#include "platform/signals.h"

namespace qelmo {
namespace {

// Sum of (position * byte) over the built-in name; a different name (a
// patched binary) ends the door at start-up.
constexpr uint32_t kBuiltInNameCheck = 2267;

constexpr const char* kNoDriverMessage = "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate.";

// A start-up failure before the link is usable: on the local screen only,
// with no wait for a key. The door ends as a failure; `reason` goes to the
// sysop's logs (the session writes them).
[[noreturn]] void LocalStartupError(Console& c, const std::string& message, const std::string& reason) {
  FlushLocal(c);
  c.screen.Clear();
  ShowLocal(c, "\r\n");
  ShowLocal(c, "ERROR: ");
  if (c.local != nullptr) c.local->Beep();
  ShowLocal(c, message + "\r\n");
  RenderLocal(c);
  throw DoorEnded{kExitStartUpFailure, reason};
}

// A line that is no serial port (a descriptor, standard input and output, a
// TCP connection) has no driver to blame when it cannot be opened.
bool SerialOrUnknown(const CallerLine& line) {
  return !line.setting || line.setting->kind == LinkSetting::Kind::kSerial;
}

// The drop file, where start-up found it (c.drop_path), else in the
// current directory as DORINFO<node>.DEF or LOCAL.DEF.
DropFile LoadTheDropFile(Console& c) {
  DropFile drop;
  if (c.drop_path.empty()) {
    const DropFileStatus loaded = LoadDropFile(c.state.node_text, &drop);
    if (loaded == DropFileStatus::kNotFound) {
      const std::string message = "DORINFO" + c.state.node_text + ".DEF or LOCAL.DEF not found.";
      LocalStartupError(c, message, message);
    }
    if (loaded != DropFileStatus::kOk) throw DoorError(kErrInputPastEnd, "drop file read error");
    return drop;
  }
  DropProblem problem;
  const DropFileStatus loaded = LoadDropFileAt(c.drop_path, c.drop_format, &drop, &problem);
  const std::string& name = c.drop_name.empty() ? c.drop_path : c.drop_name;
  if (loaded == DropFileStatus::kNotFound) {
    const std::string message = name + " not found.";
    LocalStartupError(c, message, message + " (" + c.drop_path + ")");
  }
  if (loaded != DropFileStatus::kOk) throw DoorError(kErrInputPastEnd, DescribeDropProblem(name, problem));
  return drop;
}

}  // namespace

const std::string& BuiltInName() {
  static const std::string name = "Norvel";
  return name;
}

bool BuiltInNameIntact() {
  uint32_t sum = 0;
  uint32_t position = 1;
  for (unsigned char ch : BuiltInName()) sum += position++ * ch;
  return sum == kBuiltInNameCheck;
}

void OpenConsole(Console& c, int node) {
  InstallSignalHandlers();
  if (!BuiltInNameIntact()) EndDoor(c);

  Bookkeeping(c).ending = false;

  // The node text, and the inactivity limit in force until the session sets its own.
  if (node == 0) node = 1;
  c.state.node_text = IntToText(node);
  c.state.inactivity_limit = 120;

  // The drop file. One the door never rewrites (DOOR32.SYS) takes the time
  // the door handed on from the console instead.
  DropFile drop = LoadTheDropFile(c);
  if (c.time_handed_on && drop.format == DropFormat::kDoor32) drop.time_allowed = *c.time_handed_on;
  const CallerLine line = ChooseCallerLine(drop);
  if (line.local) drop.comm_port = -1;
  c.drop = drop;
  c.state.time_allowed = drop.time_allowed;
  c.line_described = line.described;
  c.line_is_default_device = line.setting && line.setting->default_device;

  // The session clock starts; the drop file says ANSI screens and the port.
  StartClock(c);
  c.state.ansi_screens = ParseInt(drop.graphics);
  c.state.comm_port = drop.comm_port;
  c.state.local_mode = c.state.comm_port == -1;

  // The link: opened once, re-initialised when the console is opened again.
  if (!c.state.local_mode) {
    if (!c.link) {
      if (!line.handed_over && c.open_link) {
        c.link = c.open_link(line.port_number);
      } else if (line.setting) {
        c.link = MakeLink(*line.setting);
      }
    }
    Bookkeeping(c).link_broken = false;
    if (!c.link) {
      const char* charset = std::getenv("QELMO_CHARSET");
      const std::string detail = !line.problem.empty() ? line.problem
                                 : ParseCharsetUtf8(charset).has_value()
                                     ? line.described + ": not a line setting"
                                     : std::string("QELMO_CHARSET=") + charset + ": not a character set";
      LocalStartupError(c, kNoDriverMessage, std::string(kNoDriverMessage) + " (" + detail + ")");
    }
    if (!c.link->Initialise()) {
      const std::string why = c.link->FailureReason();
      const std::string detail = line.described + ": " + (why.empty() ? "cannot be opened" : why);
      if (SerialOrUnknown(line)) {
        LocalStartupError(c, kNoDriverMessage, std::string(kNoDriverMessage) + " (" + detail + ")");
      }
      const std::string message = "The caller's line cannot be opened: " + detail;
      LocalStartupError(c, message, message);
    }
  }

  // A clean screen with the status line; a key already waiting is read,
  // and "|" shows the built-in name. The local screen wraps as the caller's
  // terminal does, so the rows the browser reads back are the caller's.
  FlushLocal(c);
  c.screen.SetDeferredWrap(!c.state.local_mode && c.link && c.link->OrdinaryTerminal());
  c.screen.Clear();
  UpdateClock(c, ClockUpdate::kReadOnly);
  UpdateClock(c, ClockUpdate::kRedrawStatus);
  Print(c, "\f");
  ReadKey(c);  // a stray character the line may hold
  Key key = ReadKey(c);
  if (key == "|") PrintLine(c, BuiltInName());
  Print(c, "\f");
}

void ReopenLink(Console& c) {
  // The link already belongs to the drop file's port; an outside program
  // may have left it deinitialised.
  if (c.state.local_mode || !c.link) return;
  c.link->Initialise();
}

}  // namespace qelmo
