// The sysop's side of the BBS machine: a keyboard and a screen. Keys are
// decoded into the door's key model (one character, or character 0 followed
// by a scan code for an extended key: F10 is "\0" "\x44", Up "\0" "\x48",
// Down "\0" "\x50"); a key typed with Alt (ESC + letter from a terminal)
// carries `alt` and the scan code of that letter (Alt-J 36, Alt-H 35).
//
// On a tty the keys are read raw (no echo, no signals: Ctrl-C is key 3) and
// decoded by key_decoder.h. Service reads and decodes what the tty holds and
// never waits, except up to 50 ms for the rest of an escape sequence whose
// ESC has just arrived (a lone ESC is the Escape key); KeyWaiting, PeekKey
// and ReadKey look only at the keys Service decoded, so the console polls
// InputDescriptor() and calls Service() to take keys in. The terminal's
// UTF-8 characters become CP437 codes, as the screen is drawn in UTF-8.
//
// The screen is the door's 80x25 cell model; Render draws what changed since
// the last call (CP437 shown as UTF-8, PC colours as SGR, the terminal cursor
// put where the model's is) and, on a smaller terminal, what fits. Without a
// terminal (a BBS running the door on stdio, or a
// test) every operation is a no-op and no key ever arrives.
#ifndef QELMO_PLATFORM_TERMINAL_LOCAL_TERMINAL_H_
#define QELMO_PLATFORM_TERMINAL_LOCAL_TERMINAL_H_

#include <memory>
#include <string>

namespace qelmo {

class ScreenModel;

struct LocalKey {
  std::string key;   // door key model; empty when none
  bool alt = false;  // typed with Alt held
  int scan = 0;      // scan code for Alt keys and extended keys
};

class LocalTerminal {
 public:
  virtual ~LocalTerminal() = default;
  virtual bool Present() const = 0;
  virtual int InputDescriptor() const = 0;  // -1 when none; poll for POLLIN
  virtual void Service(short revents) = 0;  // read and decode what is there, without blocking
  virtual bool KeyWaiting() = 0;            // a decoded key is queued (may read without blocking)
  virtual LocalKey PeekKey() = 0;           // the next key, left queued
  virtual LocalKey ReadKey() = 0;           // the next key, removed; empty key when none
  virtual void Render(const ScreenModel& screen) = 0;
  virtual void Beep() = 0;
  // Hand the terminal back to the sysop (for a shell or an outside program)
  // and take it again afterwards, redrawing everything. Suspend puts the
  // terminal's own modes back before it draws `screen` (what the sysop sees
  // meanwhile): a key typed once that shows is the next program's, line
  // editing and all, however soon it comes.
  virtual void Suspend(const ScreenModel& screen) = 0;
  virtual void Resume() = 0;

  // False only when KeyWaiting() is certainly false: no key is queued, and
  // keys come in only through Service(). It changes only inside this
  // terminal's own calls, so a console may test it after every small write
  // instead of calling KeyWaiting(). A terminal that does not keep it leaves
  // it true and is always asked.
  bool MayHaveKey() const { return may_have_key_; }

 protected:
  bool may_have_key_ = true;
};

// A terminal on the given descriptors when `input_fd` is a tty; otherwise
// the no-op terminal.
std::unique_ptr<LocalTerminal> MakeLocalTerminal(int input_fd, int output_fd);
std::unique_ptr<LocalTerminal> MakeNullTerminal();

}  // namespace qelmo

#endif  // QELMO_PLATFORM_TERMINAL_LOCAL_TERMINAL_H_
