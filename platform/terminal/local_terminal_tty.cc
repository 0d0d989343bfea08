// The sysop's terminal on a tty: the door's 80x25 screen drawn with UTF-8
// glyphs and SGR colours, keys read raw and decoded.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "common/text_util.h"
#include "platform/clock.h"
#include "platform/host_fs.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/local_terminal.h"
#include "platform/terminal/screen_model.h"

namespace qelmo {
namespace {

// How long the rest of an escape sequence may take after its ESC before the
// ESC counts as the Escape key on its own.
constexpr int kEscapeWaitMs = 50;

// PC colour numbers (blue = 1, red = 4) to ANSI colour numbers (red = 1,
// blue = 4): bits 0 and 2 swap.
constexpr char kPcToAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

constexpr int kCells = ScreenModel::kRows * ScreenModel::kColumns;

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

void AppendAttribute(std::string& out, uint8_t attr) {
  out += "\x1b[0;";
  if (attr & 0x08) out += "1;";
  if (attr & 0x80) out += "5;";
  out += '3';
  out += kPcToAnsiDigit[attr & 7];
  out += ";4";
  out += kPcToAnsiDigit[(attr >> 4) & 7];
  out += 'm';
}

class TtyTerminal : public LocalTerminal {
 public:
  TtyTerminal(int input_fd, int output_fd) : in_fd_(input_fd), out_fd_(output_fd) {
    saved_ok_ = tcgetattr(in_fd_, &saved_) == 0;
    EnterRaw();
    may_have_key_ = false;
  }

  ~TtyTerminal() override {
    if (suspended_) return;
    if (rendered_) {
      std::string out = "\x1b[0m\x1b[?25h";
      AppendCursorTo(out, std::min(term_rows_, ScreenModel::kRows), 1);
      out += "\r\n";
      WriteAll(out_fd_, out);
    }
    LeaveRaw();
  }

  bool Present() const override { return true; }

  int InputDescriptor() const override { return suspended_ || input_closed_ ? -1 : in_fd_; }

  void Service(short revents) override {
    if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
    const size_t before = keys_.size();
    ReadAvailable();
    // A hung-up terminal keeps reporting POLLHUP with nothing to read; stop
    // offering it so a wait does not spin.
    if ((revents & (POLLHUP | POLLERR)) && keys_.size() == before) input_closed_ = true;
    may_have_key_ = !keys_.empty();
  }

  // Only what Service took in: the console polls the tty and Services it
  // at least once per block of output and in every wait, so a key test
  // after each small piece of output costs no system call.
  bool KeyWaiting() override { return !keys_.empty(); }

  LocalKey PeekKey() override {
    if (!KeyWaiting()) return {};
    return keys_.front();
  }

  LocalKey ReadKey() override {
    if (!KeyWaiting()) return {};
    LocalKey key = std::move(keys_.front());
    keys_.pop_front();
    may_have_key_ = !keys_.empty();
    return key;
  }

  void Render(const ScreenModel& screen) override {
    if (suspended_) return;
    int rows = ScreenModel::kRows;
    int columns = ScreenModel::kColumns;
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      columns = ws.ws_col;
    }
    if (rows != term_rows_ || columns != term_cols_) {
      drawn_valid_ = false;
      term_rows_ = rows;
      term_cols_ = columns;
    }
    if (drawn_valid_ && screen.Generation() == drawn_generation_) return;

