// The session's small rules: menu screen bytes, statistics arithmetic and
// text, the system-log and error-log lines, start-up helpers, dispatch.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "door/console/door_exit.h"
#include "door/core/system_log.h"
#include "door/session/error_handler.h"
#include "door/session/menu.h"
#include "door/session/menu_dispatch.h"
#include "door/session/menu_screens.h"
#include "door/session/startup.h"
#include "door/session/statistics.h"

namespace qelmo {
namespace {

// Blank runs for the expected screens, so that a column reads as a count. A negative n would
// convert to a huge size_t and make the constructor throw.
std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Takes a string rather than a char, so a box byte can be passed as the same kind of literal that
// is joined on elsewhere.
std::string R(const char* ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}

// Compares the whole byte stream, so indents, trailing blanks and line breaks all count. The
// hot-key notice comes between the last item row's line break and the two closing new lines, with
// a blank line of its own above it.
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

TEST(MenuScreensTest, PlainScreenWithoutGoodbyeOrViewerHasNoEmptyRow) {
  const std::string bytes = MenuScreenBytes(BuiltInPlainScreen(MenuScreenOptions{}));
  // The absent goodbye item leaves its space behind: the 21-column indent plus the 18 characters
  // of "<G>oodbye (Hangup)" make 39 blanks, and the 17 that follow the item on the full screen
  // remain.
  EXPECT_NE(bytes.find("<H>elp File\r\n" + B(39) + B(17) + "\r\n\r\n\r\n"), std::string::npos);
  // The row's 56 blanks, its line break (2 bytes) and the two closing new lines (4 bytes) must be
  // the end of the output, so nothing may follow them.
  EXPECT_EQ(bytes.size(), bytes.find("<H>elp File") + std::string("<H>elp File\r\n").size() + 56 + 2 + 4);
}

TEST(MenuScreensTest, AnsiScreenWithViewerOnly) {
  MenuScreenOptions o;
  o.viewer = true;
  const std::string E = "\x1b";
  const std::string v = "\xBA";
  const std::string left = B(17) + E + "[44m" + v;
  // Black is restored before the line break because the next row starts with plain indent blanks,
  // which would otherwise turn blue.
  const std::string right = v + E + "[40m\r\n";
  // One menu cell, its key letter in white between cyan brackets. The blanks pad left cells to 19
  // columns and right cells to 20, which with the 3-column margin fill the box's 42: "<L>ist
  // Files" is 12 characters plus 7.
  auto item = [&](const char* key, const char* rest, int blanks) {
    return E + "[36m<" + E + "[37m" + key + E + "[36m>" + rest + B(blanks);
  };
  // The disabled goodbye item still sends its colour codes, with 1 + 1 + 17 blanks keeping its
  // 19-column cell, so the archive item stays in the right column. Some wording differs from the
  // plain screen, as in "elp file" and "earch for File".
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

// All three options are on so that optional items are measured too. One screen line may be spread
// over several MenuRows, so visible text is gathered until a row carries a new line.
TEST(MenuScreensTest, EveryAnsiRowEndsAtItsBoxEdge) {
  MenuScreenOptions o;
  o.logoff_enabled = true;
  o.viewer = true;
  o.hot_keys = true;
  std::string printable;
  for (const MenuRow& row : BuiltInAnsiScreen(o)) {
    std::string visible;
    for (size_t i = 0; i < row.text.size(); ++i) {
      // Colour codes take no screen column. The inner loop stops on the closing m and the for loop
      // steps past it; a sequence with another final letter would swallow text up to the next m.
      if (row.text[i] == '\x1b') {
        while (i < row.text.size() && row.text[i] != 'm') ++i;
      } else {
        visible += row.text[i];
      }
    }
    printable += visible;
    if (row.new_lines > 0) {
      const size_t width = printable.size();
      // The right edges of the three boxes: title 9 + 60 = 69, menu 17 + 44 = 61, sub-title 23 +
      // 31 = 54. A box of another width needs its edge added here.
      EXPECT_TRUE(width == 69 || width == 61 || width == 54) << width << ": " << printable;
      printable.clear();
    }
  }
}

// Integer division drops the fraction, so 350 / 100 gives 3. With no uploads both functions count
// 1 K, which makes the whole download the ratio and a single share of 10 K the allowance.
TEST(StatisticsTest, RatioAndAllowance) {
  EXPECT_EQ(DownloadRatio(350, 0), 350);
  EXPECT_EQ(DownloadRatio(350, 100), 3);
  EXPECT_EQ(DownloadRatio(120, 50), 2);
  EXPECT_EQ(AllowedK(50, 10), 500);
  EXPECT_EQ(AllowedK(0, 10), 10);
  EXPECT_EQ(AllowedK(32767, 10), 327670);  // 32-bit, no overflow
}

TEST(StatisticsTest, TextOfTheThreeRatioCases) {
  const ColourSet plain = MakeColourSet(false);
  StatisticsFigures f;
  f.user_full_name = "Jane Doe";
  f.ratio_k_per_k = 10;
  // 50 K uploaded at 10 to 1 allows 500 K, so 380 K remain after the 120 K downloaded.
  f.upload_k = 50;
  f.download_k = 120;
  f.download_ratio = DownloadRatio(f.download_k, f.upload_k);
  f.downloads = 4;
  f.uploads = 2;
  f.minutes_left = 45;
  f.daily_k_left = 700;
  EXPECT_EQ(StatisticsText(f, plain),
            "The Qelmo Stats for Jane Doe\r\n\r\n\r\n"
            "BBS D/L Ratio = 10 K to 1 K\r\n"
            "Your Current D/L Ratio = 2 to 1\r\n\r\n"
            "Your Ratio will be exceeded after Downloading 380 More K\r\n\r\n"
            "Number of Downloads = 4 Files For a total of 120 K\r\n\r\n"
            "Number of Uploads = 2 Files For a total of 50 K\r\n\r\n"
            "Time Remaining = 45 Mins.... You may D/L 700 More K today(if time permits)\r\n\r\n");
  f.upload_k = 10;
  f.download_k = 100;
  f.download_ratio = DownloadRatio(f.download_k, f.upload_k);
  // A ratio equal to the limit already counts as exceeded: 100 / 10 is 10, and the limit is 10.
  EXPECT_NE(StatisticsText(f, plain).find("= 10 to 1\r\n\r\nYour Download Ratio has Currently been Exceeded\r\n\r\n"),
            std::string::npos);
  f.ratio_exempt = true;
  const std::string exempt = StatisticsText(f, plain);
  // The figures are still those of the exceeded case, but the note joins the ratio line and the
  // download count follows at once, with no limit message between.
  EXPECT_NE(exempt.find("= 10 to 1 (Your Security level ignores Ratio Limits!)\r\n\r\nNumber of Downloads"),
            std::string::npos);
  const std::string coloured = StatisticsText(f, MakeColourSet(true));
  // The blank before 10 follows the colour code because NumberText supplies it; the final 1 is a
  // literal without one.
  EXPECT_NE(coloured.find("\x1b[0;1;34mYour Current D/L Ratio =\x1b[0;1;37m 10\x1b[0;1;34m to \x1b[0;1;37m1"),
            std::string::npos);
}

TEST(SystemLogTest, PrefixOfEachLayout) {
  WallTime t;
  t.year = 1991;
  t.month = 12;
  t.day = 21;
  t.hour = 14;
  t.minute = 5;
  t.second = 9;
  EXPECT_EQ(LogDate(t), "21-Dec-91");
  EXPECT_EQ(SystemLogPrefix("Remote Access", 1, "21-Dec-91", t), "> 14:05:09  RA01");
  // The 0 before the node is fixed text, not padding, so node 12 gives three digits.
  EXPECT_EQ(SystemLogPrefix("Remote Access", 12, "21-Dec-91", t), "> 14:05:09  RA012");
  EXPECT_EQ(SystemLogPrefix("QuickBBS", 12, "20-Dec-91", t), "20-Dec-91 14:05");  // the start-up date stays
  t.month = 1;
  t.day = 2;
  t.year = 2005;
  EXPECT_EQ(LogDate(t), "02-Jan-05");
}

TEST(ErrorHandlerTest, ErrorLogLineAndCodes) {
  WallTime t;
  t.year = 1991;
  t.month = 12;
  t.day = 21;
  t.hour = 14;
  t.minute = 5;
  t.second = 9;
  // Unlike the system log's dates, this line has a numeric month and a four-digit year.
  EXPECT_EQ(ErrorLogLine(t, 53), "12-21-1991 14:05:09 Error code: 53\r\n");
  // A DoorError reports the code it was made with; the standard exceptions carry none, so their
  // type decides it.
  EXPECT_EQ(ErrorCodeOf(DoorError(62)), 62);
  EXPECT_EQ(ErrorCodeOf(std::bad_alloc()), 7);
  EXPECT_EQ(ErrorCodeOf(std::overflow_error("x")), 6);
  EXPECT_EQ(ErrorCodeOf(std::out_of_range("x")), 5);
}

TEST(StartUpHelpersTest, FlagsDatesAndAllowance) {
  // Bit 0 is the leftmost character: 5 is binary 101, so characters 1 and 3 are set, and 128 is
  // bit 7, the eighth.
  EXPECT_EQ(FlagStringOf(5), "X-X-----");
  EXPECT_EQ(FlagStringOf(128), "-------X");
  std::array<std::string, 4> flags = {FlagStringOf(5), "--------", "--------", FlagStringOf(128)};
  EXPECT_TRUE(HoldsFlag(flags, 1, 1));
  EXPECT_TRUE(HoldsFlag(flags, 1, 3));
  EXPECT_FALSE(HoldsFlag(flags, 1, 2));
  EXPECT_TRUE(HoldsFlag(flags, 4, 8));
  EXPECT_FALSE(HoldsFlag(flags, 4, 7));
  // The range check has to come before the lookup, since set 0 would become index -1.
  EXPECT_FALSE(HoldsFlag(flags, 0, 1));
  EXPECT_FALSE(HoldsFlag(flags, 1, 9));
  EXPECT_EQ(DailyAllowance(1000, 300, "06-01-94", "06-01-94"), 700);
  // Today's downloads are subtracted when the two dates match as text, so both must be in the form
  // TodayDate writes.
  EXPECT_EQ(DailyAllowance(1000, 300, "05-31-94", "06-01-94"), 1000);
  WallTime t;
  t.year = 2024;
  t.month = 6;
  t.day = 1;
  EXPECT_EQ(TodayDate(t), "06-01-24");
}

TEST(MenuTest, KeysAndPrompt) {
  Door d;
  d.session.sysop_chat_key = kKeyF10;
  d.config.hot_keys = "E";
  EXPECT_EQ(MenuKeys(d), "HKTYNDLUSRGV" + kKeyF10);
  d.config.hot_keys = "e";
  // The setting is case-sensitive: "e" drops the twelve menu letters and leaves the F10 string
  // twice.
  EXPECT_EQ(MenuKeys(d), kKeyF10 + kKeyF10);
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 45), "[Time Left: 45] Choice >");
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 0), "[Time Left: 0] Choice >");
}

