// The telnet layer of a caller's line (RFC 854, 855, 856, 857, 858, 1143).
//
// Door side of the connection. At connect the door asks WILL BINARY,
// DO BINARY, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD and WILL ECHO (the
// door echoes what the caller types). Of the caller's requests it agrees
// to BINARY and SUPPRESS-GO-AHEAD either way and to ECHO on its own side;
// everything else is refused (DONT / WONT). Options follow the RFC 1143
// state machine (no, yes, want-no, want-yes per side), so a request that
// is already in force is never answered again and two peers can never
// talk each other into a loop.
//
// Incoming: every command (WILL/WONT/DO/DONT with its option, a
// subnegotiation IAC SB ... IAC SE, NOP, GA, AYT and the other two-byte
// commands) is taken out of the data; IAC IAC is one byte 255. With
// `keys`, CR NUL and CR LF are one CR (the Enter key) and a CR followed by
// anything else is CR and that byte; without it (a transfer's 8-bit
// stream) this folding happens only while the caller has not agreed to
// send binary: CR NUL is CR, CR LF stays CR LF, as the network virtual
// terminal has it. A subnegotiation longer than kTelnetSubnegotiationCap
// bytes is given up (its bytes are dropped, what follows is data again),
// so a peer that never sends IAC SE cannot swallow the line.
//
// Outgoing: byte 255 is doubled; while the door has not been agreed to send
// binary, a CR not followed by LF gets a NUL after it (the NUL goes out
// with the next byte, so output split anywhere gives the same stream).
//
// Every function appends; the codec's state carries across calls, so a
// stream split anywhere decodes the same.
#ifndef QELMO_PLATFORM_LINK_TELNET_CODEC_H_
#define QELMO_PLATFORM_LINK_TELNET_CODEC_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;
inline constexpr uint8_t kBinary = 0;
inline constexpr uint8_t kEcho = 1;
inline constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

inline constexpr size_t kTelnetSubnegotiationCap = 1024;

// RFC 1143 states of one side of one option.
enum class TelnetOption : uint8_t { kNo, kYes, kWantNo, kWantYes };

struct TelnetCodec {
  enum class State : uint8_t {
    kData,         // plain bytes
    kCr,           // after CR: NUL or LF may follow
    kIac,          // after IAC
    kOption,       // after IAC WILL/WONT/DO/DONT: the option byte comes
    kSub,          // inside IAC SB
    kSubIac,       // IAC inside a subnegotiation
  };
  State state = State::kData;
  uint8_t verb = 0;            // kOption: which of WILL/WONT/DO/DONT
  size_t sub_length = 0;       // bytes of the current subnegotiation
  bool out_cr = false;         // the last byte sent was a CR without its NUL yet
  std::array<TelnetOption, 256> ours{};    // what the door does
  std::array<TelnetOption, 256> theirs{};  // what the caller does
};

// The requests the door sends at connect (and marks as asked).
std::string TelnetGreeting(TelnetCodec& codec);

// Decodes received bytes: data to `data`, answers for the caller to
// `replies`. `keys` selects the console's view of CR (see above).
void TelnetDecode(TelnetCodec& codec, std::string_view in, bool keys, std::string& data, std::string& replies);

// Encodes the door's bytes for the line.
void TelnetEncode(TelnetCodec& codec, std::string_view in, std::string& out);

// Whether BINARY is agreed for what the door sends / what the caller sends.
inline bool TelnetBinaryOut(const TelnetCodec& c) { return c.ours[telnet::kBinary] == TelnetOption::kYes; }
inline bool TelnetBinaryIn(const TelnetCodec& c) { return c.theirs[telnet::kBinary] == TelnetOption::kYes; }

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_TELNET_CODEC_H_
