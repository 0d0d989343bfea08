/*
 * Drives the screen model through its public calls: bytes go in by Feed or a direct write, and
 * cells, trimmed rows, cursor, attribute and bell count are read back. Two tables state exact end
 * states, one for a default screen and one setting deferred against immediate wrap. Where a screen
 * is too long to write out, the same input is fed in different slicings and the results compared,
 * so parser state lost between two Feed calls shows as a difference. Random streams are also tied
 * to recorded digests, which depend on the exact sequence of random draws.
 */
#include "platform/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qelmo {
namespace {

// Adds only the ESC byte, so a caller writes the '[' itself and can also build two-byte escapes.
// Keeping ESC in its own literal matters: in "\x1b7" the 7 would be read as a further hex digit of
// the escape.
std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// One input fed in a single call to a screen with default options, and the state it must leave.
// Rows not listed are not checked.
struct FeedCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string input;
  int row;          // expected cursor
  int column;
  uint8_t attribute;  // expected current attribute
  // Text is compared without trailing blanks, so "" stands for a blank row, while leading blanks
  // count.
  std::vector<std::pair<int, std::string>> rows;  // row -> trimmed text
};

// Holds no state: each case builds its own screen, so cases cannot affect one another.
class FeedTable : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedTable, CursorAttributeAndRows) {
  const FeedCase& c = GetParam();
  ScreenModel screen;
  screen.Feed(c.input);
  EXPECT_EQ(screen.CursorRow(), c.row);
  EXPECT_EQ(screen.CursorColumn(), c.column);
  EXPECT_EQ(screen.CurrentAttribute(), c.attribute);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.RowTextTrimmed(row), text) << "row " << row;
}

// Exactly one full row, the length at which immediate and deferred wrap leave the cursor in
// different places.
const std::string k80(80, 'x');

