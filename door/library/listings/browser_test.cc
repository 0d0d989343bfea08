/*
 * Drives the page browser and its tag list with queued keys, then checks the tag totals left in
 * the door and the exact terminal bytes sent. A test adds an area with its list text and the files
 * that are present, queues keys and calls ListArea, which prints pages and hands them to the
 * browser. Keys must be queued before that call, because it does not return until one of them
 * stops the listing. The first two tests and the last one call the status line, the estimate and
 * the key handler directly.
 */
#include "door/library/listings/browser.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text_util.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/core/tag_list.h"
#include "door/library/library_test_util.h"
#include "door/library/listings/file_list.h"

namespace qelmo {
namespace {

// Names start at F101.ZIP, so they keep one width and file i is found as 100 + i.
std::string Numbered(int count, const std::string& prefix = "F") {
  std::string list;
  for (int i = 1; i <= count; ++i) list += prefix + std::to_string(100 + i) + ".ZIP  File " + std::to_string(i) + "\r\n";
  return list;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ShowTagStatusTest, Text) {
  LibraryHarness t;
  t.d.library.tags.tag_count = 2;
  t.d.library.tags.tagged_k = 350;
  t.d.library.tags.tagged_minutes = 29;
  ShowTagStatus(t.d);
  EXPECT_EQ(t.Sent(), "\x1b[0;36m\x1b[23;1H\x1b[K Tags: 2 Tag K: 350 Limit K:1000 DLTime: 29 RemTime:" + NumberText(MinutesLeft(t.d.console)));
  t.d.library.tags.tag_count = 0;
  // With no tags left the call must also reset the stored estimate, which stood at 29.
  ShowTagStatus(t.d);
  EXPECT_EQ(t.d.library.tags.tagged_minutes, 0);
}

TEST(TagListTest, EstimatedMinutes) {
  EXPECT_EQ(EstimatedMinutes(350, 2400), 29);  // (358400 / 200) / 60
  // 1024 / 200 is 5 seconds, which is 0 whole minutes and is raised to 1.
  EXPECT_EQ(EstimatedMinutes(1, 2400), 1);
  EXPECT_EQ(EstimatedMinutes(0, 2400), 1);
  EXPECT_EQ(EstimatedMinutes(600, 38400), 3);
}

// Tag slots count from 1, so slot 30 holds F130.ZIP. The files are 1 byte long, so the total stays
// at 0 K and the other limits stay out of play. The refused file 31 stands on row 9 of page 2 (31
// - 22), where the 12-character message exactly covers the name field.
TEST(BrowserTest, ThirtyTagsThenTagLimit) {
  LibraryHarness t;
  const std::string path = t.AddArea("A", "Area", Numbered(50));
  for (int i = 1; i <= 50; ++i) t.AddFile("A/F" + std::to_string(100 + i) + ".ZIP", 1);
  // Page 1: 22 tags (the cursor moves down after each); page 2 (files
  // 23-44): 8 more, then the 31st is refused; x dismisses it; Q leaves.
  t.Keys(std::string(22, 'T') + "\r" + std::string(8, 'T') + "T" + "x" + "Q");
  EXPECT_EQ(ListArea(t.d, 1).kind, ListStep::Kind::kToDirectory);
  EXPECT_EQ(t.d.library.tags.tag_count, 30);
  EXPECT_EQ(t.d.library.tags.tagged_k, 0);
  EXPECT_EQ(t.d.library.tags.tag_path[1], path + "F101.ZIP");
  EXPECT_EQ(t.d.library.tags.tag_path[30], path + "F130.ZIP");
  EXPECT_EQ(t.d.library.tags.tag_size[30], 1);
  EXPECT_NE(t.Sent().find("\x1b[1;37;44mTag Limit!!!\x1b[9;1H"), std::string::npos);
  EXPECT_NE(t.Sent().find(" Tags: 30 Tag K: 0 Limit K:1000 DLTime: 1 RemTime:"), std::string::npos);
}

// The total before the new file is what counts: 600 K is under 1000, so MORE.ZIP goes in and makes
// 1100, and then LAST.ZIP is refused although it has just 100 K. The fast rate keeps the time
// limit away.
TEST(BrowserTest, DailyLimitIsTestedBeforeTheFileIsAdded) {
  LibraryHarness t;
  t.d.session.baud_rate = 38400;
  t.d.session.daily_k_left = 1000;
  t.AddArea("A", "Area", "BIG.ZIP  600 K\r\nMORE.ZIP  500 K\r\nLAST.ZIP  100 K\r\n");
  t.AddFile("A/BIG.ZIP", 600 * 1024);
  t.AddFile("A/MORE.ZIP", 500 * 1024);
  t.AddFile("A/LAST.ZIP", 100 * 1024);
  t.Keys("TTTxQ");
  ListArea(t.d, 1);
  EXPECT_EQ(t.d.library.tags.tag_count, 2);
  EXPECT_EQ(t.d.library.tags.tagged_k, 1100);
  EXPECT_NE(t.Sent().find("\x1b[1;37;44mOver Limit  \x1b[3;1H"), std::string::npos);
  EXPECT_NE(t.Sent().find("\x1b[0;1;36mLAST.ZIP    "), std::string::npos);  // the name put back
}

// Unlike the K limit, time is tested with the new file included: 900 K would take 921600 / 200 /
// 60 = 76 minutes of the 60. The refusal must leave the 600 K and their 51 minutes as they were.
TEST(BrowserTest, NoMoreTimeKeepsKAndEstimate) {
  LibraryHarness t;  // 2400 baud, 60 minutes
  t.AddArea("A", "Area", "BIG.ZIP  600 K\r\nMORE.ZIP  300 K\r\n");
  t.AddFile("A/BIG.ZIP", 600 * 1024);
  t.AddFile("A/MORE.ZIP", 300 * 1024);
  t.Keys("TTxQ");
  ListArea(t.d, 1);
  EXPECT_EQ(t.d.library.tags.tag_count, 1);
  EXPECT_EQ(t.d.library.tags.tagged_k, 600);
  EXPECT_EQ(t.d.library.tags.tagged_minutes, 51);
  EXPECT_NE(t.Sent().find("\x1b[1;37;44mNo More Time\x1b[2;1H"), std::string::npos);
}

// Untagging TWO.ZIP takes its 300 K off the total but leaves DLTime at the 34 minutes worked out
// for 400 K; 100 K alone would give 8.
TEST(BrowserTest, UntagKeepsTheOldEstimateAndOfflineRowsAreNotTagged) {
  LibraryHarness t;
  const std::string path = t.AddArea("A", "Area", "ONE.ZIP  one\r\nTWO.ZIP  two\r\nGONE.ZIP  offline\r\n");
  t.AddFile("A/ONE.ZIP", 100 * 1024);
  t.AddFile("A/TWO.ZIP", 300 * 1024);
  // Tag 1 and 2, the cursor is then on the offline row: T does nothing;
  // Up to row 2, untag it.
  t.Keys("TTTATQ");
  ListArea(t.d, 1);
  EXPECT_EQ(t.d.library.tags.tag_count, 1);
  EXPECT_EQ(t.d.library.tags.tag_path[1], path + "ONE.ZIP");
  EXPECT_EQ(t.d.library.tags.tagged_k, 100);
  EXPECT_NE(t.Sent().find(" Tags: 1 Tag K: 100 Limit K:1000 DLTime: 34 RemTime:"), std::string::npos);
}

// FileRowText pads a name but does not cut it, so this 18-character name runs on through the size
// columns. Digits standing there must not be enough to tag a row.
TEST(BrowserTest, ListedNameReachingOutsideTheAreaIsNeverTagged) {
  LibraryHarness t;
  // The name's 13th to 20th characters look like a size on the page.
  t.AddArea("A", "Area", "..\\..\\BBS\\12345678 outside\r\n");
  t.Keys("TQ");
  ListArea(t.d, 1);
  EXPECT_EQ(t.d.library.tags.tag_count, 0);
}

TEST(BrowserTest, RatioExceededEndsAtTheMenuUnlessTheFileIsFree) {
  {
    LibraryHarness t;
    t.d.config.ratio_k_per_k = 3;  // the caller's ratio is 4
    t.AddArea("A", "Area", "ONE.ZIP  one\r\n");
    t.AddFile("A/ONE.ZIP", 1024);
    t.Keys("T\r");
    const ListStep step = ListArea(t.d, 1);
    ASSERT_EQ(step.kind, ListStep::Kind::kLeave);
    EXPECT_EQ(step.next.place, Place::kMainMenu);
    EXPECT_NE(t.Sent().find("Sorry Your Upload/Download Ratio has been exceeded, Upload a few good programs!"),
              std::string::npos);
    EXPECT_EQ(t.d.library.tags.tag_count, 0);
  }
  {
    // The same ratio does not stop a file in a free area: T tags it and the listing stays open
    // until Q.
    LibraryHarness t;
    t.d.config.ratio_k_per_k = 3;
    t.AddArea("A", "Free", "ONE.ZIP      one\r\n", /*free=*/true);
    t.AddFile("A/ONE.ZIP", 1024);
    t.Keys("TQ");
    EXPECT_EQ(ListArea(t.d, 1).kind, ListStep::Kind::kToDirectory);
    EXPECT_EQ(t.d.library.tags.tag_count, 1);
  }
}

TEST(BrowserTest, UpDownWrapAndRemoteArrows) {
  LibraryHarness t;
  t.AddArea("A", "Area",
            "ONE.ZIP  one\r\n"
            " comment\r\n"
            "TWO.ZIP  " + std::string(45, 'a') + " " + std::string(20, 'b') + "\r\n"
            "THREE.ZIP  three\r\n");
  // Rows: 1 ONE, 2 comment, 3 TWO, 4 its second line, 5 THREE, 6 blank, 7 End.
  // Down from 1 skips the comment (3); Down from 3 skips the second line
  // (5); Down from 5 wraps to 1; Up from 1 stays; ESC [ B is Down; local
  // Down; Up from 5 passes over the second line to 3.
  t.Keys("BBBA");
  t.Chunk("\x1b[B");
  // The local key comes half a second past the next free key time, and the keys after it are moved
  // a full second on, so that A cannot overtake it.
  t.h.terminal.KeyAt(t.next_key_ms + 500, LocalKey{kKeyDown, false, 0x50});
  t.next_key_ms += 1000;
  t.Keys("AQ");
  ListArea(t.d, 1);
  const std::string sent = t.Sent();
  const size_t start = sent.rfind("C/R");
  ASSERT_NE(start, std::string::npos);
  std::string moves;
  for (size_t at = sent.find("\x1b[", start); at != std::string::npos; at = sent.find("\x1b[", at + 1)) {
    const size_t h = sent.find("H", at);
    const std::string seq = sent.substr(at + 2, h - at - 2);
    // Keeps moves to column 1, such as 23;1. A colour code has no H of its own, so the text up to
    // the next H is longer than 4 characters and drops out.
    if (seq.size() <= 4 && seq.find(";1") != std::string::npos) moves += seq.substr(0, seq.find(';')) + " ";
  }
  // Each key prints the row once before it is read and once after.
  // ESC "[" "B" takes two turns: "[" does nothing, then "B" is Down.
  EXPECT_EQ(moves, "23 1 1 3 3 5 5 1 1 1 1 1 1 3 3 5 5 3 3 ") << moves;
}

// With no file row there is nowhere to put the cursor, yet the browser must still wait for a key
// and obey Q.
TEST(BrowserTest, PageWithoutFileRowsReadsOneKey) {
  LibraryHarness t;
  t.AddArea("A", "Area", " only a comment\r\n");
  t.Keys("Q");
  EXPECT_EQ(ListArea(t.d, 1).kind, ListStep::Kind::kToDirectory);
}

// C in the browser must repaint both names without the tag colour and empty path slot 1 as well as
// the count.
TEST(BrowserTest, ClearRemovesHighlightsAndEmptiesTheList) {
  LibraryHarness t;
  t.AddArea("A", "Area", "ONE.ZIP  one\r\nTWO.ZIP  two\r\n");
  t.AddFile("A/ONE.ZIP", 10);
  t.AddFile("A/TWO.ZIP", 10);
  t.Keys("TTCQ");
  ListArea(t.d, 1);
  EXPECT_EQ(t.d.library.tags.tag_count, 0);
  EXPECT_TRUE(t.d.library.tags.tag_path[1].empty());
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[1;1H\x1b[0;1;36mONE.ZIP     \x1b[2;1H\x1b[0;1;36mTWO.ZIP     "), std::string::npos);
}

TEST(BrowserTest, PlainCommandLineAndKeysThatContinue) {
  LibraryHarness t(/*graphics=*/false);
  t.AddArea("A", "Area", Numbered(30));
  t.Keys("TQ");  // T is no command without graphics: the listing goes on
  EXPECT_EQ(ListArea(t.d, 1).kind, ListStep::Kind::kToDirectory);
  const std::string sent = t.Sent();
  // The 63 backspaces outnumber the 30 characters of the command line, so file 23 is written over
  // it from column 1.
  EXPECT_NE(sent.find("\r\n D-ownload U-pload Q-uit C/R >" + std::string(63, '\b') + "F123.ZIP"), std::string::npos);
  EXPECT_EQ(Count(sent, "C/R >"), 2u);
}

// Covers a key taken while lines are still being printed. C here zeroes the totals but leaves the
// old path in its slot, so tag_path must be read by tag_count. V is a command once a viewer is
// configured, and Q in new-files mode goes to the main menu and clears the mode.
TEST(HandleListKeyTest, Keys) {
  LibraryHarness t;
  Listing s;
  t.d.library.tags.tag_count = 3;
  t.d.library.tags.tagged_k = 30;
  t.d.library.tags.tag_path[1] = "X";
  EXPECT_TRUE(HandleListKey(t.d, s, "C").goes_on());
  EXPECT_EQ(t.d.library.tags.tag_count, 0);
  EXPECT_EQ(t.d.library.tags.tagged_k, 0);
  EXPECT_EQ(t.d.library.tags.tag_path[1], "X");
  EXPECT_EQ(HandleListKey(t.d, s, "U").next.key, "U");
  EXPECT_TRUE(HandleListKey(t.d, s, "V").goes_on());  // no viewer configured
  t.d.config.archive_viewer_command = "VIEWER";
  EXPECT_EQ(HandleListKey(t.d, s, "V").next.key, "V");
  EXPECT_EQ(HandleListKey(t.d, s, "Q").kind, ListStep::Kind::kToDirectory);
  s.new_files_mode = true;
  const ListStep q = HandleListKey(t.d, s, "Q");
  EXPECT_EQ(q.kind, ListStep::Kind::kLeave);
  EXPECT_EQ(q.next.place, Place::kMainMenu);
  EXPECT_FALSE(s.new_files_mode);
  EXPECT_NE(t.Sent().find("\x1b[24;1H\x1b[K\x1b[23;1H\x1b[K"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
