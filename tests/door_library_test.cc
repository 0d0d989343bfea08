// End-to-end: the file library of the real qelmo-ra on a fixture BBS, the
// caller on a socketpair: the area directory, listings page by page,
// tagging to its limits, the browser's keys and the three searches.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

// The fixture BBS with hot keys on and the given area files.
struct LibraryBbs {
  FixtureBbs bbs;
  explicit LibraryBbs(bool graphics = true) {
    bbs.config[11] = "E";  // hot keys
    bbs.drop_lines[9] = graphics ? "1" : "0";
  }
  void Write() { bbs.Write(); }
  void List(const std::string& area, const std::string& contents) const {
    bbs.dir().Write("FILES/" + area + "/FILES.BBS", contents);
  }
  // A file of `size` bytes (sparse) dated year-month-day, noon local time.
  void File(const std::string& relative, long size, int year = 2024, int month = 5, int day = 20) const {
    const std::string path = bbs.dir().Write("FILES/" + relative, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    SetNoonDate(path, year, month, day);
  }
};

std::string Numbered(int from, int to, bool with_files = false) {
  std::string list;
  for (int i = from; i <= to; ++i) list += "F" + std::to_string(100 + i) + ".ZIP     File " + std::to_string(i) + "\r\n";
  (void)with_files;
  return list;
}

// Waits for the browser to be ready for a key (graphics on): the tag
// status it writes after flushing the input.
::testing::AssertionResult BrowserReady(DoorProcess& door) {
  if (!door.WaitForText("C/R")) return ::testing::AssertionFailure() << "no command line\n" << door.raw();
  if (!door.WaitForText(" RemTime:")) return ::testing::AssertionFailure() << "no status\n" << door.raw();
  if (!door.WaitForText(";1H")) return ::testing::AssertionFailure() << "no cursor\n" << door.raw();
  return ::testing::AssertionSuccess();
}

// Waits for the area directory's own prompt ("<=>Quit", then "[n] Choice >").
// The door drops typed-ahead keys before it sends the prompt, so a key sent
// once the prompt shows is the answer.
::testing::AssertionResult DirectoryPrompt(DoorProcess& door) {
  if (!door.WaitForText(">Quit") || !door.WaitForText(" Choice ")) {
    return ::testing::AssertionFailure() << "no directory prompt\n" << door.raw();
  }
  return ::testing::AssertionSuccess();
}

TEST(LibraryListingTest, PagesWithGraphicsRowsOfflineWrapAndEnd) {
  LibraryBbs b;
  b.Write();
  b.List("UTILS",
         "FILES.BBS    This list\r\n"
         "UTIL.ZIP     [1] A utility\r\n"
         "GONE.ZIP     [2] Not in the directory\r\n"
         " A comment line\r\n"
         "LONG.ZIP     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb\r\n" +
             Numbered(1, 30));
  b.File("UTILS/UTIL.ZIP", 4321);
  b.File("UTILS/LONG.ZIP", 77);
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("L");
  ASSERT_TRUE(door.WaitForText("File Directories")) << door.raw();
  ASSERT_TRUE(DirectoryPrompt(door));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText(
      "\x1b[0;1;36mUTIL.ZIP    \x1b[0;1;31m 4321   \x1b[0;1;34m05/20/24 \x1b[0;1;37m[1] A utility\r\n"))
      << door.raw();
  ASSERT_TRUE(door.WaitForText(
      "\x1b[0;1;36mGONE.ZIP    \x1b[0;1;31m\x1b[0;1;32m OFFLINE\x1b[0;1;34m         \x1b[0;1;37m[2] Not in"));
  ASSERT_TRUE(door.WaitForText("\x1b[0;36m A comment line\r\n"));
  ASSERT_TRUE(door.WaitForText("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n" + std::string(29, ' ') +
                               "\x1b[0;1;37mbbbbbbbbbbbbbbbb\r\n"));
  // Page 1: 4 entry rows + the second line + files 1-17; the browser.
  ASSERT_TRUE(door.WaitForText("File 17\r\n"));
  ASSERT_TRUE(BrowserReady(door));
  EXPECT_EQ(door.raw().find("File 18"), std::string::npos);
  EXPECT_NE(door.raw().find(" Tags: 0 Tag K: 0 Limit K:1000 DLTime: 0 RemTime:"), std::string::npos);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("File 30\r\n")) << door.raw();
  ASSERT_TRUE(door.WaitForText("\x1b[0;1;31mEnd of List...\r\n\r\n"));
  ASSERT_TRUE(BrowserReady(door));
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("File Directories")) << door.raw();
  ASSERT_TRUE(DirectoryPrompt(door));
  door.Send("=");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(b.bbs.BbsFileExists("error.qx"));
}

