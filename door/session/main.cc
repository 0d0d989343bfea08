// qelmo-ra / qelmoq: the door program. Built twice from this file with
// QELMO_BBS_KIND and QELMO_EXIT_INFO_LENGTH set by the build.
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
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/program_options.h"

#include "door/console/console.h"
#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "door/core/door_database.h"
#include "door/drop_files/caller_line.h"
#include "door/session/dispatcher.h"
#include "door/session/error_handler.h"
#include "door/session/startup.h"
#include "platform/clock.h"
#include "platform/dos_command.h"
#include "platform/dos_path.h"
#include "platform/host_fs.h"
#include "platform/link/link.h"
#include "platform/shared_file.h"
#include "platform/signals.h"
#include "platform/terminal/local_terminal.h"

#ifndef QELMO_BBS_KIND
#define QELMO_BBS_KIND kRemoteAccess
#endif
#ifndef QELMO_PROGRAM_NAME
#define QELMO_PROGRAM_NAME "qelmo-ra"
#endif
#ifndef QELMO_EXIT_INFO_LENGTH
#define QELMO_EXIT_INFO_LENGTH 1307
#endif

namespace {

constexpr char kHelp[] = R"(A file-transfer door for a BBS. The BBS runs it for one caller, in the
door's directory (where protocol.qx and flsearch.qx are), after writing its
drop file: DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (Synchronet, ENiGMA, WWIV,
Maximus NG, MBSE), named by --drop-file or QELMO_DROP_FILE; or, named
nowhere, DORINFOn.DEF (n the node number; else LOCAL.DEF) with the user
record EXITINFO.BBS in the configured BBS path, as Remote Access and
QuickBBS write them.

Arguments:
  CONFIG-FILE    the door's configuration file (default Qelmo.cnf in the
                 current directory); after "--" it may start with "-".
  --drop-file PATH
                 after CONFIG-FILE: the drop file the BBS wrote for this
                 call (a host path, e.g. the BBS's own %f); wins over
                 QELMO_DROP_FILE. Further arguments are ignored.
  -h, --help     this text
  -V, --version  the program's version

Environment:
  DSZLOG             file the transfer drivers report to (required), e.g.
                     C:\BBS\DSZLOG.TXT
  QELMO_DROP_FILE    the drop file the BBS wrote (see --drop-file); an
                     EXITINFO.BBS beside a DORINFO is the user record
  QELMO_COMn         the line of port COMn (n = 1..9, from the drop file; COM0
                     is local mode): a serial device (/dev/ttyUSB0), fd:N (an
                     inherited socket or tty), stdio (the door's own stdin and
                     stdout), tcp:HOST:PORT, telnet:fd:N, telnet:tcp:HOST:PORT,
                     telnet:stdio (the telnet forms negotiate telnet options).
                     Unset: /dev/ttyS(n-1), when that is a serial port. With
                     a DOOR32.SYS, QELMO_COM1 set wins over its line 2.
  QELMO_TELNET       yes, no or auto (default): whether the line a DOOR32.SYS
                     hands over (the descriptor on line 2, or stdio for -1)
                     speaks telnet; auto: yes for WWIV, no otherwise
  QELMO_CHARSET      how the caller's terminal takes the PC character set:
                     utf-8 or cp437
  QELMO_DRIVE_X      host directory of DOS drive X: (QELMO_DRIVE_C=/srv/bbs);
                     every DOS path in the settings goes through this map
  QELMO_DAILY_K      K a caller may download per day where the host gives no
                     daily limit (DOOR32.SYS, a DORINFO alone, WWIV's
                     DOOR.SYS); unset: no daily limit
  QELMO_DATABASE     the door's database (the caller ledger, the content
                     index): a DOS or host path; unset: qelmo.db in the
                     BBS path. Every node must name the same file
  QELMO_CLAMD_SOCKET clamd for the upload check (scan, zzap): its socket or
                     tcp:HOST:PORT, "none" for clamscan; unset: Debian's
                     /run/clamav/clamd.ctl when it answers
  QELMO_CLAMAV_DB    ClamAV database directory for the upload check with
                     clamscan; unset: ClamAV's own (freshclam)
  QELMO_VIEW_AREAS   set by the door for the archive viewer it runs: the host
                     directories of the caller's listed areas, one per line
                     (a viewer shows only archives found there)
  QELMO_TEST_CLOCK   tests only: "YYYY-MM-DD HH:MM:SS[xFACTOR]" start time
  PATH               where programs are found; the door's helper directory
                     (libexec/qelmo beside an installed door, else the
                     door's own) is put first for the programs it runs
  SHELL              the sysop's shell (Alt-J); default /bin/sh

Exit codes:
  0  the session ended normally (back to the BBS, goodbye, hang-up, time limit)
  1  start-up failed (configuration, drop file, user record, tables, DSZLOG,
     the line); the reason goes to stderr and, without a sysop terminal, to
     error.qx
  2  an error after start-up ended the session (logged in error.qx), or a
     usage error on the command line
  3  an error escaped every handler

See qelmo-ra(1) and the sysop guide in /usr/share/doc/qelmo.
)";

