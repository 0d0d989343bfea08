/*
 * Checks DescriptionLines and DescribedEntry on inputs built in memory. A table pairs small
 * description files with the exact lines they must give; a second test feeds long generated input
 * and looks mainly at the bounds on lines, width and bytes; the last one pins the entry's layout
 * to the byte.
 */
#include "door/library/uploads/description_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

using Lines = std::vector<std::string>;

TEST(DescriptionTextTest, DescriptionFilesAsLines) {
  const std::string e = "\x1b";
  struct Case {
    const char* what;
    std::string raw;
    Lines lines;
  };
  // Inputs with NUL bytes carry an explicit length, since a plain literal would end at the first
  // one. A hex escape swallows the hex digits after it, so "\x07" is kept apart from "after". In
  // "up and down", the ! written behind "one" leaves the cursor in column 5, so the ? two rows
  // below has four blanks before it.
  const Case cases[] = {
      {"DOS lines", "COOL v1.0 - a tool\r\nsecond line\r\n", {"COOL v1.0 - a tool", "second line"}},
      {"Unix lines, no last line end", "one\ntwo", {"one", "two"}},
      {"CP437 kept", "\xc9\xcd\xbb Caf\x82 \xb0\xb1\xb2\r\n", {"\xc9\xcd\xbb Caf\x82 \xb0\xb1\xb2"}},
      {"colours dropped", e + "[1;33mYELLOW" + e + "[0m text", {"YELLOW text"}},
      {"cursor right as blanks", "A" + e + "[5CB" + e + "[CC", {"A     B C"}},
      {"cursor left overwrites", "ABCD" + e + "[2DX", {"ABXD"}},
      {"cursor position", e + "[2;3Hx" + e + "[1;1Hy", {"y", "  x"}},
      {"up and down", "one\r\ntwo" + e + "[A!" + e + "[2B?", {"one!", "two", "    ?"}},
      {"clear screen starts over", "junk\r\nmore" + e + "[2JReal", {"Real"}},
      {"erase to end of line", "ABCDEF\r" + e + "[3C" + e + "[K", {"ABC"}},
      {"save and restore", "A" + e + "[s" + e + "[10CB" + e + "[uC", {"AC         B"}},
      {"column and next line", "ab" + e + "[10Gc" + e + "[Ed", {"ab       c", "d"}},
      {"tabs to columns of 8", "a\tb\tc", {"a       b       c"}},
      {"control bytes dropped", std::string("be\x07l\x08l\x0c\x7f!", 9), {"bell!"}},
      {"Ctrl-Z ends the text (SAUCE after it)", "shown\r\n\x1aSAUCE00 hidden", {"shown"}},
      {"NUL: not text", std::string("text\0more", 9), {}},
      {"NUL after Ctrl-Z is the SAUCE record's", std::string("text\x1a\0\0", 7), {"text"}},
      {"blank lines around dropped, inside kept", "\r\n  \r\n\r\nfirst\r\n\r\nlast\r\n\r\n   \r\n", {"first", "", "last"}},
      {"trailing blanks cut", "text   \r\n", {"text"}},
      {"leading blanks kept", "   centred\r\n", {"   centred"}},
      {"cut to the width", std::string(60, 'w') + "\r\n", {std::string(50, 'w')}},
      {"cursor past the width writes nothing", e + "[60Cfar" + e + "[1;45Hnear", {std::string(44, ' ') + "near"}},
      {"at most ten lines",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"ten lines from the first line of text", "\r\n\r\n\r\na\r\nb", {"a", "b"}},
      {"only escapes and blanks", e + "[2J" + e + "[1;1H   " + e + "[0m\r\n", {}},
      {"empty", "", {}},
      {"private and intermediate sequences dropped", e + "[?7h" + e + "[?25lA" + e + "[ qB", {"AB"}},
      {"title string dropped", e + "]0;title\x07" + "after" + e + "]2;t" + e + "\\!", {"after!"}},
      {"charset and two-byte escapes dropped", e + "(B" + e + "7" + e + "8ok", {"ok"}},
      {"a sequence cut by text", e + "[12\x01" + "x", {"x"}},
      {"a sequence cut by another", e + "[1;3" + e + "[5Cx", {"     x"}},
      {"escape at the end", "end" + e, {"end"}},
      {"huge parameters stay bounded", e + "[99999999999999999999Cx" + e + "[1;99999999999999999Hy\r\nz", {"z"}},
      {"far below the canvas", e + "[500Bx", {}},
      {"up past the top stays at the top", e + "[99Ax", {"x"}},
  };
  // Whole vectors are compared, so a lost or extra blank line fails too.
  for (const Case& c : cases) EXPECT_EQ(DescriptionLines(c.raw), c.lines) << c.what;
}

TEST(DescriptionTextTest, HostileFilesStayWithinTheBounds) {
  // Long runs of escapes, sequences without end, binary-looking bytes (no NUL).
  std::string escapes;
  // The column runs from 0 to 5999, so from i = 51 on each # is aimed past the 50 columns.
  for (int i = 0; i < 6000; ++i) escapes += "\x1b[" + std::to_string(i % 97) + ";" + std::to_string(i) + "H#\x1b[5m";
  std::string unterminated = "\x1b[" + std::string(60000, '1');
  // No terminator follows, so only kMaxEscapeString can end the sequence; the remaining x's
  // overrun a single row, and "visible" is lost past its edge.
  std::string string_sequence = "\x1b]" + std::string(60000, 'x') + "visible";
  std::string high;
  // 37 and 255 share no factor, so any 255 bytes in a row hold each value from 1 to 255 once; the
  // added 1 keeps out NUL, which would mean no description at all.
  for (int i = 0; i < 60000; ++i) high += static_cast<char>(1 + (i * 37) % 255);
  for (const std::string* raw : {&escapes, &unterminated, &string_sequence, &high}) {
    const Lines lines = DescriptionLines(*raw);
    EXPECT_LE(lines.size(), kMaxDescriptionLines);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), kDescriptionWidth);
      for (char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        EXPECT_FALSE(byte < 32 || byte == 127) << int(byte);
      }
    }
  }
  // Without a final byte the digits remain parameters of the sequence, so none of them is drawn.
  EXPECT_EQ(DescriptionLines(unterminated), Lines{});
  // The string sequence ends at its bound, and what follows is text.
  EXPECT_EQ(DescriptionLines(string_sequence).size(), 1u);
}

TEST(DescriptionTextTest, TheEntryAndItsContinuationLines) {
  // The name is padded to 13 columns before the counter. A blank middle line still gets its 29
  // blanks, and the last line keeps its own two after them.
  EXPECT_EQ(DescribedEntry("GAME.ZIP", {"GAME v2 - a game", "", "  by someone"}),
            "GAME.ZIP     [0] GAME v2 - a game\r\n" + std::string(29, ' ') + "\r\n" + std::string(29, ' ') +
                "  by someone\r\n");
  EXPECT_EQ(DescribedEntry("A.ZIP", {"only"}), "A.ZIP        [0] only\r\n");
}

}  // namespace
}  // namespace qelmo
