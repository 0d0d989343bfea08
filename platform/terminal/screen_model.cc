#include "platform/terminal/screen_model.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelmo {
namespace {

constexpr int kMaxParamValue = 9999;
constexpr uint8_t kEsc = 27;

// ANSI colour order (black red green yellow blue magenta cyan white) to PC
// colour numbers (black blue green cyan red magenta brown white): bits 0 and
// 2 swap, so the same table maps both ways.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR state in ten bits: foreground and background (ANSI colour
// numbers), bright, blink, reverse, concealed. Each SGR parameter below 50
// keeps some bits and sets others; the rest change nothing.
constexpr uint16_t kSgrForeground = 0x007;
constexpr uint16_t kSgrBackground = 0x038;
constexpr uint16_t kSgrBright = 0x040;
constexpr uint16_t kSgrBlink = 0x080;
constexpr uint16_t kSgrReverse = 0x100;
constexpr uint16_t kSgrConcealed = 0x200;
constexpr uint16_t kSgrAll = 0x3FF;
constexpr uint16_t kSgrDefault = 7;  // white on black (ESC[0m)

struct SgrStep {
  uint16_t keep = kSgrAll;
  uint16_t set = 0;
};

constexpr std::array<SgrStep, 50> kSgrSteps = [] {
  std::array<SgrStep, 50> steps{};
  steps[0] = {0, kSgrDefault};
  steps[1] = {kSgrAll, kSgrBright};
  steps[5] = {kSgrAll, kSgrBlink};
  steps[7] = {kSgrAll, kSgrReverse};
  steps[8] = {kSgrAll, kSgrConcealed};
  steps[22] = {static_cast<uint16_t>(kSgrAll & ~kSgrBright), 0};
  steps[25] = {static_cast<uint16_t>(kSgrAll & ~kSgrBlink), 0};
  steps[27] = {static_cast<uint16_t>(kSgrAll & ~kSgrReverse), 0};
  steps[28] = {static_cast<uint16_t>(kSgrAll & ~kSgrConcealed), 0};
  for (uint16_t colour = 0; colour < 8; ++colour) {
    steps[30 + colour] = {static_cast<uint16_t>(kSgrAll & ~kSgrForeground), colour};
    steps[40 + colour] = {static_cast<uint16_t>(kSgrAll & ~kSgrBackground), static_cast<uint16_t>(colour << 3)};
  }
  steps[39] = {static_cast<uint16_t>(kSgrAll & ~kSgrForeground), 7};
  steps[49] = {static_cast<uint16_t>(kSgrAll & ~kSgrBackground), 0};
  return steps;
}();

// The PC attribute of each SGR state.
constexpr std::array<uint8_t, kSgrAll + 1> kSgrAttribute = [] {
  std::array<uint8_t, kSgrAll + 1> attributes{};
  for (int sgr = 0; sgr <= kSgrAll; ++sgr) {
    uint8_t fg = kAnsiToPc[sgr & kSgrForeground];
    uint8_t bg = kAnsiToPc[(sgr & kSgrBackground) >> 3];
    if (sgr & kSgrReverse) std::swap(fg, bg);
    if (sgr & kSgrConcealed) fg = bg;
    attributes[static_cast<size_t>(sgr)] =
        static_cast<uint8_t>((sgr & kSgrBlink ? 0x80 : 0) | (bg << 4) | (sgr & kSgrBright ? 0x08 : 0) | fg);
  }
  return attributes;
}();

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Copies the glyphs (bytes >= 32) at the start of p[0, limit) into cells
// with attribute `attr`; returns how many. p[0] is a glyph; p[0, available)
// may be read (available >= limit); cells[0, limit + 16) may be read and
// written back unchanged.
int CopyGlyphs(const uint8_t* p, int limit, std::ptrdiff_t available, uint8_t attr, ScreenCell* cells) {
  static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, ch) == 0 && offsetof(ScreenCell, attr) == 1);
  int n = 0;
