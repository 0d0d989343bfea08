// Random line bytes through the telnet codec: decoding in one piece and byte
// by byte gives the same data and answers, both views (keys and transfer),
// the data never holds more bytes than came in, answers are whole commands
// (IAC, a verb, an option), a subnegotiation never grows past its cap, and
// whatever the door sends decodes back to itself at a peer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/link/telnet_codec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool keys : {true, false}) {
    qelmo::TelnetCodec whole_codec, split_codec;
    qelmo::TelnetGreeting(whole_codec);
    qelmo::TelnetGreeting(split_codec);
    std::string whole, whole_replies, split, split_replies;
    qelmo::TelnetDecode(whole_codec, input, keys, whole, whole_replies);
    for (char c : input) {
      qelmo::TelnetDecode(split_codec, std::string_view(&c, 1), keys, split, split_replies);
      Check(split_codec.sub_length <= qelmo::kTelnetSubnegotiationCap + 1);
    }
    Check(whole == split && whole_replies == split_replies);
    Check(whole.size() <= input.size());
    Check(whole_replies.size() % 3 == 0);
    for (size_t i = 0; i < whole_replies.size(); i += 3) {
      const uint8_t verb = static_cast<uint8_t>(whole_replies[i + 1]);
      Check(static_cast<uint8_t>(whole_replies[i]) == qelmo::telnet::kIac);
      Check(verb >= qelmo::telnet::kWill && verb <= qelmo::telnet::kDont);
    }
    // Once binary is agreed, what the door sends arrives unchanged.
    std::string wire, back, back_replies;
    qelmo::TelnetEncode(whole_codec, input, wire);
    qelmo::TelnetEncode(whole_codec, "x", wire);
    qelmo::TelnetCodec peer = whole_codec;
    peer.state = qelmo::TelnetCodec::State::kData;
    if (qelmo::TelnetBinaryOut(whole_codec)) {
      peer.theirs[qelmo::telnet::kBinary] = qelmo::TelnetOption::kYes;
      qelmo::TelnetDecode(peer, wire, false, back, back_replies);
      Check(back == std::string(input) + "x");
    }
  }
  return 0;
}
