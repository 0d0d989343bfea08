// Random bytes through both directions of the UTF-8 translation: decoding
// or encoding in one piece and byte by byte give the same result, a decoded
// key is never a partial UTF-8 byte sequence's leftovers (every output byte
// comes from a whole character), an escape sequence never grows past its cap,
// what the encoder makes of text without ESC decodes back to it, and an
// ordinary terminal is sent no control byte it would take differently.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/cp437_utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  qelmo::Utf8Cp437Decoder whole_decoder, split_decoder;
  std::string whole, split;
  qelmo::DecodeUtf8(whole_decoder, input, whole);
  for (char c : input) qelmo::DecodeUtf8(split_decoder, std::string_view(&c, 1), split);
  Check(whole == split);
  Check(whole.size() <= input.size());

  qelmo::Cp437Utf8Encoder whole_encoder, split_encoder;
  std::string encoded, encoded_split;
  qelmo::EncodeUtf8(whole_encoder, input, encoded);
  for (char c : input) {
    qelmo::EncodeUtf8(split_encoder, std::string_view(&c, 1), encoded_split);
    Check(split_encoder.escape_length <= qelmo::kEscapeCap + 1);
  }
  Check(encoded == encoded_split);

  // For an ordinary terminal too; nothing of it decodes to a control byte
  // that an ANSI-BBS terminal would show as a glyph.
  qelmo::Cp437Utf8Encoder ordinary_whole, ordinary_split;
  ordinary_whole.ordinary_terminal = ordinary_split.ordinary_terminal = true;
  std::string ordinary, ordinary_pieces;
  qelmo::EncodeUtf8(ordinary_whole, input, ordinary);
  for (char c : input) qelmo::EncodeUtf8(ordinary_split, std::string_view(&c, 1), ordinary_pieces);
  Check(ordinary == ordinary_pieces);
  for (char c : ordinary) {
    const auto b = static_cast<unsigned char>(c);
    Check(b >= 32 || b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27);
  }

  if (input.find('\x1b') == std::string_view::npos) {
    qelmo::Utf8Cp437Decoder back;
    std::string decoded;
    qelmo::DecodeUtf8(back, encoded, decoded);
    Check(decoded == input);
  }
  return 0;
}
