// qxconfig: the sysop's full-screen editor for the door's configuration
// file, protocol.qx and flsearch.qx, in the current directory. No arguments.
#include <langinfo.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "editor/curses_console.h"
#include "editor/editor_menu.h"

int main() {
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
