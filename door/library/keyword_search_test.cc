/*
 * Tests the two library searches through a LibraryHarness: areas and files are set up first, then
 * the keys are queued, then the search runs and the text sent to the caller is examined. The
 * colour codes are part of many expected strings, so a change of colour or of print order fails
 * here too. The pure helpers are tested without a door.
 */
#include "door/library/keyword_search.h"

#include <gtest/gtest.h>

#include <string>

#include "door/library/library_test_util.h"
#include "door/library/name_search.h"

namespace qelmo {
namespace {

TEST(SearchFormsTest, FourForms) {
  const auto forms = SearchForms("zIP");
  EXPECT_EQ(forms[0], "ZIP");
  EXPECT_EQ(forms[1], "zIP");
  EXPECT_EQ(forms[2], "zip");
  EXPECT_EQ(forms[3], "Zip");
  const ColourSet on = MakeColourSet(true);
  EXPECT_EQ(HighlightLine("A.ZIP a zip Zip", SearchForms("zIP"), on),
            "A.\x1b[0;1;36mZIP\x1b[0;36m a \x1b[0;1;36mzip\x1b[0;36m \x1b[0;1;36mZip\x1b[0;36m");
  // Each form in turn: typed in lower case, the lower-case form is
  // highlighted twice over (the visible text is the same).
  EXPECT_EQ(HighlightLine("a zip", SearchForms("zip"), on),
            "a \x1b[0;1;36m\x1b[0;1;36mzip\x1b[0;36m\x1b[0;36m");
  // With graphics off the colours add nothing, so even the doubled form leaves the line unchanged.
  EXPECT_EQ(HighlightLine("A.ZIP a zip Zip", SearchForms("zip"), MakeColourSet(false)), "A.ZIP a zip Zip");
}

// Each test gets a new fixture, and with it an empty area table and no queued keys.
struct SearchTest : ::testing::Test {
  LibraryHarness t;
};

TEST_F(SearchTest, KeywordSearchStopsAnAreaAtASelfEntryInAnyCase) {
  t.AddArea("A", "Utilities",
            "TOOL.ZIP     A zip tool\r\n"
            " continuation about ZIP\r\n"
            "files.bbs    hides the rest\r\n"
            "HIDDEN.ZIP   never searched\r\n");
  // An empty list text makes AddArea write no FILES.BBS, so this area has a name to show but
  // nothing to search.
  t.AddArea("B", "Missing list", "");
  t.AddArea("C", "Games", "GAME.ARJ     not this one\r\nZIPGAME.EXE  but this\r\n");
  // The first Enter ends the input line, the second answers the wait after "End of Search...".
  t.Keys("Zip\r\r");
  EXPECT_EQ(KeywordSearch(t.d).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[0;36mTOOL.\x1b[0;1;36mZIP\x1b[0;36m     A \x1b[0;1;36mzip\x1b[0;36m tool\r\n"), std::string::npos);
  EXPECT_NE(sent.find("continuation about"), std::string::npos);
  EXPECT_EQ(sent.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(sent.find("GAME.ARJ"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;1;32mMissing list\r\n"), std::string::npos);  // header still shown
  // The highlight puts a colour code between "ZIP" and "GAME.EXE", so the full file name would not
  // be found in one piece.
  EXPECT_NE(sent.find("GAME.EXE"), std::string::npos);
  EXPECT_NE(sent.find("End of Search..."), std::string::npos);
}

TEST_F(SearchTest, MorePromptEvery23CountedLinesAndQuit) {
  std::string list;
  // The names run from F101.ZIP to F160.ZIP, enough for two full pages and part of a third.
  for (int i = 1; i <= 60; ++i) list += "F" + std::to_string(100 + i) + ".ZIP  match\r\n";
  t.AddArea("A", "Area", list);
  // M stands for any key other than Q and goes on; the lower-case q shows that both cases quit.
  t.Keys("match\rMq");
  EXPECT_EQ(KeywordSearch(t.d).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  const size_t first = sent.find("uit ");
  ASSERT_NE(first, std::string::npos);
  // Header + 22 lines fill the first page; the prompt follows file 22.
  EXPECT_LT(sent.find("F122.ZIP"), first);
  EXPECT_GT(sent.find("F123.ZIP"), first);
  // The erased prompt and the next match share a line: no line break may come between them.
  EXPECT_NE(sent.find(std::string(15, '\b') + "\x1b[0;36mF123.ZIP"), std::string::npos);
  // The second page holds 23 matches and ends with F145.ZIP.
  EXPECT_EQ(sent.find("F147.ZIP"), std::string::npos);  // Q at the second prompt
  EXPECT_EQ(sent.find("End of Search"), std::string::npos);
}

TEST_F(SearchTest, FileNameSearchWithWildcardsInsideAreaDirectoriesOnly) {
  t.AddArea("A", "Utilities", "listed\r\n");
  t.AddArea("B", "Games", "");
  t.AddFile("A/TOOL.ZIP", 1234);
  t.AddFile("A/NOTE.TXT", 1);
  t.AddFile("B/GAME.ZIP", 99);
  // Lies in the parent of both area directories, where it matches the pattern but belongs to no
  // area.
  t.AddFile("SECRET.ZIP", 5);
  t.Keys("*.zip\r\r");
  EXPECT_EQ(FileNameSearch(t.d).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[0;1;33mTOOL.ZIP      \x1b[0;1;37m 1234\x1b[0;1;32m    Bytes\r\n"), std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP      \x1b[0;1;37m 99"), std::string::npos);
  EXPECT_EQ(sent.find("NOTE.TXT"), std::string::npos);
  EXPECT_EQ(sent.find("SECRET"), std::string::npos);

  // A second harness keeps the output and keys of the first search out of this one.
  LibraryHarness u;
  u.AddArea("A", "Utilities", "listed\r\n");
  u.AddFile("SECRET.ZIP", 5);
  // This pattern points from the area to its parent, where SECRET.ZIP lies; the search must still
  // run to its normal end.
  u.Keys("..\\*\r\r");
  FileNameSearch(u.d);
  EXPECT_EQ(u.Sent().find("SECRET"), std::string::npos);
  EXPECT_NE(u.Sent().find("End of Search..."), std::string::npos);
}

}  // namespace
}  // namespace qelmo
