/*
 * Drives the telnet codec with exact byte sequences and compares the data, the answers and the
 * wire bytes it appends. The table-driven tests run each row twice on a new codec, once in a
 * single call and once a byte per call, so the state kept in the codec between calls is tested
 * too. Agreed() supplies a codec with BINARY in force both ways, while a default-constructed one
 * has every option off. The last two tests feed the encoder's output to a second codec's decoder
 * and expect the original bytes back.
 */
#include "platform/link/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace qelmo {
namespace {

// Builds the string byte by byte so that a 0 is kept: B({'\r', 0}) has size 2, where a literal
// converted to std::string would end at the NUL.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Written out here instead of taken from the header, so a changed constant there makes these tests
// fail.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// TTYPE and NAWS are accepted by neither WeDo nor TheyMay, so they serve as the options that must
// be refused.
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// A codec after the greeting and a client that agreed to everything asked.
TelnetCodec Agreed() {
  TelnetCodec c;
  TelnetGreeting(c);
  std::string data, replies;
  // One consent for each of the five greeting requests. Each moves its side from kWantYes to kYes
  // without an answer, so replies must stay empty.
  TelnetDecode(c, B({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, ECHO}), true, data,
               replies);
  EXPECT_EQ(replies, "");
  return c;
}

struct DecodeCase {
  // Becomes the suffix of the test's name, so it must be unique in its table and hold only
  // letters, digits or underscores.
  const char* name;
  bool greeted;   // the door's greeting went out and the client agreed
  bool keys;      // the console's view, or a transfer's
  std::string in;
  std::string data;
  std::string replies;
};

class TelnetDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, WholeAndByteByByte) {
  const DecodeCase& tc = GetParam();
  for (bool split : {false, true}) {
    // A new codec for each pass: options negotiated in the first would silence answers expected in
    // the second.
    TelnetCodec c = tc.greeted ? Agreed() : TelnetCodec{};
    std::string data, replies;
    if (split) {
      // The one-byte view is valid only during the call; data and replies grow across calls
      // because the decoder appends.
      for (char ch : tc.in) TelnetDecode(c, std::string_view(&ch, 1), tc.keys, data, replies);
    } else {
      TelnetDecode(c, tc.in, tc.keys, data, replies);
    }
    EXPECT_EQ(data, tc.data) << (split ? "byte by byte" : "whole");
    EXPECT_EQ(replies, tc.replies) << (split ? "byte by byte" : "whole");
  }
}

