#include "common/cp437_utf8.h"

#include "common/cp437.h"

namespace qelmo {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kFormFeed = 0x0c;

// The control bytes below 32 an ANSI-BBS terminal shows as glyphs (every
// one but NUL, BEL, BS, TAB, LF, FF, CR and ESC).
constexpr bool kShownAsGlyph[32] = {
    false, true, true, true, true, true, true, false,  // NUL ☺ ☻ ♥ ♦ ♣ ♠ BEL
    false, false, false, true, false, false, true, true,  // BS TAB LF ♂ FF CR ♫ ☼
    true, true, true, true, true, true, true, true,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
    true, true, true, false, true, true, true, true,  // ↑ ↓ → ESC ∟ ↔ ▲ ▼
};

// A byte that an ordinary terminal must get in another form.
bool NeedsOrdinaryForm(unsigned char byte) {
  return byte < 32 && (kShownAsGlyph[byte] || byte == kFormFeed);
}

void AppendUtf8(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    // Every CP437 glyph lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

void EncodeUtf8(Cp437Utf8Encoder& e, std::string_view text, std::string& out) {
  using State = Cp437Utf8Encoder::State;
  size_t i = 0;
  while (i < text.size()) {
    if (e.state == State::kText) {
      // Plain ASCII goes out as a run.
      size_t run = i;
      if (e.ordinary_terminal) {
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 && text[run] != kEsc &&
               !NeedsOrdinaryForm(static_cast<unsigned char>(text[run]))) {
          ++run;
        }
      } else {
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 && text[run] != kEsc) ++run;
      }
      out.append(text.substr(i, run - i));
      i = run;
      if (i == text.size()) break;
      const unsigned char byte = static_cast<unsigned char>(text[i++]);
      if (byte == kEsc) {
        out += static_cast<char>(byte);
        e.state = State::kEscape;
        e.escape_length = 1;
      } else if (byte == kFormFeed) {
        out += "\x1b[H\x1b[2J";
      } else {
        AppendUtf8(Cp437ToUnicode(byte), out);
      }
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    ++e.escape_length;
    if (e.state == State::kEscape) {
      // An ordinary terminal acts on a control byte even here; it is
      // handled as text, in the form that terminal needs.
      if (e.ordinary_terminal && byte < 0x20) {
        e.state = State::kText;
        continue;
      }
      // ESC "[" opens a control sequence; ESC and any other byte is a
      // two-byte escape.
      out += static_cast<char>(byte);
      ++i;
      e.state = byte == '[' ? State::kControlSequence : State::kText;
      e.parameters = Cp437Utf8Encoder::Parameters::kNone;
      continue;
    }
    // Inside ESC "[": parameter and intermediate bytes 20h-3Fh, then the
    // final byte 40h-7Eh. Anything else ends the sequence and is text again.
    if (byte >= 0x20 && byte <= 0x3F && e.escape_length <= kEscapeCap) {
      out += static_cast<char>(byte);
      ++i;
      e.parameters = byte == '2' && e.parameters == Cp437Utf8Encoder::Parameters::kNone
                         ? Cp437Utf8Encoder::Parameters::kTwo
                         : Cp437Utf8Encoder::Parameters::kOther;
    } else if (byte >= 0x40 && byte <= 0x7E && e.escape_length <= kEscapeCap) {
      out += static_cast<char>(byte);
      ++i;
      e.state = State::kText;
      if (byte == 'J' && e.parameters == Cp437Utf8Encoder::Parameters::kTwo && e.ordinary_terminal) {
        out += "\x1b[H";
      }
    } else {
      e.state = State::kText;  // the byte is handled as text
    }
  }
}

void DecodeUtf8(Utf8Cp437Decoder& d, std::string_view bytes, std::string& out) {
  for (char ch : bytes) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (d.needed != 0) {
      if ((byte & 0xC0) == 0x80) {
        d.code = (d.code << 6) | (byte & 0x3F);
        ++d.length;
        if (--d.needed != 0) continue;
        // Overlong forms, surrogates and values past U+10FFFF are not
        // characters.
        const char32_t c = d.code;
        const bool shortest = (d.length == 2 && c >= 0x80) || (d.length == 3 && c >= 0x800) ||
                              (d.length == 4 && c >= 0x10000);
        if (shortest && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF) {
          const int code = UnicodeToCp437(c);
          if (code >= 0) out += static_cast<char>(code);
        }
        d.code = 0;
        d.length = 0;
        continue;
      }
      // Cut short by a byte that is not a continuation: the partial
      // character goes, the byte starts afresh.
      d = Utf8Cp437Decoder{};
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      d.code = byte & 0x1F;
      d.needed = 1;
      d.length = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      d.code = byte & 0x0F;
      d.needed = 2;
      d.length = 1;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      d.code = byte & 0x07;
      d.needed = 3;
      d.length = 1;
    }
    // A stray continuation byte, C0, C1 and F5-FF never start a character.
  }
}

}  // namespace qelmo
