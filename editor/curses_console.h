// The editor's console on the sysop's terminal, through ncursesw: the text
// screen model drawn as UTF-8 in the 16 PC colours (or as near as the
// terminal allows), and the keyboard decoded into the editor's key codes.
// The terminal's own description comes first, with the common xterm, tmux
// and Linux console sequences added where it lacks them, so a slightly wrong
// TERM still gives working keys. Backspace is the terminal's erase
// character; the other of DEL and Ctrl+H is Ctrl+Backspace.
//
// A terminal smaller than 80x25 shows a message instead of the screen until
// it is made large enough. The terminal is put back as it was on
// destruction, on SIGINT, SIGTERM, SIGHUP or SIGQUIT (ReadKey throws
// EditorExit) and on a crash signal. Those signals are held back except
// while the console waits for a key, so none leaves a file half-saved.
#ifndef QELMO_EDITOR_CURSES_CONSOLE_H_
#define QELMO_EDITOR_CURSES_CONSOLE_H_

#include <signal.h>

#include <deque>
#include <map>
#include <string>

#include "editor/editor_console.h"

namespace qelmo {

class CursesConsole : public EditorConsole {
 public:
  // Takes over the terminal on stdin and stdout; throws std::runtime_error
  // when they are no terminal or curses cannot start on it.
  CursesConsole();
  ~CursesConsole() override;
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  int ReadKey(const TextScreen& screen) override;
  void Bell() override;
  void Chirp() override;

 private:
  enum class ColourMode { kSixteen, kEight, kNone };

  void SetUpKeys();
  void SetUpColours();
  void DrainInput();
  void Wait();
  void Present(const TextScreen& screen);
  void ShowTooSmall();
  int MapCharacter(unsigned ch) const;
  int MapFunctionKey(int code) const;

  void* curses_screen_ = nullptr;  // the curses SCREEN
  std::deque<int> keys_;
  std::map<int, int> key_map_;  // curses key code -> editor key code
  bool linux_console_ = false;
  unsigned erase_char_ = 127;
  ColourMode colours_ = ColourMode::kNone;
  bool must_redraw_ = true;
  bool have_shown_ = false;
  TextScreen shown_;
  int empty_wakes_ = 0;
  sigset_t wait_mask_;
  sigset_t saved_mask_;
};

}  // namespace qelmo

#endif  // QELMO_EDITOR_CURSES_CONSOLE_H_
