/*
 * Checks the label, width and choice arithmetic on its own, then drives the whole directory screen
 * with timed keys and searches the text sent to the caller. The screen tests share a fixture that
 * fills in numbered areas and starts with graphics, hot keys and three areas per line. Areas and
 * settings must be in place before ShowAreaDirectory runs, and the queued keys must end by leaving
 * the directory.
 */
#include "door/library/listings/area_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/library/library_test_util.h"

namespace qelmo {
namespace {

TEST(AreaDirectoryTest, LabelsAndWidths) {
  struct Case {
    int n;
    bool hot;
    std::string label;
  };
  // The cases sit on the edges: 64 + 26 is "Z" and 27 already "[", 9 is padded and 10 is not, and
  // 192 is the first area without a character.
  for (const Case& c : std::vector<Case>{{1, true, "A"},    {26, true, "Z"},  {27, true, "["}, {32, true, "`"},
                                         {33, true, "a"},   {1, false, " 1"}, {9, false, " 9"}, {10, false, "10"},
                                         {100, false, "100"}, {192, true, " "}}) {
    EXPECT_EQ(AreaLabel(c.n, c.hot), c.label) << c.n;
  }
  const DirectoryLayout three = LayoutFor(3);
  const DirectoryLayout two = LayoutFor(2);
  EXPECT_EQ(three.name_width, 21);
  EXPECT_EQ(three.first_threshold, 70);
  EXPECT_EQ(three.page_size, 69);
  EXPECT_EQ(two.name_width, 31);
  EXPECT_EQ(two.first_threshold, 47);
  EXPECT_EQ(two.page_size, 46);
  EXPECT_EQ(LayoutFor(7).name_width, 31);
  EXPECT_EQ(NameWidth(three, 99, false), 21);
  EXPECT_EQ(NameWidth(three, 100, false), 20);
  EXPECT_EQ(NameWidth(three, 100, true), 21);
}

TEST(AreaDirectoryTest, ChosenArea) {
  EXPECT_EQ(ChosenArea("b", true, 33), 2);   // upper-cased below 34 areas
  EXPECT_EQ(ChosenArea("b", true, 34), 34);  // lower case is an area of its own
  EXPECT_EQ(ChosenArea("B", true, 34), 2);
  EXPECT_EQ(ChosenArea("12", false, 40), 12);
  EXPECT_EQ(ChosenArea("x", false, 40), 0);
  // The explicit length keeps the NUL in the string. Only the first character counts, so the
  // result is 0 - 64.
  EXPECT_EQ(ChosenArea(std::string("\0;", 2), true, 40), -64);
}

struct DirectoryTest : ::testing::Test {
  LibraryHarness t;
  void Areas(int count) {
    for (int i = 1; i <= count; ++i) {
      // Each area gets a list with one file named after its number, so a test can tell from the
      // file name which area was listed.
      t.AddArea("AREA" + std::to_string(i), "Area number " + std::to_string(i), "A" + std::to_string(i) + ".ZIP  x\r\n");
    }
  }
};

TEST_F(DirectoryTest, SeventyFiveAreasAtThreePerLinePageBeforeArea70) {
  Areas(75);
  t.Keys("\r=");  // Enter at "More Areas...", then = at the Choice prompt
  const Next next = ShowAreaDirectory(t.d);
  EXPECT_EQ(next.place, Place::kMainMenu);
  const std::string sent = t.Sent();
  const size_t more = sent.find("More Areas...");
  ASSERT_NE(more, std::string::npos);
  EXPECT_LT(sent.find("Area number 69"), more);
  EXPECT_GT(sent.find("Area number 70"), more);
  // The next pause would come before area 70 + 69 = 139, so 75 areas give just one.
  EXPECT_EQ(sent.find("More Areas...", more + 1), std::string::npos);
  EXPECT_NE(sent.find(">" + std::string(39, '\b')), std::string::npos);
  EXPECT_GT(sent.find("] Choice "), sent.find("Area number 75"));
  // Names in columns of 21 characters after the label, three to a line.
  EXPECT_NE(sent.find("\x1b[0;1;36mArea number 1" + std::string(8, ' ') + "\x1b[0;36m<\x1b[0;1;37mB"), std::string::npos);
  EXPECT_NE(sent.find("Area number 3" + std::string(8, ' ') + "\r\n\x1b[0;36m<\x1b[0;1;37mD"), std::string::npos);
  EXPECT_NE(sent.find("\xba    File Directories    \xba"), std::string::npos);
}

TEST_F(DirectoryTest, ChoiceAtTheMorePromptListsThatAreaAtOnce) {
  Areas(75);
  t.Keys("B\r=");  // B lists area 2; Enter ends its list; = leaves
  ShowAreaDirectory(t.d);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("A2.ZIP"), std::string::npos);
  // The choice cuts the drawing short, and the directory shown after the list is left before area
  // 70 as well.
  EXPECT_EQ(sent.find("Area number 70"), std::string::npos);
}

TEST_F(DirectoryTest, PlainNumbersAndNarrowerNamesFrom100) {
  t.d.config.hot_keys = "D";
  t.d.config.areas_per_line = 2;
  // At two per line the pauses come before areas 47 and 47 + 46 = 93, so 101 areas give two.
  Areas(101);
  t.Keys("\r\r\r");  // Enter at both "More Areas..." prompts and at the Choice
  EXPECT_EQ(ShowAreaDirectory(t.d).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("<\x1b[0;1;37m 9\x1b[0;36m> \x1b[0;1;36mArea number 9"), std::string::npos);
  // Area 100's name cut to 30 characters.
  EXPECT_NE(sent.find("<\x1b[0;1;37m100\x1b[0;36m> \x1b[0;1;36mArea number 100" + std::string(15, ' ')), std::string::npos);
  // The name has 15 characters, so a width of 30 leaves 15 blanks; a 16th would mean the full
  // width of 31.
  EXPECT_EQ(sent.find("<\x1b[0;1;37m100\x1b[0;36m> \x1b[0;1;36mArea number 100" + std::string(16, ' ')), std::string::npos);
}

TEST_F(DirectoryTest, OutOfRangeAndMissingListsShowTheDirectoryAgain) {
  Areas(2);
  t.d.library.areas.accessible.push_back(Area{t.dir.MakeDir("EMPTY") + "\\", "No list here"});
  // "Z" is 26 with only 3 areas, and "C" is the area without a list. Each brings the directory
  // back, and "=" leaves the third showing.
  t.Keys("ZC=");
  EXPECT_EQ(ShowAreaDirectory(t.d).place, Place::kMainMenu);
  size_t shown = 0;
  const std::string sent = t.Sent();
  for (size_t at = sent.find("File Directories"); at != std::string::npos; at = sent.find("File Directories", at + 1)) ++shown;
  EXPECT_EQ(shown, 3u);
}

TEST_F(DirectoryTest, TapeLines) {
  t.d.config.tape_enabled = "E";
  Areas(1);
  // Both tape lines belong to the heading, which is sent before the first area, so they are out
  // wherever "=" is read.
  t.Keys("=");
  ShowAreaDirectory(t.d);
  EXPECT_NE(t.Sent().find("    MISSING Files May Be Restorable From Tape Drive"), std::string::npos);
  EXPECT_NE(t.Sent().find("           Just Enter Filename at D/L Prompt"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
