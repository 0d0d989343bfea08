#include "door/session/error_handler.h"

#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_end.h"
#include "door/console/console_output.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/session_end.h"
#include "door/core/sysop_report.h"
#include "door/core/system_log.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

bool SameFile(int fd, const struct stat& other) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

// Control bytes become blanks, outer blanks go: one line of text.
std::string OneLine(std::string_view reason) {
  std::string text(reason);
  for (char& ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) ch = ' ';
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The caller can read what is sent: a line was opened and is still there.
bool CallerLineOpen(Console& c) { return !c.state.local_mode && c.link && !LinkBroken(c); }

}  // namespace

std::string ErrorLogLine(const WallTime& now, RunTimeCode code) {
  return ErrorLogStamp(now) + " Error code:" + NumberText(Number(code)) + "\r\n";
}

std::string StartUpErrorLogLine(const WallTime& now, std::string_view reason) {
  return ErrorLogStamp(now) + " Start-up error: " + OneLine(reason) + "\r\n";
}

RunTimeCode ErrorCodeOf(const std::exception& e) {
  if (const auto* door_error = dynamic_cast<const DoorError*>(&e)) return door_error->code();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return kErrOutOfMemory;
  if (dynamic_cast<const std::overflow_error*>(&e) != nullptr) return kErrOverflow;
  return kErrIllegalFunctionCall;
}

bool AnyPortOnStdio() {
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "QELMO_COM" + std::to_string(n);
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && std::string_view(value) == "stdio") return true;
  }
  return false;
}

bool StderrIsCallersLine(const Console& c) {
  struct stat err;
  if (fstat(2, &err) != 0) return true;  // nowhere to write at all
  if (c.link) {
    for (int fd : {c.link->Descriptor(), c.link->OutputDescriptor(), c.link->CallerDescriptor()}) {
      if (SameFile(fd, err)) return true;
    }
  }
  return (AnyPortOnStdio() || c.stdio_is_callers_line) && (SameFile(0, err) || SameFile(1, err));
}

void ReportStartUpFailure(Door& d, std::string_view reason) {
  const Console& c = d.console;
  if (!StderrIsCallersLine(c)) d.local_exit_message = "Qelmo: " + OneLine(reason);
  const bool sysop_terminal = c.local != nullptr && c.local->Present();
  if (!sysop_terminal) {
    const WallTime now = c.clock != nullptr ? c.clock->Now() : WallTime{};
    AppendLogLine(HostPath("error.qx"), StartUpErrorLogLine(now, reason));  // nothing more to do if it fails
  }
}

void ReportStartUpWarning(Door& d, std::string_view text) {
  const Console& c = d.console;
  const std::string line = OneLine(text);
  if (!StderrIsCallersLine(c)) {
    if (!d.local_exit_message.empty()) d.local_exit_message += "\n";
    d.local_exit_message += "Qelmo: warning: " + line;
  }
  const WallTime now = c.clock != nullptr ? c.clock->Now() : WallTime{};
  AppendLogLine(HostPath("error.qx"), ErrorLogStamp(now) + " Start-up warning: " + line + "\r\n");
  d.session.log_date = LogDate(now);
  try {
    WriteSystemLog(d, "  Qelmo warning: " + line);
  } catch (const std::exception&) {
    // The system log is the BBS's; error.qx and stderr have it.
  }
}

void StartUpErrorEnding(Door& d, std::string_view message, bool local_only, std::string_view detail) {
  Console& c = d.console;
  std::string reason(message);
  if (!detail.empty()) reason += " (" + std::string(detail) + ")";
  ReportStartUpFailure(d, reason);

  const bool sysop_sees = c.local != nullptr && c.local->Present();
  const bool caller_sees = !local_only && CallerLineOpen(c);
  bool ended = false;
  try {
    if (local_only) {
      ShowLocal(c, std::string(message) + "\r\n");
    } else {
      Print(c, message);
    }
    NewLines(c, 1);
    // Nobody could press Enter for a message nobody saw.
    if (sysop_sees || caller_sees) HitEnter(c);
  } catch (const DoorEnded&) {
    ended = true;  // the caller hung up, or the time ran out, at the prompt
  } catch (const std::exception&) {
    // Nothing more to say; the door ends below all the same.
  }
  if (!ended) {
    try {
      EndDoor(c);
    } catch (const DoorEnded&) {
    }
  }
  throw DoorEnded{kExitStartUpFailure, reason};
}

void GeneralErrorHandler(Door& d, RunTimeCode code) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  try {
    ClearScreen(c);
    Print(c, k.bright_red + "An Error has occured, code:" + k.bright_white + NumberText(Number(code)));
    Print(c, k.bright_cyan + "Please Leave a message to Sysop Telling Exactly how the error occured");
    NewLines(c, 1);
    HitEnter(c);
    ThrowIfFailed(AppendLogLine(HostPath("error.qx"), ErrorLogLine(c.clock->Now(), code)), "error.qx not written");
    ReturnToBbs(d);
  } catch (const DoorEnded&) {
    // The return to the BBS (or a hang-up at the prompt) ended the door.
    throw DoorEnded{kExitAfterError};
  } catch (const std::exception&) {
    // A second error has no handler: end without touching any file.
  }
  try {
    EndDoor(c);
  } catch (const DoorEnded&) {
  }
  throw DoorEnded{kExitAfterError};
}

}  // namespace qelmo
