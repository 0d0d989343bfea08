/*
 * Keys are decoded into a queue, and the screen model is painted only when that queue is empty.
 * ReadKey drives this: it drains input, presents the screen and then sleeps in Wait, the one place
 * where ending signals are let in. The constructor blocks those signals and installs their
 * handlers before curses starts, then sets up colours and keys. File-level globals carry the
 * signal number and the terminal's reset data, since a signal handler has no object to work with.
 * Resizes and undersized terminals both set must_redraw_, which forces a full repaint.
 */
#include "editor/curses_console.h"

#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which declares wget_wch, setcchar and cchar_t only when wide
// characters are asked for.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/cp437.h"
#include "editor/editor_keys.h"

namespace qelmo {
namespace {

// Signal handlers can reach nothing but these: the signal that asked the run
// to end, and what a crash handler needs to give the terminal back.
volatile sig_atomic_t exit_signal = 0;
struct termios saved_termios;
bool have_saved_termios = false;
// Put together in advance: a signal handler may call write(), but may not look up terminal
// capabilities.
char reset_sequence[256];
std::size_t reset_length = 0;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

extern "C" void OnEndSignal(int signal_number) { exit_signal = signal_number; }

// Uses only tcsetattr, write and raise, which POSIX allows in a signal handler. Curses calls are
// left out because the crash may have struck inside curses.
extern "C" void OnCrashSignal(int signal_number) {
  if (have_saved_termios) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  if (reset_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, reset_sequence, reset_length);
    (void)ignored;
  }
  // SA_RESETHAND restored the default action; this ends the process.
  raise(signal_number);
}

// tigetstr returns null for an absent capability and -1 for a name that is no string capability;
// both are skipped. A sequence that would not fit is dropped whole, so the buffer never ends in
// half of one.
void AddReset(const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  std::size_t n = std::strlen(text);
  if (reset_length + n >= sizeof reset_sequence) return;
  std::memcpy(reset_sequence + reset_length, text, n);
  reset_length += n;
}

// PC colour number (blue 1, red 4) to the curses one (red 1, blue 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Sequence {
  const char* bytes;
  int key;
};

// Sequences the common terminals send, for keys their description may lack.
constexpr Sequence kSequences[] = {
    {"\033OP", key::F(1)}, {"\033OQ", key::F(2)}, {"\033OR", key::F(3)}, {"\033OS", key::F(4)},
    {"\033[11~", key::F(1)}, {"\033[12~", key::F(2)}, {"\033[13~", key::F(3)},
    {"\033[14~", key::F(4)}, {"\033[[A", key::F(1)}, {"\033[[B", key::F(2)},
    {"\033[[C", key::F(3)}, {"\033[[D", key::F(4)}, {"\033[[E", key::F(5)},
    {"\033[15~", key::F(5)}, {"\033[17~", key::F(6)}, {"\033[18~", key::F(7)},
    {"\033[19~", key::F(8)}, {"\033[20~", key::F(9)}, {"\033[21~", key::F(10)},
    {"\033[23~", key::kF11}, {"\033[24~", key::kF12},
    {"\033[A", key::kUp}, {"\033[B", key::kDown}, {"\033[C", key::kRight}, {"\033[D", key::kLeft},
    {"\033OA", key::kUp}, {"\033OB", key::kDown}, {"\033OC", key::kRight}, {"\033OD", key::kLeft},
    {"\033[H", key::kHome}, {"\033[F", key::kEnd}, {"\033OH", key::kHome}, {"\033OF", key::kEnd},
    {"\033[1~", key::kHome}, {"\033[4~", key::kEnd}, {"\033[7~", key::kHome},
    {"\033[8~", key::kEnd}, {"\033[1;5H", key::kCtrlHome}, {"\033[1;5F", key::kCtrlEnd},
    {"\033[7^", key::kCtrlHome}, {"\033[8^", key::kCtrlEnd},
    {"\033[5~", key::kPgUp}, {"\033[6~", key::kPgDn}, {"\033[2~", key::kIns},
    {"\033[3~", key::kDel}, {"\033[Z", key::kShiftTab},
    {"\033[127;5u", key::kCtrlBackspace}, {"\033[27;5;127~", key::kCtrlBackspace},
    {"\033[13;5u", key::kCtrlEnter}, {"\033[27;5;13~", key::kCtrlEnter},
};

