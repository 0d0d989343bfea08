/*
 * Tests the keyword search and the file-name search, first the search forms and the highlighting,
 * then whole runs. A run builds its areas and files in a LibraryHarness, queues the keys a caller
 * would type, calls the search and looks for exact bytes, colour codes included, in what was sent.
 * The last part holds KeywordSearch to a plain model, LineByLineSearch: both get the same lists
 * and keys, and their whole output must agree. The keys are queued before the call, because the
 * search takes its answers from them.
 */
#include "door/core/door.h"
#include "door/library/listings/keyword_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "door/library/catalogue/files_bbs.h"

#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/line_input.h"
#include "door/library/library_test_util.h"
#include "door/library/listings/name_search.h"

namespace qelmo {
namespace {

TEST(SearchFormsTest, FourForms) {
  const auto forms = SearchForms("zIP");
  EXPECT_EQ(forms[0], "ZIP");
  EXPECT_EQ(forms[1], "zIP");
  EXPECT_EQ(forms[2], "zip");
  EXPECT_EQ(forms[3], "Zip");
  const ColourSet on = MakeColourSet(true);
  // The four forms of zIP differ and none occurs in the colour codes, so each match is coloured
  // just once.
  EXPECT_EQ(HighlightLine("A.ZIP a zip Zip", SearchForms("zIP"), on),
            "A.\x1b[0;1;36mZIP\x1b[0;36m a \x1b[0;1;36mzip\x1b[0;36m \x1b[0;1;36mZip\x1b[0;36m");
  // Each form in turn: typed in lower case, the lower-case form is
  // highlighted twice over (the visible text is the same).
  EXPECT_EQ(HighlightLine("a zip", SearchForms("zip"), on),
            "a \x1b[0;1;36m\x1b[0;1;36mzip\x1b[0;36m\x1b[0;36m");
  // Without graphics the replacements add no bytes, so the line comes back as it was, even with a
  // form that occurs twice.
  EXPECT_EQ(HighlightLine("A.ZIP a zip Zip", SearchForms("zip"), MakeColourSet(false)), "A.ZIP a zip Zip");
}

// The highlight is ReplaceAll of each form in turn, a later form also
// found inside the colours an earlier one put in ("m" and "36" are in
// them): the one-pass-per-form rewrite must send exactly those bytes.
TEST(SearchFormsTest, HighlightIsEachFormReplacedInTurn) {
  // Keys such as "36" and ";" have no letter case, so their four forms are equal and each pass
  // also finds what the pass before it put in. "mm" and "zip z" cover a doubled letter and a key
  // with a blank.
  const std::vector<std::string> keys = {"e", "E", "m", "36", "[0", ";", "0;3", "ZiP", "mm", "zip z"};
  const std::vector<std::string> lines = {"",          "e",          "EeEe eee",   "mMm.zip [0;36m] 36m",
                                          "ZIP.ZIP zip Zip zIP zipzip", "0;3 ;; [00", "zip zip z zipz"};
  for (const bool graphics : {true, false}) {
    const ColourSet k = MakeColourSet(graphics);
    for (const std::string& key : keys) {
      const auto forms = SearchForms(key);
      for (const std::string& line : lines) {
        std::string want = line;
        // Each pass rewrites the result of the last one, so the order of the forms decides the
        // bytes.
        for (const std::string& form : forms) ReplaceAll(want, form, k.bright_cyan + form + k.cyan);
        EXPECT_EQ(HighlightLine(line, forms, k), want) << "key \"" << key << "\" line \"" << line << "\"";
      }
    }
  }
}

struct SearchTest : ::testing::Test {
  LibraryHarness t;
};

TEST_F(SearchTest, KeywordSearchStopsAnAreaAtASelfEntryInAnyCase) {
  t.AddArea("A", "Utilities",
            "TOOL.ZIP     A zip tool\r\n"
            " continuation about ZIP\r\n"
            "files.bbs    hides the rest\r\n"
            "HIDDEN.ZIP   never searched\r\n");
  t.AddArea("B", "Missing list", "");
  t.AddArea("C", "Games", "GAME.ARJ     not this one\r\nZIPGAME.EXE  but this\r\n");
  // The first Enter ends the search text, the second answers the pause after "End of Search...".
  t.Keys("Zip\r\r");
  EXPECT_EQ(KeywordSearch(t.d.console, t.d.session.colours, t.d.library.areas.accessible).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[0;36mTOOL.\x1b[0;1;36mZIP\x1b[0;36m     A \x1b[0;1;36mzip\x1b[0;36m tool\r\n"), std::string::npos);
  EXPECT_NE(sent.find("continuation about"), std::string::npos);
  // HIDDEN.ZIP holds the key, so it is absent only because the lower-case files.bbs entry ended
  // the area.
  EXPECT_EQ(sent.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(sent.find("GAME.ARJ"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;1;32mMissing list\r\n"), std::string::npos);  // header still shown
  // A colour change follows the highlighted ZIP, so ZIPGAME.EXE is not in the output as one piece
  // and only its tail can be looked for.
  EXPECT_NE(sent.find("GAME.EXE"), std::string::npos);
  EXPECT_NE(sent.find("End of Search..."), std::string::npos);
}

TEST_F(SearchTest, MorePromptEvery23CountedLinesAndQuit) {
  std::string list;
  for (int i = 1; i <= 60; ++i) list += "F" + std::to_string(100 + i) + ".ZIP  match\r\n";
  t.AddArea("A", "Area", list);
  // M goes on at the first prompt; the lower-case q quits at the second.
  t.Keys("match\rMq");
  EXPECT_EQ(KeywordSearch(t.d.console, t.d.session.colours, t.d.library.areas.accessible).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  const size_t first = sent.find("uit ");
  ASSERT_NE(first, std::string::npos);
  // Header + 22 lines fill the first page; the prompt follows file 22.
  EXPECT_LT(sent.find("F122.ZIP"), first);
  // The count starts at 1, the header makes it 2 and 22 matches (F101 to F122) make it 24, which
  // is over 23 and brings the prompt.
  EXPECT_GT(sent.find("F123.ZIP"), first);
  // The prompt "<M>ore <Q>uit >" is 15 characters long, so 15 backspaces return to its start and
  // the next match is written over it.
  EXPECT_NE(sent.find(std::string(15, '\b') + "\x1b[0;36mF123.ZIP"), std::string::npos);
  // The second page has no header: the count goes back to 1 and 23 matches, F123 to F145, fill it.
  EXPECT_EQ(sent.find("F147.ZIP"), std::string::npos);  // Q at the second prompt
  EXPECT_EQ(sent.find("End of Search"), std::string::npos);
}

TEST_F(SearchTest, FileNameSearchWithWildcardsInsideAreaDirectoriesOnly) {
  t.AddArea("A", "Utilities", "listed\r\n");
  t.AddArea("B", "Games", "");
  t.AddFile("A/TOOL.ZIP", 1234);
  t.AddFile("A/NOTE.TXT", 1);
  t.AddFile("B/GAME.ZIP", 99);
  // This one lies beside the area folders, not in one. It matches *.zip, so it would show if the
  // search left the areas' own directories.
  t.AddFile("SECRET.ZIP", 5);
  t.Keys("*.zip\r\r");
  EXPECT_EQ(FileNameSearch(t.d.console, t.d.session.colours, t.d.library.areas.accessible).place, Place::kMainMenu);
  const std::string sent = t.Sent();
  // The name is padded from 8 to 14 characters. The size with its leading blank takes 5 of 9
  // columns, which leaves 4 blanks before "Bytes".
  EXPECT_NE(sent.find("\x1b[0;1;33mTOOL.ZIP      \x1b[0;1;37m 1234\x1b[0;1;32m    Bytes\r\n"), std::string::npos);
  EXPECT_NE(sent.find("GAME.ZIP      \x1b[0;1;37m 99"), std::string::npos);
  EXPECT_EQ(sent.find("NOTE.TXT"), std::string::npos);
  EXPECT_EQ(sent.find("SECRET"), std::string::npos);

  LibraryHarness u;
  u.AddArea("A", "Utilities", "listed\r\n");
  u.AddFile("SECRET.ZIP", 5);
  // A name with ".." and a backslash finds nothing, yet the search still runs to its normal end
  // and pause.
  u.Keys("..\\*\r\r");
  FileNameSearch(u.d.console, u.d.session.colours, u.d.library.areas.accessible);
  EXPECT_EQ(u.Sent().find("SECRET"), std::string::npos);
  EXPECT_NE(u.Sent().find("End of Search..."), std::string::npos);
}

// The search line by line through FilesBbsReader::Next, as the door did it
// before it scanned whole blocks: the block scan must send the same bytes.
Next LineByLineSearch(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  ClearScreen(c);
  const std::string typed = InputLine(c, k.bright_cyan + "Enter String to Search For >", k.white_on_blue, 12);
  if (typed.empty()) return BackToMenu();
  const std::array<std::string, 4> forms = SearchForms(typed);
  // Counts area headers as well as matches and runs on from one area to the next, so a page can
  // span several areas.
  int counter = 1;
  std::string line;
  for (const Area& area : d.library.areas.accessible) {
    const std::string& area_path = area.path;
    Print(c, k.bright_green + area.name + "\r\n");
    ++counter;
    // An area without a list has its header shown and counted but skips the prompt test below, so
    // the count can pass 24 before a prompt comes.
    if (!ListExists(area_path)) continue;
    FilesBbsReader list;
    if (!list.Open(ListPathOf(area_path)).ok()) throw DoorError(kErrFileNotFound, "list open failed");
    while (list.Next(&line)) {
      // The upper-case copy serves only for comparing; the line is printed in its own case.
      const std::string upper = UpperCased(line);
      // Ends this area only; the next area is still searched.
      if (IsSelfEntryAnyCase(upper)) break;
      // Both sides are in upper case, so any mix of case matches, while HighlightLine colours just
      // the four forms. With the key quasar, QuAsAr is printed without a highlight.
      if (upper.find(forms[0]) != std::string::npos) {
        ++counter;
        Print(c, k.cyan + HighlightLine(line, forms, k));
        NewLines(c, 1);
      }
      // Tested after each line read, matching or not, so a page filled by an area's header prompts
      // after that area's first line, unless that line is a self entry.
      if (counter > 23) {
        counter = 1;
        if (SearchMorePrompt(c, k)) return BackToMenu();
      }
    }
  }
  Print(c, k.bright_red + "End of Search...");
  HitEnter(c);
  return BackToMenu();
}

struct BlockCase {
  const char* what;
  std::string key;
  std::vector<std::string> lists;  // one area each; "-" for no list
  // Enough for 40 prompts answered with M, then Enter for the closing pause; a case that quits
  // gives its own keys.
  std::string answers = std::string(40, 'M') + "\r";
};

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Lines of `width` bytes (with CR LF) until `size` bytes, a match every
// `every` lines.
std::string Filler(size_t size, size_t width, int every, const std::string& word) {
  std::string out;
  // The size is tested before a line is added, so the text is made of whole lines and may run
  // over. Filler(300000, 57, 41, word) gives 5264 lines, 300048 bytes, with the word in 129 of
  // them.
  for (int i = 0; out.size() < size; ++i) {
    std::string line = "F" + std::to_string(100000 + i) + ".ZIP " + (i % every == 0 ? word : std::string("plain"));
    // Pads or cuts to a fixed width, less the two bytes of CR LF.
    line.resize(width - 2, '.');
    out += line + "\r\n";
  }
  return out;
}

std::vector<BlockCase> BlockCases() {
  // "inside" ends at byte 4000, "edge" takes bytes 4095 to 4098 and "beyond" starts at byte 4499,
  // so the cases below need the cap to fall within "edge". Changing any of the run lengths moves
  // the words off it.
  std::string long_line = "LONG.ZIP " + std::string(3985, 'x') + "inside" + std::string(94, 'y') + "edge" +
                          std::string(400, 'z') + "beyond\r\nNEXT.ZIP inside too\r\n";
  std::string cr_split = std::string(65535 - 13, 'a');  // a CR ends the first 64 KB read
  cr_split = "FIRST.ZIP " + cr_split.substr(10) + "\r\nafter.zip quasar\r\n";
  return {
      {"line ends of every kind", "quasar",
       {"A.ZIP quasar\rB.ZIP no\nC.ZIP QUASAR\r\n\r\rD.ZIP QuAsAr", "\r\n", "-", "E.ZIP quasar"}},
      {"self entries in any case, after F lines", "zip",
       {"fish.zip one\r\nFILES.ZIP two\r\nfiles.baK three\r\nHIDDEN.ZIP\r\n", "FILES.BBS\r\nX.ZIP\r\n",
        "a.zip\nFiles.bbs first\r\n"}},
      {"the cap of a long line", "inside", {long_line}},
      {"a key across the cap", "edge", {long_line}},
      {"past the cap", "beyond", {long_line}},
      {"a line longer than the buffer", "quasar",
       {"BIG.ZIP quasar " + std::string(70000, 'q') + "\r\nAFTER.ZIP quasar\r\n"}},
      {"blocks of a large list", "quasar", {Filler(300000, 57, 41, "quasar"), Filler(200000, 71, 500, "Quasar")}},
      {"a CR LF across two reads", "quasar", {cr_split}},
      {"prompt due after a header", "hit",
       {Repeat("H.ZIP hit\r\n", 22), "NO.ZIP miss\r\nY.ZIP hit\r\n", Repeat("H.ZIP hit\r\n", 23) + "N.ZIP\r\n"}},
      {"quit at a prompt", "hit", {Repeat("H.ZIP hit\r\n", 60), "Y.ZIP hit\r\n"}, "Mq"},
      {"one-byte and punctuation keys", "z", {"a.zip\r\nb.arj\r\nZ\r\n"}},
      {"punctuation", "[1", {"A.ZIP [1] x\r\nB.ZIP [2]\r\nC.ZIP  [10]\r\n"}},
      {"no match anywhere", "zebra", {Filler(150000, 60, 1000000, ""), "-", "FILES.BBS\r\n"}},
  };
}

class BlockScanTest : public ::testing::TestWithParam<BlockCase> {};

// Compares the two outputs as whole strings, so a difference in a prompt, a header or a colour
// fails as surely as a missed match.
TEST_P(BlockScanTest, SendsWhatTheLineByLineSearchSends) {
  const BlockCase& tc = GetParam();
  LibraryHarness got;
  LibraryHarness want;
  for (size_t i = 0; i < tc.lists.size(); ++i) {
    const std::string folder = "A" + std::to_string(i);
    // An empty text stands for no list at all, which is not the same as the "\r\n" case, a list
    // with one blank line.
    const std::string list = tc.lists[i] == "-" ? std::string() : tc.lists[i];
    got.AddArea(folder, "Area " + std::to_string(i), list);
    want.AddArea(folder, "Area " + std::to_string(i), list);
  }
  got.Keys(tc.key + "\r" + tc.answers);
  want.Keys(tc.key + "\r" + tc.answers);
  KeywordSearch(got.d.console, got.d.session.colours, got.d.library.areas.accessible);
  LineByLineSearch(want.d);
  EXPECT_EQ(got.Sent(), want.Sent()) << tc.what;
  // Two empty outputs would also be equal; this makes sure that the model really ran.
  EXPECT_NE(want.Sent().find("Area 0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lists, BlockScanTest, ::testing::ValuesIn(BlockCases()));

}  // namespace
}  // namespace qelmo
