/*
 * Tests the new-files list from its date rules up to whole runs. The first tests give
 * ParseCutOffDate, YearOfTwoDigits and IsNewFile bare values. The others set up areas, lists and
 * dated files in a LibraryHarness, queue the keys, call ListNewFiles and search the output for
 * rows that must or must not be there.
 */
#include "door/library/listings/new_files.h"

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
  // Position 0 gives "1-", read as 1; position 3 gives "-9", read as -9; position 6 is past the
  // end and gives 0.
  const CutOffDate short_form = ParseCutOffDate("1-1-93");  // no leading zeros: other numbers
  EXPECT_EQ(short_form.month, 1);
  EXPECT_EQ(short_form.day, -9);
  EXPECT_EQ(short_form.year, 0);
  struct Case {
    int y, m, d;
    bool is_new;
  };
  for (const Case& c : std::vector<Case>{{92, 3, 15, true},
                                         {92, 3, 14, false},
                                         {92, 4, 1, true},
                                         {91, 12, 31, false},
                                         {93, 1, 1, true},
                                         {0, 1, 1, true},      // 2000 is after 1992
                                         {80, 1, 1, false}}) {  // 1980
    DirEntry e;
    // Only the two-digit year is set, so IsNewFile takes it through the window: 0 becomes 2000 and
    // 80 becomes 1980, against a cut-off in 1992.
    e.year = static_cast<int16_t>(c.y);
    e.month = static_cast<int16_t>(c.m);
    e.day = static_cast<int16_t>(c.d);
    EXPECT_EQ(IsNewFile(e, d), c.is_new) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(CutOffDateTest, TwoDigitYearsInAWindowAndFileYearsInFull) {
  struct Case {
    int two_digits, year;
  };
  // A number outside 0 to 99, such as -9, comes back unchanged.
  for (const Case& c : std::vector<Case>{{80, 1980}, {99, 1999}, {0, 2000}, {24, 2024}, {79, 2079}, {-9, -9}}) {
    EXPECT_EQ(YearOfTwoDigits(c.two_digits), c.year) << c.two_digits;
  }
  const CutOffDate cut_off = ParseCutOffDate("01-15-24");
  struct File {
    int full_year, month, day;
    bool is_new;
  };
  for (const File& f : std::vector<File>{{1994, 6, 1, false},
                                         {1993, 5, 10, false},
                                         {2024, 1, 14, false},
                                         {2024, 1, 15, true},
                                         {2030, 1, 1, true},
                                         {1970, 1, 1, false},    // a file of the epoch is old, not of 2070
                                         {2085, 1, 1, true}}) {  // and one of 2085 is new
    DirEntry e;
    e.full_year = static_cast<int16_t>(f.full_year);
    // The two-digit year is filled in too, to show that full_year wins. By the window alone 1970
    // would turn into 2070 and be new, and 2085 into 1985 and be old.
    e.year = static_cast<int16_t>(f.full_year % 100);
    e.month = static_cast<int16_t>(f.month);
    e.day = static_cast<int16_t>(f.day);
    EXPECT_EQ(IsNewFile(e, cut_off), f.is_new) << f.full_year << "-" << f.month << "-" << f.day;
  }
}

struct NewFilesTest : ::testing::Test {
  LibraryHarness t;
  void SetUp() override {
    // Each line meets a different test: a file that is too old, a comment, a new file, a file
    // missing from the directory and a self entry. The blanks before the area name are there to be
    // trimmed.
    t.AddArea("A", "  Utilities",
              "OLD.ZIP      An old file\r\n"
              " a comment\r\n"
              "NEW.ZIP      A new file\r\n"
              "GONE.ZIP     Listed, not in the directory\r\n"
              "FILES.BBS    self\r\n");
    t.AddArea("B", "Games", "GAME.ZIP     A new game\r\n");
    // The list is looked for before the area name is printed, so this name must not appear, unlike
    // in the keyword search.
    t.AddArea("C", "No list", "");
    t.AddFile("A/OLD.ZIP", 10, 2024, 5, 30);
    // Dated on the default cut-off day itself, with OLD.ZIP one day earlier, so the pair fixes the
    // limit as inclusive.
    t.AddFile("A/NEW.ZIP", 20, 2024, 5, 31);
    t.AddFile("B/GAME.ZIP", 30, 2024, 6, 1);
  }
};

TEST_F(NewFilesTest, DefaultDateIsThePreviousCallAndQGoesToTheMenu) {
  // Enter alone accepts the proposed date; Q then answers the browser at the end of the list.
  t.Keys("\rQ");
  const Next next = ListNewFiles(t.d);
  EXPECT_EQ(next.place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("Check For New Files From [\x1b[0;36m05-31-24\x1b[0;1;32m]"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;1;32mUtilities\r\n"), std::string::npos);  // leading blanks removed
  EXPECT_NE(sent.find("\x1b[0;1;36mNEW.ZIP     \x1b[0;1;31m 20     \x1b[0;1;34m05/31/24 \x1b[0;1;37mA new file\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP"), std::string::npos);
  for (const char* absent : {"OLD.ZIP", "a comment", "GONE.ZIP", "No list"}) {
    EXPECT_EQ(sent.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(sent.find("End Of List....."), std::string::npos);
}

TEST_F(NewFilesTest, TypedDateAndTaggingFindsTheArea) {
  // Moves the cut-off one day past NEW.ZIP and onto the date of GAME.ZIP.
  t.Keys("06-01-24\r");
  t.Keys("T\r");  // the only file row is GAME.ZIP, in the second area
  ListNewFiles(t.d);
  const std::string sent = t.Sent();
  EXPECT_EQ(sent.find("NEW.ZIP"), std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP"), std::string::npos);
  ASSERT_EQ(t.d.library.tags.tag_count, 1);
  // The first tag is in slot 1, while accessible counts from 0, so its index 1 is the second area.
  // The tag holds the full path, not just the name.
  EXPECT_EQ(t.d.library.tags.tag_path[1], t.d.library.areas.accessible[1].path + "GAME.ZIP");
}

// The demo's files of 1993 and 1994 against its default date 01-15-24,
// through the directory's real dates.
TEST(NewFilesListTest, FilesOfTheNinetiesAreNotNewAfterADateOf24) {
  LibraryHarness t;
  // Must be set before the call, since ListNewFiles reads the proposed date once on entry.
  t.d.session.previous_call_date = "01-15-24";
  t.AddArea("A", "Utilities",
            "OLD94.ZIP    June 1994\r\n"
            "OLD93.ZIP    May 1993\r\n"
            "NEW24.ZIP    February 2024\r\n");
  t.AddFile("A/OLD94.ZIP", 10, 1994, 6, 1);
  t.AddFile("A/OLD93.ZIP", 10, 1993, 5, 10);
  t.AddFile("A/NEW24.ZIP", 10, 2024, 2, 1);
  t.Keys("\rQ");
  ListNewFiles(t.d);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("NEW24.ZIP"), std::string::npos);
  // As bare two-digit numbers 94 and 93 are greater than 24; the files stay out because 1994 and
  // 1993 are compared with 2024.
  EXPECT_EQ(sent.find("OLD94.ZIP"), std::string::npos);
  EXPECT_EQ(sent.find("OLD93.ZIP"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