    std::string out;
    if (!drawn_valid_) {
      out += "\x1b[0m\x1b[H\x1b[2J";
      pen_row_ = 1;
      pen_column_ = 1;
      pen_attr_ = -1;
    }
    const int visible_rows = std::min(rows, ScreenModel::kRows);
    const int visible_columns = std::min(columns, ScreenModel::kColumns);
    for (int r = 1; r <= visible_rows; ++r) {
      for (int c = 1; c <= visible_columns; ++c) {
        const ScreenCell& cell = screen.Cell(r, c);
        ScreenCell& drawn = drawn_[static_cast<size_t>((r - 1) * ScreenModel::kColumns + (c - 1))];
        if (drawn_valid_ && drawn.ch == cell.ch && drawn.attr == cell.attr) continue;
        if (pen_row_ != r || pen_column_ != c) AppendCursorTo(out, r, c);
        if (pen_attr_ != cell.attr) {
          AppendAttribute(out, cell.attr);
          pen_attr_ = cell.attr;
        }
        out += Cp437ToUtf8(cell.ch);
        drawn = cell;
        pen_row_ = r;
        pen_column_ = c + 1;
        // At the terminal's last column the cursor waits to wrap; its place
        // is then not known for sure.
        if (c == columns) pen_row_ = -1;
      }
    }
    const int cursor_row = std::min(screen.CursorRow(), visible_rows);
    const int cursor_column = std::min(screen.CursorColumn(), visible_columns);
    if (pen_row_ != cursor_row || pen_column_ != cursor_column) {
      AppendCursorTo(out, cursor_row, cursor_column);
      pen_row_ = cursor_row;
      pen_column_ = cursor_column;
    }
    drawn_generation_ = screen.Generation();
    drawn_valid_ = true;
    rendered_ = true;
    if (!out.empty() && !WriteAll(out_fd_, out)) drawn_valid_ = false;  // redraw it all next time
  }

  void Beep() override {
    if (!suspended_) WriteAll(out_fd_, "\a");
  }

  void Suspend(const ScreenModel& screen) override {
    if (suspended_) return;
    // Raw mode ends before the screen that tells the sysop to type: keys
    // typed after it shows must get the terminal's own line editing (CR to
    // LF, echo), or the next program's first line never ends.
    LeaveRaw();
    Render(screen);
    WriteAll(out_fd_, "\x1b[0m\x1b[?25h");
    suspended_ = true;
  }

  void Resume() override {
    if (!suspended_) return;
    suspended_ = false;
    EnterRaw();
    decoder_.pending.clear();
    drawn_valid_ = false;
  }

 private:
  void EnterRaw() {
    if (!saved_ok_) return;
    termios raw = saved_;
    // Every key reaches the door as typed: no echo, no line editing, no
    // signals (Ctrl-C is a key; the sysop hangs up with Alt-H), no CR to LF.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // read() returns at once with what is there, so the descriptor need not
    // be switched to non-blocking (it is shared with the sysop's shell).
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &raw);
  }

  void LeaveRaw() {
    if (saved_ok_) tcsetattr(in_fd_, TCSADRAIN, &saved_);
  }

  // Reads what the terminal holds, without waiting, except for the rest of
  // an escape sequence whose ESC has arrived.
  void ReadAvailable() {
    if (suspended_ || input_closed_) return;
    ReadNow();
    if (!KeysPending(decoder_)) return;
    const int64_t deadline = MonotonicMs() + kEscapeWaitMs;
    while (KeysPending(decoder_) && !input_closed_) {
      const int64_t left = deadline - MonotonicMs();
      if (left <= 0) break;
      pollfd p{in_fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      if (!ReadNow()) break;
    }
    FlushKeys(decoder_, keys_);
  }

  // One pass of non-blocking reads; false when nothing came.
  bool ReadNow() {
    bool got = false;
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
      if (n > 0) {
        got = true;
        DecodeKeys(decoder_, std::string_view(buffer, static_cast<size_t>(n)), keys_);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) input_closed_ = true;  // EIO: hung up
      return got;
    }
  }

  int in_fd_;
  int out_fd_;
  termios saved_{};
  bool saved_ok_ = false;
  bool suspended_ = false;
  bool input_closed_ = false;
  KeyDecoder decoder_;
  std::deque<LocalKey> keys_;

  // What the terminal shows, so Render sends only the differences.
  std::array<ScreenCell, kCells> drawn_{};
  bool drawn_valid_ = false;
  bool rendered_ = false;
  uint64_t drawn_generation_ = 0;
  int term_rows_ = 0;
  int term_cols_ = 0;
  int pen_row_ = -1;  // terminal cursor; -1 when unknown
  int pen_column_ = -1;
  int pen_attr_ = -1;  // last SGR sent; -1 when unknown
};

}  // namespace

std::unique_ptr<LocalTerminal> MakeLocalTerminal(int input_fd, int output_fd) {
  if (input_fd < 0 || !isatty(input_fd)) return MakeNullTerminal();
  return std::make_unique<TtyTerminal>(input_fd, output_fd);
}

}  // namespace qelmo
