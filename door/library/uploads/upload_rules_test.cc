#include "door/library/uploads/upload_rules.h"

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
  for (const char* good : {"GAME.ZIP", "README.", "A.B", "12345678.123", "ABCDEFGH.ZIP"}) {
    EXPECT_EQ(TypedUploadNameProblem(good, "QELMO.CNF"), "") << good;
  }
  for (const char* bad : {"..\\X.ZIP", "C:X.ZIP", "A\\B.ZIP", "A/B.ZIP", "..", "*.ZIP", "GAME?.ZIP",
                          "ABCDEFGHIJKL.ZIP", "FILES.BBS", "FILES.BAK", "DL.BAT", "-R.ZIP", ".X", "A B.ZIP",
                          "A\"B.ZIP", "QELMO.CNF", ""}) {
    EXPECT_NE(TypedUploadNameProblem(UploadNameWithExtension(bad, "ZIP"), "QELMO.CNF"), "") << bad;
  }
}

TEST(UploadRulesTest, DuplicatesAreFoundInEveryAreaAndInTheKnownNamesList) {
  TempDir dir;
  dir.Write("open/GAME.ZIP", "g");
  dir.Write("closed/secret.arj", "s");
  dir.Write("BBS/file.lst", "oldgame.zip  the sysop's old copy\r\nLONGNAME.ZIPX\r\n\r\n   \r\nTOOL\r\n");
  ScopedChdir in_bbs(dir.Path("BBS"));
  AreaTable areas;
  areas.accessible = {Area{dir.Path("open") + "\\", ""}};
  areas.all_paths = {dir.Path("open") + "\\", dir.Path("closed") + "\\"};
  for (const char* taken : {"GAME.ZIP", "game.zip", "SECRET.ARJ", "OLDGAME.ZIP", "LONGNAME.ZIP", "TOOL"}) {
    EXPECT_TRUE(UploadNameExists(areas, taken)) << taken;
  }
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
  EXPECT_FALSE(ReceivedNameExists(areas, "NEW.ZIP", dir.Path("up/NEW.ZIP")));
  EXPECT_TRUE(ReceivedNameExists(areas, "game.zip", dir.Path("up/game.zip")));
  EXPECT_TRUE(ReceivedNameExists(areas, "known.zip", dir.Path("up/known.zip")));
  // Another file under the name the log gives (a twin in the upload
  // directory) counts too.
  EXPECT_TRUE(ReceivedNameExists(areas, "NEW.ZIP", dir.Path("up/game.zip")));
}

TEST(UploadRulesTest, TimeJudgementOfAnOtherProtocol) {
  // 2400 baud is 200 bytes a second: 300 seconds of data are 5 minutes.
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(60000, 2400, 1.0f), 5.0);
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(60000, 2400, 0.5f), 2.5);
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(100, 2400, 1.0f), 1.0);  // 0 counts as 1
  EXPECT_DOUBLE_EQ(ExpectedUploadMinutes(600, 5, 1.0f), 10.0);    // no division by 0
}

TEST(UploadRulesTest, TimeCreditWithMultipliersZeroOneAndTwo) {
  EXPECT_EQ(UploadMinutesSpent(50, 47), 3);
  EXPECT_EQ(UploadMinutesSpent(47, 50), 0);
  struct Case {
    int multiplier;
    int32_t credit;
    int32_t minutes_after;  // minutes left once credited; 50 before, 47 after the run
  };
  for (const Case& c : {Case{0, 0, 47}, Case{1, 3, 50}, Case{2, 6, 53}}) {
    UploadHarness u;
    u.lib.dir.Write("BBS/DORINFO1.DEF",
                    "QELMO BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nTOWN\r\n1\r\n"
                    "50\r\n50\r\n");
    ExitInfoRecord record = u.Record();
    SetExitField(record, ExitField16::kTimeLimit, 60);
    u.lib.dir.Write("BBS/EXITINFO.BBS", record.bytes);
    const int32_t credit = UploadTimeCredit(UploadMinutesSpent(50, 47), c.multiplier);
    EXPECT_EQ(credit, c.credit);

    CreditUploadTime(u.d, 47, credit);

    EXPECT_EQ(u.d.session.minutes_left, c.minutes_after);
    const std::string drop = u.Read("BBS/DORINFO1.DEF");
    EXPECT_TRUE(drop.ends_with("\r\n" + std::to_string(c.minutes_after) + "\r\n")) << drop;
    EXPECT_EQ(GetExitField(u.Record(), ExitField16::kTimeLimit), 60 + c.credit);
    EXPECT_EQ(GetExitField(u.Record(), ExitField16::kUploads), 3);  // nothing else changed
  }
}

}  // namespace
}  // namespace qelmo