// The Linux console sends Shift+F3..F10 as these (Shift+F1/F2 look like
// F11/F12).
constexpr Sequence kLinuxShiftF[] = {
    {"\033[25~", key::ShiftF(3)}, {"\033[26~", key::ShiftF(4)}, {"\033[28~", key::ShiftF(5)},
    {"\033[29~", key::ShiftF(6)}, {"\033[31~", key::ShiftF(7)}, {"\033[32~", key::ShiftF(8)},
    {"\033[33~", key::ShiftF(9)}, {"\033[34~", key::ShiftF(10)},
};

// xterm's modified function keys: CSI 1;m P..S for F1-F4, CSI n;m ~ above.
std::string ModifiedF(int n, int modifier) {
  // n must be 1 to 10; modifier is 2 for Shift, 3 for Alt, 5 for Ctrl. Shift+F3 gives ESC [1;2R,
  // and Shift+F7 gives ESC [18;2~ because kCodes[7 - 5] is 18.
  static constexpr const char* kF1to4 = "PQRS";
  static constexpr int kCodes[] = {15, 17, 18, 19, 20, 21};
  char buffer[32];
  if (n <= 4) {
    std::snprintf(buffer, sizeof buffer, "\033[1;%d%c", modifier, kF1to4[n - 1]);
  } else {
    std::snprintf(buffer, sizeof buffer, "\033[%d;%d~", kCodes[n - 5], modifier);
  }
  return buffer;
}

}  // namespace

CursesConsole::CursesConsole() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("qxconfig needs a terminal on its standard input and output");
  }
  if (tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
    have_saved_termios = true;
    erase_char_ = saved_termios.c_cc[VERASE] == 8 ? 8 : 127;
  }
  const char* term = std::getenv("TERM");
  linux_console_ = term != nullptr && std::strncmp(term, "linux", 5) == 0;

  // Hold the ending signals (and resizes) back except while waiting for a
  // key, so each is seen at one place.
  sigset_t held;
  sigemptyset(&held);
  for (int s : kEndSignals) sigaddset(&held, s);
  sigaddset(&held, SIGWINCH);
  sigprocmask(SIG_BLOCK, &held, &saved_mask_);
  wait_mask_ = saved_mask_;
  for (int s : kEndSignals) sigdelset(&wait_mask_, s);
  sigdelset(&wait_mask_, SIGWINCH);
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  // Installed before newterm, because ncurses puts in its own SIGINT and SIGTERM handlers where it
  // finds the default action.
  for (int s : kEndSignals) sigaction(s, &end, nullptr);

  SCREEN* curses_screen = newterm(nullptr, stdout, stdin);
  if (curses_screen == nullptr) {
    // The destructor does not run when a constructor throws, so the signal mask has to be put back
    // here.
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    throw std::runtime_error("qxconfig cannot use this terminal (TERM=" +
                             std::string(term ? term : "") + ")");
  }
  curses_screen_ = curses_screen;
  // Colours off, cursor visible, alternate screen left, new line: the handler writes them in this
  // order. tigetstr needs the description newterm has loaded, so this cannot move up.
  AddReset("\033[0m");
  AddReset(tigetstr(const_cast<char*>("cnorm")));
  AddReset(tigetstr(const_cast<char*>("rmcup")));
  AddReset("\r\n");
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  crash.sa_flags = SA_RESETHAND;
  sigemptyset(&crash.sa_mask);
  for (int s : kCrashSignals) sigaction(s, &crash, nullptr);

  raw();
  // raw() without Ctrl+C and friends would leave the sysop no way out but
  // the menu; keep the terminal's signal keys (flow control stays off).
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag |= ISIG;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(100);
  SetUpColours();
  SetUpKeys();
}

