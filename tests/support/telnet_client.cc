/*
 * Plays the calling end of a telnet session. FromDoor takes the door's bytes through a state
 * machine that returns plain data, records option commands and appends answers to `replies`, which
 * the caller must send. The state, the pending verb and the two sets of agreed options live in the
 * object, so a command split between two calls is still understood. Keys and Data encode the
 * outgoing direction and neither read nor change that state.
 */
#include "tests/support/telnet_client.h"

namespace qelmo {
namespace {

constexpr int kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr int kBinary = 0, kEcho = 1, kSga = 3;

void Say(std::string& out, int verb, int option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetClient::FromDoor(std::string_view bytes, std::string& replies) {
  std::string data;
  data.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    const int b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          // Plain data up to the next IAC in one piece, as a terminal
          // program passes a transfer on.
          size_t run = bytes.find('\xff', i);
          // The byte at i is not 255, so run is greater than i. For "ab" followed by 255, run is
          // 2, "ab" is appended and i becomes 1; the loop's increment then lands on the 255.
          if (run == std::string_view::npos) run = bytes.size();
          data.append(bytes.substr(i, run - i));
          i = run - 1;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          data += ch;
          state_ = State::kData;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kVerb;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else {
          // Other commands are two bytes long and end here, dropped without being recorded.
          state_ = State::kData;
        }
        break;
      case State::kVerb: {
        commands_.emplace_back(verb_, b);
        state_ = State::kData;
        if (verb_ == kDo) {
          // ECHO is missing here but accepted under WILL below: the door may echo, the client does
          // not offer to. An agreed option is answered once, while a refused one is answered at
          // each request because refusals are not stored.
          const bool can = b == kBinary || b == kSga;
          if (can && !client_.count(b)) {
            client_.insert(b);
            Say(replies, kWill, b);
          } else if (!can) {
            Say(replies, kWont, b);
          }
        } else if (verb_ == kDont) {
          // erase returns 0 for an option not in force, so a repeated DONT gets no second answer.
          if (client_.erase(b) != 0) Say(replies, kWont, b);
        } else if (verb_ == kWill) {
          const bool want = b == kBinary || b == kSga || b == kEcho;
          if (want && !door_.count(b)) {
            door_.insert(b);
            Say(replies, kDo, b);
          } else if (!want) {
            Say(replies, kDont, b);
          }
        } else {
          if (door_.erase(b) != 0) Say(replies, kDont, b);
        }
        break;
      }
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        // Only IAC SE ends a subnegotiation. A doubled 255 inside it returns to kSub, and the
        // whole content is discarded.
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return data;
}

std::string TelnetClient::Keys(std::string_view text) const {
  std::string out;
  for (char ch : text) {
    out += ch;
    if (ch == '\r') out += '\0';
    if (static_cast<unsigned char>(ch) == kIac) out += ch;
  }
  return out;
}

std::string TelnetClient::Data(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 64);
  for (size_t at = 0; at < bytes.size();) {
    size_t iac = bytes.find('\xff', at);
    if (iac == std::string_view::npos) iac = bytes.size();
    out.append(bytes.substr(at, iac - at));
    if (iac < bytes.size()) out += "\xff\xff";
    // After the last piece this is one past the size, which ends the loop.
    at = iac + 1;
  }
  return out;
}

}  // namespace qelmo
