// qxconfig: the sysop's full-screen editor for the door's configuration
// file, protocol.qx and flsearch.qx, in the current directory. No arguments
// beyond --help and --version.
#include <langinfo.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "common/program_options.h"

#include "editor/curses_console.h"
#include "editor/editor_menu.h"

namespace {

constexpr char kHelp[] = R"(The sysop's full-screen editor for the Qelmo door's configuration file
(Qelmo.cnf, the name is asked for), its protocol table protocol.qx and its
file-area table flsearch.qx, all in the current directory. Needs a terminal of
at least 80x25. In the forms Enter, Tab and the arrows move between fields,
F10 saves, F8 goes back to the menu; F3/F4 page through records, F7 adds and
F6 deletes one. Saves replace a file atomically and wait while a door holds
the directory's lock.

Options:
  -h, --help     this text
  -V, --version  the program's version

Environment:
  TERM           the terminal type (curses)
  LANG, LC_ALL   the locale; the screen is drawn in UTF-8 in any case

Exit codes:
  0  the sysop quit
  1  the editor could not start (no terminal, too small a terminal)
  2  a usage error on the command line
  128+N  ended by signal N (the terminal is restored first)

See qxconfig(1).
)";

constexpr qelmo::ProgramText kProgram = {"qxconfig", "qxconfig", kHelp};

}  // namespace

int main(int argc, char** argv) {
  if (int code = qelmo::AnswerNoArguments(kProgram, argc, argv, std::cout, std::cerr); code >= 0) return code;
  std::setlocale(LC_ALL, "");
  // The screen is drawn in UTF-8 whatever locale the sysop's shell has.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // A save past the file-size limit fails with EFBIG and is reported, like
  // a full disk, instead of killing the editor.
  signal(SIGXFSZ, SIG_IGN);
  int signal_number = 0;
  try {
    qelmo::CursesConsole console;
    qelmo::Editor editor;
    editor.console = &console;
    try {
      qelmo::RunEditor(editor);
    } catch (const qelmo::EditorExit& e) {
      signal_number = e.signal;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxconfig: %s\n", e.what());
    return 1;
  }
  if (signal_number != 0) {
    // The terminal is back; end as the signal would have ended us.
    signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    return 128 + signal_number;
  }
  return 0;
}
