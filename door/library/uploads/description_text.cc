/*
 * Turns a raw description, which may be drawn with ANSI cursor moves, into plain lines and then
 * into a list entry. Draw reads the bytes through a state machine and plays them onto a Canvas,
 * with Perform carrying out each finished CSI sequence, so text ends up where a screen would show
 * it. DescriptionLines trims the drawn rows, and DescribedEntry sets the first line beside the
 * name and the others indented below it. Canvas and parser state last for one call.
 */
#include "door/library/uploads/description_text.h"

#include <algorithm>
#include <array>

#include "door/library/catalogue/files_bbs.h"

namespace qelmo {
namespace {

constexpr char kEsc = 27;
constexpr char kEndOfText = 26;
// Cursor positions beyond these are as good as off the canvas.
constexpr int kMaxColumn = 1000;
constexpr int kMaxRow = 10000;
constexpr size_t kMaxParameters = 8;
constexpr int kMaxParameter = 9999;
// Parameter and intermediate bytes of one sequence past this: the sequence
// is read to its end and not carried out.
constexpr size_t kMaxSequenceBytes = 64;

// Only kText draws. The other states swallow bytes until their sequence ends, so one cut off by
// the end of the data leaves no trace.
enum class State {
  kText,
  kEscape,         // after ESC
  kCharset,        // ESC ( ) * + : one byte follows
  kCsi,            // ESC [ ...
  kString,         // OSC, DCS, APC, PM, SOS: up to BEL or ESC backslash
  kStringEscape,   // ESC inside a string
};

struct Canvas {
  std::vector<std::string> rows;
  int row = 0;
  int column = 0;
  int saved_row = 0;
  int saved_column = 0;

  // Outside the kept area nothing is written but the cursor still advances: text past the right
  // edge is lost, not wrapped, until a move brings the cursor back.
  void Put(char ch) {
    if (row < static_cast<int>(kDescriptionCanvasRows) && column < static_cast<int>(kDescriptionWidth)) {
      if (rows.size() <= static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row) + 1);
      std::string& line = rows[static_cast<size_t>(row)];
      // Columns skipped by cursor moves are filled with blanks here: a character put at column 3
      // of an empty row is preceded by three.
      if (line.size() <= static_cast<size_t>(column)) line.resize(static_cast<size_t>(column) + 1, ' ');
      line[static_cast<size_t>(column)] = ch;
    }
    MoveTo(row, column + 1);
  }
  // The limits also keep the sums in Perform small: a row is at most 10000 + 9999 before it is
  // clamped.
  void MoveTo(int new_row, int new_column) {
    row = std::clamp(new_row, 0, kMaxRow);
    column = std::clamp(new_column, 0, kMaxColumn);
  }
  void EraseToEnd() {
    if (static_cast<size_t>(row) < rows.size()) {
      std::string& line = rows[static_cast<size_t>(row)];
      // Cutting the row is enough, since a missing column counts as blank.
      if (line.size() > static_cast<size_t>(column)) line.resize(static_cast<size_t>(column));
    }
  }
  // The cursor goes home as well, while the saved position is kept.
  void Clear() {
    rows.clear();
    MoveTo(0, 0);
  }
};

struct Sequence {
  std::array<int, kMaxParameters> parameters{};
  size_t count = 0;       // parameters begun
  bool ignored = false;  // private, with intermediates, or too long: not carried out
  size_t bytes = 0;

