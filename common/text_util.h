// Text helpers with the exact rules the door and its tools depend on:
// placeholder replacement in protocol commands, name capitalisation, number
// parsing in the BASIC manner, the door's two ways of writing numbers, and
// the line splitting of its text files.
#ifndef QELMO_COMMON_TEXT_UTIL_H_
#define QELMO_COMMON_TEXT_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

// Replaces every occurrence of `find`, left to right, resuming after each
// inserted replacement (so replacement text is never searched again).
// True when at least one replacement was made; an empty `find` changes
// nothing.
bool ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);
// The same, building the result in `scratch` (whose old contents it
// replaces), so that a caller replacing in many lines reuses one buffer.
bool ReplaceAll(std::string& text, std::string_view find, std::string_view replacement, std::string& scratch);

// Decimal digits without blanks; a minus sign only for negative numbers.
std::string IntToText(int32_t value);

// A number written into a message: one leading blank when not negative,
// the minus sign in that place otherwise (2400 -> " 2400", -1 -> "-1").
std::string NumberText(int64_t value);

// Lower-cases every letter, then upper-cases the first character and every
// character after an apostrophe, blank, hyphen or period.
std::string ProperCase(std::string_view text);

// Leading blanks skipped; "&H" and hex digits; else optional "-" and decimal
// digits up to the first other character; no digit gives 0. Saturates at the
// 32-bit limits instead of overflowing.
int32_t ParseInt(std::string_view text);

// '0' to '9' and nothing else, whatever the locale (std::isdigit also
// wants its char as unsigned).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A-Z for a-z; every other byte (the PC character set above 127 included)
// stays, as DOS folded names.
inline char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// a-z to A-Z in place; other bytes stay.
void UpperCase(std::string& text);
std::string UpperCased(std::string_view text);

// Removes leading and trailing blanks (space and tab).
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);

// Case-insensitive ASCII comparison.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// At most `max_lines` lines of `contents`; the views point into `contents`.
// Lines end in CR LF as the BBS writes them, and also in a bare LF or a lone
// CR. A last line without a line end still counts; an empty remainder after
// the last line end does not, so an empty text has no lines. Bytes inside a
// line (NUL included) are kept.
std::vector<std::string_view> SplitLines(std::string_view contents, int max_lines);

// `text` with a backslash added unless it already ends in one; an empty text
// becomes a lone backslash.
std::string WithBackslash(std::string text);

// The last two decimal digits, a leading 0 below 10 (7 -> "07", 1994 -> "94");
// a negative value gives "00". For clock and date fields.
std::string TwoDigits(int value);

}  // namespace qelmo

#endif  // QELMO_COMMON_TEXT_UTIL_H_