TEST(LibraryListingTest, PlainTextRowsAndCommandLine) {
  LibraryBbs b(/*graphics=*/false);
  b.Write();
  b.List("UTILS", "UTIL.ZIP     [1] A utility\r\nGONE.ZIP     gone\r\n" + Numbered(1, 25));
  b.File("UTILS/UTIL.ZIP", 4321);
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(door.WaitForText("\fUTIL.ZIP     4321   05/20/24 [1] A utility\r\nGONE.ZIP     OFFLINE         gone-No Description-\r\n"))
      << door.raw();
  ASSERT_TRUE(door.WaitForText("File 20\r\n\r\n D-ownload U-pload Q-uit C/R >")) << door.raw();
  door.Send("x");
  ASSERT_TRUE(door.WaitForText(std::string(63, '\b') + "F121.ZIP")) << door.raw();
  ASSERT_TRUE(door.WaitForText("End of List...\r\n\r\n\r\n D-ownload U-pload Q-uit C/R >"));
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText("File Directories")) << door.raw();
  // No colour in the listing (the directory's border keeps its literal
  // ESC "[40m").
  const size_t from = door.raw().find("\fUTIL.ZIP");
  const std::string listing = door.raw().substr(from, door.raw().find("End of List...", from) - from);
  EXPECT_EQ(listing.find('\x1b'), std::string::npos) << listing;
  ASSERT_TRUE(DirectoryPrompt(door));
  door.Send("=");
  ASSERT_TRUE(door.WaitForText("Choice >"));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LibraryTaggingTest, ThirtyFilesThenTagLimitAndArrows) {
  LibraryBbs b;
  b.Write();
  b.List("UTILS", Numbered(1, 50));
  for (int i = 1; i <= 50; ++i) b.File("UTILS/F" + std::to_string(100 + i) + ".ZIP", 1);
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(BrowserReady(door));
  // Remote arrows: ESC [ B moves down a row, ESC [ A back up; Up on the
  // first row stays there.
  door.Send("\x1b[B");
  ASSERT_TRUE(door.WaitForText("\x1b[2;1H")) << door.raw();
  door.Send("\x1b[A");
  ASSERT_TRUE(door.WaitForText("\x1b[1;1H"));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("\x1b[1;1H"));
  for (int n = 1; n <= 22; ++n) {
    door.Send("T");
    ASSERT_TRUE(door.WaitForText(" Tags: " + std::to_string(n) + " Tag K: 0")) << n << door.raw();
  }
  // The cursor wrapped from the last row to the first.
  ASSERT_TRUE(door.WaitForText("\x1b[1;1H"));
  door.Send("\r");
  ASSERT_TRUE(BrowserReady(door));
  for (int n = 23; n <= 30; ++n) {
    door.Send("T");
    ASSERT_TRUE(door.WaitForText(" Tags: " + std::to_string(n) + " Tag K: 0 Limit K:1000 DLTime: 1")) << n;
  }
  ASSERT_TRUE(door.WaitForText("\x1b[9;1H"));
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("\x1b[1;37;44mTag Limit!!!\x1b[9;1H")) << door.raw();
  door.Send("x");
  ASSERT_TRUE(door.WaitForText("\x1b[0;1;36mF131.ZIP    ")) << door.raw();
  // Q back to the directory; the tags stay for the next listing.
  door.Send("Q");
  ASSERT_TRUE(DirectoryPrompt(door));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("\x1b[1;37;44mF101.ZIP    ")) << door.raw();
  ASSERT_TRUE(BrowserReady(door));
  EXPECT_NE(door.raw().find(" Tags: 30 Tag K: 0", door.mark() - 200), std::string::npos);
  door.Send("Q=R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LibraryTaggingTest, DailyLimitAndTime) {
  LibraryBbs b;
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 100);
  b.Write();
  b.List("UTILS", "SMALL.ZIP    90 K\r\nBIG.ZIP      500 K\r\nMORE.ZIP     1 K\r\n");
  b.List("FREE", "A.ZIP        600 K\r\nB.ZIP        300 K\r\n");
  b.File("UTILS/SMALL.ZIP", 90 * 1024);
  b.File("UTILS/BIG.ZIP", 500 * 1024);
  b.File("UTILS/MORE.ZIP", 1024);
  b.File("FREE/A.ZIP", 600 * 1024);
  b.File("FREE/B.ZIP", 300 * 1024);
  {
    DoorProcess door(b.bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("LA");
    ASSERT_TRUE(BrowserReady(door));
    door.Send("T");
    ASSERT_TRUE(door.WaitForText(" Tags: 1 Tag K: 90 Limit K:100 DLTime: 7")) << door.raw();
    door.Send("T");  // 90 is below 100: the 500 K file is still taken
    ASSERT_TRUE(door.WaitForText(" Tags: 2 Tag K: 590 Limit K:100 DLTime: 50")) << door.raw();
    ASSERT_TRUE(door.WaitForText("\x1b[3;1H"));
    door.Send("T");
    ASSERT_TRUE(door.WaitForText("\x1b[1;37;44mOver Limit  \x1b[3;1H")) << door.raw();
    door.Send("Q");
    ASSERT_TRUE(DirectoryPrompt(door));
    door.Send("=R");
    EXPECT_EQ(door.WaitForExit(), 0);
  }
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 5000);
  b.bbs.Write();
  b.List("FREE", "A.ZIP        600 K\r\nB.ZIP        300 K\r\n");
  {
    // 2400 baud and about an hour: 600 K fits (51 minutes), 900 K does not.
    DoorProcess door(b.bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("LB");
    ASSERT_TRUE(BrowserReady(door));
    door.Send("T");
    ASSERT_TRUE(door.WaitForText(" Tags: 1 Tag K: 600 Limit K:5000 DLTime: 51")) << door.raw();
    ASSERT_TRUE(door.WaitForText("\x1b[2;1H"));
    door.Send("T");
    ASSERT_TRUE(door.WaitForText("\x1b[1;37;44mNo More Time\x1b[2;1H")) << door.raw();
    door.Send("Q");
    ASSERT_TRUE(DirectoryPrompt(door));
    door.Send("=R");
    EXPECT_EQ(door.WaitForExit(), 0);
  }
}

