// Text helpers: see text_util.h for the rules each one follows.
#include "common/text_util.h"

#include <limits>

namespace qelmo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Value of a hexadecimal digit; a letter counts as its place after 9
// (A = 10, B = 11, ...), upper or lower case. -1 for anything else.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char u = FoldAscii(c);
  if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
  return -1;
}

}  // namespace

// `text` stays untouched until the final swap, so `find` and `replacement` may view it, but
// neither may view `scratch`, which is cleared while both are still needed.
bool ReplaceAll(std::string& text, std::string_view find, std::string_view replacement, std::string& scratch) {
  // An empty `find` would match without moving `from` forward, and the loop would never end. Equal
  // strings return false even when the text holds a match, since nothing would change.
  if (find.empty() || find == replacement) return false;
  std::string::size_type at = text.find(find);
  if (at == std::string::npos) return false;
  // Written once into `scratch` and swapped in, rather than shifting the
  // rest of the text at every match.
  scratch.clear();
  std::string::size_type from = 0;
  do {
    // Copies the stretch between two matches. For "a%1b" with "%1" turned into "COM", this adds
    // "a", the next line "COM", and the append after the loop "b".
    scratch.append(text, from, at - from);
    scratch += replacement;
    from = at + find.size();
    at = text.find(find, from);
  } while (at != std::string::npos);
  scratch.append(text, from, std::string::npos);
  // `scratch` leaves with the old text, whose storage the next call can fill again.
  text.swap(scratch);
  return true;
}

bool ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  std::string scratch;
  return ReplaceAll(text, find, replacement, scratch);
}

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string NumberText(int64_t value) {
  if (value < 0) return std::to_string(value);
  return " " + std::to_string(value);
}

// For example, "o'neil-SMITH" becomes "O'Neil-Smith".
std::string ProperCase(std::string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = ToLower(text[i]);
    if (i == 0) {
      c = FoldAscii(c);
    } else {
      char prev = text[i - 1];
      if (prev == '\'' || prev == ' ' || prev == '-' || prev == '.') c = FoldAscii(c);
    }
    out[i] = c;
  }
  return out;
}

int32_t ParseInt(std::string_view text) {
  // Limits and running value are 64-bit, so one more digit past the 32-bit range still fits and is
  // caught before narrowing.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') {
    // "&" then one skipped character (the H), then hex digits up to the
    // first character that is neither a digit nor a letter.
    i += 2;
    // After a lone "&", `i` is already past the end; the loop condition catches that and the
    // result is 0.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigitValue(text[i]);
      if (d < 0) break;
      // "&H1F" gives 1 * 16 + 15 = 31, and "&HFFFFFFFF" stops at 2147483647 rather than wrapping
      // to -1.
      value = value * 16 + d;
      if (value > kMax) return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = false;
  // Only a minus is taken as a sign: "+5" stops at once and gives 0.
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (!negative && value > kMax) return static_cast<int32_t>(kMax);
    // `value` holds the magnitude, and the lower limit reaches one further than the upper:
    // -2147483648 is computed normally, -2147483649 is clamped.
    if (negative && -value < kMin) return static_cast<int32_t>(kMin);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

void UpperCase(std::string& text) {
  for (char& c : text) c = FoldAscii(c);
}

std::string UpperCased(std::string_view text) {
  std::string out(text);
  UpperCase(out);
  return out;
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal lengths also keep the index into `b` within bounds.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view contents, int max_lines) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  // Text beyond `max_lines` is dropped silently; a limit of zero or less gives no lines.
  while (pos < contents.size() && static_cast<int>(lines.size()) < max_lines) {
    std::size_t end = contents.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(contents.substr(pos));
      break;
    }
    lines.push_back(contents.substr(pos, end - pos));
    pos = end + 1;
    // CR LF is one line end, but LF CR is two: "a\n\rb" gives "a", an empty line and "b".
    if (contents[end] == '\r' && pos < contents.size() && contents[pos] == '\n') ++pos;
  }
  return lines;
}

std::string WithBackslash(std::string text) {
  // The empty test must come first, because back() on an empty string is undefined.
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

std::string TwoDigits(int value) {
  // The remainder of a negative value would be negative and give characters below '0'.
  const int two = value < 0 ? 0 : value % 100;
  return std::string{static_cast<char>('0' + two / 10), static_cast<char>('0' + two % 10)};
}

}  // namespace qelmo
