// Start and end of the console: opening the link from the drop file's port,
// the start-up screens, hang-up, carrier loss and the end of the door.
#include <string>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "platform/signals.h"
#include "platform/dos_error.h"

namespace qelmo {
namespace {

// Sum of (position * byte) over the built-in name; a different name (a
// patched binary) ends the door at start-up.
constexpr uint32_t kBuiltInNameCheck = 2267;

// A start-up failure before the link is usable: on the local screen only.
[[noreturn]] void LocalStartupError(Console& c, const std::string& message) {
  c.screen.Clear();
  ShowLocal(c, "\r\n");
  ShowLocal(c, "ERROR: ");
  if (c.local != nullptr) c.local->Beep();
  ShowLocal(c, message + "\r\n");
  RenderLocal(c);
  throw DoorEnded{0};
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

  // 1-2. Node text and the limits in force until the main program sets its own.
  if (node == 0) node = 1;
  c.state.node_text = IntToText(node);
  c.state.inactivity_limit = 120;

  // 3. The drop file.
  DropFile drop;
  DropFileStatus loaded = LoadDropFile(c.state.node_text, &drop);
  if (loaded == DropFileStatus::kNotFound) {
    LocalStartupError(c, "DORINFO" + c.state.node_text + ".DEF or LOCAL.DEF not found.");
  }
  if (loaded != DropFileStatus::kOk) throw DoorError(kErrInputPastEnd, "drop file read error");
  c.drop = drop;
  c.state.time_allowed = drop.time_allowed;

  // 4-6.
  StartClock(c);
  c.state.ansi_screens = ParseInt(drop.graphics);
  c.state.comm_port = drop.comm_port;
  c.state.local_mode = c.state.comm_port == -1;

  // 7. The link: opened once, re-initialised when the console is opened again.
  if (!c.state.local_mode) {
    if (!c.link) {
      const int port_number = c.state.comm_port + 1;
      c.link = c.open_link ? c.open_link(port_number) : MakeLinkForPort(port_number);
    }
    c.link_broken = false;
    if (!c.link || !c.link->Initialise()) {
      LocalStartupError(c, "Needs a REVISION 5 FOSSIL COMMUNICATION DRIVER to operate.");
    }
  }

  // 8-12.
  c.screen.Clear();
  UpdateClock(c, 1);
  UpdateClock(c, 2);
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

void ReopenLink(Console& c, int port) {
  // The link already belongs to the drop file's port; an outside program
  // may have left it deinitialised.
  (void)port;
  if (c.state.local_mode || !c.link) return;
  c.link->Initialise();
}

}  // namespace qelmo
