// The editor's edge to the sysop's terminal: show the text screen, read a
// key, sound the bell. The real console draws through curses
// (curses_console.h); tests use a scripted one.
//
// The editor is one loop over ReadKey: the console shows the screen model
// only when no key is waiting, so keys typed faster than the terminal draws
// are all taken, in order, and the screen catches up once they are done.
#ifndef QELMO_EDITOR_EDITOR_CONSOLE_H_
#define QELMO_EDITOR_EDITOR_CONSOLE_H_

#include <stdexcept>

#include "editor/text_screen.h"

namespace qelmo {

// Thrown by ReadKey when the run must end without a key: a termination
// signal or the terminal gone. Every screen unwinds to main, which restores
// the terminal (and re-raises `signal` when it is not 0).
struct EditorExit : std::runtime_error {
  explicit EditorExit(int signal_number)
      : std::runtime_error("editor ended by signal"), signal(signal_number) {}
  int signal;
};

class EditorConsole {
 public:
  virtual ~EditorConsole() = default;
  // Shows `screen` unless a key is already waiting, then returns the next
  // key (editor_keys.h), waiting for one.
  virtual int ReadKey(const TextScreen& screen) = 0;
  // The display's bell (the field editor's beep).
  virtual void Bell() = 0;
  // The error sound of ErrorChirp (two short tones on the PC).
  virtual void Chirp() = 0;
};

// What every screen of the editor works on.
struct Editor {
  TextScreen screen;
  EditorConsole* console = nullptr;
};

inline int ReadKey(Editor& editor) { return editor.console->ReadKey(editor.screen); }

// The program's error sound.
inline void ErrorChirp(Editor& editor) { editor.console->Chirp(); }

}  // namespace qelmo

#endif  // QELMO_EDITOR_EDITOR_CONSOLE_H_
