/*
 * Checks the upload name rules, texts and log lines against fixed strings. The name tests answer
 * the `taken` question from a lambda or a small set, so they need no directory, and the table test
 * feeds each stored name back to StoredNameProblem to tie the two functions together. The log test
 * fills one UploadLogFields and changes its BBS name and marker on the way, so the order of its
 * statements matters.
 */
#include "door/library/upload_names.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "door/core/system_log.h"

namespace qelmo {
namespace {

TEST(UploadNamesTest, StoredNamesFitTheListAndPassForNothingOfOurs) {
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
      {"MY.CNF", "MY~1.CNF"},  // the configuration named at start-up
      {"con.txt", "CON~1.TXT"},
      {"LPT1", "LPT1~1"},
      // Longer than the list's 12-column name field.
      {"verylongname.zip", "VERYLO~1.ZIP"},
      {"A Very Long Name.tar.gz", "AVERYL~1.GZ"},
      {"GAME.ZIPPED", "GAME.ZIPPED"},
  };
  for (const Case& c : cases) {
    // No name is ever taken here, so each tail in the table comes from a cut or a reserved name
    // and not from a clash.
    const std::string stored = SafeStoredName(c.arrived, "MY.CNF", [](const std::string&) { return false; });
    EXPECT_EQ(stored, c.stored) << "arrived as \"" << c.arrived << "\"";
    // The stored name must pass the test that decides whether an arrived name is kept, or renaming
    // would have gained nothing.
    EXPECT_EQ(StoredNameProblem(stored, "MY.CNF"), "") << stored;
    EXPECT_LE(stored.size(), kListNameWidth) << stored;
  }
}

TEST(UploadNamesTest, ShortNamesSkipNamesInUse) {
  std::set<std::string> used = {"VERYLO~1.ZIP", "VERYLO~2.ZIP", "UPLOAD"};
  // The set is captured by reference, so the names inserted further down are seen by the later
  // call.
  auto taken = [&](const std::string& name) { return used.count(name) != 0; };
  EXPECT_EQ(SafeStoredName("verylongname.zip", "", taken), "VERYLO~3.ZIP");
  // An empty name falls back to "UPLOAD", which is in the set, so the first tail is used.
  EXPECT_EQ(SafeStoredName("", "", taken), "UPLOAD~1");
  // A name that can be kept is kept: it is the received file's own.
  EXPECT_EQ(SafeStoredName("UPLOAD", "", taken), "UPLOAD");
  // Ten and more need a shorter first part.
  for (int n = 3; n <= 9; ++n) used.insert("VERYLO~" + std::to_string(n) + ".ZIP");
  // With "~1" to "~9" in use the tail grows to three characters and leaves room for five of the
  // eight letters in "VERYLONG".
  EXPECT_EQ(SafeStoredName("verylongname.zip", "", taken), "VERYL~10.ZIP");

  // In the private directory a free name is needed even for a good one.
  std::set<std::string> there = {"GAME.ZIP", "GAME~1.ZIP"};
  auto in_private = [&](const std::string& name) { return there.count(name) != 0; };
  // "GAME~1.ZIP" is in use as well, so the search goes on to the second tail.
  EXPECT_EQ(UnusedStoredName("GAME.ZIP", "", in_private), "GAME~2.ZIP");
  EXPECT_EQ(UnusedStoredName("OTHER.ZIP", "", in_private), "OTHER.ZIP");
}

TEST(UploadNamesTest, PlainNameIsTheLastComponent) {
  EXPECT_EQ(PlainUploadName("C:\\UPLOADS\\GAME.ZIP"), "GAME.ZIP");
  // Only the text after the last separator counts, so ".." parts before it have no effect.
  EXPECT_EQ(PlainUploadName("/srv/up/../etc/passwd"), "passwd");
  EXPECT_EQ(PlainUploadName("GAME.ZIP"), "GAME.ZIP");
  // Nothing follows the last separator, so the name is empty.
  EXPECT_EQ(PlainUploadName("C:\\UPLOADS\\"), "");
}

TEST(UploadNamesTest, DescriptionsLoseEveryControlByte) {
  // Single bytes are dropped, not whole escape sequences: ESC goes and "[2J" stays as plain text.
  // Losing CR LF keeps the forged second entry on the caller's own line.
  EXPECT_EQ(CleanDescription("  Good game\r\nFAKE.ZIP     [0] x\x1b[2J\x7f\x01 "),
            "Good gameFAKE.ZIP     [0] x[2J");
  EXPECT_EQ(CleanDescription("\x1b\r\n   "), "");
  EXPECT_EQ(CleanDescription("\x82t\x82 caf\x82"), "\x82t\x82 caf\x82");  // CP437 letters stay
}

TEST(UploadNamesTest, CheckCommandByExtension) {
  EXPECT_EQ(CheckCommandLine("GAME.ZIP"), "Zzap.exe GAME.ZIP /V");
  // "AZIP" has no dot and still counts as an archive, because just the last three characters are
  // compared.
  for (const char* archive : {"a.arc", "A.ICE", "A.PAK", "A.ZOO", "A.LZH", "A.ARJ", "AZIP"}) {
    EXPECT_EQ(CheckCommandLine(archive).substr(0, 9), "Zzap.exe ") << archive;
  }
  EXPECT_EQ(CheckCommandLine("NOTE.TXT"), "Scan.exe NOTE.TXT  /NOMEM");
  // Two characters are too few for an archive kind, so the name goes to the scanner.
  EXPECT_EQ(CheckCommandLine("ZI"), "Scan.exe ZI  /NOMEM");
  // Caller text that would read as an option never reaches the checker.
  EXPECT_EQ(CheckCommandLine("-X.TXT"), "");
}

TEST(UploadNamesTest, KilobytesCountedAtLeastOne) {
  EXPECT_EQ(UploadKilobytes(" 700"), 1);
  EXPECT_EQ(UploadKilobytes("2047"), 1);
  EXPECT_EQ(UploadKilobytes("2048"), 2);
  EXPECT_EQ(UploadKilobytes(""), 1);
  EXPECT_EQ(UploadKilobytes(" 1048576"), 1024);
  // The number does not fit in 32 bits; 5000000000 / 1024 is 4882812.5, rounded down.
  EXPECT_EQ(UploadKilobytes("5000000000"), 4882812);
}

TEST(UploadNamesTest, LogLinesOfBothLayouts) {
  UploadLogFields f;
  f.node_number = 1;
  f.log_date = "21-Dec-91";
  f.now = WallTime{1991, 12, 21, 14, 5, 9, 0};
  f.description = "Zmodem";
  f.name = "C:\\UPLOADS\\GAME.ZIP";
  f.size_text = "1234";
  f.user_full_name = "John Doe";
  // Set before both layouts are tried, so the Remote Access lines also prove that they leave the
  // marker out.
  f.private_marker = "(Private) ";

  f.bbs_kind_name = "Remote Access";
  // The prefix is joined on so that the whole line is compared, with the blanks that the message
  // itself brings.
  EXPECT_EQ(SystemLogPrefix(f.bbs_kind_name, 1, f.log_date, f.now) + UploadSystemLogMessage(f),
            "> 14:05:09  RA01 Upload Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
  EXPECT_EQ(UploadsLogLine(f), "> 21-Dec 14:05:09 Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes - John Doe");
  EXPECT_EQ(VirusLogLine(f), "> 14:05:09  Virus Detected! C:\\UPLOADS\\GAME.ZIP was Renamed!");
  EXPECT_EQ(CorruptLogLine(f), "> 14:05:09  Corrupted Archive! C:\\UPLOADS\\GAME.ZIP Check upload!");

  f.bbs_kind_name = "QuickBBS";
  EXPECT_EQ(SystemLogPrefix(f.bbs_kind_name, 1, f.log_date, f.now) + UploadSystemLogMessage(f),
            "21-Dec-91 14:05  Upload (Private) Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
  EXPECT_EQ(UploadsLogLine(f), "21-Dec-91 14:05  Upload (Private) Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes John Doe");
  EXPECT_EQ(VirusLogLine(f), "21-Dec-91 14:05  Virus Detected! C:\\UPLOADS\\GAME.ZIP was Renamed!");
  EXPECT_EQ(CorruptLogLine(f), "21-Dec-91 14:05  Corrupted Archive! C:\\UPLOADS\\GAME.ZIP Check Upload!");
  // The marker carries its own trailing blank, so an empty one leaves no gap before the
  // description.
  f.private_marker = "";
  EXPECT_EQ(UploadSystemLogMessage(f), "  Upload Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
}

}  // namespace
}  // namespace qelmo
