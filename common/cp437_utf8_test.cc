#include "common/cp437_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp437.h"

namespace qelmo {
namespace {

std::string Encode(std::string_view text) {
  Cp437Utf8Encoder e;
  std::string out;
  EncodeUtf8(e, text, out);
  return out;
}

// A character still unfinished at the end of `bytes` is lost with `d`, so such input simply yields
// nothing for it.
std::string Decode(std::string_view bytes) {
  Utf8Cp437Decoder d;
  std::string out;
  DecodeUtf8(d, bytes, out);
  return out;
}

// `name` becomes part of the gtest test name, so it must be unique within its suite and hold only
// letters, digits and underscores.
struct EncodeCase {
  const char* name;
  std::string in;
  std::string out;
};

class EncodeUtf8Test : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUtf8Test, WholeAndByteByByte) {
  const EncodeCase& tc = GetParam();
  EXPECT_EQ(Encode(tc.in), tc.out);
  Cp437Utf8Encoder e;
  std::string split;
  // The encoder has to outlive the loop. With a fresh one per byte, the 82h in "\x1b\x82" would be
  // taken as text and translated, while the table expects it unchanged.
  for (char ch : tc.in) EncodeUtf8(e, std::string_view(&ch, 1), split);
  EXPECT_EQ(split, tc.out);
}

// Literals such as "\x1b" "7" are split because a hex escape swallows every hex digit after it.
// BrokenSequence expects 82h to end the sequence and be translated itself, whereas right after a
// bare ESC it passes raw.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeUtf8Test,
    ::testing::Values(EncodeCase{"Ascii", "Hello\r\n\a\b\f", "Hello\r\n\a\b\f"},
                      EncodeCase{"Accent", "Caf\x82", "Caf\u00e9"},
                      EncodeCase{"BoxLines", "\xc9\xcd\xbb\xba\xc4\xb3", "\u2554\u2550\u2557\u2551\u2500\u2502"},
                      EncodeCase{"ShadeAndBlank", "\xb0\xdb\xff", "\u2591\u2588\u00a0"},
                      EncodeCase{"ColourSequenceUnchanged", "\x1b[1;33m\xc4\x1b[0m", "\x1b[1;33m\u2500\x1b[0m"},
                      EncodeCase{"CursorSequence", "\x1b[12D\x82", "\x1b[12D\u00e9"},
                      EncodeCase{"TwoByteEscape", "\x1b" "7\x82\x1b" "8", "\x1b" "7\u00e9\x1b" "8"},
                      // A byte that cannot be part of a control sequence ends it.
                      EncodeCase{"BrokenSequence", "\x1b[1\x82m", "\x1b[1\u00e9m"},
                      EncodeCase{"EscapeThenHighByte", "\x1b\x82", "\x1b\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

// An ordinary (xterm style) terminal gets what an ANSI-BBS one does with
// the same bytes: clears that home the cursor, glyphs for the control bytes
// shown as glyphs. Each case also holds for the text split byte by byte.
struct OrdinaryCase {
  const char* name;
  std::string in;
  std::string out;
};

class OrdinaryTerminalTest : public ::testing::TestWithParam<OrdinaryCase> {};

TEST_P(OrdinaryTerminalTest, WholeAndByteByByte) {
  const OrdinaryCase& tc = GetParam();
  Cp437Utf8Encoder whole;
  // The flag has to be set before the first byte goes in, here and on the split encoder below.
  whole.ordinary_terminal = true;
  std::string out;
  EncodeUtf8(whole, tc.in, out);
  EXPECT_EQ(out, tc.out);
  Cp437Utf8Encoder e;
  e.ordinary_terminal = true;
  std::string split;
  for (char ch : tc.in) EncodeUtf8(e, std::string_view(&ch, 1), split);
  EXPECT_EQ(split, tc.out);
}

// Only the exact parameter 2 with final byte J gains a home: 12J, 22J and 2K must stay as they
// are. ControlsThatActStay passes a length of 6 because its text starts with NUL, and a plain
// literal would give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrdinaryTerminalTest,
    ::testing::Values(
        OrdinaryCase{"FormFeedClearsAndHomes", "a\fb", "a\x1b[H\x1b[2Jb"},
        OrdinaryCase{"ClearScreenHomes", "\x1b[2J\x82", "\x1b[2J\x1b[H\u00e9"},
        OrdinaryCase{"ClearAfterColour", "\x1b[0;1;36m\x1b[2Jx", "\x1b[0;1;36m\x1b[2J\x1b[Hx"},
        OrdinaryCase{"OtherErasesUnchanged", "\x1b[J\x1b[1J\x1b[12J\x1b[2K\x1b[22J",
                     "\x1b[J\x1b[1J\x1b[12J\x1b[2K\x1b[22J"},
        OrdinaryCase{"ArrowsAsGlyphs", "\x18\x19-Scroll", "\u2191\u2193-Scroll"},
        OrdinaryCase{"ShiftAndTabStopBytesAsGlyphs", "\x0e\x0f\x0b\x01", "\u266b\u263c\u2642\u263a"},
        OrdinaryCase{"ControlsThatActStay", std::string("\0\a\b\t\r\n", 6), std::string("\0\a\b\t\r\n", 6)},
        OrdinaryCase{"ControlByteEndsASequence", "\x1b[\x18", "\x1b[\u2191"},
        OrdinaryCase{"TwoByteEscapeThenFormFeed", "\x1b" "7\f", "\x1b" "7\x1b[H\x1b[2J"},
        OrdinaryCase{"ControlByteAfterEscape", "\x1b\x18\x1b\f", "\x1b\u2191\x1b\x1b[H\x1b[2J"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeUtf8, AnsiBbsTerminalKeepsControlBytes) {
  // Without ordinary_terminal nothing below 128 changes.
  std::string all;
  for (int b = 0; b < 128; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Encode(all), all);
  EXPECT_EQ(Encode("\x1b[2J"), "\x1b[2J");
}

TEST(EncodeUtf8, EveryHighCodeIsItsGlyph) {
  for (int code = 128; code < 256; ++code) {
    const std::string out = Encode(std::string(1, static_cast<char>(code)));
    // The way back proves that no two high codes share a glyph. The size check rules out a raw
    // byte, since UTF-8 needs at least two bytes for anything above 7Fh.
    EXPECT_EQ(Decode(out), std::string(1, static_cast<char>(code))) << code;
    EXPECT_GE(out.size(), 2u);
  }
}

TEST(EncodeUtf8, OverlongSequenceIsEndedByTheCap) {
  std::string text = "\x1b[" + std::string(kEscapeCap, '1') + "\x82";
  const std::string out = Encode(text);
  // U+00E9 takes two bytes in UTF-8, C3h A9h, hence the comparison of the last two.
  EXPECT_EQ(out.substr(out.size() - 2), "\u00e9");
}

struct DecodeCase {
  const char* name;
  std::string in;
  std::string out;
};

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, WholeAndByteByByte) {
  const DecodeCase& tc = GetParam();
  EXPECT_EQ(Decode(tc.in), tc.out);
  Utf8Cp437Decoder d;
  std::string split;
  for (char ch : tc.in) DecodeUtf8(d, std::string_view(&ch, 1), split);
  EXPECT_EQ(split, tc.out);
}

// CutByStartByte drops the first C3h and lets the second start a new character. C0h AFh and E0h
// 80h AFh are overlong forms of "/", and F4h 90h 80h 80h would be U+110000, one past the end. In
// the last case E9h announces a three-byte character, so "!" cuts it short but is itself kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    ::testing::Values(DecodeCase{"Ascii", "abc\r\x1b[A", "abc\r\x1b[A"},
                      DecodeCase{"Cafe", "Caf\u00e9", "Caf\x82"},
                      DecodeCase{"BoxLine", "\u2500", "\xc4"},
                      DecodeCase{"NoCp437FormDropped", "a\u4e00b\U0001F600c", "abc"},
                      DecodeCase{"StrayContinuationDropped", "a\x80\xbf" "b", "ab"},
                      DecodeCase{"CutByStartByte", "a\xc3\xc3\xa9", "a\x82"},
                      DecodeCase{"CutByAscii", "\xe2\x94" "x", "x"},
                      DecodeCase{"OverlongDropped", "\xc0\xaf\xe0\x80\xaf" "z", "z"},
                      DecodeCase{"SurrogateDropped", "\xed\xa0\x80" "z", "z"},
                      DecodeCase{"BeyondUnicodeDropped", "\xf4\x90\x80\x80\xf8" "z", "z"},
                      DecodeCase{"LatinOneCp1252BytesDropped", "caf\xe9!", "caf!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeUtf8, PartialCharacterIsHeld) {
  Utf8Cp437Decoder d;
  std::string out;
  DecodeUtf8(d, "Caf\xc3", out);
  EXPECT_EQ(out, "Caf");
  EXPECT_TRUE(Utf8Pending(d));
  // The same decoder supplies the held C3h, and the finished character is appended to what `out`
  // already has.
  DecodeUtf8(d, "\xa9", out);
  EXPECT_EQ(out, "Caf\x82");
  EXPECT_FALSE(Utf8Pending(d));
}

}  // namespace
}  // namespace qelmo
