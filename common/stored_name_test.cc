#include "common/stored_name.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(StoredNameTest, StoredNamesFitTheListAndPassForNothingOfOurs) {
  struct Case {
    std::string arrived;
    std::string stored;
  };
  const Case cases[] = {
      // Kept as they arrived.
      {"GAME.ZIP", "GAME.ZIP"},
      {"readme", "readme"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"x-y_z~1.{}", "x-y_z~1.{}"},
      {"NOTES.TXT.Z", "NOTES.TXT.Z"},
      // A list line cannot hold these.
      {"", "UPLOAD"},
      {"my file.zip", "MYFILE.ZIP"},
      {std::string("a\x1b[2Jb.txt"), "A_2JB.TXT"},
      {std::string("x\r\nFAKE.ZIP     [9] forged.zip"), "XFAKEZ~1.ZIP"},
      {std::string("tab\there.zip"), "TABHERE.ZIP"},
      {"*.zip", "_.ZIP"},
      {"a\"b.zip", "A_B.ZIP"},
      // Hidden files and program options.
      {".profile", "UPLOAD~1.PRO"},
      {"...", "UPLOAD"},
      {"-rf.txt", "RF.TXT"},
      // The lists and the door's own files.
      {"files.bbs", "FILES~1.BBS"},
      {"FILES.BAK", "FILES~1.BAK"},
      {"dl.bat", "DL~1.BAT"},
      {"S.BAT", "S~1.BAT"},
      {"Qelmo.cnf", "QELMO~1.CNF"},
      {"DORINFO1.DEF", "DORINF~1.DEF"},
      {"exitinfo.bbs", "EXITIN~1.BBS"},
      {"Uploads.log", "UPLOAD~1.LOG"},
      {"file.lst", "FILE~1.LST"},
      {"desc.qx", "DESC~1.QX"},
      {"MY.CNF", "MY~1.CNF"},  // the configuration named at start-up
      {"con.txt", "CON~1.TXT"},
      {"LPT1", "LPT1~1"},
      // Longer than the list's 12-column name field.
      {"verylongname.zip", "VERYLO~1.ZIP"},
      {"A Very Long Name.tar.gz", "AVERYL~1.GZ"},
      {"GAME.ZIPPED", "GAME.ZIPPED"},
  };
  for (const Case& c : cases) {
    const std::string stored = SafeStoredName(c.arrived, "MY.CNF", [](const std::string&) { return false; });
    EXPECT_EQ(stored, c.stored) << "arrived as \"" << c.arrived << "\"";
    EXPECT_EQ(StoredNameProblem(stored, "MY.CNF"), "") << stored;
    EXPECT_LE(stored.size(), kListNameWidth) << stored;
  }
}

TEST(StoredNameTest, ShortNamesSkipNamesInUse) {
  std::set<std::string> used = {"VERYLO~1.ZIP", "VERYLO~2.ZIP", "UPLOAD"};
  auto taken = [&](const std::string& name) { return used.count(name) != 0; };
  EXPECT_EQ(SafeStoredName("verylongname.zip", "", taken), "VERYLO~3.ZIP");
  EXPECT_EQ(SafeStoredName("", "", taken), "UPLOAD~1");
  // A name that can be kept is kept: it is the received file's own.
  EXPECT_EQ(SafeStoredName("UPLOAD", "", taken), "UPLOAD");
  // Ten and more need a shorter first part.
  for (int n = 3; n <= 9; ++n) used.insert("VERYLO~" + std::to_string(n) + ".ZIP");
  EXPECT_EQ(SafeStoredName("verylongname.zip", "", taken), "VERYL~10.ZIP");

  // Where a file of the name is (the private directory, a case twin in the
  // upload directory) a free name is needed even for a good one.
  std::set<std::string> there = {"GAME.ZIP", "GAME~1.ZIP"};
  auto in_private = [&](const std::string& name) { return there.count(name) != 0; };
  EXPECT_EQ(UnusedStoredName("GAME.ZIP", "", in_private), "GAME~2.ZIP");
  EXPECT_EQ(UnusedStoredName("OTHER.ZIP", "", in_private), "OTHER.ZIP");
}

}  // namespace
}  // namespace qelmo
