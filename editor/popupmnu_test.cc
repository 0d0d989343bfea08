/*
 * Runs the menu against a scripted keyboard and checks the choice, the chirps and the cells drawn.
 * Pick is the shared path: it opens the main menu over a backdrop, feeds the keys and requires the
 * screen to come back unchanged. The layout test looks at the screens the console recorded while
 * the menu was still open.
 */
#include "editor/popupmnu.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor_keys.h"
#include "editor/editor_test_util.h"
#include "editor/mouse.h"

namespace qelmo {
namespace {

// Gives 52 columns in all. The text may have at most 41 characters, or the unsigned padding count
// wraps.
std::string Item(const std::string& text) {
  std::string item = std::string(11, ' ') + text;
  item.append(52 - item.size(), ' ');
  return item;
}

// Four items of width 52 at row 9, column 12 make the box end at row 16, column 65. The bar starts
// on item 4, Quit.
PopupMenu MainMenu() {
  PopupMenu m;
  m.title = "  The Qelmo Configuration Program Ver 1.77  ";
  m.top = 9;
  m.left = 12;
  m.items = {Item("Edit File Areas"), Item("Edit Door configuration File"),
             Item("Edit Protocol Configuration File"), Item("Quit")};
  m.item_foreground = 1;
  m.item_background = 3;
  m.highlight_foreground = 15;
  m.highlight_background = 4;
  m.title_foreground = 14;
  m.shadow = 1;
  m.first_item = 4;
  return m;
}

// When `seen` is given, its own script drives the menu and `keys` goes unused; the caller keeps
// that console to inspect its screens afterwards.
int Pick(std::vector<int> keys, int* chirps = nullptr, ScriptedConsole* seen = nullptr) {
  ScriptedConsole local(std::move(keys));
  ScriptedConsole& console = seen ? *seen : local;
  Editor editor;
  editor.console = &console;
  WriteBackdrop(editor.screen);
  // Copied after the backdrop is written, so cells the menu failed to restore would differ.
  const TextScreen before = editor.screen;
  PopupMenu menu = MainMenu();
  int choice = POPUPMNU(editor, menu);
  EXPECT_EQ(editor.screen.cells, before.cells) << "the screen under the menu comes back";
  EXPECT_TRUE(editor.screen.windows.empty());
  if (chirps) *chirps = console.chirps();
  return choice;
}

TEST(PopupMenuTest, Choices) {
  using namespace key;
  struct Case {
    const char* name;
    std::vector<int> keys;
    int choice;
    int chirps;
  } cases[] = {
      {"EnterTakesFirstItem", {kEnter}, 4, 0},
      {"UpMovesToThird", {kUp, kEnter}, 3, 0},
      {"DownWrapsToFirst", {kDown, kEnter}, 1, 0},
      {"UpWrapsFromFirst", {kDown, kUp, kUp, kEnter}, 3, 0},
      {"EscGivesZero", {kUp, kEsc}, 0, 0},
      {"LetterOnlyChirps", {'q', 'E', F(1), kEnter}, 4, 3},
  };
  // UpWrapsFromFirst goes 4, 1, 4, 3, crossing the end both ways. EscGivesZero moves to item 3
  // first, to show that Esc drops the current choice.
  for (const Case& c : cases) {
    int chirps = 0;
    EXPECT_EQ(Pick(c.keys, &chirps), c.choice) << c.name;
    EXPECT_EQ(chirps, c.chirps) << c.name;
  }
}

TEST(PopupMenuTest, LayoutAndColours) {
  ScriptedConsole console({key::kUp, key::kEnter});
  Pick({}, nullptr, &console);
  // Screen 0 is the menu as first drawn, screen 1 the same menu after Up.
  const TextScreen& s = console.seen()[0];
  // Box 9..16 x 12..65, title centred after 4 blanks.
  EXPECT_EQ(ScreenText(s, 9, 12, 1), "\xDA");
  EXPECT_EQ(ScreenText(s, 16, 65, 1), "\xD9");
  EXPECT_EQ(ScreenText(s, 10, 13, 52),
            "    " + std::string("  The Qelmo Configuration Program Ver 1.77  ") + "    ");
  EXPECT_EQ(CellAt(s, 10, 13)->attr, 0x3E);
  EXPECT_EQ(ScreenText(s, 11, 12, 54), "\xC6" + std::string(52, '\xCD') + "\xB5");
  EXPECT_EQ(ScreenText(s, 12, 13, 52), Item("Edit File Areas"));
  EXPECT_EQ(CellAt(s, 12, 13)->attr, 0x31);
  EXPECT_EQ(CellAt(s, 15, 13)->attr, 0x4F);  // Quit highlighted
  EXPECT_EQ(CellAt(s, 17, 14)->attr, 8);     // shadow
  const TextScreen& after_up = console.seen()[1];
  // The item the bar left takes the box colour, which equals the item colour here because
  // background 3 is below 8.
  EXPECT_EQ(CellAt(after_up, 15, 13)->attr, 0x31);
  EXPECT_EQ(CellAt(after_up, 14, 13)->attr, 0x4F);
}

TEST(PopupMenuTest, CentredTitle) {
  EXPECT_EQ(CentredTitle(std::string(44, 't'), 52), std::string(4, ' ') + std::string(44, 't') +
                                                        std::string(4, ' '));
  // n = width / 2 - length / 2 - 0.5, halves to the even number.
  EXPECT_EQ(CentredTitle(std::string(44, 't'), 51).find('t'), 3u);
  EXPECT_EQ(CentredTitle(std::string(43, 't'), 52).find('t'), 4u);
  EXPECT_EQ(CentredTitle("ab", 7).find('a'), 2u);  // 3.5 - 1 - 0.5 = 2
  EXPECT_EQ(CentredTitle("ab", 9).find('a'), 3u);  // 4.5 - 1 - 0.5 = 3
  // These two pin down halves to even: rounding halves up would give 5 here, and cutting the
  // fraction would give 5 on the next line.
  EXPECT_EQ(CentredTitle(std::string(42, 't'), 52).find('t'), 4u);  // 4.5 -> 4
  EXPECT_EQ(CentredTitle(std::string(40, 't'), 52).find('t'), 6u);  // 5.5 -> 6
}

TEST(MouseTest, OffGivesZeros) {
  for (int on : {0, 1}) {
    // Nonzero starting values prove that MOUSE itself writes the zeros.
    int a = 3, b = 4, c = 5, d = 6;
    MOUSE(a, b, c, d, on);
    EXPECT_EQ(a + b + c + d, 0);
  }
}

}  // namespace
}  // namespace qelmo