#if defined(__SSE2__)
  // Sixteen at a time while all sixteen are glyphs: a byte is a control
  // byte when its top three bits are clear.
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i zero = _mm_setzero_si128();
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  while (n + 16 <= limit) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const int controls = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, top), zero));
    if (controls != 0) {
      limit = n + __builtin_ctz(static_cast<unsigned>(controls));
      break;
    }
    __m128i* out = reinterpret_cast<__m128i*>(cells + n);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(bytes, attrs));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(bytes, attrs));
    n += 16;
  }
  if (n + 16 <= available) {
    // Fewer than sixteen left on the row, or a control byte among the next
    // sixteen: the run's length from one look, then the cells one by one.
    // The sixteen cells from n may be read and written: the cell array
    // has room for them beyond its last row. Cells past the run keep what
    // they hold.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const unsigned controls =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, top), zero))) | 0x10000u;
    const int count = std::min(limit - n, __builtin_ctz(controls));
    const __m128i in_run = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)),
                                          _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __m128i* out = reinterpret_cast<__m128i*>(cells + n);
    const __m128i low_mask = _mm_unpacklo_epi8(in_run, in_run);
    const __m128i high_mask = _mm_unpackhi_epi8(in_run, in_run);
    const __m128i low = _mm_unpacklo_epi8(bytes, attrs);
    const __m128i high = _mm_unpackhi_epi8(bytes, attrs);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(low_mask, low),
                                       _mm_andnot_si128(low_mask, _mm_loadu_si128(out))));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(high_mask, high),
                                           _mm_andnot_si128(high_mask, _mm_loadu_si128(out + 1))));
    return n + count;
  }
#endif
  for (; n < limit && p[n] >= 32; ++n) cells[n] = ScreenCell{p[n], attr};
  return n;
}

void FillCells(ScreenCell* cells, int n, ScreenCell value) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(value.ch | value.attr << 8));
  if (n >= 8) {
    for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), eight);
    // The rest as the last eight, over cells already filled.
    if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + n - 8), eight);
    return;
  }
#endif
  for (; i < n; ++i) cells[i] = value;
}

}  // namespace

ScreenModel::ScreenModel() : ScreenModel(Options{}) {}

ScreenModel::ScreenModel(Options options) : options_(options) {}

const ScreenCell& ScreenModel::Cell(int row, int column) const {
  row = Clamp(row, 1, kRows);
  column = Clamp(column, 1, kColumns);
  return Row(row)[column - 1];
}

void ScreenModel::Feed(std::string_view bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    const uint8_t b = *p;
    // Tests rather than a jump table: almost every byte is in the ground
    // state.
    if (state_ == State::kGround) {
      if (b >= 32) {
        p = WriteRun(p, end);
        continue;
      }
      ++p;
      // ESC, CR and LF as Control does them, without the call.
      if (b == kEsc) {
        if (cursor_row_ == kRows && options_.protect_status_row) TakeBackStatusRow();
        state_ = State::kEscape;
        if (p < end && *p == '[') p = BeginCsi(p + 1, end);  // the usual sequence start
      } else if (b == '\r' || b == '\n') {
        if (cursor_row_ == kRows && options_.protect_status_row) TakeBackStatusRow();
        wrap_pending_ = false;
        if (b == '\r') {
          cursor_column_ = 1;
        } else {
          LineFeed();
        }
        changed_ = true;
      } else {
        Control(b);
      }
    } else if (state_ == State::kEscape) {
      if (b == '[') {
        p = BeginCsi(p + 1, end);
      } else if (b == kEsc || (b >= 0x20 && b <= 0x2F)) {
        ++p;  // ESC ESC restarts; intermediates wait for their final
      } else if (b >= 0x30 && b <= 0x7E) {
        ++p;  // a two-byte escape this screen does not know
        state_ = State::kGround;
      } else {
        state_ = State::kGround;  // reprocess the byte
      }
    } else {
      p = ParseCsi(p, end);
    }
  }
  if (changed_) {
    ++generation_;
    changed_ = false;
  }
}

