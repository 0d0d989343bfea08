#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

TEST(TerminalTextFilterTest, ControlsShowAsQuestionMarksProgressLinesStay) {
  struct Case {
    std::vector<std::string> chunks;
    std::string out;
  } cases[] = {
      {{"Receiving: a\x1b]0;owned\x07.txt\r\n"}, "Receiving: a?]0;owned?.txt\r\n"},
      {{"Bytes received:   7/   7\rBPS:300\b\b\t\n"}, "Bytes received:   7/   7\rBPS:300\b\b\t\n"},
      {{std::string("nul\0del\x7f", 8)}, "nul?del?"},
      {{"csi\xc2\x9b" "2J"}, "csi?2J"},
      {{"cut\xc2", "\x9b" "2J"}, "cut?2J"},           // a C1 form split between chunks
      {{"caf\xc3\xa9 \xc2", "\xa0!"}, "caf\xc3\xa9 \xc2\xa0!"},  // letters and a no-break space stay
      {{"end\xc2"}, "end\xc2"},                       // held to the end, then given back
      {{"\xc2\xc2\x85"}, "\xc2?"},
  };
  for (const Case& c : cases) {
    TerminalTextFilter filter;
    std::string out;
    for (const std::string& chunk : c.chunks) out += filter.Feed(chunk);
    out += filter.Finish();
    EXPECT_EQ(out, c.out) << c.chunks[0];
  }
}

// Every byte 80-9F alone, and every C1 control in UTF-8, as the terminal
// would get it in a name: "?" each, whether the text comes whole or in
// pieces cut anywhere.
TEST(TerminalTextFilterTest, EightBitControlsOfEitherFormShowAsQuestionMarks) {
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string raw = "a" + std::string(1, static_cast<char>(b)) + "2J.TXT";
    const std::string utf8 = "a\xc2" + std::string(1, static_cast<char>(b)) + "2J.TXT";
    EXPECT_EQ(TerminalText(raw), "a?2J.TXT") << b;
    EXPECT_EQ(TerminalText(utf8), "a?2J.TXT") << b;
    EXPECT_EQ(TerminalText(raw, {.drop_controls = true}), "a2J.TXT") << b;
    EXPECT_EQ(TerminalText(utf8, {.drop_controls = true}), "a2J.TXT") << b;
  }
}

TEST(TerminalTextFilterTest, WellFormedUtf8AndCp437LinesPassOnlyLoneC1BytesDoNot) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x9b" "2J\x9b" "31m.TXT", "?2J?31m.TXT"},                 // the batch name of the report
      {"caf\xc3\xa9 \xc3\x89t\xc3\xa9", "caf\xc3\xa9 \xc3\x89t\xc3\xa9"},  // \xc3\x89: a continuation byte 89
      {"\xd0\x9b\xd0\xb5\xd0\xbd\xd0\xb0", "\xd0\x9b\xd0\xb5\xd0\xbd\xd0\xb0"},  // Cyrillic, 9B inside a letter
      {"\xe2\x82\xac \xe2\x80\x9c \xf0\x9f\x98\x80", "\xe2\x82\xac \xe2\x80\x9c \xf0\x9f\x98\x80"},
      {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},              // U+00A0, U+00BF: no controls
      // CP437 as it lies on disk: box lines and letters at A0-FF pass (a
      // UTF-8 terminal shows replacement characters), letters at 80-9F
      // (e.g. 82 for e-acute, 9B for the cent sign) do not.
      {"\xc9\xcd\xcd\xbb \xb3\xc4\xc4\xd9", "\xc9\xcd\xcd\xbb \xb3\xc4\xc4\xd9"},
      {"CAF\x90 \xa0\x82\x9b", "CAF? \xa0??"},
      // Malformed UTF-8 hides no C1: overlong, surrogate, past U+10FFFF, cut.
      {"\xe0\x82\x9b" "2J", "\xe0??2J"},
      {"\xc1\x9b" "2J", "\xc1?2J"},
      {"\xed\xa0\x80", "\xed\xa0?"},
      {"\xf4\x90\x80\x80", "\xf4???"},
      {"\xe2\x80", "\xe2?"},
      {"\xe2\x80" "A\x9b", "\xe2?A?"},
      {"\xf0\x9f\x98", "\xf0??"},  // cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
    // The same text in pieces cut at every place, and byte by byte.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      TerminalTextFilter filter;
      std::string pieces = filter.Feed(c.in.substr(0, cut));
      pieces += filter.Feed(c.in.substr(cut));
      pieces += filter.Finish();
      EXPECT_EQ(pieces, c.out) << c.in << " cut at " << cut;
    }
    TerminalTextFilter bytes;
    std::string one_by_one;
    for (char ch : c.in) one_by_one += bytes.Feed(std::string(1, ch));
    EXPECT_EQ(one_by_one + bytes.Finish(), c.out) << c.in;
  }
}

// Each caller keeps what it kept: a driver's report its line controls, a
// checker's message and the door's log fields none of them.
TEST(TerminalTextFilterTest, LineControlsPassOnlyWhereAsked) {
  const std::string in = "a\rb\nc\bd\te\x1b[2J\x07";
  EXPECT_EQ(TerminalText(in, kProgressText), "a\rb\nc\bd\te?[2J?");
  EXPECT_EQ(TerminalText(in), "a?b?c?d?e?[2J?");
  EXPECT_EQ(TerminalText(in, {.drop_controls = true}), "abcde[2J");
  TerminalTextFilter progress;  // the driver's filter by default
  EXPECT_EQ(progress.Feed("x\r\x9b"), "x\r?");
}

// Whatever arrives, what leaves holds no byte 80-9F outside a well-formed
// UTF-8 sequence and no C1 control in UTF-8 form.
TEST(TerminalTextFilterTest, NoEightBitControlSurvivesAnyInput) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<unsigned char>(seed >> 16);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    const size_t length = next() % 24;
    for (size_t i = 0; i < length; ++i) {
      // Mostly the bytes that matter: leads, continuations, C1.
      const unsigned char pick = next();
      in += static_cast<char>(pick < 96 ? 0x80 + pick % 0x40 : pick < 160 ? 0xC0 + pick % 0x40 : pick);
    }
    const std::string out = TerminalText(in);
    for (size_t i = 0; i < out.size();) {
      const auto u = static_cast<unsigned char>(out[i]);
      size_t length = u >= 0xC2 && u <= 0xDF ? 2 : u >= 0xE0 && u <= 0xEF ? 3 : u >= 0xF0 && u <= 0xF4 ? 4 : 1;
      bool whole = i + length <= out.size();
      for (size_t k = 1; whole && k < length; ++k) {
        const auto c = static_cast<unsigned char>(out[i + k]);
        whole = c >= 0x80 && c <= 0xBF;
      }
      if (!whole) length = 1;
      if (length == 1) {
        ASSERT_FALSE(u >= 0x80 && u <= 0x9F) << "lone byte " << int{u} << " from " << in;
        ASSERT_FALSE(u < 0x20 || u == 0x7F) << in;
      } else {
        ASSERT_FALSE(u == 0xC2 && static_cast<unsigned char>(out[i + 1]) <= 0x9F) << "C1 from " << in;
      }
      i += length;
    }
  }
}

}  // namespace
}  // namespace qelmo
