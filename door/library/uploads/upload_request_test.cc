/*
 * Drives the upload command with scripted keys and a temporary set of directories, then checks
 * what the caller was sent, which files changed and whether a program was run. The request tests
 * stop before the driver starts: at the access check, the directory check, the protocol menu, the
 * first name or the start prompt. The command line and the time credit are tested by calling their
 * functions directly. Keys must be queued before the request is called, and the upload flag,
 * protocols and paths are set on the harness before that too.
 */
#include "door/library/uploads/upload_request.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/library/uploads/received_files.h"
#include "door/library/uploads/upload_rules.h"
#include "door/library/uploads/upload_test_util.h"

namespace qelmo {
namespace {

// Plain substring search, so colour codes and other screen text around the wanted part do not
// matter.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two blanks are the separator after the trimmed command and the blank put before each name:
// "rz" + " " + " A.ZIP" + " B.ZIP". With no names only the separator is left at the end.
TEST(UploadRequestTest, CommandLineGetsTheNamesAfterTwoBlanksOrNothing) {
  EXPECT_EQ(UploadCommandText("qelmo-xfer rz -b   ", {"GAME.ZIP"}), "qelmo-xfer rz -b  GAME.ZIP");
  EXPECT_EQ(UploadCommandText("rz", {"A.ZIP", "B.ZIP"}), "rz  A.ZIP B.ZIP");
  // A batch protocol gets no names.
  EXPECT_EQ(UploadCommandText("qelmo-xfer rz -b", {}), "qelmo-xfer rz -b ");
  // What the caller typed never becomes an option or a second line.
  EXPECT_EQ(UploadCommandText("rz", {"-Y.ZIP"}), "");
  // One bad name empties the whole line, and RunUploadDriver takes an empty line as a reason not
  // to run.
  EXPECT_EQ(UploadCommandText("rz", {"A.ZIP\r\nDEL *.*"}), "");
  EXPECT_EQ(UploadCommandText("rz", {"A\"B.ZIP"}), "");
}

TEST(UploadRequestTest, WithoutTheUploadFlagNothingIsOffered) {
  UploadHarness u;
  u.d.session.upload_allowed = false;
  u.d.library.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
  // Answers the HitEnter pause that follows the refusal.
  u.Keys("\r");
  EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu);
  EXPECT_TRUE(Has(u.Sent(), "Sorry You do not have access to the U/L Function...")) << u.Sent();
  EXPECT_FALSE(Has(u.Sent(), "Choose Your Upload Protocol"));
}

// An upload directory the door cannot store into: refused before the
// protocol menu, so the caller names and sends nothing for nothing, and
// the sysop finds why in the system log and error.qx.
TEST(UploadRequestTest, AnUploadDirectoryThatCannotTakeFilesIsFoundBeforeAnythingIsSent) {
  // `spoil` breaks the upload directory or its setting, and `why` is the text expected after
  // "Uploads refused: ".
  struct Case {
    const char* what;
    std::function<void(UploadHarness&)> spoil;
    const char* why;
  };
  // The first two cases share a message because a path that is absent and one that is a plain file
  // both give no real directory. Mode 0555 keeps the search bit but drops write, so only the
  // access check can refuse that case.
  const Case cases[] = {
      {"missing", [](UploadHarness& u) { rmdir(u.lib.dir.Path("UPLOAD").c_str()); },
       "the upload directory C:\\UPLOAD\\ does not exist or is no directory"},
      {"a file", [](UploadHarness& u) {
         // The directory has to go first, since the file takes its name.
         rmdir(u.lib.dir.Path("UPLOAD").c_str());
         u.lib.dir.Write("UPLOAD", "not a directory");
       },
       "the upload directory C:\\UPLOAD\\ does not exist or is no directory"},
      {"the node's own", [](UploadHarness& u) { u.d.config.upload_path = "C:\\BBS\\"; },
       "the upload directory C:\\BBS\\ is the node's own directory"},
      {"read-only", [](UploadHarness& u) { chmod(u.lib.dir.Path("UPLOAD").c_str(), 0555); },
       "the upload directory C:\\UPLOAD\\ cannot be written (Permission denied): give the door's user write "
       "access to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The access check uses the effective user id, so that is the one tested here.
    if (std::string(c.what) == "read-only" && geteuid() == 0) continue;  // root writes there all the same
    UploadHarness u;
    u.d.session.upload_allowed = true;
    u.d.library.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
    // Must follow the set-up above and precede the request, which looks at the directory before it
    // reads a protocol.
    c.spoil(u);
    u.Keys("\r");
    EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu);
    // Takes back the 0555 of the read-only case. In the missing case nothing is at the path and
    // the failed call is ignored.
    chmod(u.lib.dir.Path("UPLOAD").c_str(), 0755);
    const std::string sent = u.Sent();
    EXPECT_TRUE(Has(sent, "Sorry, Uploads are not possible right now, the Sysop has been told...")) << sent;
    EXPECT_FALSE(Has(sent, "Choose Your Upload Protocol"));
    EXPECT_TRUE(u.lib.h.runner.calls.empty());
    const std::string text = std::string("Uploads refused: ") + c.why;
    // Comparing the end of the file shows that the report is its last line, whatever stands before
    // the text.
    EXPECT_TRUE(u.Read("BBS/SYSTEM.LOG").ends_with("  RA01  " + text + "\r\n")) << u.Read("BBS/SYSTEM.LOG");
    EXPECT_TRUE(u.Read("BBS/error.qx").ends_with(" Error: " + text + "\r\n")) << u.Read("BBS/error.qx");
  }
}

// A batch limit above the 20 name slots: 20 names are asked for, then the
// start prompt; "A" there ends the request with nothing run or written.
TEST(UploadRequestTest, AtMostTwentyNamesAreAskedForAndAbortRunsNothing) {
  UploadHarness u;
  u.d.session.upload_allowed = true;
  u.d.config.archive_extension = "ZIP";
  u.d.library.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
  const std::string record = u.Read("BBS/EXITINFO.BBS");
  // "Z" picks the protocol with a single key. The names need no closing empty line, because the
  // loop in AskNames ends by itself once slot 20 is filled.
  std::string keys = "Z";
  for (int i = 1; i <= 20; ++i) keys += "F" + std::to_string(i) + "\r";
  keys += "A";
  u.Keys(keys);
  EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu);
  const std::string sent = u.Sent();
  EXPECT_TRUE(Has(sent, "You may upload up to 30 files at a time")) << sent;
  // The blank after "#" comes from NumberText, which the "up to 30" text above relies on as well.
  EXPECT_TRUE(Has(sent, "Enter Filename # 20 >")) << sent;
  EXPECT_FALSE(Has(sent, "Enter Filename # 21 >")) << sent;
  // The text stops at "<" because a colour change comes between it and the "A".
  EXPECT_TRUE(Has(sent, "Hit enter to start your Upload...or <")) << sent;
  EXPECT_FALSE(Has(sent, "Start your transfer now!"));
  EXPECT_TRUE(u.lib.h.runner.calls.empty());
  // The record is unchanged because SaveBeforeRun comes only after the abort key has been looked
  // at.
  EXPECT_EQ(u.Read("BBS/EXITINFO.BBS"), record);
}