void ScreenModel::StartCsi() {
  state_ = State::kCsi;
  params_[0] = 0;  // later parameters are zeroed as they start
  param_count_ = 0;
  param_overflow_ = false;
  private_marker_ = false;
}

// A CSI sequence from just after its '['. One made of digits and
// separators only, with at most kMaxParams parameters and its final in the
// input, is read in one pass; any other is left to ParseCsi from its start.
const uint8_t* ScreenModel::BeginCsi(const uint8_t* p, const uint8_t* end) {
  StartCsi();
  int count = 0;
  int value = 0;  // of parameter count - 1
  for (const uint8_t* q = p; q < end; ++q) {
    const uint8_t b = *q;
    if (b >= '0' && b <= '9') {
      if (count == 0) count = 1;
      value = std::min(value * 10 + (b - '0'), kMaxParamValue);
    } else if (b == ';' || b == ':') {
      if (count == 0) count = 1;
      if (count == kMaxParams) break;
      params_[static_cast<size_t>(count - 1)] = value;
      value = 0;
      ++count;
    } else if (b >= 0x40 && b <= 0x7E) {
      if (count > 0) params_[static_cast<size_t>(count - 1)] = value;
      param_count_ = count;
      state_ = State::kGround;
      ExecuteCsi(b);
      return q + 1;
    } else {
      break;
    }
  }
  StartCsi();  // the parameters written above do not count
  return ParseCsi(p, end);
}

// The bytes of a CSI sequence up to its final (or to the end of the input,
// the state kept for the next Feed); returns where it stopped.
const uint8_t* ScreenModel::ParseCsi(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    const uint8_t b = *p;
    if (b >= '0' && b <= '9') {
      // The digits of one parameter in a row.
      if (param_count_ == 0) param_count_ = 1;
      int value = params_[static_cast<size_t>(param_count_ - 1)];
      do {
        value = std::min(value * 10 + (*p - '0'), kMaxParamValue);
        ++p;
      } while (p < end && *p >= '0' && *p <= '9');
      if (!param_overflow_) params_[static_cast<size_t>(param_count_ - 1)] = value;
    } else if (b == ';' || b == ':') {
      ++p;
      if (param_count_ == 0) param_count_ = 1;
      if (param_count_ < kMaxParams) {
        params_[static_cast<size_t>(param_count_++)] = 0;
      } else {
        param_overflow_ = true;
      }
    } else if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) {
      ++p;
      private_marker_ = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      ++p;
      state_ = State::kGround;
      if (!private_marker_) ExecuteCsi(b);
      return p;
    } else if (b == kEsc) {
      ++p;
      state_ = State::kEscape;
      return p;
    } else {
      state_ = State::kGround;  // a control byte or >= 0x80 cancels; reprocess it
      return p;
    }
  }
  return p;
}

// The hot path: a run of glyphs is copied into the row a row-piece at a time.
const uint8_t* ScreenModel::WriteRun(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p >= 32) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      cursor_column_ = 1;
      LineFeed();
    }
    if (cursor_row_ == kRows && options_.protect_status_row) TakeBackStatusRow();
    const int room = kColumns - cursor_column_ + 1;
    ScreenCell* cell = &At(cursor_row_, cursor_column_);
    const int limit = static_cast<int>(std::min<std::ptrdiff_t>(room, end - p));
    const int n = CopyGlyphs(p, limit, end - p, attribute_, cell);
    p += n;
    changed_ = true;
    cursor_column_ += n;
    if (cursor_column_ > kColumns) {
      if (options_.deferred_wrap) {
        cursor_column_ = kColumns;
        wrap_pending_ = true;
      } else {
        cursor_column_ = 1;
        LineFeed();
      }
    }
  }
  return p;
}

