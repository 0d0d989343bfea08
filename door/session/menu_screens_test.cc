// The built-in menu screens, byte for byte.
#include "door/session/menu_screens.h"

#include <gtest/gtest.h>

#include <string>

namespace qelmo {
namespace {

std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Takes the character as a string, so an escape such as "\xCD" can be passed as it stands.
std::string R(const char* ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}

// With the viewer off, 17 blanks follow the goodbye entry on its line. Goodbye being on also adds
// the empty row before the hot-key line, which is the lone "\r\n" in the expected text.
TEST(MenuScreensTest, PlainScreenWithGoodbyeAndHotKeys) {
  MenuScreenOptions o;
  o.logoff_enabled = true;
  o.hot_keys = true;
  const std::string expected = B(69) + "\r\n" + B(22) + "Welcome to The File QELMO\r\n" + B(25) +
                               "Qelmo File Door for Linux\r\n\r\n" + B(34) + "Functions\r\n\r\n" + B(21) +
                               "<L>ist Files       <D>ownload Files\r\n" + B(21) +
                               "<U>pload Files     <N>ew Files\r\n" + B(21) +
                               "<K>eyword Search   <R>eturn to BBS\r\n" + B(21) +
                               "<S>earch For File  <Y>our Statistics\r\n" + B(21) +
                               "<T>oggle Graphics  <H>elp File\r\n" + B(21) + "<G>oodbye (Hangup)" + B(17) +
                               "\r\n" + "\r\n" + B(31) + "Hot Keys Enabled!\r\n" + "\r\n\r\n";
  EXPECT_EQ(MenuScreenBytes(BuiltInPlainScreen(o)), expected);
}

// The blank goodbye and viewer halves make one line of 39 + 17 = 56 blanks. The size check adds
// its line end (2) and the closing two new lines (4), so an extra row anywhere after the help
// entry would fail.
TEST(MenuScreensTest, PlainScreenWithoutGoodbyeOrViewerHasNoEmptyRow) {
  const std::string bytes = MenuScreenBytes(BuiltInPlainScreen(MenuScreenOptions{}));
  EXPECT_NE(bytes.find("<H>elp File\r\n" + B(39) + B(17) + "\r\n\r\n\r\n"), std::string::npos);
  EXPECT_EQ(bytes.size(), bytes.find("<H>elp File") + std::string("<H>elp File\r\n").size() + 56 + 2 + 4);
}

// The line-drawing bytes are spelled out in hex here, not taken from the constants of the code
// under test, so a changed constant shows up: "\xBA" is 186, the vertical edge. With only the
// viewer on, the G half must be blank but keep its colour codes and width, and the empty row above
// the bottom edge must still appear.
TEST(MenuScreensTest, AnsiScreenWithViewerOnly) {
  MenuScreenOptions o;
  o.viewer = true;
  const std::string E = "\x1b";
  const std::string v = "\xBA";
  const std::string left = B(17) + E + "[44m" + v;
  const std::string right = v + E + "[40m\r\n";
  // Mirrors one menu item: cyan brackets, a white key letter, then the text and its padding.
  auto item = [&](const char* key, const char* rest, int blanks) {
    return E + "[36m<" + E + "[37m" + key + E + "[36m>" + rest + B(blanks);
  };
  const std::string expected =
      B(9) + E + "[39m" + E + "[0;1;44m" + "\xC9" + R("\xCD", 58) + "\xBB" + E + "[40m\r\n" +
      B(9) + E + "[44m" + v + B(12) + E + "[33m" + "Welcome to The File QELMO" + B(21) + E + "[37m" + right +
      B(9) + E + "[44m" + "\xC8" + R("\xCD", 13) + "\xCB" + R("\xCD", 29) + "\xCB" + R("\xCD", 14) + "\xBC" + E +
      "[40m\r\n" +
      B(23) + E + "[44m" + v + " " + E + "[36m" + "Qelmo File Door for Linux" + B(3) + E + "[37m" + right +
      B(23) + E + "[44m" + "\xC8" + R("\xCD", 29) + "\xBC" + E + "[40m\r\n\r\n" +
      B(17) + E + "[44m" + "\xC9" + R("\xCD", 16) + E + "[0;30;43mFunctions" + E + "[1;37;44m" + R("\xCD", 17) +
      "\xBB" + E + "[40m\r\n" +
      left + B(42) + right +
      left + B(3) + item("L", "ist Files", 7) + item("Y", "our Statistics", 3) + E + "[37m" + right +
      left + B(3) + item("D", "ownload Files", 3) + item("U", "pload Files", 6) + E + "[37m" + right +
      left + B(3) + item("N", "ew Files", 8) + item("K", "eyword Search", 4) + E + "[37m" + right +
      left + B(3) + item("S", "earch for File", 2) + item("R", "eturn to BBS", 5) + E + "[37m" + right +
      left + B(3) + item("T", "oggle Graphics", 2) + item("H", "elp file", 9) + E + "[37m" + right +
      left + B(3) + E + "[36m " + E + "[37m " + E + "[36m" + B(17) +
      E + "[36m<" + E + "[37mV" + E + "[36m>iew an Archive" + B(3) + E + "[37m" + right +
      left + B(42) + right +
      B(17) + E + "[44m" + "\xC8" + R("\xCD", 42) + "\xBC" + E + "[40m\r\n\r\n";
  EXPECT_EQ(MenuScreenBytes(BuiltInAnsiScreen(o)), expected);
}

// Measures what the caller sees on each line, leaving out colour codes. The allowed widths are the
// indent plus the box: 9 + 60 = 69 for the title, 17 + 44 = 61 for the functions and 23 + 31 = 54
// for the credit line.
TEST(MenuScreensTest, EveryAnsiRowEndsAtItsBoxEdge) {
  MenuScreenOptions o;
  o.logoff_enabled = true;
  o.viewer = true;
  o.hot_keys = true;
  std::string printable;
  for (const MenuRow& row : BuiltInAnsiScreen(o)) {
    std::string visible;
    for (size_t i = 0; i < row.text.size(); ++i) {
      // The inner loop stops on the closing "m" and the outer step then passes it. This works
      // because the screen's escape sequences all end in "m".
      if (row.text[i] == '\x1b') {
        while (i < row.text.size() && row.text[i] != 'm') ++i;
      } else {
        visible += row.text[i];
      }
    }
    printable += visible;
    // A row without new lines is only part of a line, so its text is kept: the G row's 40 columns
    // and the V row's 21 are measured together as 61.
    if (row.new_lines > 0) {
      const size_t width = printable.size();
      EXPECT_TRUE(width == 69 || width == 61 || width == 54) << width << ": " << printable;
      printable.clear();
    }
  }
}

}  // namespace
}  // namespace qelmo