constexpr qelmo::ProgramText kProgram = {QELMO_PROGRAM_NAME,
                                         QELMO_PROGRAM_NAME " [CONFIG-FILE [--drop-file PATH]]", kHelp};

// The door's arguments as the BBS gave them, and the drop file named after
// the configuration, or an exit code when the command line is answered here
// (--help, --version, a usage error).
bool ReadArguments(int argc, char** argv, std::vector<std::string>* arguments, std::string* drop_file,
                   int* exit_code) {
  if (argc < 2) return true;
  const std::string_view first = argv[1];
  int from = 1;
  if (first == "--") {
    from = 2;
  } else if (qelmo::ClassifyOption(first) != qelmo::StandardOption::kNone) {
    *exit_code = qelmo::AnswerOption(kProgram, first, std::cout, std::cerr);
    return false;
  }
  for (int i = from; i < argc; ++i) arguments->emplace_back(argv[i]);
  if (arguments->size() >= 2) {
    const std::string& word = (*arguments)[1];
    constexpr std::string_view kOption = "--drop-file";
    if (word == kOption) {
      if (arguments->size() < 3 || (*arguments)[2].empty()) {
        *exit_code = qelmo::UsageError(kProgram, "--drop-file needs the drop file's path", std::cerr);
        return false;
      }
      *drop_file = (*arguments)[2];
    } else if (word.rfind(std::string(kOption) + "=", 0) == 0) {
      *drop_file = word.substr(kOption.size() + 1);
      if (drop_file->empty()) {
        *exit_code = qelmo::UsageError(kProgram, "--drop-file needs the drop file's path", std::cerr);
        return false;
      }
    }
  }
  return true;
}

// The drop file the BBS names: the argument, else QELMO_DROP_FILE.
std::string NamedDropFile(const std::string& argument) {
  if (!argument.empty()) return argument;
  const char* value = std::getenv("QELMO_DROP_FILE");
  return value == nullptr ? std::string() : std::string(value);
}

int RunTheDoor(const std::vector<std::string>& arguments, const std::string& drop_file, bool line_on_stdio,
               std::unique_ptr<qelmo::LocalTerminal>& terminal, std::string& message) {
  qelmo::SystemClock clock;
  auto door = std::make_unique<qelmo::Door>();
  door->session.bbs_kind = qelmo::BbsKind::QELMO_BBS_KIND;
  door->session.user_record.length = QELMO_EXIT_INFO_LENGTH;
  qelmo::Console& c = door->console;
  // The interpreter's messages are the sysop's; on a line that is the
  // door's own stderr they would land in the caller's data stream.
  qelmo::DosCommandInterpreter interpreter([&c](std::string_view text) {
    if (!qelmo::StderrIsCallersLine(c)) qelmo::WriteAll(2, text);
  });
  c.clock = &clock;
  c.local = terminal.get();
  c.runner = &interpreter;
  c.stdio_is_callers_line = line_on_stdio;

  qelmo::StartUpInputs inputs;
  inputs.arguments = arguments;
  inputs.drop_file = drop_file;
  if (const char* dszlog = std::getenv("DSZLOG")) inputs.dszlog = dszlog;
  if (const char* database = std::getenv(qelmo::kDatabaseVariable)) inputs.database = database;
  if (const char* daily = std::getenv(qelmo::kDailyKVariable)) inputs.daily_k = daily;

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
  std::vector<std::string> arguments;
  std::string drop_argument;
  if (int exit_code = 0; !ReadArguments(argc, argv, &arguments, &drop_argument, &exit_code)) return exit_code;
  qelmo::InstallSignalHandlers();
  qelmo::SetSharedFileWaitCheck(&qelmo::HangupSignalled);  // a lock wait ends on SIGHUP/SIGTERM
  // A link on the door's own stdin/stdout leaves no keyboard for the sysop:
  // nothing is read from stdin as local keys then. A DOOR32.SYS says so
  // with handle -1, which is known before anything is drawn.
  const std::string drop_file = NamedDropFile(drop_argument);
  const bool line_on_stdio =
      qelmo::AnyPortOnStdio() || (!drop_file.empty() && qelmo::DropFileLineIsStdio(qelmo::HostPath(drop_file)));
  std::unique_ptr<qelmo::LocalTerminal> terminal =
      line_on_stdio ? qelmo::MakeNullTerminal() : qelmo::MakeLocalTerminal(0, 1);
  std::string message;
  int code = qelmo::kExitInternalError;
  try {
    code = RunTheDoor(arguments, drop_file, line_on_stdio, terminal, message);
  } catch (...) {
    // Nothing can be said safely; the terminal is still restored below.
  }
  terminal.reset();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}