TEST(UploadRequestTest, AnEmptyFirstNameOrAbortAtTheMenuEndsAtOnce) {
  // "A" leaves at the protocol menu; "Z" goes on to the first name, where the bare Enter gives an
  // empty list and ends the request.
  for (const char* keys : {"A", "Z\r"}) {
    UploadHarness u;
    u.d.session.upload_allowed = true;
    u.d.config.archive_extension = "ZIP";
    u.d.library.protocols.upload_protocols = {{"Z", "Zmodem", 1, "qelmo-xfer rz", "E", 95}};
    u.Keys(keys);
    EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu) << keys;
    EXPECT_FALSE(Has(u.Sent(), "Hit enter to start your Upload")) << keys;
    EXPECT_TRUE(u.lib.h.runner.calls.empty());
  }
}

// The credit of a good upload, with multipliers 0, 1 and 2, goes to the
// drop file and the record's time limit.
TEST(UploadRequestTest, TimeCreditWithMultipliersZeroOneAndTwo) {
  EXPECT_EQ(UploadMinutesSpent(50, 47), 3);
  // More minutes left after the run than before counts as none spent, not as a negative number.
  EXPECT_EQ(UploadMinutesSpent(47, 50), 0);
  struct Case {
    int multiplier;
    int32_t credit;
    int32_t minutes_after;  // minutes left once credited; 50 before, 47 after the run
  };
  // Three minutes spent give credits of 0, 3 and 6, so 47 minutes become 47, 50 and 53. A
  // multiplier of 1 just gives back what the transfer took.
  for (const Case& c : {Case{0, 0, 47}, Case{1, 3, 50}, Case{2, 6, 53}}) {
    UploadHarness u;
    u.lib.dir.Write("BBS/DORINFO1.DEF",
                    "QELMO BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nTOWN\r\n1\r\n"
                    "50\r\n50\r\n");
    ExitInfoRecord record = u.Record();
    SetExitField(record, ExitField16::kTimeLimit, 60);
    // The changed record must be on disk before the credit, which edits the stored record and not
    // this copy.
    u.lib.dir.Write("BBS/EXITINFO.BBS", record.bytes);
    const int32_t credit = UploadTimeCredit(UploadMinutesSpent(50, 47), c.multiplier);
    EXPECT_EQ(credit, c.credit);

    CreditUploadTime(u.d, 47, credit);

    EXPECT_EQ(u.d.session.minutes_left, c.minutes_after);
    const std::string drop = u.Read("BBS/DORINFO1.DEF");
    // The minutes left are the last line of the drop file, so its end is enough to check.
    EXPECT_TRUE(drop.ends_with("\r\n" + std::to_string(c.minutes_after) + "\r\n")) << drop;
    // The limit grows by the credit alone, from 60 to 60, 63 and 66, and not by the minutes left.
    EXPECT_EQ(GetExitField(u.Record(), ExitField16::kTimeLimit), 60 + c.credit);
    EXPECT_EQ(GetExitField(u.Record(), ExitField16::kUploads), 3);  // nothing else changed
  }
}

}  // namespace
}  // namespace qelmo
