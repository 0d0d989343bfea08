/*
 * Checks the upload rules at their edges: the limits on name slots, the completing and refusing of
 * typed names, the duplicate lookups and the time arithmetic. The two lookup tests build real
 * directories in a TempDir and change into its BBS directory, because file.lst is opened relative
 * to the current directory. The others need no files.
 */
#include "door/library/uploads/upload_rules.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "door/library/uploads/upload_test_util.h"

namespace qelmo {
namespace {

TEST(UploadRulesTest, NameSlotsStayWithinTwenty) {
  EXPECT_EQ(UploadNameSlots(0), 1);
  EXPECT_EQ(UploadNameSlots(1), 1);
  EXPECT_EQ(UploadNameSlots(3), 3);
  EXPECT_EQ(UploadNameSlots(20), 20);
  EXPECT_EQ(UploadNameSlots(99), 20);
}

TEST(UploadRulesTest, TypedNamesGetTheExtensionAndMustBePlainShortNames) {
  EXPECT_EQ(UploadNameWithExtension("game", "ZIP"), "GAME.ZIP");
  EXPECT_EQ(UploadNameWithExtension("game.arj", "ZIP"), "GAME.ARJ");
  EXPECT_EQ(UploadNameWithExtension("readme.", "ZIP"), "README.");
  // "12345678.123" fills both parts of an 8.3 name, and "README." shows that an empty extension is
  // accepted.
  for (const char* good : {"GAME.ZIP", "README.", "A.B", "12345678.123", "ABCDEFGH.ZIP"}) {
    EXPECT_EQ(TypedUploadNameProblem(good, "QELMO.CNF"), "") << good;
  }
  for (const char* bad : {"..\\X.ZIP", "C:X.ZIP", "A\\B.ZIP", "A/B.ZIP", "..", "*.ZIP", "GAME?.ZIP",
                          "ABCDEFGHIJKL.ZIP", "FILES.BBS", "FILES.BAK", "DL.BAT", "-R.ZIP", ".X", "A B.ZIP",
                          "A\"B.ZIP", "QELMO.CNF", ""}) {
    // Each name is completed first, as a typed one would be, so the empty string is judged as
    // ".ZIP", while ".." already has a dot and stays as it is.
    EXPECT_NE(TypedUploadNameProblem(UploadNameWithExtension(bad, "ZIP"), "QELMO.CNF"), "") << bad;
  }
}

TEST(UploadRulesTest, DuplicatesAreFoundInEveryAreaAndInTheKnownNamesList) {
  TempDir dir;
  dir.Write("open/GAME.ZIP", "g");
  dir.Write("closed/secret.arj", "s");
  // The lines cover a lower-case name with a description, a 13-character name that is cut to 12,
  // an empty line, a blank one, and a name shorter than the column.
  dir.Write("BBS/file.lst", "oldgame.zip  the sysop's old copy\r\nLONGNAME.ZIPX\r\n\r\n   \r\nTOOL\r\n");
  ScopedChdir in_bbs(dir.Path("BBS"));
  AreaTable areas;
  // The closed directory is left out of accessible and appears only in all_paths, so finding
  // SECRET.ARJ proves that the caller's access does not matter.
  areas.accessible = {Area{dir.Path("open") + "\\", ""}};
  areas.all_paths = {dir.Path("open") + "\\", dir.Path("closed") + "\\"};
  for (const char* taken : {"GAME.ZIP", "game.zip", "SECRET.ARJ", "OLDGAME.ZIP", "LONGNAME.ZIP", "TOOL"}) {
    EXPECT_TRUE(UploadNameExists(areas, taken)) << taken;
  }
  // "LONGNAME.ZI" and "OLDGAME" are beginnings of listed names: the whole trimmed column must
  // match, not a prefix.
  for (const char* free_name : {"NEW.ZIP", "LONGNAME.ZI", "OLDGAME", "GAME.ARJ"}) {
    EXPECT_FALSE(UploadNameExists(areas, free_name)) << free_name;
  }
  // Without file.lst only the areas count.
  unlink(dir.Path("BBS/file.lst").c_str());
  EXPECT_FALSE(UploadNameExists(areas, "OLDGAME.ZIP"));
  EXPECT_TRUE(UploadNameExists(areas, "GAME.ZIP"));
}

// A received file in an area that is the upload directory is not its own
// duplicate; any other file of the name, in any case, is.
TEST(UploadRulesTest, AReceivedFileIsADuplicateOfAnythingButItself) {
  TempDir dir;
  dir.Write("up/NEW.ZIP", "received");
  dir.Write("up/game.zip", "received");
  dir.Write("open/GAME.ZIP", "g");
  dir.Write("BBS/file.lst", "KNOWN.ZIP\r\n");
  dir.Write("up/known.zip", "received");
  ScopedChdir in_bbs(dir.Path("BBS"));
  AreaTable areas;
  areas.all_paths = {dir.Path("up") + "\\", dir.Path("open") + "\\"};
  // The only NEW.ZIP is the received file itself, so nothing is left to count.
  EXPECT_FALSE(ReceivedNameExists(areas, "NEW.ZIP", dir.Path("up/NEW.ZIP")));
  // The received game.zip is passed over in the first area, then GAME.ZIP in the second one
  // matches in spite of its case.
  EXPECT_TRUE(ReceivedNameExists(areas, "game.zip", dir.Path("up/game.zip")));
  // No other area file has this name; the match comes from file.lst, where the received file gets
  // no exemption.
  EXPECT_TRUE(ReceivedNameExists(areas, "known.zip", dir.Path("up/known.zip")));
  // Another file under the name the log gives (a twin in the upload
  // directory) counts too.
  EXPECT_TRUE(ReceivedNameExists(areas, "NEW.ZIP", dir.Path("up/game.zip")));
}

TEST(UploadRulesTest, TimeJudgementOfAnOtherProtocol) {
  // 2400 baud is 200 bytes a second: 300 seconds of data are 5 minutes.
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(60000, 2400, 1.0f), 5.0);
  // Efficiency scales the whole minutes afterwards, so the result may be a fraction: 5 * 0.5 =
  // 2.5.
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(60000, 2400, 0.5f), 2.5);
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(100, 2400, 1.0f), 1.0);  // 0 counts as 1
  // 5 / 12 is 0 and is raised to 1 byte a second, so 600 bytes take 600 seconds, or 10 minutes.
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(600, 5, 1.0f), 10.0);    // no division by 0
}

TEST(UploadRulesTest, CreditedMinutesStayWithinThirtyTwoBits) {
  EXPECT_EQ(CreditedMinutes(47, 6), 53);
  EXPECT_EQ(CreditedMinutes(47, 0), 47);
  // The true sum lies 5 above the largest 32-bit value and is held there; the next case does the
  // same at the lower end.
  EXPECT_EQ(CreditedMinutes(INT32_MAX - 1, 6), INT32_MAX);
  EXPECT_EQ(CreditedMinutes(INT32_MIN + 1, -6), INT32_MIN);
}

}  // namespace
}  // namespace qelmo
