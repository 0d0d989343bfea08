#include "platform/link/telnet_codec.h"

#include <cstring>

namespace qelmo {
namespace {

using namespace telnet;  // the command and option bytes
using State = TelnetCodec::State;
using Opt = TelnetOption;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Where the next IAC (or CR, with `cr`) is at or after `from`; the size
// when there is none. A transfer is long runs of plain bytes, found by
// memchr rather than byte by byte.
size_t NextSpecial(std::string_view in, size_t from, bool cr) {
  const char* start = in.data() + from;
  const size_t left = in.size() - from;
  const void* iac = std::memchr(start, kIac, left);
  size_t end = iac == nullptr ? left : static_cast<size_t>(static_cast<const char*>(iac) - start);
  if (cr) {
    const void* at = std::memchr(start, kCr, end);
    if (at != nullptr) end = static_cast<size_t>(static_cast<const char*>(at) - start);
  }
  return from + end;
}

bool WeDo(uint8_t option) { return option == kBinary || option == kSuppressGoAhead || option == kEcho; }
bool TheyMay(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Send(std::string& replies, uint8_t verb, uint8_t option) {
  replies += static_cast<char>(kIac);
  replies += static_cast<char>(verb);
  replies += static_cast<char>(option);
}

// One side of one option receiving the peer's "enable" (WILL for theirs,
// DO for ours) or "disable" (WONT, DONT), RFC 1143 without the queue bits:
// the door never changes its mind while a request is open.
void Negotiate(Opt& side, bool enable, bool acceptable, uint8_t yes_verb, uint8_t no_verb, uint8_t option,
               std::string& replies) {
  switch (side) {
    case Opt::kNo:
      if (!enable) return;
      if (acceptable) {
        side = Opt::kYes;
        Send(replies, yes_verb, option);
      } else {
        Send(replies, no_verb, option);
      }
      return;
    case Opt::kYes:
      if (enable) return;
      side = Opt::kNo;
      Send(replies, no_verb, option);
      return;
    case Opt::kWantNo:
      side = Opt::kNo;  // agreed, or an enable answering our disable: an error the RFC settles as no
      return;
    case Opt::kWantYes:
      side = enable ? Opt::kYes : Opt::kNo;
      return;
  }
}

void Command(TelnetCodec& c, uint8_t verb, uint8_t option, std::string& replies) {
  switch (verb) {
    case kWill:
    case kWont:
      Negotiate(c.theirs[option], verb == kWill, TheyMay(option), kDo, kDont, option, replies);
      break;
    default:
      Negotiate(c.ours[option], verb == kDo, WeDo(option), kWill, kWont, option, replies);
      break;
  }
}

void Ask(std::array<Opt, 256>& side, uint8_t verb, uint8_t option, std::string& out) {
  if (side[option] != Opt::kNo) return;
  side[option] = Opt::kWantYes;
  Send(out, verb, option);
}

}  // namespace

std::string TelnetGreeting(TelnetCodec& c) {
  std::string out;
  Ask(c.ours, kWill, kBinary, out);
  Ask(c.theirs, kDo, kBinary, out);
  Ask(c.ours, kWill, kSuppressGoAhead, out);
  Ask(c.theirs, kDo, kSuppressGoAhead, out);
  Ask(c.ours, kWill, kEcho, out);
  return out;
}

void TelnetDecode(TelnetCodec& c, std::string_view in, bool keys, std::string& data, std::string& replies) {
  // A WILL BINARY in this very input changes the folding from there on, as
  // it would had the input come in two reads.
  bool fold = keys || !TelnetBinaryIn(c);
  size_t i = 0;
  while (i < in.size()) {
    const uint8_t byte = static_cast<uint8_t>(in[i]);
    switch (c.state) {
      case State::kData: {
        // Plain bytes go out as a run up to the next IAC (or CR when folding).
        size_t run = NextSpecial(in, i, fold);
        data.append(in.substr(i, run - i));
        i = run;
        if (i == in.size()) break;
        if (in[i] == kCr) {
          data += kCr;
          c.state = State::kCr;
        } else {
          c.state = State::kIac;
        }
        ++i;
        break;
      }
      case State::kCr:
        if (byte == kIac) {
          c.state = State::kIac;
          ++i;
        } else {
          c.state = State::kData;
          if (byte == 0 || (byte == kLf && keys)) {
            ++i;  // the second half of one end of line
          }  // else the byte is data, taken by kData
        }
        break;
      case State::kIac:
        ++i;
        if (byte == kIac) {
          data += static_cast<char>(kIac);
          c.state = State::kData;
        } else if (byte >= kWill && byte <= kDont) {
          c.verb = byte;
          c.state = State::kOption;
        } else if (byte == kSb) {
          c.sub_length = 0;
          c.state = State::kSub;
        } else {
          c.state = State::kData;  // NOP, GA, AYT, BRK, ... or no command at all: dropped
        }
        break;
      case State::kOption:
        ++i;
        Command(c, c.verb, byte, replies);
        fold = keys || !TelnetBinaryIn(c);
        c.state = State::kData;
        break;
      case State::kSub:
        ++i;
        if (byte == kIac) {
          c.state = State::kSubIac;
        } else if (++c.sub_length > kTelnetSubnegotiationCap) {
          c.state = State::kData;
        }
        break;
      case State::kSubIac:
        if (byte == kSe) {
          ++i;
          c.state = State::kData;
        } else if (byte == kIac) {
          ++i;
          c.state = ++c.sub_length > kTelnetSubnegotiationCap ? State::kData : State::kSub;
        } else {
          c.state = State::kIac;  // an unfinished subnegotiation: the byte is a command of its own
        }
        break;
    }
  }
}

void TelnetEncode(TelnetCodec& c, std::string_view in, std::string& out) {
  const bool binary = TelnetBinaryOut(c);
  size_t i = 0;
  while (i < in.size()) {
    if (c.out_cr) {
      c.out_cr = false;
      if (in[i] != kLf) out += '\0';
    }
    size_t run = NextSpecial(in, i, !binary);
    out.append(in.substr(i, run - i));
    i = run;
    if (i == in.size()) break;
    if (in[i] == kCr) {
      out += kCr;
      c.out_cr = true;
    } else {
      out += static_cast<char>(kIac);
      out += static_cast<char>(kIac);
    }
    ++i;
  }
}

}  // namespace qelmo
