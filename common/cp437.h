// The PC character set (code page 437) and Unicode: the editor keeps CP437
// codes in its screen cells and file values while the sysop's terminal
// speaks UTF-8, and the door's text reaches a UTF-8 caller the same way
// (cp437_utf8.h). Codes 1-31 and 127 are shown as the PC's glyphs (smiley,
// arrows, house), code 0 as a blank.
#ifndef QELMO_COMMON_CP437_H_
#define QELMO_COMMON_CP437_H_

#include <cstdint>

namespace qelmo {

// The Unicode code point that shows CP437 code `code`.
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code for `ch`, or -1 when the character set has none. ASCII
// maps to itself (control characters included).
int UnicodeToCp437(char32_t ch);

}  // namespace qelmo

#endif  // QELMO_COMMON_CP437_H_