void ScreenModel::Control(uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 12:
      if (options_.form_feed_clears) Clear();
      return;
    case 8:
    case 9:
    case 10:
    case 13:
    case kEsc:
      break;
    default:
      return;  // other control bytes are not shown
  }
  if (cursor_row_ == kRows && options_.protect_status_row) TakeBackStatusRow();
  if (ch != kEsc) wrap_pending_ = false;
  switch (ch) {
    case 8:
      if (cursor_column_ > 1) --cursor_column_;
      break;
    case 9:
      cursor_column_ = std::min(((cursor_column_ - 1) / 8 + 1) * 8 + 1, kColumns);
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      cursor_column_ = 1;
      break;
    case kEsc:
      state_ = State::kEscape;
      return;  // nothing changed yet
  }
  changed_ = true;
}

void ScreenModel::TakeBackStatusRow() {
  wrap_pending_ = false;
  ScrollRegion(1, kRows - 1, 0x00);
  cursor_row_ = kRows - 1;
  cursor_column_ = 1;
}

void ScreenModel::LineFeed() {
  changed_ = true;
  if (cursor_row_ < kRows) {
    ++cursor_row_;
  } else if (options_.protect_status_row) {
    ScrollRegion(1, kRows - 1, 0x00);
  } else {
    ScrollRegion(1, kRows, attribute_);
  }
}

void ScreenModel::ScrollRegion(int top_row, int bottom_row, uint8_t fill_attribute) {
  top_row = Clamp(top_row, 1, kRows);
  bottom_row = Clamp(bottom_row, 1, kRows);
  if (top_row > bottom_row) return;
  uint8_t* first = row_at_.data() + (top_row - 1);
  const uint8_t leaving = *first;
  std::memmove(first, first + 1, static_cast<size_t>(bottom_row - top_row));
  row_at_[static_cast<size_t>(bottom_row - 1)] = leaving;
  ScreenCell* fresh = Row(bottom_row);
  FillCells(fresh, kColumns, ScreenCell{' ', fill_attribute});
  changed_ = true;
}

void ScreenModel::Erase(int from_row, int from_column, int to_row, int to_column) {
  if (from_row == to_row) {  // K, and J within a row
    if (from_column > to_column) return;
    FillCells(Row(from_row) + (from_column - 1), to_column - from_column + 1, ScreenCell{' ', attribute_});
    changed_ = true;
    return;
  }
  const int first = (from_row - 1) * kColumns + (from_column - 1);
  const int last = (to_row - 1) * kColumns + (to_column - 1);
  if (first > last) return;
  for (int row = from_row; row <= to_row; ++row) {
    const int begin = row == from_row ? from_column : 1;
    const int end = row == to_row ? to_column : kColumns;
    ScreenCell* cells = Row(row);
    FillCells(cells + (begin - 1), end - begin + 1, ScreenCell{' ', attribute_});
  }
  changed_ = true;
}

int ScreenModel::Param(int index, int default_value) const {
  if (index >= param_count_) return default_value;
  const int value = params_[static_cast<size_t>(index)];
  return value == 0 ? default_value : value;
}

void ScreenModel::ExecuteCsi(uint8_t final_byte) {
  // Erasing stops above the status line when it is protected.
  const int last_row = options_.protect_status_row ? kRows - 1 : kRows;
  if (final_byte != 'm' && final_byte != 's') wrap_pending_ = false;
  switch (final_byte) {
    case 'A':
      cursor_row_ = std::max(cursor_row_ - Param(0, 1), 1);
      break;
    case 'B':
      cursor_row_ = std::min(cursor_row_ + Param(0, 1), kRows);
      break;
    case 'C':
      cursor_column_ = std::min(cursor_column_ + Param(0, 1), kColumns);
      break;
    case 'D':
      cursor_column_ = std::max(cursor_column_ - Param(0, 1), 1);
      break;
    case 'H':
    case 'f':
      cursor_row_ = Clamp(Param(0, 1), 1, kRows);
      cursor_column_ = Clamp(Param(1, 1), 1, kColumns);
      break;
    case 'J':
      switch (Param(0, 0)) {
        case 0:
          if (cursor_row_ <= last_row) Erase(cursor_row_, cursor_column_, last_row, kColumns);
          break;
        case 1:
          Erase(1, 1, std::min(cursor_row_, last_row),
                cursor_row_ <= last_row ? cursor_column_ : kColumns);
          break;
        case 2:
          Erase(1, 1, last_row, kColumns);
          cursor_row_ = 1;
          cursor_column_ = 1;
          break;
        default:
          return;
      }
      break;
    case 'K':
      switch (Param(0, 0)) {
        case 0:
          Erase(cursor_row_, cursor_column_, cursor_row_, kColumns);
          break;
        case 1:
          Erase(cursor_row_, 1, cursor_row_, cursor_column_);
          break;
        case 2:
          Erase(cursor_row_, 1, cursor_row_, kColumns);
          break;
        default:
          return;
      }
      break;
    case 'm':
      SelectGraphicRendition();
      return;  // no cell changes
    case 's':
      saved_row_ = cursor_row_;
      saved_column_ = cursor_column_;
      return;
    case 'u':
      cursor_row_ = Clamp(saved_row_, 1, kRows);
      cursor_column_ = Clamp(saved_column_, 1, kColumns);
      break;
    default:
      return;  // n (status report) and everything else: ignored
  }
  changed_ = true;
}

