// End-to-end: uploads that the caller, the clock or the disk cut short
// while the door processes them. The real qelmo-ra receives through
// qelmo-xfer rz from real lrzsz sz on the caller's side; the check is the
// real one (scan, ClamAV with a signature database written here).
//
// Whatever ends the session at a prompt of the processing (a hang-up, the
// time limit), every received file is still checked, logged and either
// listed with "-No Description-" and counted, or dropped as the check
// says. A list entry that does not fit on the disk leaves the list as it
// was and the caller uncounted.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a batch of CLEAN.TXT and INFECTED.TXT must have left however the
// session ended: the clean file listed with the fixed description, logged
// and counted; the other renamed by the scanner, logged as a virus and
// neither listed nor counted; no batch file of the door's left.
void ExpectBatchDealtWith(const UploadBbs& b, const std::string& clean, bool infected_sent) {
  EXPECT_TRUE(b.Read("UPLOADS/CLEAN.TXT") == clean);
  EXPECT_EQ(b.List(), "CLEAN.TXT    [0] -No Description-\r\n");
  const std::string log = b.Read("BBS/SYSTEM.LOG");
  EXPECT_TRUE(Has(log, "Upload Zmodem")) << log;
  EXPECT_TRUE(Has(log, " CLEAN.TXT   , ")) << log;
  EXPECT_TRUE(Has(b.Read("BBS/Uploads.log"), " CLEAN.TXT   , ")) << b.Read("BBS/Uploads.log");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120 + 29);
  if (infected_sent) {
    EXPECT_FALSE(b.Exists("UPLOADS/INFECTED.TXT"));
    EXPECT_TRUE(b.Exists("UPLOADS/INFECTED.TXT.VIR"));
    EXPECT_TRUE(Has(log, "Virus Detected! C:\\UPLOADS\\INFECTED.TXT was Renamed!")) << log;
    EXPECT_FALSE(Has(log, "INFECTED.TXT, ")) << log;  // not logged as an upload
  }
  EXPECT_FALSE(b.Exists("BBS/s.bat"));
  EXPECT_FALSE(b.Exists("BBS/DSZLOG.TXT"));
}

