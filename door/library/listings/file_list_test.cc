/*
 * Checks the description wrap against a table, then runs ListArea on small and long lists with
 * queued keys and compares screen rows, raw bytes or the returned step. The harness holds the list
 * text and the files that count as present, so a listed name without an added file must come out
 * as OFFLINE. A key that ends the listing has to be queued before ListArea is called.
 */
#include "door/library/listings/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/core/tag_list.h"
#include "door/library/library_test_util.h"

namespace qelmo {
namespace {

TEST(WrapDescriptionTest, Table) {
  const std::string d60 = std::string(43, 'a') + " " + std::string(16, 'b');  // last blank at 44
  struct Case {
    std::string description, first, second;
    bool has_second;
  };
  // Exactly 50 characters still make one line; the longer cases differ in where their blanks stand
  // around the break.
  const std::vector<Case> cases = {
      {"", "", "", false},
      {std::string(50, 'x'), std::string(50, 'x'), "", false},
      {d60, std::string(43, 'a'), std::string(16, 'b'), true},
      // Character 51 a blank: the first 50 whole, the rest without its blanks.
      {std::string(50, 'c') + "  tail", std::string(50, 'c'), "tail", true},
      // The last blank at 50: 49 characters, then from 51.
      {std::string(49, 'd') + " " + "efg", std::string(49, 'd'), "efg", true},
      // No blank in the first 50 and none at 51: a hard break at 50.
      {std::string(50, 'h') + "ijk lmn", std::string(50, 'h'), "ijk lmn", true},
      // The second line is cut to 50; beyond is not shown.
      {"w " + std::string(120, 'z'), "w", std::string(50, 'z'), true},
  };
  for (const Case& c : cases) {
    const WrappedDescription w = WrapDescription(c.description);
    EXPECT_EQ(w.first, c.first) << c.description;
    EXPECT_EQ(w.second, c.second) << c.description;
    EXPECT_EQ(w.has_second, c.has_second) << c.description;
  }
}

// Holds every kind of line the listing tells apart. The upper-case FILES.BBS line must not appear,
// while the lower-case one must. NAME.ONLY gets the no-description mark alone, and NEW.TXT gets it
// after its text.
constexpr char kList[] =
    "FILES.BBS    This list\r\n"
    "HERE.ZIP     [1] Present file\r\n"
    "GONE.ZIP     [2] Missing file\r\n"
    "NAME.ONLY\r\n"
    "NEW.TXT new\r\n"
    " A comment line\r\n"
    "LONG.ZIP     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb\r\n"
    "\r\n"
    "..\\..\\BBS\\EXITINFO.BBS  outside\r\n"
    "files.bbs    lower case is listed\r\n";

TEST(ListAreaTest, RowsOfEveryKindOfLineWithGraphics) {
  LibraryHarness t;
  const std::string path = t.AddArea("UTILS", "Utilities", kList);
  t.AddFile("UTILS/HERE.ZIP", 5);
  t.AddFile("UTILS/LONG.ZIP", 123456);
  // This file exists where the listed name points, yet its row must say OFFLINE, because names are
  // looked up in the area's own directory index.
  t.AddFile("BBS/EXITINFO.BBS", 1307);
  t.Keys("\r");  // at the end of the list
  ListStep step;
  try {
    step = ListArea(t.d, 1);
  } catch (const DoorEnded& e) {
    FAIL() << "ended " << e.exit_code << t.Sent();
  } catch (const std::exception& e) {
    FAIL() << e.what() << t.Sent();
  }
  EXPECT_EQ(step.kind, ListStep::Kind::kToDirectory);

  const std::vector<std::string> rows = {
      "HERE.ZIP     5      05/20/24 [1] Present file",
      "GONE.ZIP     OFFLINE         [2] Missing file",
      "NAME.ONLY    OFFLINE         -No Description-",
      "NEW.TXT      OFFLINE         new-No Description-",
      " A comment line",
      "LONG.ZIP     123456 05/20/24 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "                             bbbbbbbbbbbbbbbb",
      "",
      "..\\..\\BBS\\EXITINFO.BBS OFFLINE         outside",
      "files.bbs    OFFLINE         lower case is listed",  // the list itself is never offered
      "End of List...",
  };
  // The ten list lines give ten rows, as the self entry takes none and LONG.ZIP takes two. With
  // the closing line that stays under 22, so one key is enough.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(t.Row(static_cast<int>(i + 1)), rows[i]) << i;
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[0;1;36mHERE.ZIP    \x1b[0;1;31m 5      \x1b[0;1;34m05/20/24 \x1b[0;1;37m[1] Present file\r\n"),
            std::string::npos);
  // The red for the size field is at once replaced by SizeField's green. The 9 blanks are the 8 of
  // the absent date and the separator.
  EXPECT_NE(sent.find("\x1b[0;1;36mGONE.ZIP    \x1b[0;1;31m\x1b[0;1;32m OFFLINE\x1b[0;1;34m         \x1b[0;1;37m"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;36m A comment line\r\n"), std::string::npos);
  EXPECT_NE(sent.find(std::string(29, ' ') + "\x1b[0;1;37mbbbbbbbbbbbbbbbb\r\n"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;1;31mEnd of List...\r\n\r\n"), std::string::npos);
}

TEST(ListAreaTest, PlainTextAndTaggedNames) {
  LibraryHarness t(/*graphics=*/false);
  const std::string path = t.AddArea("UTILS", "Utilities", kList);
  t.AddFile("UTILS/HERE.ZIP", 5);
  t.Keys("\r");
  ListArea(t.d, 1);
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("HERE.ZIP     5      05/20/24 [1] Present file\r\nGONE.ZIP     OFFLINE         [2] Missing"),
            std::string::npos);
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);

  LibraryHarness g;
  const std::string gpath = g.AddArea("UTILS", "Utilities", kList);
  g.AddFile("UTILS/HERE.ZIP", 5);
  // The tag is stored under area path plus name, the same two parts IsTagged is given for a row.
  AddTag(g.d.library.tags, gpath + "HERE.ZIP", 5);
  g.Keys("Q");
  EXPECT_EQ(ListArea(g.d, 1).kind, ListStep::Kind::kToDirectory);
  EXPECT_NE(g.Sent().find("\x1b[1;37;44mHERE.ZIP    \x1b[0;1;31m"), std::string::npos);
}

TEST(ListAreaTest, PagesOf22RowsThen23WithoutGraphics) {
  std::string list;
  for (int i = 1; i <= 70; ++i) list += "F" + std::to_string(100 + i) + ".ZIP     File number " + std::to_string(i) + "\r\n";
  for (const bool graphics : {true, false}) {
    LibraryHarness t(graphics);
    t.AddArea("A", "Area", list);
    // Q is read at the third stop, after file 66 with graphics or 68 without.
    t.Keys("\r\rQ");
    ListArea(t.d, 1);
    const std::string sent = t.Sent();
    // The first page ends after file 22; the next after file 44 with
    // graphics (22 a page) and after 45 without (the command line's row
    // is reused).
    for (const int last : {22, graphics ? 44 : 45}) {
      const size_t at = sent.find("File number " + std::to_string(last) + "\r\n");
      ASSERT_NE(at, std::string::npos);
      const size_t command = sent.find("-uit ", at);
      // A missing command line gives npos, which is not less than any position, so that fails here
      // too.
      EXPECT_LT(command, sent.find("File number " + std::to_string(last + 1) + "\r\n")) << graphics << last;
      // Starting 12 characters on passes over this row's own "File number ", so the next match
      // must be the very next file, with none repeated or lost at the page change.
      EXPECT_EQ(sent.find("File number", at + 12), sent.find("File number " + std::to_string(last + 1) + "\r\n"));
    }
  }
}

TEST(ListAreaTest, VanishedListGoesToTheErrorHandlerWithCode53) {
  LibraryHarness t;
  t.AddArea("A", "Area", "");
  try {
    // The failed open must leave ListArea as an exception, not as a ListStep.
    ListArea(t.d, 1);
    FAIL() << "no error";
  } catch (const DoorError& e) {
    EXPECT_EQ(Number(e.code()), 53);
  }
}

TEST(ListAreaTest, ListingKeyLeavesAtOnceAndTheChatKeyGoesBackToTheDirectory) {
  std::string list;
  // 400 entries fill over 18 pages, so the step comes from the key and not from the end of the
  // list.
  for (int i = 1; i <= 400; ++i) list += "F" + std::to_string(1000 + i) + ".ZIP  A description\r\n";
  {
    LibraryHarness t;
    t.AddArea("A", "Area", list);
    t.Keys("d");
    const ListStep step = ListArea(t.d, 1);
    ASSERT_EQ(step.kind, ListStep::Kind::kLeave);
    EXPECT_EQ(step.next.place, Place::kDispatchKey);
    // The key was typed in lower case and must be passed on as D.
    EXPECT_EQ(step.next.key, "D");
  }
  {
    LibraryHarness t;
    t.AddArea("A", "Area", list);
    // The chat runs inside ListArea, so the key that ends it has to be queued along with the one
    // that starts it.
    t.h.terminal.Key(LocalKey{kKeyF10, false, 0x44});
    t.h.terminal.Type("\x1b");  // leaves the chat
    EXPECT_EQ(ListArea(t.d, 1).kind, ListStep::Kind::kToDirectory);
  }
}

}  // namespace
}  // namespace qelmo
