#include "door/session/error_handler.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "door/core/session_end.h"
#include "platform/dos_path.h"
#include "platform/dos_error.h"
#include "platform/shared_file.h"

namespace qelmo {

std::string ErrorLogLine(const WallTime& now, int code) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d:%02d", now.month, now.day, now.year, now.hour,
                now.minute, now.second);
  return std::string(buffer) + " Error code:" + NumberText(code) + "\r\n";
}

int ErrorCodeOf(const std::exception& e) {
  if (const auto* door_error = dynamic_cast<const DoorError*>(&e)) return door_error->code();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return kErrOutOfMemory;
  if (dynamic_cast<const std::overflow_error*>(&e) != nullptr) return kErrOverflow;
  return kErrIllegalFunctionCall;
}

void StartUpErrorEnding(Door& d, std::string_view message, bool local_only) {
  Console& c = d.console;
  try {
    if (local_only) {
      ShowLocal(c, std::string(message) + "\r\n");
    } else {
      Print(c, message);
    }
    NewLines(c, 1);
    HitEnter(c);
  } catch (const std::exception&) {
    // Nothing more to say; the door ends below all the same.
  }
  EndDoor(c);
}

void GeneralErrorHandler(Door& d, int code) {
  Console& c = d.console;
  const ColourSet& k = d.colours;
  try {
    ClearScreen(c);
    Print(c, k.bright_red + "An Error has occured, code:" + k.bright_white + NumberText(code));
    Print(c, k.bright_cyan + "Please Leave a message to Sysop Telling Exactly how the error occured");
    NewLines(c, 1);
    HitEnter(c);
    const int logged = AppendLogLine(HostPath("error.qx"), ErrorLogLine(c.clock->Now(), code));
    if (logged != 0) throw DoorError(RuntimeErrorFromDosError(logged), "error.qx not written");
    ReturnToBbs(d);
  } catch (const std::exception&) {
    // A second error has no handler: end without touching any file.
  }
  EndDoor(c);
}

}  // namespace qelmo