// The caller hangs up at each prompt and message of the processing in
// turn, with the infected file first or second, through the transfer log
// (batch) and the exit code (one file): nothing received is left
// unchecked, unlogged, or counted but unlisted.
TEST(UploadInterruptionTest, AHangUpAnywhereInTheProcessingLeavesNoFileUnchecked) {
  struct Case {
    const char* name;
    const char* protocol;
    std::vector<std::string> sent;
    bool private_question;
    const char* hang_up_at;
  };
  const std::vector<Case> cases = {
      {"description", "Z", {"CLEAN.TXT", "INFECTED.TXT"}, false, "Enter Description For CLEAN.TXT"},
      {"private question", "Z", {"CLEAN.TXT", "INFECTED.TXT"}, true, "Is this a Private upload for Sysop Only?"},
      {"virus message", "Z", {"INFECTED.TXT", "CLEAN.TXT"}, false, "Hit Enter To Continue..."},
      {"check running", "Z", {"CLEAN.TXT", "INFECTED.TXT"}, false, "...Please be Patient"},
      {"one file", "S", {"CLEAN.TXT"}, false, "Enter Description For CLEAN.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadBbs b;
    b.bbs.config[9] = "E";  // virus scan
    if (c.private_question) b.bbs.config[22] = "E";
    b.bbs.Write();
    TempDir caller;
    const std::string clean = Payload(30000, 7);
    caller.Write("CLEAN.TXT", clean);
    caller.Write("INFECTED.TXT", b.marker);
    DoorProcess door(b.bbs, b.Options());
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    const bool batch = std::string(c.protocol) == "Z";
    ASSERT_TRUE(StartUpload(door, c.protocol, {"clean.txt"}, batch));
    std::vector<std::string> sz = {"sz"};
    sz.insert(sz.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(door.RunOnCallerLine(sz, caller.path()), 0) << door.CallerStderr();
    ASSERT_TRUE(door.WaitForText(c.hang_up_at)) << door.raw();
    door.HangUp();
    EXPECT_EQ(door.WaitForExit(), 0) << door.raw();
    ExpectBatchDealtWith(b, clean, c.sent.size() > 1);
  }
}

// The time limit runs out while the caller sits at the first description
// prompt: the session ends as a time limit does, and the batch is dealt
// with as after a hang-up. The caller's minutes are cut to one while the
// driver runs, so the limit falls due a few seconds after the transfer.
TEST(UploadInterruptionTest, TheTimeLimitAtTheDescriptionPromptLeavesNoFileUnchecked) {
  UploadBbs b;
  b.bbs.config[9] = "E";
  b.bbs.Write();
  TempDir caller;
  const std::string clean = Payload(30000, 7);
  caller.Write("CLEAN.TXT", clean);
  caller.Write("INFECTED.TXT", b.marker);
  DoorProcess door(b.bbs, b.Options("2024-06-01 12:00:00x4"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"clean.txt"}, true));
  door.Send("x");  // the caller's first byte: the driver starts
  ASSERT_TRUE(door.WaitForText(kZmodemReceiverStarted)) << door.raw();
  // The drop file the door wrote before the run, which it reads back
  // after it, now gives one minute.
  std::string drop = b.Read("BBS/DORINFO1.DEF");
  size_t line12 = 0;
  for (int line = 1; line < 12; ++line) line12 = drop.find("\r\n", line12) + 2;
  drop.replace(line12, drop.find("\r\n", line12) - line12, "1");
  b.bbs.dir().Write("BBS/DORINFO1.DEF", drop);
  EXPECT_EQ(door.RunOnCallerLine({"sz", "CLEAN.TXT", "INFECTED.TXT"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For CLEAN.TXT")) << door.raw();
  ASSERT_TRUE(door.WaitForText("TIME LIMIT EXCEEDED", 60000)) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.raw();
  ExpectBatchDealtWith(b, clean, true);
}

// A file system of 1 MB of its own over `dir` while this lives, mounted in
// a mount namespace of the test process (so no crash leaves it behind);
// ok() is false where that is not allowed (not root).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string dir) : dir_(std::move(dir)) {
    if (unshare(CLONE_NEWNS) != 0) return;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    ok_ = mount("qelmo-test", dir_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallFileSystem() {
    if (ok_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool ok() const { return ok_; }

  // Writes `path` until the file system has no room left.
  static void Fill(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    setvbuf(f, nullptr, _IONBF, 0);
    const std::string chunk(4096, 'f');
    while (fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    fclose(f);
  }

 private:
  std::string dir_;
  bool ok_ = false;
};

// A list of exactly `size` bytes of whole entries.
std::string ListOfSize(size_t size) {
  std::string list;
  for (int i = 0; size - list.size() >= 60; ++i) {
    std::string name = "OLD" + std::to_string(1000 + i) + ".ZIP";
    name.resize(13, ' ');
    list += name + "[0] An older file\r\n";
  }
  std::string last = "LAST.ZIP     [0] ";
  last += std::string(size - list.size() - last.size() - 2, 'd') + "\r\n";
  return list + last;
}

// The upload directory's disk fills up while the caller types the
// description, with the list 6 bytes short of a block: the entry does not
// fit, the list stays byte for byte as it was, the caller is told and not
// counted, and the door ends through its error handler with 61 (disk
// full). Once there is room again, the next upload's entry is a line of
// its own.
TEST(UploadInterruptionTest, AFullDiskLeavesTheListWholeAndTheCallerUncounted) {
  UploadBbs b;
  b.bbs.Write();
  SmallFileSystem disk(b.bbs.dir().Path("UPLOADS"));
  if (!disk.ok()) GTEST_SKIP() << "no file system of its own can be mounted here: " << std::strerror(errno);
  b.bbs.dir().MakeDir("UPLOADS/PRIVATE");
  const std::string before = ListOfSize(4090);
  b.bbs.dir().Write("UPLOADS/FILES.BBS", before);
  TempDir caller;
  caller.Write("NEW.TXT", Payload(3000, 3));
  caller.Write("LATER.TXT", Payload(3000, 4));
  {
    DoorProcess door(b.bbs, b.Options());
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
    EXPECT_EQ(door.RunOnCallerLine({"sz", "NEW.TXT"}, caller.path()), 0) << door.CallerStderr();
    ASSERT_TRUE(door.WaitForText("Enter Description For NEW.TXT")) << door.raw();
    SmallFileSystem::Fill(b.bbs.dir().Path("UPLOADS/FILLER.DAT"));
    door.Send("A new text\r");
    ASSERT_TRUE(door.WaitForText("could not be listed")) << door.raw();
    ASSERT_TRUE(door.WaitForText("An Error has occured, code:")) << door.raw();
    ASSERT_TRUE(door.WaitForText(" 61")) << door.raw();
    ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
    door.Send("\r");
    EXPECT_EQ(door.WaitForExit(), 2) << door.raw();
  }
  EXPECT_TRUE(b.Read("UPLOADS/FILES.BBS") == before) << b.Read("UPLOADS/FILES.BBS").substr(4000);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120);
  EXPECT_TRUE(Has(b.Read("BBS/error.qx"), "Error code: 61")) << b.Read("BBS/error.qx");

  ASSERT_EQ(unlink(b.bbs.dir().Path("UPLOADS/FILLER.DAT").c_str()), 0);
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"later.txt"}, true));
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"LATER.TXT"}, {{"LATER.TXT", "A later text"}}));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0) << door.raw();
  EXPECT_TRUE(b.Read("UPLOADS/FILES.BBS") == before + "LATER.TXT    [0] A later text\r\n")
      << b.Read("UPLOADS/FILES.BBS").substr(4000);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
}

}  // namespace
}  // namespace qelmo
