/*
 * Pins the exact strings and numbers the upload helpers return, by calling them with literal
 * inputs and comparing whole results. It needs no files and no console, so the time, date and user
 * in the log lines are plain fields. The log test reuses one set of fields and switches the layout
 * halfway, so the values set at its top hold for both halves.
 */
#include "door/library/uploads/upload_names.h"

#include <string>

#include <gtest/gtest.h>

#include "door/core/system_log.h"

namespace qelmo {
namespace {

TEST(UploadNamesTest, PlainNameIsTheLastComponent) {
  EXPECT_EQ(PlainUploadName("C:\\UPLOADS\\GAME.ZIP"), "GAME.ZIP");
  EXPECT_EQ(PlainUploadName("/srv/up/../etc/passwd"), "passwd");
  EXPECT_EQ(PlainUploadName("GAME.ZIP"), "GAME.ZIP");
  EXPECT_EQ(PlainUploadName("C:\\UPLOADS\\"), "");
}

TEST(UploadNamesTest, DescriptionsLoseEveryControlByte) {
  // CR LF goes without a blank in its place, so "game" and "FAKE.ZIP" join. Of the escape sequence
  // only the ESC byte goes, which leaves "[2J".
  EXPECT_EQ(CleanDescription("  Good game\r\nFAKE.ZIP     [0] x\x1b[2J\x7f\x01 "),
            "Good gameFAKE.ZIP     [0] x[2J");
  EXPECT_EQ(CleanDescription("\x1b\r\n   "), "");
  EXPECT_EQ(CleanDescription("\x82t\x82 caf\x82"), "\x82t\x82 caf\x82");  // CP437 letters stay
}

TEST(UploadNamesTest, CheckCommandByExtension) {
  EXPECT_EQ(CheckCommandLine("GAME.ZIP"), "Zzap.exe GAME.ZIP /V");
  // The last three characters decide, not a dot: "AZIP" counts as an archive, and so does "a.arc"
  // in lower case.
  for (const char* archive : {"a.arc", "A.ICE", "A.PAK", "A.ZOO", "A.LZH", "A.ARJ", "AZIP"}) {
    EXPECT_EQ(CheckCommandLine(archive).substr(0, 9), "Zzap.exe ") << archive;
  }
  EXPECT_EQ(CheckCommandLine("NOTE.TXT"), "Scan.exe NOTE.TXT  /NOMEM");
  // Shorter than the three characters tested, so it takes the scanner's line.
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
  // 5000000000 / 1024 is 4882812.5, rounded down; the byte count itself does not fit 32 bits.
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
  // Only the QuickBBS lines show the marker; the Remote Access ones leave it out although it is
  // set.
  f.private_marker = "(Private) ";

  f.bbs_kind = BbsKind::kRemoteAccess;
  EXPECT_EQ(SystemLogPrefix(f.bbs_kind, 1, f.log_date, f.now) + UploadSystemLogMessage(f),
            "> 14:05:09  RA01 Upload Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
  EXPECT_EQ(UploadsLogLine(f), "> 21-Dec 14:05:09 Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes - John Doe");
  EXPECT_EQ(VirusLogLine(f), "> 14:05:09  Virus Detected! C:\\UPLOADS\\GAME.ZIP was Renamed!");
  EXPECT_EQ(CorruptLogLine(f), "> 14:05:09  Corrupted Archive! C:\\UPLOADS\\GAME.ZIP Check upload!");

  f.bbs_kind = BbsKind::kQuickBbs;
  EXPECT_EQ(SystemLogPrefix(f.bbs_kind, 1, f.log_date, f.now) + UploadSystemLogMessage(f),
            "21-Dec-91 14:05  Upload (Private) Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
  EXPECT_EQ(UploadsLogLine(f), "21-Dec-91 14:05  Upload (Private) Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes John Doe");
  EXPECT_EQ(VirusLogLine(f), "21-Dec-91 14:05  Virus Detected! C:\\UPLOADS\\GAME.ZIP was Renamed!");
  EXPECT_EQ(CorruptLogLine(f), "21-Dec-91 14:05  Corrupted Archive! C:\\UPLOADS\\GAME.ZIP Check Upload!");
  f.private_marker = "";
  EXPECT_EQ(UploadSystemLogMessage(f), "  Upload Zmodem C:\\UPLOADS\\GAME.ZIP, 1234 bytes");
}

}  // namespace
}  // namespace qelmo
