// Text between the door (CP437) and a caller whose terminal speaks UTF-8.
//
// Output: every byte 128-255 becomes the UTF-8 form of its CP437 glyph (box
// lines, accents, shades; 255 is U+00A0). Bytes below 128 pass unchanged
// (but see `ordinary_terminal` below), so CR, LF, BS, BEL, form feed and
// ANSI sequences keep working; inside an escape sequence (ESC, ESC "[" ...
// final byte 40h-7Eh) nothing is translated. An escape sequence longer than kEscapeCap bytes is taken as
// ended, so a stray ESC never stops the translation for good. The state
// carries over from one piece to the next: splitting the text anywhere
// gives the same bytes.
//
// With `ordinary_terminal` the text goes to an ordinary (VT100 / xterm
// style) terminal rather than an ANSI-BBS one, and what the two take
// differently is given the ordinary terminal's way:
// - a form feed (an ANSI-BBS clear and home; a line feed elsewhere) goes
//   out as ESC "[H" ESC "[2J";
// - ESC "[2J" (clear and home on an ANSI-BBS terminal, clear alone on an
//   ordinary one) is followed by ESC "[H";
// - the control bytes an ANSI-BBS terminal shows as CP437 glyphs (1-6, 11,
//   14-26, 28-31: faces, card suits, arrows, notes) go out as those glyphs,
//   so none reaches the terminal as a control that would move its cursor
//   or switch its character set (SO, SI, VT). NUL, BEL, BS, TAB, LF, CR and
//   ESC stay controls.
//
// Input: the caller's UTF-8 keys become CP437 bytes. ASCII passes; a
// sequence that is not finished yet is held until its last byte comes; an
// invalid one (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, cut by another start byte) and a character CP437 has no code for
// are dropped whole, never passed on as partial bytes.
#ifndef QELMO_COMMON_CP437_UTF8_H_
#define QELMO_COMMON_CP437_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

inline constexpr size_t kEscapeCap = 64;

struct Cp437Utf8Encoder {
  enum class State : uint8_t { kText, kEscape, kControlSequence };
  // What the parameters of the control sequence so far are: none yet,
  // exactly "2", or anything else.
  enum class Parameters : uint8_t { kNone, kTwo, kOther };
  State state = State::kText;
  size_t escape_length = 0;
  Parameters parameters = Parameters::kNone;
  bool ordinary_terminal = false;
};

// Appends the UTF-8 form of `text` to `out`.
void EncodeUtf8(Cp437Utf8Encoder& encoder, std::string_view text, std::string& out);

struct Utf8Cp437Decoder {
  char32_t code = 0;      // the character so far
  uint8_t needed = 0;     // continuation bytes still to come
  uint8_t length = 0;     // bytes of the sequence so far
};

// Appends the CP437 bytes of the finished characters in `bytes` to `out`.
void DecodeUtf8(Utf8Cp437Decoder& decoder, std::string_view bytes, std::string& out);

inline bool Utf8Pending(const Utf8Cp437Decoder& decoder) { return decoder.needed != 0; }

}  // namespace qelmo

#endif  // QELMO_COMMON_CP437_UTF8_H_
