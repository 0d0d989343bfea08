// An 80x25 text screen of character + attribute cells fed by an ANSI-BBS
// emulator (the ANSI.SYS behaviour BBS screens rely on): printable bytes,
// CR, LF, BS, BEL, TAB, cursor moves (A B C D, H and f), J (2J clears and
// homes), K, m (bold, blink, reverse, the 8 colours), s and u, wrap at column
// 80. The parser is a state table with capped parameters; no input makes it
// fail or grow.
//
// It serves as the door's local screen (protect_status_row: a character
// about to be written with the cursor on row 25 first scrolls rows 1-24 up and
// moves the cursor to row 24, column 1, so row 25 keeps the status line) and
// as the caller's terminal in tests (form_feed_clears).
//
// Attributes are PC text attributes: background * 16 + foreground, bit 3
// bright, bit 7 blink. Rows and columns count from 1.
//
// Emulation choices, as ANSI.SYS does them unless noted:
// - Every byte >= 32 (127-255 too) is a CP437 glyph. Writing column 80 moves
//   the cursor to column 1 of the next line at once, so 80 characters and a
//   CR LF leave one blank line. With deferred_wrap (the wrap of an ordinary
//   xterm / VT100 terminal, for a caller on one) the cursor stays on column
//   80 and the line wraps only when the next glyph comes: 80 characters and
//   a CR LF take one line. Any cursor move or control that acts (CR, LF, BS,
//   TAB, the CSI finals but m and s) drops the pending wrap; a colour
//   change keeps it.
// - CR, LF (next row, same column), BS (one left, not erasing), TAB (next
//   multiple of 8 plus 1, at most column 80) and BEL (counted) act; FF clears
//   and homes with form_feed_clears and is ignored otherwise; every other
//   control byte is ignored.
// - Erasing (J, K) and the scroll at the bottom fill in the current
//   attribute; the status-row scroll fills in attribute 0.
// - With protect_status_row, rows 1-24 are the text window: every byte that
//   acts at the cursor (a glyph, CR, LF, BS, TAB, ESC) arriving with the
//   cursor on row 25 first scrolls rows 1-24 and moves the cursor to row 24,
//   column 1. So a line feed on row 24 moves the cursor onto row 25 and the
//   next character takes it back; a line feed on row 25 scrolls rows 1-24
//   and leaves the cursor on row 25. J never erases row 25.
// - ESC followed by anything but '[' ends the sequence: a byte 0x30-0x7E is
//   taken as an (unsupported) final and dropped, a control byte or a byte
//   >= 0x80 is processed as usual. Private (ESC[?7h) and intermediate-byte
//   sequences, unknown finals and n (status report) are ignored.
#ifndef QELMO_PLATFORM_TERMINAL_SCREEN_MODEL_H_
#define QELMO_PLATFORM_TERMINAL_SCREEN_MODEL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  struct Options {
    bool protect_status_row = false;
    bool form_feed_clears = false;
    bool deferred_wrap = false;
  };

  ScreenModel();
  explicit ScreenModel(Options options);

  void Feed(std::string_view bytes);

  void Clear();                                 // every cell blank in attribute 07h, cursor 1,1
  void ScrollUp(int top_row, int bottom_row);   // new bottom row blank, attribute 0
  void WriteAt(std::string_view text, int row, int column);                 // keeps cell colours
  void WriteAtColour(std::string_view text, int row, int column, uint8_t attribute);
  void SetCursor(int row, int column);
  // Switches deferred_wrap (the caller's kind of terminal is known only once
  // the line is open).
  void SetDeferredWrap(bool on);

  const ScreenCell& Cell(int row, int column) const;
  std::string RowText(int row) const;          // the 80 characters of a row, CP437 bytes
  std::string RowTextTrimmed(int row) const;   // without trailing blanks
  std::string Text() const;                    // all rows trimmed, joined by '\n'
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }
  uint8_t CurrentAttribute() const { return attribute_; }
  int BellCount() const { return bells_; }
  // Increases with every change, so a renderer can skip unchanged screens.
  uint64_t Generation() const { return generation_; }

 private:
  const uint8_t* WriteRun(const uint8_t* p, const uint8_t* end);
  void Control(uint8_t ch);
  void StartCsi();
  const uint8_t* BeginCsi(const uint8_t* p, const uint8_t* end);
  const uint8_t* ParseCsi(const uint8_t* p, const uint8_t* end);
  void TakeBackStatusRow();
  void ScrollRegion(int top_row, int bottom_row, uint8_t fill_attribute);
  void Erase(int from_row, int from_column, int to_row, int to_column);
  int Param(int index, int default_value) const;
  void LineFeed();
  void ExecuteCsi(uint8_t final_byte);
  void SelectGraphicRendition();
  ScreenCell& At(int row, int column) { return Row(row)[column - 1]; }
  ScreenCell* Row(int row) { return &cells_[size_t{row_at_[static_cast<size_t>(row - 1)]} * kColumns]; }
  const ScreenCell* Row(int row) const {
    return &cells_[size_t{row_at_[static_cast<size_t>(row - 1)]} * kColumns];
  }

  Options options_;
  // Sixteen spare cells after the last row: the glyph copy may read and
  // write back (unchanged) up to sixteen cells past a row's end.
  static constexpr int kSpareCells = 16;
  std::array<ScreenCell, kRows * kColumns + kSpareCells> cells_{};
  // Where each screen row (0-based) is kept in cells_: a scroll moves these
  // numbers, not the cells.
  std::array<uint8_t, kRows> row_at_ = [] {
    std::array<uint8_t, kRows> rows{};
    for (int i = 0; i < kRows; ++i) rows[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return rows;
  }();
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool wrap_pending_ = false;  // deferred_wrap: a glyph was written on column 80
  int saved_row_ = 1;
  int saved_column_ = 1;
  uint8_t attribute_ = 0x07;
  // SGR state the attribute is built from: foreground and background ANSI
  // colour numbers (bits 0-2, 3-5), bright, blink, reverse, concealed
  // (bits 6-9).
  uint16_t sgr_ = 7;  // white on black, as after ESC[0m
  int bells_ = 0;
  uint64_t generation_ = 0;
  bool changed_ = false;  // something changed during the current Feed

  // Parser state.
  enum class State : uint8_t { kGround, kEscape, kCsi } state_ = State::kGround;
  static constexpr int kMaxParams = 16;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  bool param_overflow_ = false;  // more than kMaxParams: the rest are dropped
  bool private_marker_ = false;  // '?' etc. or an intermediate byte: ignore the sequence
};

// CP437 byte as UTF-8 text (line drawing, accents, control pictures).
std::string_view Cp437ToUtf8(uint8_t ch);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_TERMINAL_SCREEN_MODEL_H_
