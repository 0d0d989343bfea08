// Text between the door (CP437) and a caller whose terminal speaks UTF-8.
//
// Output: every byte 128-255 becomes the UTF-8 form of its CP437 glyph (box
// lines, accents, shades; 255 is U+00A0). Bytes below 128 pass unchanged, so
// CR, LF, BS, BEL, form feed and ANSI sequences keep working; inside an
// escape sequence (ESC, ESC "[" ... final byte 40h-7Eh) nothing is
// translated. An escape sequence longer than kEscapeCap bytes is taken as
// ended, so a stray ESC never stops the translation for good. The state
// carries over from one piece to the next: splitting the text anywhere
// gives the same bytes.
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
  State state = State::kText;
  size_t escape_length = 0;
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
