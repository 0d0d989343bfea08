/*
 * Pins down the text helpers, mostly with tables of input and expected output, so that a change in
 * any of these rules shows up as a failing row. The rows lean towards the edges: empty texts,
 * numbers just inside and just past the 32-bit limits, bytes above 127, and line ends of mixed
 * kinds. The tests share no state and can run in any order.
 */
#include "common/text_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {
namespace {

// `changed` is the expected return value, kept apart from the text because a call can leave the
// text as it was and must then say so. `find_empty` marks the row that gets an extra check.
struct ReplaceCase {
  std::string text, find, replacement, expected;
  bool changed, find_empty;
};

TEST(ReplaceAllTest, Table) {
  const ReplaceCase cases[] = {
      {"dsz port 1 speed B$ sz file", "B$", "2400", "dsz port 1 speed 2400 sz file", true, false},
      {"banana", "a", "aa", "baanaanaa", true, false},  // replacement never searched again
      {"aaa", "aa", "b", "ba", true, false},            // left to right, no overlap
      {"abc", "x", "y", "abc", false, false},
      {"abc", "", "y", "abc", false, true},
      {"abcb", "b", "b", "abcb", false, false},  // find equal to replacement
      {"B$B$", "B$", "", "", true, false},
      {"", "a", "b", "", false, false},
  };
  for (const auto& c : cases) {
    // ReplaceAll works in place, so each row runs on a copy and `c.text` stays available for the
    // messages.
    std::string text = c.text;
    const bool changed = ReplaceAll(text, c.find, c.replacement);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.find;
    EXPECT_EQ(changed, c.changed) << c.text << " / " << c.find;
    // An empty find is reported as nothing changed, the text as it was.
    if (c.find_empty) {
      EXPECT_TRUE(!changed && text == c.text) << c.text;
    }
  }
}

TEST(NumberWritingTest, IntToTextAndNumberText) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(45), "45");
  EXPECT_EQ(IntToText(-32768), "-32768");
  // The lowest value has no positive counterpart in its type, so an implementation that negates
  // before writing digits would break here.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(NumberText(2400), " 2400");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(NumberText(INT64_MIN), "-9223372036854775808");
}

TEST(ProperCaseTest, Table) {
  // Inputs in mixed case show that letters inside a word are lowered, not just that first letters
  // are raised. In "1ST floor" the digit takes the first place, so the S after it becomes small.
  const std::pair<std::string, std::string> cases[] = {
      {"o'NEIL-SMITH jr.", "O'Neil-Smith Jr."},
      {"JOHN o'BRIEN-SMITH", "John O'Brien-Smith"},
      {"mary ann", "Mary Ann"},
      {"j.r.r. tolkien", "J.R.R. Tolkien"},
      {"", ""},
      {"1ST floor", "1st Floor"},
      {"tab\tSEP", "Tab\tsep"},  // only apostrophe, space, hyphen, period start a word
      {"\xE9T\xC9", "\xE9t\xC9"},  // bytes outside A-Z/a-z stay as they are
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ProperCase(in), out) << in;
}

TEST(ParseIntTest, Table) {
  // The limits come in pairs: 2147483647 is the last value to fit and 2147483648 the first to be
  // held at the maximum, and likewise on the negative side. The very long rows would overflow 64
  // bits too if parsing did not stop early.
  const std::pair<std::string, int32_t> cases[] = {
      {"  42abc", 42},
      {"-7", -7},
      {"&H1F", 31},
      {"&h1f", 31},
      {"  &HFF", 255},
      {"&HG", 16},  // a letter counts as its place after 9
      {"&H", 0},
      {"&1F", 15},  // the character after "&" is skipped whatever it is
      {"&", 0},
      {"&H1F zz", 31},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+5", 0},
      {"- 5", 0},
      {"\t12", 12},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"&H7FFFFFFF", INT32_MAX},
      {"&HFFFFFFFFFFFF", INT32_MAX},
      {"12 34", 12},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ParseInt(in), out) << '"' << in << '"';
}

TEST(CaseAndTrimTest, Basics) {
  // "{" and "}" come after "z" in ASCII and 0xE9 lies outside it, so these bytes catch a fold
  // whose range is too wide.
  std::string s = "abc XYZ 1{z}\xE9";
  UpperCase(s);
  EXPECT_EQ(s, "ABC XYZ 1{Z}\xE9");
  EXPECT_EQ(UpperCased("dorinfo1.def"), "DORINFO1.DEF");

  EXPECT_EQ(Trim(" \t a b \t "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\r x \r"), "\r x \r");  // only space and tab are blanks
  EXPECT_EQ(TrimRight("  a  \t"), "  a");
  EXPECT_EQ(TrimRight(" \t"), "");

  EXPECT_TRUE(EqualsIgnoreCase("ExitInfo.BBS", "exitinfo.bbs"));
  EXPECT_TRUE(EqualsIgnoreCase("", ""));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  // These two differ by 32, just as "A" and "a" do, so a comparison that merely ignored that bit
  // would call them equal.
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));  // no folding outside letters
}

TEST(SplitLinesTest, LineEndsAndLimit) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines("", 5), Lines{});
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd", 5), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n", 5), Lines{"a"});  // nothing after the last line end
  // The LF ends "a" and the CR LF after it ends an empty line, so the CR is not joined to the LF
  // before it.
  EXPECT_EQ(SplitLines("a\n\r\nb", 5), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\r\rb", 5), (Lines{"a", "", "b"}));
  // The limit drops the rest of the text; "c" is not folded into the second line.
  EXPECT_EQ(SplitLines("a\nb\nc\n", 2), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a", 0), Lines{});
  // The lengths are given because a view made from the bare literal would end at the NUL.
  EXPECT_EQ(SplitLines(std::string_view("x\0y\n", 4), 5), Lines{std::string_view("x\0y", 3)});
}

TEST(WithBackslashTest, AddsOnlyWhenMissing) {
  EXPECT_EQ(WithBackslash(""), "\\");
  EXPECT_EQ(WithBackslash("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(WithBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(WithBackslash("\\"), "\\");
}

TEST(TextUtilTest, TwoDigitsKeepsTheLastTwo) {
  // Years show that the hundreds are dropped, 2005 that the zero in the tens place is kept.
  for (const auto& [value, text] : std::vector<std::pair<int, std::string>>{
           {0, "00"}, {7, "07"}, {59, "59"}, {1994, "94"}, {2005, "05"}, {-3, "00"}}) {
    EXPECT_EQ(TwoDigits(value), text) << value;
  }
}

}  // namespace
}  // namespace qelmo