TEST(MenuDispatchTest, FunctionsNotBuiltAndUnknownKeysReadTheNextKey) {
  Door d;
  // In mode "2" the T key changes nothing; in mode "0", further down, the same key switches.
  d.session.graphics_mode = "2";
  d.config.logoff_enabled = "D";
  for (const char* key : {"X", "v", "G", "T", "1"}) {
    const Next next = DispatchMenuKey(d, key);
    EXPECT_EQ(next.place, Place::kReadKey) << key;
  }
  // The file library's screens, the download and the upload are in the table.
  for (const char* key : {"L", "N", "K", "S", "D", "U"}) {
    // Looks the commands up without running them, since a run would enter the screens or
    // transfers. If a key stood in the table twice, the last entry would decide.
    bool found = false;
    for (const MenuCommand& command : MenuCommands()) {
      if (command.key == key) found = command.run != nullptr;
    }
    EXPECT_TRUE(found) << key;
  }
  EXPECT_EQ(DispatchMenuKey(d, "\r").place, Place::kMainMenu);
  d.session.graphics_mode = "0";
  // Lower-case t works too. From mode 0 it stores 1 and goes to the colour set-up, where the
  // colour set is filled.
  EXPECT_EQ(DispatchMenuKey(d, "t").place, Place::kColourSetup);
  EXPECT_EQ(d.session.graphics_mode, "1");
}

}  // namespace
}  // namespace qelmo