// Expected attributes are in PC colour order, where red is 4 and blue 1, the reverse of ANSI:
// 33;45 gives foreground 6 and background 5, so 0x56. Reverse swaps the colours but leaves the
// bright bit with the foreground: 1;32;7 gives 0x28. In TooManyParameters the trailing 31;1 falls
// past the sixteenth parameter and is dropped, so the attribute stays 0x07. In Tab the stops are
// columns 9 and 17, so "c" lands on 17 and the cursor ends on 18.
INSTANTIATE_TEST_SUITE_P(
    Emulator, FeedTable,
    ::testing::Values(
        FeedCase{"PlainText", "Hello", 1, 6, 0x07, {{1, "Hello"}}},
        FeedCase{"CrLf", "ab\r\ncd", 2, 3, 0x07, {{1, "ab"}, {2, "cd"}}},
        FeedCase{"LfKeepsColumn", "ab\ncd", 2, 5, 0x07, {{2, "  cd"}}},
        FeedCase{"BackspaceDoesNotErase", "abc\b\bX", 1, 3, 0x07, {{1, "aXc"}}},
        FeedCase{"BackspaceStopsAtColumnOne", "\b\b\bZ", 1, 2, 0x07, {{1, "Z"}}},
        FeedCase{"Tab", "a\tb\tc", 1, 18, 0x07, {{1, "a       b       c"}}},
        FeedCase{"TabStopsAtColumn80", Esc("[1;78H") + "\t", 1, 80, 0x07, {}},
        FeedCase{"OtherControlsIgnored", "a\x01\x02\x0e\x1f" "b", 1, 3, 0x07, {{1, "ab"}}},
        FeedCase{"HighBytesAreGlyphs", "\xc9\xcd\xbb\x7f", 1, 5, 0x07, {{1, "\xc9\xcd\xbb\x7f"}}},
        FeedCase{"WrapAfterColumn80", k80 + "y", 2, 2, 0x07, {{1, k80}, {2, "y"}}},
        FeedCase{"Exactly80MovesToNextLine", k80, 2, 1, 0x07, {{1, k80}}},
        FeedCase{"CursorPosition", Esc("[5;10HX"), 5, 11, 0x07, {{5, "         X"}}},
        FeedCase{"CursorPositionF", Esc("[3;4fX"), 3, 5, 0x07, {{3, "   X"}}},
        FeedCase{"HomeDefaults", "abc" + Esc("[H") + "Z", 1, 2, 0x07, {{1, "Zbc"}}},
        FeedCase{"EmptyRowParam", Esc("[;5H"), 1, 5, 0x07, {}},
        FeedCase{"ZeroMeansOne", Esc("[0;0H") + Esc("[5;5H") + Esc("[0A"), 4, 5, 0x07, {}},
        FeedCase{"MovesClamp", Esc("[10;10H") + Esc("[99A") + Esc("[99D"), 1, 1, 0x07, {}},
        FeedCase{"MovesClampHigh", Esc("[99B") + Esc("[999C"), 25, 80, 0x07, {}},
        FeedCase{"RelativeMoves", Esc("[10;10H") + Esc("[2A") + Esc("[3C") + Esc("[B") + Esc("[D"), 9,
                 12, 0x07, {}},
        FeedCase{"HugeParametersCapped", Esc("[99999999999;99999999999H"), 25, 80, 0x07, {}},
        FeedCase{"TooManyParameters", Esc("[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31;1m") + "x", 1, 2,
                 0x07, {{1, "x"}}},
        FeedCase{"SaveRestore", Esc("[5;6H") + Esc("[s") + Esc("[20;1Hzz") + Esc("[u") + "A", 5, 7, 0x07,
                 {{5, "     A"}, {20, "zz"}}},
        FeedCase{"ClearHomes", "abc\r\ndef" + Esc("[2J"), 1, 1, 0x07, {{1, ""}, {2, ""}}},
        FeedCase{"EraseToEndOfScreen", "abc\r\ndef\r\nghi" + Esc("[2;2H") + Esc("[J"), 2, 2, 0x07,
                 {{1, "abc"}, {2, "d"}, {3, ""}}},
        FeedCase{"EraseToStartOfScreen", "abc\r\ndef\r\nghi" + Esc("[2;2H") + Esc("[1J"), 2, 2, 0x07,
                 {{1, ""}, {2, "  f"}, {3, "ghi"}}},
        FeedCase{"EraseToEndOfLine", "abcdef" + Esc("[1;3H") + Esc("[K"), 1, 3, 0x07, {{1, "ab"}}},
        FeedCase{"EraseToStartOfLine", "abcdef" + Esc("[1;3H") + Esc("[1K"), 1, 3, 0x07, {{1, "   def"}}},
        FeedCase{"EraseLine", "abcdef" + Esc("[1;3H") + Esc("[2K"), 1, 3, 0x07, {{1, ""}}},
        FeedCase{"BrightCyan", Esc("[0;1;36m"), 1, 1, 0x0B, {}},
        FeedCase{"BrightWhiteOnBlue", Esc("[1;37;44m"), 1, 1, 0x1F, {}},
        FeedCase{"BlinkingBrightRed", Esc("[5;1;31m"), 1, 1, 0x8C, {}},
        FeedCase{"ColourOrder", Esc("[33;45m"), 1, 1, 0x56, {}},
        FeedCase{"Reverse", Esc("[1;32;7m"), 1, 1, 0x28, {}},
        FeedCase{"ResetsOff", Esc("[1;5;7;31;44m") + Esc("[22;25;27m"), 1, 1, 0x14, {}},
        FeedCase{"DefaultColours", Esc("[1;31;44m") + Esc("[39;49m"), 1, 1, 0x0F, {}},
        FeedCase{"EmptySgrResets", Esc("[1;31m") + Esc("[m"), 1, 1, 0x07, {}},
        FeedCase{"PrivateModesIgnored", Esc("[?7h") + Esc("[?25l") + "a", 1, 2, 0x07, {{1, "a"}}},
        FeedCase{"StatusReportIgnored", Esc("[6n") + "a", 1, 2, 0x07, {{1, "a"}}},
        FeedCase{"UnknownFinalIgnored", Esc("[5z") + Esc("[1;2;3~") + "a", 1, 2, 0x07, {{1, "a"}}},
        FeedCase{"EscRestartsCsi", Esc("[12") + Esc("[3;4H"), 3, 4, 0x07, {}},
        FeedCase{"LoneEscDropsItsFinal", Esc("7") + "ab" + Esc("(B") + "c", 1, 4, 0x07, {{1, "abc"}}},
        FeedCase{"EscThenControl", "ab\x1b\r" "c", 1, 2, 0x07, {{1, "cb"}}},
        FeedCase{"ControlCancelsCsi", Esc("[5\r") + "H", 1, 2, 0x07, {{1, "H"}}},
        FeedCase{"HighByteCancelsCsi", Esc("[5\xdb"), 1, 2, 0x07, {{1, "\xdb"}}},
        FeedCase{"LineFeedScrollsAtBottom", "top" + Esc("[25;1H") + "bottom\n", 25, 7, 0x07,
                 {{1, ""}, {24, "bottom"}, {25, ""}}},
        FeedCase{"FormFeedIgnoredByDefault", "ab\fc", 1, 4, 0x07, {{1, "abc"}}}),
    [](const ::testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

// The wrap of an ordinary (xterm / VT100) terminal: a full line waits on
// column 80 for the next glyph. Each case is fed as the ANSI-BBS model too,
// where the line wraps at once.
struct WrapCase {
  // Used as the test name, under the same limits as in FeedCase.
  const char* name;
  std::string input;
  int deferred_row, deferred_column;    // the cursor with deferred wrap
  int immediate_row, immediate_column;  // and without
  // Checked on the two deferred screens only; the immediate screen is held to its cursor position
  // alone.
  std::vector<std::pair<int, std::string>> deferred_rows;
};

// Stateless like FeedTable; the three screens live in the test body.
class DeferredWrapTable : public ::testing::TestWithParam<WrapCase> {};

// The split screen gets one byte per Feed, so the pending wrap has to survive from the call that
// writes column 80 to the call that brings the next byte.
TEST_P(DeferredWrapTable, CursorAndRows) {
  const WrapCase& c = GetParam();
  ScreenModel deferred(ScreenModel::Options{.deferred_wrap = true});
  ScreenModel split(ScreenModel::Options{.deferred_wrap = true});
  ScreenModel immediate;
  deferred.Feed(c.input);
  for (char ch : c.input) split.Feed(std::string_view(&ch, 1));
  immediate.Feed(c.input);
  EXPECT_EQ(deferred.CursorRow(), c.deferred_row);
  EXPECT_EQ(deferred.CursorColumn(), c.deferred_column);
  EXPECT_EQ(split.CursorRow(), c.deferred_row);
  EXPECT_EQ(split.CursorColumn(), c.deferred_column);
  EXPECT_EQ(immediate.CursorRow(), c.immediate_row);
  EXPECT_EQ(immediate.CursorColumn(), c.immediate_column);
  for (const auto& [row, text] : c.deferred_rows) {
    EXPECT_EQ(deferred.RowTextTrimmed(row), text) << "row " << row;
    EXPECT_EQ(split.RowTextTrimmed(row), text) << "row " << row;
  }
}

// After 80 characters the deferred cursor is at 1,80 and the immediate one at 2,1, and the
// expected pairs follow from that. With CR LF and "y" the first ends at 2,2 and the second at 3,2,
// having left row 2 blank. A backspace takes the deferred cursor from 80 to 79, so "y" replaces
// the 79th x and the cursor returns to 80 with no wrap pending; the immediate cursor is already in
// column 1 and stays there. A line of 100 characters ends mid-row, so both modes agree.
INSTANTIATE_TEST_SUITE_P(
    Emulator, DeferredWrapTable,
    ::testing::Values(
        WrapCase{"FullLineWaitsOnColumn80", k80, 1, 80, 2, 1, {{1, k80}}},
        WrapCase{"NextGlyphWraps", k80 + "y", 2, 2, 2, 2, {{1, k80}, {2, "y"}}},
        WrapCase{"FullLineAndCrLfTakeOneLine", k80 + "\r\ny", 2, 2, 3, 2, {{1, k80}, {2, "y"}}},
        WrapCase{"ColourChangeKeepsTheWrap", k80 + Esc("[1;31m") + "y", 2, 2, 2, 2, {{2, "y"}}},
        WrapCase{"CursorMoveDropsTheWrap", k80 + Esc("[5;1H") + "y", 5, 2, 5, 2, {{2, ""}, {5, "y"}}},
        WrapCase{"BackspaceFromTheWrap", k80 + "\by", 1, 80, 2, 2, {{1, std::string(78, 'x') + "yx"}}},
        WrapCase{"LongLineWrapsOnce", std::string(100, 'x') + "\r\n", 3, 1, 3, 1,
                 {{2, std::string(20, 'x')}, {3, ""}}},
        WrapCase{"TwoFullLines", std::string(160, 'x') + "\r\n", 3, 1, 4, 1, {{2, k80}, {3, ""}}},
        WrapCase{"BottomRowScrollsOnlyForTheNextGlyph", Esc("[25;1H") + k80, 25, 80, 25, 1, {{25, k80}}},
        WrapCase{"ClearDropsTheWrap", k80 + Esc("[2J") + "y", 1, 2, 1, 2, {{1, "y"}}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// With the wrap deferred the full line and its CR LF take one row, so "y" is on row 2. Once
// switched back, the next full line fills row 3, wraps at once to row 4, and the CR LF moves on to
// row 5, where "z" lands.
TEST(ScreenModel, DeferredWrapSwitchesOnLater) {
  ScreenModel screen(ScreenModel::Options{.protect_status_row = true});
  screen.SetDeferredWrap(true);
  screen.Feed(k80 + "\r\ny");
  EXPECT_EQ(screen.RowTextTrimmed(2), "y");
  screen.SetDeferredWrap(false);
  screen.Feed("\r\n" + k80 + "\r\nz");
  EXPECT_EQ(screen.RowTextTrimmed(5), "z");
}

// A glyph takes the attribute in force when it is written; later colour changes leave it alone.
// Yellow on blue with bright is 1 * 16 + 8 + 6 = 0x1E, and blinking red is 0x80 + 4 = 0x84.
TEST(ScreenModel, CellsCarryTheAttribute) {
  ScreenModel screen;
  screen.Feed(Esc("[1;33;44mA") + Esc("[0mB") + Esc("[5;31mC"));
  EXPECT_EQ(screen.Cell(1, 1).ch, 'A');
  EXPECT_EQ(screen.Cell(1, 1).attr, 0x1E);
  EXPECT_EQ(screen.Cell(1, 2).attr, 0x07);
  EXPECT_EQ(screen.Cell(1, 3).attr, 0x84);
}

// Only the background was changed, so the fill is blue behind the default white, 0x17. The two
// opposite corners show that the erase reaches both ends of the screen.
TEST(ScreenModel, EraseFillsInCurrentAttribute) {
  ScreenModel screen;
  screen.Feed(Esc("[44m") + Esc("[2J"));
  EXPECT_EQ(screen.Cell(1, 1).attr, 0x17);
  EXPECT_EQ(screen.Cell(25, 80).attr, 0x17);
  EXPECT_EQ(screen.Cell(25, 80).ch, ' ');
}

// A bell takes no cell and does not move the cursor, so "a" and "b" end up side by side.
TEST(ScreenModel, BellsAreCounted) {
  ScreenModel screen;
  screen.Feed("a\a\ab\a");
  EXPECT_EQ(screen.BellCount(), 3);
  EXPECT_EQ(screen.RowTextTrimmed(1), "ab");
}

// Comparing the start of Text with "X\n" shows both that X is in column 1 and that nothing of the
// old first row remains after it.
TEST(ScreenModel, FormFeedClearsWhenAsked) {
  ScreenModel screen(ScreenModel::Options{.protect_status_row = false, .form_feed_clears = true});
  screen.Feed("abc\r\ndef\fX");
  EXPECT_EQ(screen.Text().substr(0, 2), "X\n");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

// Long glyph runs are copied many bytes at a time; fed byte by byte the
// same input must give the same screen. Runs of every length up to two rows,
// ended by each kind of byte, wrapping at column 80 and scrolling (both the
// whole screen and the window above a status line), and erases of every
// extent after the rows have been renumbered by scrolls.
TEST(ScreenModel, RunsAndErasesMatchByteByByteFeeding) {
  // The leading clear gives all variants the same start. Where row 25 is not protected it also
  // wipes the status text written before feeding.
  std::string input = Esc("[2J");
  for (int length = 1; length <= 170; ++length) {
    // Each seventh byte is a high glyph from 0xB0 to 0xBF and the rest are letters, so runs mix
    // both halves of the byte range. The text shifts with the length, which makes a misplaced or
    // stale run visible.
    for (int i = 0; i < length; ++i) input += static_cast<char>(i % 7 == 3 ? 0xB0 + length % 16 : 'a' + (length + i) % 26);
    // The entry "\x1b[1;3" is left unfinished on purpose: the first letter of the next run becomes
    // its final byte, and the "2m" that ends that run is then printed as plain text.
    static const char* const kEnds[] = {"\r\n", "\b", "\t", "\x1b[1;3", "2m", "\x1b[K", "\x1b[1K", "\x07", "\x01",
                                        "\x1b[0J", "\x1b[1J", "\x1b[5;31m", "\x1b[0m\x1b[2K", "\n"};
    // The modulus must equal the number of entries in kEnds. Over 170 lengths each ending is used
    // at least twelve times, after runs of different lengths.
    input += kEnds[length % 14];
  }
  for (const auto options : {ScreenModel::Options{}, ScreenModel::Options{.protect_status_row = true},
                             ScreenModel::Options{.protect_status_row = true, .deferred_wrap = true}}) {
    ScreenModel whole(options);
    ScreenModel split(options);
    // The status text is placed by a direct write, which reaches row 25 even when Feed is kept off
    // it.
    whole.WriteAtColour("STATUS", 25, 1, 0x1E);
    split.WriteAtColour("STATUS", 25, 1, 0x1E);
    // The screens are compared after each 997 bytes and not just at the end, because a later
    // scroll or erase could remove the evidence of a difference. substr shortens the last slice by
    // itself.
    for (size_t cut = 0; cut < input.size(); cut += 997) {
      whole.Feed(std::string_view(input).substr(cut, 997));
      for (char ch : std::string_view(input).substr(cut, 997)) split.Feed(std::string_view(&ch, 1));
      for (int r = 1; r <= ScreenModel::kRows; ++r) {
        // ASSERT ends the test at the first difference; the cells after it would mostly repeat the
        // same failure.
        ASSERT_EQ(whole.RowText(r), split.RowText(r)) << "row " << r << " after " << cut;
        for (int c = 1; c <= ScreenModel::kColumns; ++c) {
          ASSERT_EQ(whole.Cell(r, c).attr, split.Cell(r, c).attr) << "row " << r << " column " << c;
        }
      }
      ASSERT_EQ(whole.CursorRow(), split.CursorRow());
      ASSERT_EQ(whole.CursorColumn(), split.CursorColumn());
      ASSERT_EQ(whole.CurrentAttribute(), split.CurrentAttribute());
    }
    // Without protection the scrolling output is free to overwrite row 25, so there is nothing to
    // expect of it.
    if (options.protect_status_row) {
      EXPECT_EQ(whole.RowTextTrimmed(25), "STATUS");
    }
  }
}

// Splitting the input anywhere must not change the result.
TEST(ScreenModel, SequencesSplitAcrossFeeds) {
  // Mixes glyphs, a colour, cursor moves, save and restore, an erase and an ignored private
  // sequence. X is written at 10,20, so the saved position is 10,21, and Y lands there after the
  // detour to row 2.
  const std::string input = "ab" + Esc("[1;37;44m") + "\xc9\xcd" + Esc("[10;20H") + "X" + Esc("[s") +
                            Esc("[2;2H") + Esc("[K") + Esc("[u") + "Y" + Esc("[?7h") + "\r\nZ";
  ScreenModel whole;
  whole.Feed(input);
  // Cuts at 0 and at the full size are included, so one of the two feeds is empty and must change
  // nothing.
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    ScreenModel split;
    split.Feed(input.substr(0, cut));
    split.Feed(input.substr(cut));
    ASSERT_EQ(split.Text(), whole.Text()) << "cut at " << cut;
    ASSERT_EQ(split.CursorRow(), whole.CursorRow()) << "cut at " << cut;
    ASSERT_EQ(split.CursorColumn(), whole.CursorColumn()) << "cut at " << cut;
    ASSERT_EQ(split.CurrentAttribute(), whole.CurrentAttribute()) << "cut at " << cut;
  }
  // The loop only shows that split and whole agree; these checks show that the whole screen is
  // itself right.
  EXPECT_EQ(whole.Cell(10, 20).ch, 'X');
  EXPECT_EQ(whole.Cell(10, 21).ch, 'Y');
  EXPECT_EQ(whole.Cell(10, 21).attr, 0x1F);
}

// Random ANSI-BBS streams: glyph runs of every length, every control byte,
// cursor moves, erases, colours, private and broken sequences, ESC ESC and
// capped parameters. The generator uses the raw engine output only, so the
// streams are the same with every standard library.
std::string RandomAnsi(std::mt19937& random, size_t size) {
  // Each call takes exactly one value from the engine. Adding, removing or reordering calls
  // changes all later streams and with them the recorded digests.
  auto pick = [&random](uint32_t n) { return random() % n; };
  // Sixteen final bytes, matching pick(16) below; some of them, such as n, h and l, are to be
  // ignored by the emulator.
  static const char* const kFinals = "ABCDHfJKmsunhlX@";
  std::string text;
  while (text.size() < size) {
    switch (pick(10)) {
      case 0: case 1: case 2: {  // a glyph run, now and then across a row end
        const uint32_t length = pick(4) == 0 ? pick(200) : pick(40);
        // Gives 32 to 255, so a run holds no control bytes and cannot be cut short by one.
        for (uint32_t i = 0; i < length; ++i) text += static_cast<char>(32 + pick(224));
        break;
      }
      case 3:
        text += pick(2) ? "\r\n" : "\n";
        break;
      case 4:
        // The range includes ESC itself, so a stray one may swallow or reinterpret the start of
        // the next piece.
        text += static_cast<char>(pick(32));
        break;
      case 5: case 6: case 7: {  // a CSI sequence
        text += "\x1b[";
        if (pick(8) == 0) text += "?";
        // Up to 19 parameters, more than the sixteen the parser stores, so the overflow path is
        // reached as well.
        const uint32_t params = pick(4) == 0 ? pick(20) : pick(4);
        for (uint32_t i = 0; i < params; ++i) {
          if (i > 0) text += pick(8) == 0 ? ':' : ';';
          // One parameter in six is left empty to exercise defaults, and some values run to 99999,
          // far beyond any row or column.
          if (pick(6) != 0) text += std::to_string(pick(5) == 0 ? pick(100000) : pick(50));
        }
        // Puts a blank, which is an intermediate byte, or an arbitrary byte before the final. The
        // arbitrary one may end or cancel the sequence early, and the final is then ordinary text.
        if (pick(10) == 0) text += static_cast<char>(pick(2) ? ' ' : static_cast<char>(pick(256)));
        text += kFinals[pick(16)];
        break;
      }
      case 8:  // a two-byte escape, ESC ESC, a cancelled sequence
        text += "\x1b";
        text += static_cast<char>(pick(3) == 0 ? 27 : pick(256));
        break;
      default: {
        static const char* const kCommon[] = {"\x1b[0m", "\x1b[1;37;44m", "\x1b[K", "\x1b[2J", "\x1b[5;31m",
                                              "\x1b[s", "\x1b[u", "\x1b[24;1H", "\x1b[A", "\t", "\b"};
        // The argument of pick must match the number of entries in kCommon.
        text += kCommon[pick(11)];
        break;
      }
    }
  }
  // The last piece usually overshoots, so the text is cut to the exact size, possibly in the
  // middle of a sequence.
  text.resize(size);
  return text;
}

// A digest of everything Feed decides: cells, cursor, attribute, bells.
uint64_t Digest(const ScreenModel& screen) {
  uint64_t h = 1469598103934665603u;
  // XOR followed by a multiplication makes the result depend on the order of the values, so two
  // swapped cells give another digest. The arithmetic wraps modulo 2 to the 64, which is well
  // defined for unsigned types.
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 1099511628211u; };
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    // Character and attribute are packed into one number: 'A' in attribute 0x1E is mixed in as
    // 0x1E41.
    for (int c = 1; c <= ScreenModel::kColumns; ++c) mix(screen.Cell(r, c).ch | screen.Cell(r, c).attr << 8);
  }
  mix(static_cast<uint32_t>(screen.CursorRow()));
  mix(static_cast<uint32_t>(screen.CursorColumn()));
  mix(screen.CurrentAttribute());
  mix(static_cast<uint32_t>(screen.BellCount()));
  return h;
}

// Fed whole, fed byte by byte and fed in random slices, random streams give
// one screen, and that screen is the one the emulator gave before its fast
// paths were written (the digests below were recorded from it).
TEST(ScreenModel, RandomStreamsMatchRecordedScreens) {
  // This one engine supplies the stream lengths, the streams and the slice lengths. The draws made
  // while slicing therefore shift the next run's input, and the slicing loop cannot be altered
  // without new recorded values.
  std::mt19937 random(20261224);
  uint64_t combined[2] = {0, 0};
  for (int run = 0; run < 300; ++run) {
    const std::string input = RandomAnsi(random, 200 + random() % 6000);
    for (int variant = 0; variant < 2; ++variant) {
      // Variant 0 clears on form feed with no protected row, variant 1 is the opposite. Neither
      // defers the wrap.
      const ScreenModel::Options options{.protect_status_row = variant == 1, .form_feed_clears = variant == 0};
      ScreenModel whole(options), bytes(options), slices(options);
      whole.Feed(input);
      for (char ch : input) bytes.Feed(std::string_view(&ch, 1));
      for (size_t at = 0; at < input.size();) {
        // The length may be 0, which feeds an empty slice and leaves the position where it was;
        // the next draw moves on.
        const size_t n = std::min<size_t>(input.size() - at, random() % 100);
        slices.Feed(std::string_view(input).substr(at, n));
        at += n;
      }
      const uint64_t digest = Digest(whole);
      ASSERT_EQ(Digest(bytes), digest) << "byte by byte, run " << run << " variant " << variant;
      ASSERT_EQ(Digest(slices), digest) << "slices, run " << run << " variant " << variant;
      // Multiplying by 31 before adding makes the total depend on the order of the runs, so one
      // value per variant stands for all 300 screens.
      combined[variant] = combined[variant] * 31 + digest;
    }
  }
  // Agreement between the three ways of feeding would not reveal an error common to them; these
  // constants do. An intended change in emulation needs them recorded again.
  EXPECT_EQ(combined[0], 5345846828076222492u);
  EXPECT_EQ(combined[1], 6469803442495308050u);
}

TEST(ScreenModel, FullScreenScrollWithoutProtection) {
  ScreenModel screen;
  // The 25th line gets no CR LF, so the screen is exactly full and has not scrolled yet. The CR LF
  // before "next" then scrolls it once.
  for (int i = 1; i <= 25; ++i) screen.Feed("line" + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  screen.Feed("\r\nnext");
  EXPECT_EQ(screen.RowTextTrimmed(1), "line2");
  EXPECT_EQ(screen.RowTextTrimmed(24), "line25");
  EXPECT_EQ(screen.RowTextTrimmed(25), "next");
}

// The blanks set the colour of the whole row first, and WriteAt then adds text without touching
// it; in the other order the blanks would erase the text. Writing from column 2 is why the tests
// expect " STATUS" with a leading blank.
ScreenModel StatusScreen() {
  ScreenModel screen(ScreenModel::Options{.protect_status_row = true, .form_feed_clears = false});
  screen.WriteAtColour(std::string(80, ' '), 25, 1, 0x1E);
  screen.WriteAt("STATUS", 25, 2);
  return screen;
}

// The line feed on row 24 only moves the cursor, so "row24" is still in place at the first checks.
// The scroll happens when "n" arrives: rows 1-24 move up, "n" goes to 24,1, and column 2 still
// shows the fill attribute 0.
TEST(ScreenModel, LineFeedOnRow24IsTakenBackByTheNextCharacter) {
  ScreenModel screen = StatusScreen();
  screen.Feed("first" + Esc("[24;1H") + "row24\r\n");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.RowTextTrimmed(24), "row24");
  screen.Feed("n");
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.RowTextTrimmed(23), "row24");
  EXPECT_EQ(screen.RowTextTrimmed(24), "n");
  EXPECT_EQ(screen.Cell(24, 2).attr, 0x00);  // the new line is blank in attribute 0
  EXPECT_EQ(screen.RowTextTrimmed(25), " STATUS");
  EXPECT_EQ(screen.Cell(25, 80).attr, 0x1E);
  EXPECT_EQ(screen.RowTextTrimmed(1), "");  // "first" scrolled off
}

TEST(ScreenModel, StatusRowSurvivesLongOutput) {
  ScreenModel screen = StatusScreen();
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "\r\n" + k80 + k80 + "end";
  screen.Feed(text);
  EXPECT_EQ(screen.RowTextTrimmed(25), " STATUS");
  EXPECT_EQ(screen.RowTextTrimmed(24), "end");
  EXPECT_EQ(screen.RowTextTrimmed(23), k80);
  EXPECT_EQ(screen.RowTextTrimmed(22), k80);
  EXPECT_EQ(screen.RowTextTrimmed(21), "");
  EXPECT_EQ(screen.RowTextTrimmed(20), "line 60");
  EXPECT_EQ(screen.RowTextTrimmed(1), "line 41");
}

TEST(ScreenModel, ProtectedEraseAndMovesSpareRow25) {
  ScreenModel screen = StatusScreen();
  // The cursor is sent to row 25 just before the K, the one erase here that could hit the status
  // line. The ESC that starts it moves the cursor to row 24, so row 24 is erased instead.
  screen.Feed(Esc("[2J") + "a" + Esc("[J") + Esc("[25;1H") + Esc("[K") + "b");
  EXPECT_EQ(screen.RowTextTrimmed(25), " STATUS");
  // ESC on row 25 took the line back first, so "b" lands on row 24.
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.RowTextTrimmed(24), "b");
  EXPECT_EQ(screen.RowTextTrimmed(23), "");
}

// The first CR LF leaves the cursor on row 25. The second CR takes it back to row 24 with one
// scroll, its LF returns it to row 25, and "b" causes another scroll: "a" has moved from row 24 to
// 22, with a blank row below it.
TEST(ScreenModel, LineFeedOnRow25ScrollsAndStays) {
  ScreenModel screen = StatusScreen();
  screen.Feed(Esc("[24;1H") + "a\r\n\r\nb");
  EXPECT_EQ(screen.RowTextTrimmed(22), "a");
  EXPECT_EQ(screen.RowTextTrimmed(23), "");
  EXPECT_EQ(screen.RowTextTrimmed(24), "b");
  EXPECT_EQ(screen.RowTextTrimmed(25), " STATUS");
}

TEST(ScreenModel, DirectWrites) {
  ScreenModel screen;
  screen.Feed(Esc("[1;31m") + "abcdef");
  screen.WriteAt("XY", 1, 2);
  EXPECT_EQ(screen.RowTextTrimmed(1), "aXYdef");
  EXPECT_EQ(screen.Cell(1, 2).attr, 0x0C);  // colour kept
  screen.WriteAtColour("Exceeded  ", 25, 75, 0x1E);
  // Columns 75 to 80 hold six characters, so "Exceeded" is cut to "Exceed" and does not run on.
  // The index 74 is column 75 counted from 0.
  EXPECT_EQ(screen.RowText(25).substr(74), "Exceed");  // cut at column 80
  EXPECT_EQ(screen.Cell(25, 75).attr, 0x1E);
  screen.WriteAt("zz", 26, 1);  // off the screen: nothing
  // Six characters were fed, so the cursor is still at 1,7: none of the direct writes moved it.
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 7);
  // Out-of-range positions are clamped to the nearest edge, not rejected.
  screen.SetCursor(30, -4);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// Scrolling rows 1-2 moves "b" up and leaves "c" outside the region alone. The new row has
// attribute 0, whereas Clear restores 0x07. Text joins 25 empty rows with 24 line feeds.
TEST(ScreenModel, ClearAndScrollUp) {
  ScreenModel screen;
  screen.Feed("a\r\nb\r\nc");
  screen.ScrollUp(1, 2);
  EXPECT_EQ(screen.RowTextTrimmed(1), "b");
  EXPECT_EQ(screen.RowTextTrimmed(2), "");
  EXPECT_EQ(screen.Cell(2, 1).attr, 0x00);
  EXPECT_EQ(screen.RowTextTrimmed(3), "c");
  screen.Clear();
  EXPECT_EQ(screen.Text(), std::string(24, '\n'));
  EXPECT_EQ(screen.Cell(3, 1).attr, 0x07);
  EXPECT_EQ(screen.CursorRow(), 1);
}

// Values are compared by order, not by exact steps, so the size of an increase is left open. The
// CR changes no cell but moves the cursor from column 2 to 1, which counts as a change, as does a
// direct write outside Feed.
TEST(ScreenModel, GenerationMovesOnChangesOnly) {
  ScreenModel screen;
  uint64_t g = screen.Generation();
  screen.Feed("a");
  EXPECT_GT(screen.Generation(), g);
  g = screen.Generation();
  screen.Feed(Esc("[1;3"));  // half a sequence changes nothing yet
  screen.Feed("1m");         // a colour alone changes no cell
  screen.Feed("");
  EXPECT_EQ(screen.Generation(), g);
  screen.Feed("\r");
  EXPECT_GT(screen.Generation(), g);
  g = screen.Generation();
  screen.WriteAt("x", 25, 1);
  EXPECT_GT(screen.Generation(), g);
}

TEST(Cp437, TableIsCompleteAndDistinct) {
  // The set compares the text the views refer to and keeps the views across iterations, so
  // Cp437ToUtf8 must return views of storage that outlives the call.
  std::set<std::string_view> seen;
  // Starts at 1, so the result for byte 0 is not checked here.
  for (int i = 1; i < 256; ++i) {
    std::string_view s = Cp437ToUtf8(static_cast<uint8_t>(i));
    ASSERT_FALSE(s.empty()) << i;
    ASSERT_LE(s.size(), 3u) << i;
    EXPECT_TRUE(seen.insert(s).second) << "duplicate at " << i;
  }
  // Stops before 127, since 0x7F is a glyph of its own in CP437 and not the ASCII control.
  for (int i = 32; i < 127; ++i) EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(i)), std::string(1, char(i)));
  EXPECT_EQ(Cp437ToUtf8(0xCD), "═");
  EXPECT_EQ(Cp437ToUtf8(0xBA), "║");
  EXPECT_EQ(Cp437ToUtf8(0xC9), "╔");
  EXPECT_EQ(Cp437ToUtf8(0xBB), "╗");
  EXPECT_EQ(Cp437ToUtf8(0xC8), "╚");
  EXPECT_EQ(Cp437ToUtf8(0xBC), "╝");
  EXPECT_EQ(Cp437ToUtf8(0xCB), "╦");
  EXPECT_EQ(Cp437ToUtf8(0xDB), "█");
  EXPECT_EQ(Cp437ToUtf8(0x82), "é");
  EXPECT_EQ(Cp437ToUtf8(0x01), "☺");
  EXPECT_EQ(Cp437ToUtf8(0x7F), "⌂");
  EXPECT_EQ(Cp437ToUtf8(0xE1), "ß");
  // The no-break space keeps 0xFF distinct from byte 32; a plain blank would fail the duplicate
  // check above.
  EXPECT_EQ(Cp437ToUtf8(0xFF), "\u00A0");
}

}  // namespace
}  // namespace qelmo
