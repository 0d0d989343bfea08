// Start and end of the console: opening the link from the drop file's port,
// the start-up screens, hang-up, carrier loss and the end of the door.
#include <cstdlib>
#include <string>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "door/console/open_console.h"
#include "platform/dos_error.h"
#include "platform/link_factory.h"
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

// What the port's setting says, for the sysop: which line could not be opened.
std::string LinkSettingText(int port_number) {
  const std::string name = "QELMO_COM" + std::to_string(port_number);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return name + " unset, /dev/ttyS" + std::to_string(port_number - 1);
  return name + "=" + value;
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

  // The drop file.
  DropFile drop;
  DropFileStatus loaded = LoadDropFile(c.state.node_text, &drop);
  if (loaded == DropFileStatus::kNotFound) {
    const std::string message = "DORINFO" + c.state.node_text + ".DEF or LOCAL.DEF not found.";
    LocalStartupError(c, message, message);
  }
  if (loaded != DropFileStatus::kOk) throw DoorError(kErrInputPastEnd, "drop file read error");
  c.drop = drop;
  c.state.time_allowed = drop.time_allowed;

  // The session clock starts; the drop file says ANSI screens and the port.
  StartClock(c);
  c.state.ansi_screens = ParseInt(drop.graphics);
  c.state.comm_port = drop.comm_port;
  c.state.local_mode = c.state.comm_port == -1;

  // The link: opened once, re-initialised when the console is opened again.
  if (!c.state.local_mode) {
    const int port_number = c.state.comm_port + 1;
    if (!c.link) c.link = c.open_link ? c.open_link(port_number) : MakeLinkForPort(port_number);
    Bookkeeping(c).link_broken = false;
    if (!c.link) {
      const char* charset = std::getenv("QELMO_CHARSET");
      const std::string detail = ParseCharsetUtf8(charset).has_value()
                                     ? LinkSettingText(port_number) + ": not a line setting"
                                     : std::string("QELMO_CHARSET=") + charset + ": not a character set";
      LocalStartupError(c, kNoDriverMessage, std::string(kNoDriverMessage) + " (" + detail + ")");
    }
    if (!c.link->Initialise()) {
      LocalStartupError(c, kNoDriverMessage,
                        std::string(kNoDriverMessage) + " (" + LinkSettingText(port_number) + ": cannot be opened)");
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
  std::string key = ReadKey(c);
  if (key == "|") PrintLine(c, BuiltInName());
  Print(c, "\f");
}

void EndDoor(Console& c) {
  if (!c.state.local_mode && c.link) c.link->Deinitialise();
  RenderLocal(c);
  throw DoorEnded{0};
}

void HangUp(Console& c) {
  StatusMessage(c, "Hanging up...");
  DtrControl(c, false);
  PauseTicks(c, 55);
  DtrControl(c, true);
}

void CarrierLost(Console& c) {
  StatusMessage(c, "NO CARRIER, Communication lost");
  PauseTicks(c, 36);
  EndDoor(c);
}

void ReopenLink(Console& c) {
  // The link already belongs to the drop file's port; an outside program
  // may have left it deinitialised.
  if (c.state.local_mode || !c.link) return;
  c.link->Initialise();
}

}  // namespace qelmo