TEST(LibraryBrowserTest, DownloadKeyLeavesTheListingForTheMenuDispatch) {
  LibraryBbs b;
  b.Write();
  b.List("UTILS", Numbered(1, 5));
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(BrowserReady(door));
  door.Send("D");
  // The two bottom rows are blanked and D goes to the menu's dispatch; the
  // next key is a menu key.
  ASSERT_TRUE(door.WaitForText("\x1b[0;36m\x1b[23;1H\x1b[K\x1b[24;1H\x1b[K")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw();
  door.Send("A");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LibraryDirectoryTest, SeventyFiveAreasThreeToALine) {
  LibraryBbs b;
  std::string areas;
  for (int i = 1; i <= 75; ++i) {
    areas += "\"C:\\FILES\\A" + std::to_string(i) + "\",\"Area " + std::to_string(i) + "\",10,\"XX\",\"N\"\r\n";
  }
  b.bbs.areas = areas;
  b.Write();
  b.List("A2", "TWO.ZIP      In area two\r\n");
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("L");
  ASSERT_TRUE(door.WaitForText("\x1b[0;1;36mArea 69")) << door.raw();
  ASSERT_TRUE(door.WaitForText("\x1b[0;1;31mMore Areas...")) << door.raw();
  EXPECT_EQ(door.raw().find("Area 70"), std::string::npos);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(std::string(39, '\b')));
  ASSERT_TRUE(door.WaitForText("Area 75"));
  ASSERT_TRUE(DirectoryPrompt(door));
  door.Send("B");
  ASSERT_TRUE(door.WaitForText("TWO.ZIP")) << door.raw();
  ASSERT_TRUE(BrowserReady(door));
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText("More Areas...")) << door.raw();
  door.Send("=");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LibrarySearchTest, NewFilesKeywordAndFileName) {
  LibraryBbs b;
  b.Write();
  b.List("UTILS", "OLD.ZIP      An old zip\r\nNEW.ZIP      A new Zip archive\r\n");
  b.File("UTILS/OLD.ZIP", 10, 2024, 5, 1);
  b.File("UTILS/NEW.ZIP", 20, 2024, 5, 31);
  b.File("FREE/EXTRA.ZIP", 30, 2024, 6, 1);
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  // N: the previous call (05-31-24) is proposed; Q at the browser goes to
  // the main menu.
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Check For New Files From [\x1b[0;36m05-31-24")) << door.raw();
  ASSERT_TRUE(door.WaitForText("\x1b[8D"));  // the input field, painted after the flush
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("NEW.ZIP")) << door.raw();
  ASSERT_TRUE(door.WaitForText("End Of List....."));
  ASSERT_TRUE(BrowserReady(door));
  EXPECT_EQ(door.raw().find("OLD.ZIP"), std::string::npos);
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  // K: every form highlighted.
  door.Send("K");
  ASSERT_TRUE(door.WaitForText("Enter String to Search For >")) << door.raw();
  door.Send("zip\r");
  ASSERT_TRUE(door.WaitForText("\x1b[0;36mNEW.\x1b[0;1;36mZIP\x1b[0;36m      A new \x1b[0;1;36mZip\x1b[0;36m archive"))
      << door.raw();
  ASSERT_TRUE(door.WaitForText("End of Search...Hit Enter To Continue..."));
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  // S: a wildcard name over the directories, listed or not; a name that
  // reaches outside the areas finds nothing.
  door.Send("S");
  ASSERT_TRUE(door.WaitForText("Enter Filename to Search For >")) << door.raw();
  door.Send("*.zip\r");
  ASSERT_TRUE(door.WaitForText("\x1b[0;1;33mEXTRA.ZIP     \x1b[0;1;37m 30\x1b[0;1;32m      Bytes\r\n")) << door.raw();
  ASSERT_TRUE(door.WaitForText("End of Search...Hit Enter To Continue..."));
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("S");
  ASSERT_TRUE(door.WaitForText("Search For >"));
  door.Send("..\\BBS\\*\r");
  ASSERT_TRUE(door.WaitForText("End of Search...")) << door.raw();
  EXPECT_EQ(door.raw().find("EXITINFO", door.mark() - 100), std::string::npos);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(LibraryErrorTest, ListThatCannotBeReadGoesToTheGeneralErrorHandler) {
  // The list's name is there but is no file to read (a directory).
  LibraryBbs b;
  b.Write();
  b.bbs.dir().MakeDir("FILES/UTILS/FILES.BBS.d");
  ASSERT_EQ(rename((b.bbs.Root() + "/FILES/UTILS/FILES.BBS").c_str(), (b.bbs.Root() + "/FILES/UTILS/x").c_str()), 0);
  ASSERT_EQ(rename((b.bbs.Root() + "/FILES/UTILS/FILES.BBS.d").c_str(), (b.bbs.Root() + "/FILES/UTILS/FILES.BBS").c_str()), 0);
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(door.WaitForText("An Error has occured, code:\x1b[0;1;37m 53")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue..."));
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitAfterError);
  EXPECT_NE(b.bbs.ReadBbsFile("error.qx").find("Error code: 53"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
