/*
 * Checks date parsing, the comparison with two-digit years, and complete listings driven by queued
 * keys. The fixture fills the harness with areas and dated files before each listing test; the
 * test then queues keys, runs ListNewFiles and reads back what was sent, where it leads or what
 * was tagged.
 */
#include "door/library/new_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/library/library_test_util.h"

namespace qelmo {
namespace {

TEST(CutOffDateTest, ReadByPositionAndComparedYearFirst) {
  const CutOffDate d = ParseCutOffDate("03-15-92");
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.year, 92);
  const CutOffDate short_form = ParseCutOffDate("1-1-93");  // no leading zeros: other numbers
  EXPECT_EQ(short_form.month, 1);
  // The day is cut from columns 4-5, which here are "-" and "9"; nothing is left for columns 7-8,
  // so the year is 0.
  EXPECT_EQ(short_form.day, -9);
  EXPECT_EQ(short_form.year, 0);
  struct Case {
    int y, m, d;
    bool is_new;
  };
  // Year, then month, then day decide against 92-03-15, and an equal date is new. 92-04-01 passes
  // though its day is smaller than 15.
  for (const Case& c : std::vector<Case>{{92, 3, 15, true},
                                         {92, 3, 14, false},
                                         {92, 4, 1, true},
                                         {91, 12, 31, false},
                                         {93, 1, 1, true},
                                         {0, 1, 1, false}}) {  // no century: 00 is before 92
    DirEntry e;
    e.year = static_cast<int16_t>(c.y);
    e.month = static_cast<int16_t>(c.m);
    e.day = static_cast<int16_t>(c.d);
    EXPECT_EQ(IsNewFile(e, d), c.is_new) << c.y << "-" << c.m << "-" << c.d;
  }
}

struct NewFilesTest : ::testing::Test {
  LibraryHarness t;
  void SetUp() override {
    t.AddArea("A", "  Utilities",
              "OLD.ZIP      An old file\r\n"
              " a comment\r\n"
              "NEW.ZIP      A new file\r\n"
              "GONE.ZIP     Listed, not in the directory\r\n"
              "FILES.BBS    self\r\n");
    t.AddArea("B", "Games", "GAME.ZIP     A new game\r\n");
    t.AddArea("C", "No list", "");
    // NEW.ZIP falls on the default date itself and OLD.ZIP one day earlier, so the two pin the
    // edge of the cut-off.
    t.AddFile("A/OLD.ZIP", 10, 2024, 5, 30);
    t.AddFile("A/NEW.ZIP", 20, 2024, 5, 31);
    t.AddFile("B/GAME.ZIP", 30, 2024, 6, 1);
  }
};

TEST_F(NewFilesTest, DefaultDateIsThePreviousCallAndQGoesToTheMenu) {
  t.Keys("\rQ");
  const Next next = ListNewFiles(t.d);
  EXPECT_EQ(next.place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("Check For New Files From [\x1b[0;36m05-31-24\x1b[0;1;32m]"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;1;32mUtilities\r\n"), std::string::npos);  // leading blanks removed
  EXPECT_NE(sent.find("\x1b[0;1;36mNEW.ZIP     \x1b[0;1;31m 20     \x1b[0;1;34m05/31/24 \x1b[0;1;37mA new file\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP"), std::string::npos);
  // Each is left out for its own reason: too old, a comment line, no file in the directory, an
  // area with nothing to show.
  for (const char* absent : {"OLD.ZIP", "a comment", "GONE.ZIP", "No list"}) {
    EXPECT_EQ(sent.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(sent.find("End Of List....."), std::string::npos);
}

TEST_F(NewFilesTest, TypedDateAndTaggingFindsTheArea) {
  t.Keys("06-01-24\r");
  t.Keys("T\r");  // the only file row is GAME.ZIP, in the second area
  ListNewFiles(t.d);
  const std::string sent = t.Sent();
  EXPECT_EQ(sent.find("NEW.ZIP"), std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP"), std::string::npos);
  ASSERT_EQ(t.d.tags.tag_count, 1);
  EXPECT_EQ(t.d.tags.tag_path[1], t.d.areas.area_path[1] + "GAME.ZIP");
}

}  // namespace
}  // namespace qelmo