  void Start() { *this = Sequence{}; }
  // The n-th parameter, `fallback` when missing or 0.
  int Get(size_t n, int fallback) const {
    return n < count && parameters[n] != 0 ? parameters[n] : fallback;
  }
};

void Perform(Canvas& canvas, const Sequence& s, char final_byte) {
  if (s.ignored) return;
  const int n = s.Get(0, 1);
  switch (final_byte) {
    case 'A':
      canvas.MoveTo(canvas.row - n, canvas.column);
      break;
    case 'B':
      canvas.MoveTo(canvas.row + n, canvas.column);
      break;
    case 'C':
      canvas.MoveTo(canvas.row, canvas.column + n);
      break;
    case 'D':
      canvas.MoveTo(canvas.row, canvas.column - n);
      break;
    case 'E':
      canvas.MoveTo(canvas.row + n, 0);
      break;
    case 'F':
      canvas.MoveTo(canvas.row - n, 0);
      break;
    case 'G':
      // Absolute positions count from 1 in the sequence and from 0 on the canvas, here and for d,
      // H and f.
      canvas.MoveTo(canvas.row, n - 1);
      break;
    case 'd':
      canvas.MoveTo(n - 1, canvas.column);
      break;
    case 'H':
    case 'f':
      canvas.MoveTo(s.Get(0, 1) - 1, s.Get(1, 1) - 1);
      break;
    case 'J':
      // Only 2, the whole screen, is carried out; other values leave the drawing as it is.
      if (s.count > 0 && s.parameters[0] == 2) canvas.Clear();
      break;
    case 'K':
      // The parameter is read directly because Get treats 0 as missing, and here 0 is the value
      // that counts.
      if (s.count == 0 || s.parameters[0] == 0) canvas.EraseToEnd();
      break;
    case 's':
      canvas.saved_row = canvas.row;
      canvas.saved_column = canvas.column;
      break;
    case 'u':
      canvas.MoveTo(canvas.saved_row, canvas.saved_column);
      break;
    default:
      break;  // colours and everything else: nothing to draw
  }
}

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

// Draws `raw`; false when it is not text.
bool Draw(std::string_view raw, Canvas& canvas) {
  State state = State::kText;
  Sequence sequence;
  size_t string_bytes = 0;
  for (const char ch : raw) {
    const auto byte = static_cast<unsigned char>(ch);
    // This comes before the state is looked at, so a zero byte inside a sequence also rejects the
    // whole text, including what is already drawn. Bytes after the end-of-text mark are not
    // reached and may be zero.
    if (byte == 0) return false;
    if (ch == kEndOfText) break;
    switch (state) {
      case State::kText:
        if (ch == kEsc) {
          state = State::kEscape;
        } else if (ch == '\r') {
          canvas.MoveTo(canvas.row, 0);
        } else if (ch == '\n') {
          // A line feed also returns to column 0, so lines ending in a bare LF are drawn like
          // those ending in CR LF.
          canvas.MoveTo(canvas.row + 1, 0);
        } else if (ch == '\t') {
          // Moves to the next multiple of 8, from 3 to 8 and from 8 to 16, without overwriting
          // what stands between.
          canvas.MoveTo(canvas.row, (canvas.column / 8 + 1) * 8);
        } else if (!IsControl(byte)) {
          canvas.Put(ch);
        }
        break;
      case State::kEscape:
        if (ch == '[') {
          sequence.Start();
          state = State::kCsi;
        } else if (ch == ']' || ch == 'P' || ch == '_' || ch == '^' || ch == 'X') {
          string_bytes = 0;
          state = State::kString;
        } else if (ch == '(' || ch == ')' || ch == '*' || ch == '+') {
          state = State::kCharset;
        } else if (ch == kEsc) {
          state = State::kEscape;
        } else {
          state = State::kText;  // a two-byte escape: both dropped
        }
        break;
      case State::kCharset:
        state = ch == kEsc ? State::kEscape : State::kText;
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7e) {
          Perform(canvas, sequence, ch);
          state = State::kText;
        } else if (ch == kEsc) {
          state = State::kEscape;  // a new sequence cuts this one off
        } else if (byte < 0x20 || byte > 0x7e) {
          // The byte itself is lost too: a line feed here does not move the cursor.
          state = State::kText;  // not a sequence after all: dropped
        } else if (++sequence.bytes > kMaxSequenceBytes) {
          sequence.ignored = true;
        } else if (ch >= '0' && ch <= '9') {
          if (sequence.count == 0) sequence.count = 1;
          if (sequence.count <= kMaxParameters) {
            int& p = sequence.parameters[sequence.count - 1];
            // Capping after each digit prevents overflow: the largest value before the cap is 9999
            // * 10 + 9.
            p = std::min(p * 10 + (ch - '0'), kMaxParameter);
          }
        } else if (ch == ';') {
          // With no parameter begun, the semicolon counts the empty first one too, so ESC "[;5H"
          // goes to row 0, column 4. The count stops at 9, one past the array, so digits of
          // surplus parameters are dropped and not added to the eighth.
          sequence.count = std::min(sequence.count == 0 ? 2 : sequence.count + 1, kMaxParameters + 1);
        } else if (ch >= 0x3c && ch <= 0x3f) {
          sequence.ignored = true;  // "?", "<", "=", ">"
        } else if (byte >= 0x20 && byte <= 0x2f) {
          sequence.ignored = true;
        }
        break;
      case State::kString:
        // The length limit keeps an unterminated string from swallowing the rest of the
        // description.
        if (ch == 7 || ++string_bytes > kMaxEscapeString) {
          state = State::kText;
        } else if (ch == kEsc) {
          state = State::kStringEscape;
        }
        break;
      case State::kStringEscape:
        state = ch == '\\' ? State::kText : State::kString;
        break;
    }
  }
  return true;
}

bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

}  // namespace

std::vector<std::string> DescriptionLines(std::string_view raw) {
  Canvas canvas;
  if (!Draw(raw, canvas)) return {};
  std::vector<std::string> lines;
  for (std::string& row : canvas.rows) {
    const size_t end = row.find_last_not_of(' ');
    row.resize(end == std::string::npos ? 0 : end + 1);
    // Blank rows at the top are skipped before the limit is tested, so they use up none of the
    // allowed lines; blank rows further down do.
    if (lines.empty() && Blank(row)) continue;
    if (lines.size() == kMaxDescriptionLines) break;
    lines.push_back(std::move(row));
  }
  while (!lines.empty() && Blank(lines.back())) lines.pop_back();
  return lines;
}

std::string DescribedEntry(std::string_view name, const std::vector<std::string>& lines) {
  // Without lines the entry is still made, with an empty description.
  std::string entry = FormatEntry(name, 0, lines.empty() ? std::string_view() : std::string_view(lines.front()), true);
  entry += "\r\n";
  for (size_t i = 1; i < lines.size(); ++i) entry += std::string(kContinuationIndent, ' ') + lines[i] + "\r\n";
  return entry;
}

}  // namespace qelmo
