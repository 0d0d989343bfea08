/*
 * Checks the screen model cell by cell: attributes, text running over row ends, box frames,
 * shadows and the window stack, then the CP437 conversion tables. Drawing tests often start from
 * the backdrop, whose character 176 and attribute 113 differ from what the boxes write, so a stray
 * or missing write shows up. Window tests compare whole cell arrays with copies taken before
 * opening.
 */
#include "editor/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp437.h"
#include "editor/editor_test_util.h"

namespace qelmo {
namespace {

TEST(TextScreenTest, MakeAttr) {
  EXPECT_EQ(MakeAttr(3, 0), 3);
  EXPECT_EQ(MakeAttr(1, 15), 241);
  EXPECT_EQ(MakeAttr(14, 17), 0x1E);  // background taken modulo 16
}

TEST(TextScreenTest, PutTextRunsOnAndStopsAtTheEnd) {
  TextScreen s;
  PutText(s, "abcdef", 1, 78, 0x1F);
  EXPECT_EQ(ScreenText(s, 1, 78, 3), "abc");
  EXPECT_EQ(ScreenText(s, 2, 1, 3), "def");
  EXPECT_EQ(CellAt(s, 2, 3)->attr, 0x1F);
  PutText(s, "xyz", 25, 79, 7);  // the third character has no cell
  EXPECT_EQ(ScreenText(s, 25, 79, 2), "xy");
  // An empty text must leave even its starting cell alone, so the default attribute 7 is expected
  // there.
  PutText(s, "", 3, 3, 0x4F);
  EXPECT_EQ(CellAt(s, 3, 3)->attr, 7);
  EXPECT_EQ(s.cursor_row, 1);  // the cursor does not move
}

TEST(TextScreenTest, BackdropAndClear) {
  TextScreen s;
  WriteBackdrop(s);
  for (const Cell& c : s.cells) ASSERT_EQ(c, (Cell{176, 113}));
  ClearScreen(s);
  for (const Cell& c : s.cells) ASSERT_EQ(c, (Cell{' ', 7}));
}

TEST(TextScreenTest, BoxStyles) {
  // The strings hold the CP437 bytes of a box four columns wide and three rows high. Style 9
  // stands for the unknown ones, which draw blanks like style 0.
  struct Case {
    int style;
    std::string top, middle, bottom;
  } cases[] = {
      {0, "    ", "    ", "    "},
      {1, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
      {2, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
      {3, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
      {4, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
      {5, "\xDB\xDF\xDF\xDB", "\xDB  \xDB", "\xDB\xDC\xDC\xDB"},
      {9, "    ", "    ", "    "},
  };
  for (const Case& c : cases) {
    TextScreen s;
    WriteBackdrop(s);
    DrawBox(s, 2, 3, 4, 6, 0x1B, c.style, 0);
    EXPECT_EQ(ScreenText(s, 2, 3, 4), c.top) << c.style;
    EXPECT_EQ(ScreenText(s, 3, 3, 4), c.middle) << c.style;
    EXPECT_EQ(ScreenText(s, 4, 3, 4), c.bottom) << c.style;
    EXPECT_EQ(CellAt(s, 3, 4)->attr, 0x1B);
    // With left 3 and bottom 4, a shadow would begin in row 5 at column 5, so this is the first
    // cell it would darken below the box.
    EXPECT_EQ(CellAt(s, 5, 5)->attr, 113) << "no shadow asked";
  }
}

TEST(TextScreenTest, ShadowChangesOnlyAttributes) {
  TextScreen s;
  WriteBackdrop(s);
  DrawBox(s, 17, 3, 23, 77, 31, 2, 1);
  // Covers the box's rows and the one below over the full width. Cells inside the box are left
  // unchecked here; the others must be either shadow, with character 176 kept and attribute 8, or
  // untouched backdrop.
  for (int r = 17; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool right = (c == 78 || c == 79) && r >= 18 && r <= 23;
      const bool below = r == 24 && c >= 5 && c <= 79;
      const bool box = r <= 23 && c >= 3 && c <= 77;
      const Cell& cell = *CellAt(s, r, c);
      if (right || below) {
        EXPECT_EQ(cell, (Cell{176, 8})) << r << "," << c;
      } else if (!box) {
        EXPECT_EQ(cell, (Cell{176, 113})) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(CellAt(s, 17, 78)->attr, 113);  // the top row casts none
  EXPECT_EQ(CellAt(s, 24, 4)->attr, 113);
}

TEST(TextScreenTest, HeightTwoHasNoMiddle) {
  TextScreen s;
  // Top 5 and bottom 6 leave no row between them, so the filling loop does not run and the two
  // edges touch.
  DrawBox(s, 5, 5, 6, 8, 7, 1, 0);
  EXPECT_EQ(ScreenText(s, 5, 5, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(ScreenText(s, 6, 5, 4), "\xC8\xCD\xCD\xBC");
}

TEST(TextScreenTest, NestedWindowsRestoreInnerFirst) {
  TextScreen s;
  WriteBackdrop(s);
  const TextScreen before = s;
  OpenWindow(s, 5, 5, 10, 30, 0x1F, 2, 1);
  PutText(s, "outer", 6, 6, 0x1F);
  const TextScreen with_outer = s;
  // The inner window overlaps the outer one's lower right part and reaches beyond it. Its saved
  // area therefore holds pieces of the outer frame and shadow, which closing it has to bring back.
  OpenWindow(s, 8, 20, 12, 40, 0x2F, 1, 1);
  EXPECT_NE(s.cells, with_outer.cells);
  CloseWindow(s);
  EXPECT_EQ(s.cells, with_outer.cells);
  CloseWindow(s);
  EXPECT_EQ(s.cells, before.cells);
  CloseWindow(s);  // nothing left: no change
  EXPECT_EQ(s.cells, before.cells);
}

TEST(TextScreenTest, WindowAtTheScreenEdgeIsClipped) {
  TextScreen s;
  WriteBackdrop(s);
  const TextScreen before = s;
  // Row 26 and columns 81 and 82 do not exist, so the saved area is rows 20 to 25 by columns 70 to
  // 80, or 66 cells. Saving and restoring must agree on that clipped size.
  OpenWindow(s, 20, 70, 25, 80, 0x4F, 1, 1);
  CloseWindow(s);
  EXPECT_EQ(s.cells, before.cells);
}

TEST(Cp437Test, RoundTripsAndGlyphs) {
  EXPECT_EQ(Cp437ToUnicode(176), U'\u2591');
  EXPECT_EQ(Cp437ToUnicode(205), U'\u2550');
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  // The lower codes stay out of the round trip: code 0 reads as a space, so it shares its
  // character with code 32 and cannot be told apart on the way back.
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 130);
  EXPECT_EQ(UnicodeToCp437(U'\u4E00'), -1);
}

}  // namespace
}  // namespace qelmo
