// Random terminal bytes: decoding in one piece and byte by byte must give the
// same keys, every key must be in the door's key model, and an unfinished
// sequence never grows past a few bytes.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qelmo::KeyDecoder whole_decoder;
  std::deque<qelmo::LocalKey> whole;
  qelmo::DecodeKeys(whole_decoder, input, whole);
  qelmo::FlushKeys(whole_decoder, whole);

  qelmo::KeyDecoder split_decoder;
  std::deque<qelmo::LocalKey> split;
  for (char c : input) {
    qelmo::DecodeKeys(split_decoder, std::string_view(&c, 1), split);
    Check(split_decoder.pending.size() <= 16);
  }
  qelmo::FlushKeys(split_decoder, split);
  Check(!qelmo::KeysPending(split_decoder));

  Check(whole.size() == split.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    const qelmo::LocalKey& k = whole[i];
    Check(k.key == split[i].key && k.alt == split[i].alt && k.scan == split[i].scan);
    if (k.scan != 0) {
      Check(k.key.size() == 2 && k.key[0] == '\0' && static_cast<uint8_t>(k.key[1]) == k.scan);
    } else {
      Check(k.key.size() == 1 && !k.alt);
    }
  }
  return 0;
}
