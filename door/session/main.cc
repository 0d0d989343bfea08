// qelmo-ra / qelmoq: the door program. Built twice from this file with
// QELMO_BBS_KIND_NAME and QELMO_EXIT_INFO_LENGTH set by the build.
//
// Wires the real platform into the console (system clock, the sysop's
// terminal, the DOS-style command interpreter, the caller's link chosen by
// QELMO_COMn), runs start-up and then the door's places until the door ends.
// The sysop's terminal is restored on every way out: the terminal object is
// destroyed before main returns, and only then is a message for the sysop
// (a start-up failure's reason) written to stderr. Exit codes: door_exit.h.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "door/session/dispatcher.h"
#include "door/session/error_handler.h"
#include "door/session/startup.h"
#include "platform/clock.h"
#include "platform/dos_command.h"
#include "platform/host_fs.h"
#include "platform/link.h"
#include "platform/local_terminal.h"
#include "platform/shared_file.h"
#include "platform/signals.h"

#ifndef QELMO_BBS_KIND_NAME
#define QELMO_BBS_KIND_NAME "Remote Access"
#endif
#ifndef QELMO_EXIT_INFO_LENGTH
#define QELMO_EXIT_INFO_LENGTH 1307
#endif

namespace {

int RunTheDoor(int argc, char** argv, std::unique_ptr<qelmo::LocalTerminal>& terminal, std::string& message) {
  qelmo::SystemClock clock;
  auto door = std::make_unique<qelmo::Door>();
  door->bbs_kind_name = QELMO_BBS_KIND_NAME;
  door->exit_info_length = QELMO_EXIT_INFO_LENGTH;
  qelmo::Console& c = door->console;
  // The interpreter's messages are the sysop's; on a line that is the
  // door's own stderr they would land in the caller's data stream.
  qelmo::DosCommandInterpreter interpreter([&c](std::string_view text) {
    if (!qelmo::StderrIsCallersLine(c)) qelmo::WriteAll(2, text);
  });
  c.clock = &clock;
  c.local = terminal.get();
  c.runner = &interpreter;
  c.open_link = [](int port_number) { return qelmo::MakeLinkForPort(port_number); };

  qelmo::StartUpInputs inputs;
  for (int i = 1; i < argc; ++i) inputs.arguments.emplace_back(argv[i]);
  if (const char* dszlog = std::getenv("DSZLOG")) inputs.dszlog = dszlog;

  try {
    qelmo::Next first = qelmo::RunStartUp(*door, inputs);
    qelmo::RunDoor(*door, first);
  } catch (const qelmo::DoorEnded& ended) {
    message = door->local_exit_message;
    return ended.exit_code;
  } catch (const std::exception& e) {
    // Only reached when the error handlers themselves could not run.
    if (!qelmo::StderrIsCallersLine(c)) message = std::string("Qelmo: ") + e.what();
    return qelmo::kExitInternalError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qelmo::InstallSignalHandlers();
  qelmo::SetSharedFileWaitCheck(&qelmo::HangupSignalled);  // a lock wait ends on SIGHUP/SIGTERM
  // A link on the door's own stdin/stdout leaves no keyboard for the sysop:
  // nothing is read from stdin as local keys then.
  std::unique_ptr<qelmo::LocalTerminal> terminal =
      qelmo::AnyPortOnStdio() ? qelmo::MakeNullTerminal() : qelmo::MakeLocalTerminal(0, 1);
  std::string message;
  int code = qelmo::kExitInternalError;
  try {
    code = RunTheDoor(argc, argv, terminal, message);
  } catch (...) {
    // Nothing can be said safely; the terminal is still restored below.
  }
  terminal.reset();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}