// The signal mask is restored last, so a signal held back until now arrives after the terminal has
// been given back.
CursesConsole::~CursesConsole() {
  erase();
  refresh();
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(curses_screen_));
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void CursesConsole::SetUpColours() {
  if (!has_colors() || start_color() != OK) return;
  // Pair 0 belongs to curses, so 256 combinations need 257 pairs. White on blue (fg 15, bg 1) is
  // pair 1 + 16 + 15 = 32, made of curses colours 7 + 8 = 15 and 4.
  if (COLORS >= 16 && COLOR_PAIRS >= 257) {
    colours_ = ColourMode::kSixteen;
    for (int bg = 0; bg < 16; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                  static_cast<short>(kCursesColour[bg & 7] + (bg & 8)));
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 65) {
    colours_ = ColourMode::kEight;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        init_pair(static_cast<short>(1 + bg * 8 + fg), kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

void CursesConsole::SetUpKeys() {
  // Starts well above KEY_MAX, leaving room for the codes ncurses gives to extended keys of the
  // terminal description.
  int next_code = KEY_MAX + 1000;
  auto add = [&](const std::string& bytes, int editor_key) {
    // Above zero when the sequence is already bound, and that code is then reused; 0 when unbound;
    // -1 when it clashes with a longer bound sequence, which is then skipped.
    int code = key_defined(bytes.c_str());
    if (code == 0) {
      code = next_code++;
      if (define_key(bytes.c_str(), code) != OK) return;
    }
    // The first meaning given to a code stays, so the order of the loops below sets the priority:
    // Linux console Shift keys, modified function keys, common sequences.
    if (code > 0 && key_map_.find(code) == key_map_.end()) key_map_[code] = editor_key;
  };
  if (linux_console_) {
    for (const Sequence& s : kLinuxShiftF) add(s.bytes, s.key);
  }
  for (int n = 1; n <= 10; ++n) {
    add(ModifiedF(n, 2), key::ShiftF(n));
    add(ModifiedF(n, 5), key::CtrlF(n));
    add(ModifiedF(n, 3), key::AltF(n));
  }
  for (const Sequence& s : kSequences) add(s.bytes, s.key);
}

int CursesConsole::MapCharacter(unsigned ch) const {
  if (ch == 8 || ch == 127) return ch == erase_char_ ? key::kBackspace : key::kCtrlBackspace;
  if (ch == 0) return 0;
  int code = UnicodeToCp437(static_cast<char32_t>(ch));
  return code > 0 ? code : 0;
}

int CursesConsole::MapFunctionKey(int code) const {
  // The map goes first so that SetUpKeys can override the numbering below: on the Linux console a
  // sequence described as KEY_F(13) can mean Shift+F3, not Shift+F1.
  if (auto it = key_map_.find(code); it != key_map_.end()) return it->second;
  switch (code) {
    case KEY_UP: return key::kUp;
    case KEY_DOWN: return key::kDown;
    case KEY_LEFT: return key::kLeft;
    case KEY_RIGHT: return key::kRight;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return key::kHome;
    case KEY_END: case KEY_C1: case KEY_SELECT: return key::kEnd;
    case KEY_PPAGE: case KEY_A3: return key::kPgUp;
    case KEY_NPAGE: case KEY_C3: return key::kPgDn;
    case KEY_IC: return key::kIns;
    case KEY_DC: return key::kDel;
    case KEY_BTAB: return key::kShiftTab;
    case KEY_BACKSPACE: return key::kBackspace;
    case KEY_ENTER: return key::kEnter;
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) return key::F(code - KEY_F(0));
  if (code == KEY_F(11)) return key::kF11;
  if (code == KEY_F(12)) return key::kF12;
  // Modified keys are numbered in blocks of twelve: KEY_F(15) is Shift+F3 (15 - 12), KEY_F(27) is
  // Ctrl+F3 (27 - 24) and KEY_F(51) is Alt+F3 (51 - 48).
  if (!linux_console_) {
    if (code >= KEY_F(13) && code <= KEY_F(22)) return key::ShiftF(code - KEY_F(12));
    if (code >= KEY_F(25) && code <= KEY_F(34)) return key::CtrlF(code - KEY_F(24));
    if (code >= KEY_F(49) && code <= KEY_F(58)) return key::AltF(code - KEY_F(48));
  }
  return 0;
}

void CursesConsole::DrainInput() {
  nodelay(stdscr, TRUE);
  // Taken once per call, so keys read after a KEY_RESIZE in the same batch are still judged by the
  // earlier size. Keys typed while the too-small message shows are thrown away.
  const bool small = LINES < kScreenRows || COLS < kScreenColumns;
  for (;;) {
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) break;
    int k = 0;
    if (rc == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        must_redraw_ = true;
        empty_wakes_ = 0;
        continue;
      }
      k = MapFunctionKey(static_cast<int>(ch));
    } else {
      k = MapCharacter(static_cast<unsigned>(ch));
    }
    empty_wakes_ = 0;
    if (k != 0 && !small) keys_.push_back(k);
  }
}

void CursesConsole::Wait() {
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  // ppoll swaps in wait_mask_ and sleeps as one step. Unblocking first and polling after would
  // leave a gap in which a signal could go unnoticed until the next key.
  int rc = ppoll(&p, 1, nullptr, &wait_mask_);
  if (exit_signal != 0) throw EditorExit(exit_signal);
  if (rc < 0) {
    // An interruption without an exit signal, such as a resize, goes back to ReadKey, whose
    // DrainInput then picks up KEY_RESIZE.
    if (errno == EINTR) return;
    throw EditorExit(SIGHUP);
  }
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw EditorExit(SIGHUP);
  // Readable again and again with nothing to read: the terminal is gone.
  if (++empty_wakes_ > 1000) throw EditorExit(SIGHUP);
}

// Queued keys are returned without painting, so typed-ahead input skips the screens in between.
// Present comes before Wait so that the sysop sees the current screen while the console sleeps.
int CursesConsole::ReadKey(const TextScreen& screen) {
  for (;;) {
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    DrainInput();
    if (!keys_.empty()) continue;
    Present(screen);
    Wait();
  }
}

void CursesConsole::ShowTooSmall() {
  erase();
  curs_set(0);
  mvaddstr(0, 0, "qxconfig needs a terminal of at least 80 columns and 25 lines.");
  mvaddstr(2, 0, ("This one has " + std::to_string(COLS) + " columns and " +
                  std::to_string(LINES) + " lines.")
                     .c_str());
  mvaddstr(4, 0, "Make it larger to go on (Ctrl+C quits).");
  refresh();
}

void CursesConsole::Present(const TextScreen& screen) {
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    ShowTooSmall();
    // The message has overwritten the terminal, so the next full-size call must repaint even if
    // the model is unchanged.
    must_redraw_ = true;
    return;
  }
  const bool same = have_shown_ && shown_.cells == screen.cells &&
                    shown_.cursor_row == screen.cursor_row &&
                    shown_.cursor_column == screen.cursor_column &&
                    shown_.cursor_start == screen.cursor_start &&
                    shown_.cursor_end == screen.cursor_end;
  if (same && !must_redraw_) return;
  if (must_redraw_) clearok(stdscr, TRUE);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = screen.cells[r * kScreenColumns + c];
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 15;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (colours_ == ColourMode::kSixteen) {
        pair = static_cast<short>(1 + bg * 16 + fg);
      } else if (colours_ == ColourMode::kEight) {
        // The background's intensity is lost and the foreground's becomes bold: attribute 31 (15
        // on 1) gives pair 1 + 8 + 7 = 16 in bold.
        pair = static_cast<short>(1 + (bg & 7) * 8 + (fg & 7));
        if (fg & 8) attrs |= A_BOLD;
      } else {
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
      }
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(r, c, &cc);
    }
  }
  // Turns the 1-based position into a cell number, so a column one past the edge wraps: row 2,
  // column 81 is cell 160, the start of row 3. Past the last cell the cursor is hidden.
  const int pos = (screen.cursor_row - 1) * kScreenColumns + (screen.cursor_column - 1);
  if (CursorHidden(screen) || screen.cursor_row < 1 || screen.cursor_column < 1 || pos < 0 ||
      pos >= kScreenRows * kScreenColumns) {
    curs_set(0);
  } else {
    curs_set(screen.cursor_start <= kInsertCursorStart ? 2 : 1);
    move(pos / kScreenColumns, pos % kScreenColumns);
  }
  refresh();
  shown_.cells = screen.cells;
  shown_.cursor_row = screen.cursor_row;
  shown_.cursor_column = screen.cursor_column;
  shown_.cursor_start = screen.cursor_start;
  shown_.cursor_end = screen.cursor_end;
  have_shown_ = true;
  must_redraw_ = false;
}

void CursesConsole::Bell() { beep(); }

void CursesConsole::Chirp() { beep(); }

}  // namespace qelmo