void ScreenModel::SelectGraphicRendition() {
  const int count = std::max(param_count_, 1);  // ESC[m is ESC[0m
  uint16_t sgr = sgr_;
  for (int i = 0; i < count; ++i) {
    const int p = params_[static_cast<size_t>(i)];
    if (p < static_cast<int>(kSgrSteps.size())) sgr = static_cast<uint16_t>((sgr & kSgrSteps[p].keep) | kSgrSteps[p].set);
  }
  sgr_ = sgr;
  attribute_ = kSgrAttribute[sgr];
}

void ScreenModel::Clear() {
  FillCells(cells_.data(), kRows * kColumns, ScreenCell{});
  cursor_row_ = 1;
  cursor_column_ = 1;
  wrap_pending_ = false;
  ++generation_;
}

void ScreenModel::ScrollUp(int top_row, int bottom_row) {
  ScrollRegion(top_row, bottom_row, 0x00);
  changed_ = false;
  ++generation_;
}

void ScreenModel::WriteAt(std::string_view text, int row, int column) {
  if (row < 1 || row > kRows || column > kColumns) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (c > kColumns) break;
    if (c >= 1) At(row, c).ch = static_cast<uint8_t>(text[i]);
  }
  ++generation_;
}

void ScreenModel::WriteAtColour(std::string_view text, int row, int column, uint8_t attribute) {
  if (row < 1 || row > kRows || column > kColumns) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (c > kColumns) break;
    if (c >= 1) At(row, c) = ScreenCell{static_cast<uint8_t>(text[i]), attribute};
  }
  ++generation_;
}

void ScreenModel::SetCursor(int row, int column) {
  cursor_row_ = Clamp(row, 1, kRows);
  cursor_column_ = Clamp(column, 1, kColumns);
  wrap_pending_ = false;
  ++generation_;
}

void ScreenModel::SetDeferredWrap(bool on) {
  options_.deferred_wrap = on;
  wrap_pending_ = false;
}

std::string ScreenModel::RowText(int row) const {
  std::string text(kColumns, ' ');
  if (row < 1 || row > kRows) return text;
  const ScreenCell* cells = Row(row);
  for (int c = 0; c < kColumns; ++c) text[static_cast<size_t>(c)] = static_cast<char>(cells[c].ch);
  return text;
}

std::string ScreenModel::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenModel::Text() const {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    if (r > 1) text += '\n';
    text += RowTextTrimmed(r);
  }
  return text;
}

std::string_view Cp437ToUtf8(uint8_t ch) {
  static constexpr std::string_view kTable[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",  // 00
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 08
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",  // 10
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "⌂",  // 78
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 90
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // A0
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A8
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",  // B0
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B8
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",  // C0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C8
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",  // D0
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D8
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",  // E0
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E8
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",  // F0
    "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F8
  };
  return kTable[ch];
}

}  // namespace qelmo
