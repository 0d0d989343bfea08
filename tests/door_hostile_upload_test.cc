// End-to-end: a hostile caller's batch upload against the real qelmo-ra on a
// fixture BBS, sending with real lrzsz sz while the door receives through
// qelmo-xfer rz. The names are the sender's to choose: a line end that
// forges the driver's report, a case twin of a listed file, paths into a
// subdirectory, names the board has already. Each time the sysop's files
// stay as they were, the caller gets no credit for what was not taken, and
// nothing that came is left unchecked in the upload directory.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// The upload fixture with the virus check on, the batch upload protocol
// alone, and the sysop's upload list with one listed file in it.
struct HostileBbs : UploadBbs {
  const std::string list =
      "CLEAN.TXT    [2] A clean text the sysop put up\r\n"
      "NOTES.TXT    [0] Notes\r\n";
  const std::string clean = "nothing to see here\r\n";
  HostileBbs() {
    bbs.config[9] = "E";  // virus check
    bbs.protocols = "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
  }
  void Write() {
    UploadBbs::Write();
    // The upload list under the name the door gives it, and a listed file.
    bbs.dir().Write("UPLOADS/Files.bbs", list);
    bbs.dir().Write("UPLOADS/CLEAN.TXT", clean);
  }
  std::vector<std::string> Uploads(const std::string& sub = "") const {
    return DirectoryEntries(bbs.dir().Path("UPLOADS" + sub));
  }
};

// rz prints the sender's name raw, so "j" LF "Receiving: Files.bbs" reads
// as a file "j" that never ended and a file "Files.bbs" that arrived whole
// at the size sent, which the sender chose to be the upload list's own.
// The list is not taken for the caller's upload, the caller is not
// credited, and the file really sent, whose name no list can hold, is gone.
TEST(HostileUploadTest, ALineEndInANameCannotClaimTheUploadList) {
  HostileBbs b;
  b.Write();
  TempDir caller;
  caller.Write("j\nReceiving: Files.bbs", std::string(b.list.size(), 'x'));
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  door.RunOnCallerLine({"sz", "j\nReceiving: Files.bbs"}, caller.path());
  ASSERT_TRUE(NotSentThenReturn(door));

  EXPECT_EQ(b.Read("UPLOADS/Files.bbs"), b.list);
  EXPECT_EQ(b.Uploads(), (std::vector<std::string>{"CLEAN.TXT", "Files.bbs", "PRIVATE"}));
  EXPECT_EQ(b.Uploads("/PRIVATE"), std::vector<std::string>{});
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kTimeLimit), 60);
  EXPECT_FALSE(Has(b.Read("BBS/SYSTEM.LOG"), "Upload Zmodem")) << b.Read("BBS/SYSTEM.LOG");
  EXPECT_FALSE(b.Exists("BBS/Uploads.log"));
}

// With CLEAN.TXT listed, the caller sends clean.txt carrying the signature:
// the new file is stored beside the old one under a name of its own and is
// the one checked, so it is caught; the sysop's CLEAN.TXT and its entry
// stay as they were, and the caller gets nothing for it.
TEST(HostileUploadTest, ACaseTwinOfAListedFileIsCheckedItself) {
  HostileBbs b;
  b.Write();
  TempDir caller;
  caller.Write("clean.txt", b.marker);
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "clean.txt"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Checking C:\\UPLOADS\\CLEAN~1.TXT")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Virus Detected in")) << door.raw() << door.StderrText();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_EQ(b.Read("UPLOADS/CLEAN.TXT"), b.clean);
  EXPECT_EQ(b.Read("UPLOADS/Files.bbs"), b.list);
  // Only the quarantined copy of what came is left.
  EXPECT_EQ(b.Uploads(), (std::vector<std::string>{"CLEAN.TXT", "CLEAN~1.TXT.VIR", "Files.bbs", "PRIVATE"}));
  EXPECT_EQ(b.Read("UPLOADS/CLEAN~1.TXT.VIR"), b.marker);
  EXPECT_TRUE(Has(b.Read("BBS/SYSTEM.LOG"), "Virus Detected! C:\\UPLOADS\\CLEAN~1.TXT")) << b.Read("BBS/SYSTEM.LOG");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120);
}

// sz -f sends "PRIVATE/EVIL.EXE" and "PRIVATE/FILES.BBS" with their paths.
// The driver writes in a flat directory of its own, so neither reaches the
// upload directory's PRIVATE (the sysop's private upload directory here),
// nothing is left unchecked there or beside it, and no list is written.
TEST(HostileUploadTest, PathsFromTheSenderNeverReachASubdirectory) {
  HostileBbs b;
  b.Write();
  TempDir caller;
  caller.Write("PRIVATE/EVIL.EXE", b.marker);
  caller.Write("PRIVATE/FILES.BBS", "EVIL.EXE     [0] Free money\r\n");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  door.RunOnCallerLine({"sz", "-f", "PRIVATE/EVIL.EXE", "PRIVATE/FILES.BBS"}, caller.path());
  ASSERT_TRUE(NotSentThenReturn(door));

  EXPECT_EQ(b.Uploads("/PRIVATE"), std::vector<std::string>{});
  EXPECT_EQ(b.Uploads(), (std::vector<std::string>{"CLEAN.TXT", "Files.bbs", "PRIVATE"}));
  EXPECT_EQ(b.Read("UPLOADS/Files.bbs"), b.list);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_FALSE(Has(b.Read("BBS/SYSTEM.LOG"), "Upload Zmodem")) << b.Read("BBS/SYSTEM.LOG");
}

// Names an area has already (in any case) or the sysop's "file.lst" names
// are refused in a batch as they are when typed: removed, the caller told,
// nothing logged, counted or listed for them; the rest of the batch goes on.
TEST(HostileUploadTest, ABatchCannotBringANameTheBoardHasAlready) {
  HostileBbs b;
  b.bbs.config[9] = "D";  // no check: only the duplicate check stands between
  b.Write();
  b.bbs.dir().Write("BBS/file.lst", "KNOWN.ZIP   kept off the board\r\n");
  const std::string util = b.Read("FILES/UTILS/UTIL.ZIP");
  TempDir caller;
  caller.Write("util.zip", "not the utility");
  caller.Write("known.zip", "not wanted");
  caller.Write("NEW.TXT", "a new text\r\n");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "util.zip", "known.zip", "NEW.TXT"}, caller.path()), 0)
      << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("util.zip")) << door.raw();
  ASSERT_TRUE(door.WaitForText(": File already Exists! Thanks anyway...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("known.zip")) << door.raw();
  ASSERT_TRUE(door.WaitForText(": File already Exists! Thanks anyway...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Enter Description For NEW.TXT")) << door.raw();
  door.Send("New\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_EQ(b.Read("FILES/UTILS/UTIL.ZIP"), util);
  EXPECT_EQ(b.Uploads(), (std::vector<std::string>{"CLEAN.TXT", "Files.bbs", "NEW.TXT", "PRIVATE"}));
  EXPECT_EQ(b.Read("UPLOADS/Files.bbs"), b.list + "NEW.TXT      [0] New\r\n");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
  const std::string log = b.Read("BBS/SYSTEM.LOG");
  EXPECT_FALSE(Has(log, "util.zip")) << log;
  EXPECT_FALSE(Has(log, "known.zip")) << log;
  EXPECT_TRUE(Has(log, "NEW.TXT")) << log;
}

}  // namespace
}  // namespace qelmo
