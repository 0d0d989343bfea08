// Drop file text helpers: see drop_file_text.h.
#include "door/drop_files/drop_file_text.h"

#include <limits>

#include "common/text_util.h"

namespace qelmo {
namespace {

// CR and LF are no blanks here, so TrimBlanks leaves a line end in place; KeptText turns it into a
// space first.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The result is a view into the caller's text, which must outlive it; text of blanks alone gives
// an empty view.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string KeptText(std::string_view text, size_t limit) {
  std::string out(text.substr(0, limit));
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  // Trimming after the replacement also removes blanks that were control bytes: "Ann\r\n" becomes
  // "Ann". The result can therefore be shorter than `limit`.
  return std::string(TrimBlanks(out));
}

std::optional<int64_t> WholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Eighteen digits stay below the int64_t maximum of about 9.2e18, so the loop and the negation
  // cannot overflow. Leading zeros count towards the 18, and a lone sign ends here as empty.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

int32_t Saturate32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::string QuotedLine(std::string_view line) {
  constexpr size_t kShown = 24;
  std::string out;
  for (size_t i = 0; i < line.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    out += byte < 32 || byte > 126 ? '?' : static_cast<char>(byte);
  }
  // A line of 30 bytes gives 24 characters and the dots, 27 in all; one of exactly 24 gets no
  // dots.
  if (line.size() > kShown) out += "...";
  return out;
}

std::optional<int> ComPortNumber(std::string_view text, bool colon_allowed) {
  if (text.size() < 4) return std::nullopt;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(text[0]) != 'C' || upper(text[1]) != 'O' || upper(text[2]) != 'M') return std::nullopt;
  text.remove_prefix(3);
  // "COM1:" leaves "1", while "COM:" leaves nothing and is refused below. Without `colon_allowed`
  // the colon stays and fails the digit test.
  if (colon_allowed && !text.empty() && text.back() == ':') text.remove_suffix(1);
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

std::string DateAsMmDdYy(std::string_view text) {
  text = TrimBlanks(text);
  // The length test must come first: the fixed positions read below, up to text[7], exist only in
  // a text of 8 or 10 characters.
  if (text.size() != 8 && text.size() != 10) return "";
  const char separator = text[2];
  if ((separator != '/' && separator != '-') || text[5] != separator) return "";
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (!IsDigit(text[i])) return "";
  }
  if (text.size() == 10 && (!IsDigit(text[8]) || !IsDigit(text[9]))) return "";
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  const int day = (text[3] - '0') * 10 + (text[4] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return "";
  // The last two characters serve both lengths: "12/31/1999" and "12/31/99" both give "12-31-99".
  const std::string_view year = text.substr(text.size() - 2);
  return std::string(text.substr(0, 2)) + "-" + std::string(text.substr(3, 2)) + "-" + std::string(year);
}

}  // namespace qelmo