// Rows about unasked requests start ungreeted, since after Agreed() a DO SGA is already in force
// and gets no answer. In SubnegotiationCutByCommand the IAC leads to kSubIac, WILL is neither SE
// nor IAC, so it is handled as a command: NAWS is refused and 'k' is data.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetDecodeTest,
    ::testing::Values(
        DecodeCase{"PlainBytes", true, true, "abc\x82", "abc\x82", ""},
        DecodeCase{"IacIacIsOne255", true, false, B({'a', IAC, IAC, 'b'}), B({'a', 255, 'b'}), ""},
        DecodeCase{"CrNulIsEnter", true, true, B({'y', '\r', 0, 'n'}), "y\rn", ""},
        DecodeCase{"CrLfIsEnter", true, true, "y\r\nn", "y\rn", ""},
        DecodeCase{"BareCrThenKey", true, true, "\rx", "\rx", ""},
        DecodeCase{"CrIacIacKeepsBoth", true, true, B({'\r', IAC, IAC}), B({'\r', 255}), ""},
        DecodeCase{"BinaryTransferKeepsCrNul", true, false, B({'\r', 0, '\r', '\n'}), B({'\r', 0, '\r', '\n'}), ""},
        DecodeCase{"NvtTransferCrNulIsCr", false, false, B({'\r', 0, '\r', '\n'}), "\r\r\n", B({})},
        // Folding stops at the WILL BINARY, not at the end of the read it came in.
        DecodeCase{"BinaryAgreedMidReadStopsFolding", false, false, B({'\r', 0, IAC, WILL, BINARY, '\r', 0}),
                   B({'\r', '\r', 0}), B({IAC, DO, BINARY})},
        DecodeCase{"TwoByteCommandsDropped", true, true, B({'a', IAC, 241, IAC, 249, IAC, 246, 'b'}), "ab", ""},
        DecodeCase{"SubnegotiationDropped", true, true, B({'a', IAC, SB, NAWS, 0, 80, IAC, IAC, 25, IAC, SE, 'b'}),
                   "ab", ""},
        DecodeCase{"SubnegotiationCutByCommand", true, true, B({IAC, SB, TTYPE, 1, IAC, WILL, NAWS, 'k'}), "k",
                   B({IAC, DONT, NAWS})},
        DecodeCase{"UnknownWillRefused", true, true, B({IAC, WILL, TTYPE}), "", B({IAC, DONT, TTYPE})},
        DecodeCase{"UnknownDoRefused", true, true, B({IAC, DO, NAWS}), "", B({IAC, WONT, NAWS})},
        DecodeCase{"RefusedOnceAnsweredEachTime", true, true, B({IAC, DO, NAWS, IAC, DO, NAWS}), "",
                   B({IAC, WONT, NAWS, IAC, WONT, NAWS})},
        DecodeCase{"WontForNoIsSilent", true, true, B({IAC, WONT, TTYPE, IAC, DONT, NAWS}), "", ""},
        DecodeCase{"AgreedAgainIsSilent", true, true, B({IAC, DO, BINARY, IAC, WILL, SGA}), "", ""},
        DecodeCase{"ClientTurnsBinaryOff", true, true, B({IAC, DONT, BINARY}), "", B({IAC, WONT, BINARY})},
        DecodeCase{"UnaskedDoSgaAgreed", false, true, B({IAC, DO, SGA}), "", B({IAC, WILL, SGA})},
        DecodeCase{"UnaskedWillEchoRefused", false, true, B({IAC, WILL, ECHO}), "", B({IAC, DONT, ECHO})},
        DecodeCase{"UnaskedDoEchoAgreed", false, true, B({IAC, DO, ECHO}), "", B({IAC, WILL, ECHO})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetGreeting, AsksBinarySgaAndEchoOnce) {
  TelnetCodec c;
  EXPECT_EQ(TelnetGreeting(c), B({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, ECHO}));
  // Each asked side is now kWantYes, and Ask sends only from kNo.
  EXPECT_EQ(TelnetGreeting(c), "");  // already asked
  // A refusal of what was asked is taken without an answer.
  std::string data, replies;
  // From kWantYes a DONT or WONT settles the side at kNo without a reply.
  TelnetDecode(c, B({IAC, DONT, BINARY, IAC, WONT, BINARY}), true, data, replies);
  EXPECT_EQ(replies, "");
  EXPECT_FALSE(TelnetBinaryOut(c));
  EXPECT_FALSE(TelnetBinaryIn(c));
  // The answer to a question is not answered again: no loop.
  TelnetDecode(c, B({IAC, DO, SGA, IAC, WILL, SGA}), true, data, replies);
  EXPECT_EQ(replies, "");
  EXPECT_EQ(c.ours[SGA], TelnetOption::kYes);
  EXPECT_EQ(c.theirs[SGA], TelnetOption::kYes);
}

TEST(TelnetDecode, EndlessSubnegotiationIsGivenUp) {
  TelnetCodec c = Agreed();
  // TTYPE counts as byte 1, so the 1023rd 'x' brings sub_length to 1024, still allowed. The 1024th
  // makes it 1025, is dropped and returns the codec to kData, so "key" comes through. One 'x'
  // fewer would swallow the 'k'.
  std::string in = B({IAC, SB, TTYPE});
  in += std::string(kTelnetSubnegotiationCap, 'x');  // with the option byte, one past the cap
  in += "key";
  std::string data, replies;
  TelnetDecode(c, in, true, data, replies);
  EXPECT_EQ(data, "key");
}

struct EncodeCase {
  const char* name;
  // False leaves ours[BINARY] at kNo, which is what makes the encoder put a NUL after a bare CR.
  bool binary;
  std::string in;
  std::string out;
};

class TelnetEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(TelnetEncodeTest, WholeAndByteByByte) {
  const EncodeCase& tc = GetParam();
  for (bool split : {false, true}) {
    TelnetCodec c = tc.binary ? Agreed() : TelnetCodec{};
    std::string out;
    if (split) {
      for (char ch : tc.in) TelnetEncode(c, std::string_view(&ch, 1), out);
    } else {
      TelnetEncode(c, tc.in, out);
    }
    EXPECT_EQ(out, tc.out) << (split ? "byte by byte" : "whole");
  }
}

// In NvtCrCrLf the second CR is not LF, so the first one's NUL goes out before it; the LF then
// cancels the NUL owed to the second. No row without binary ends in CR, as its NUL would still be
// held back.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetEncodeTest,
    ::testing::Values(EncodeCase{"Plain", true, "Hello\r\n", "Hello\r\n"},
                      EncodeCase{"IacDoubledInBinary", true, B({'a', 255, 255, 'b'}), B({'a', 255, 255, 255, 255, 'b'})},
                      EncodeCase{"IacDoubledInNvt", false, B({255}), B({255, 255})},
                      EncodeCase{"BinaryBareCrAlone", true, B({'\r', 'x', '\r', 0}), B({'\r', 'x', '\r', 0})},
                      EncodeCase{"NvtBareCrGetsNul", false, "a\rb\r\n", B({'a', '\r', 0, 'b', '\r', '\n'})},
                      EncodeCase{"NvtCrBeforeIac", false, B({'\r', 255}), B({'\r', 0, 255, 255})},
                      EncodeCase{"NvtCrCrLf", false, "\r\r\n", B({'\r', 0, '\r', '\n'})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCodec, RoundTripOfEveryByteInBinary) {
  TelnetCodec door = Agreed();
  TelnetCodec peer = Agreed();
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Adds pairs the ascending run lacks: CR NUL and CR LF, which folding could alter, and two 255s
  // in a row. The 262 bytes become 265 on the wire, one extra for each 255.
  all += B({'\r', 0, '\r', '\n', 255, 255});
  std::string wire, data, replies;
  TelnetEncode(door, all, wire);
  // keys is false because the console's view would fold CR NUL and CR LF even with binary agreed.
  TelnetDecode(peer, wire, false, data, replies);
  EXPECT_EQ(data, all);
  EXPECT_EQ(replies, "");
}

TEST(TelnetCodec, RoundTripInNvtKeepsCrAndCrLf) {
  TelnetCodec door, peer;
  // The 0 follows 255, not CR, so it must survive as data, while the NUL the encoder adds after
  // the first CR must vanish. The 8 bytes become 10 on the wire, and 12 once "z" releases the last
  // NUL.
  const std::string text = B({'a', '\r', 'b', '\r', '\n', 255, 0, '\r'});
  std::string wire, data, replies;
  TelnetEncode(door, text, wire);
  TelnetEncode(door, "z", wire);  // the last CR's NUL goes out with this byte
  TelnetDecode(peer, wire, false, data, replies);
  EXPECT_EQ(data, text + "z");
}

}  // namespace
}  // namespace qelmo
