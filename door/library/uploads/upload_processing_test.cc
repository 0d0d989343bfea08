#include "door/library/uploads/upload_processing.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/console/door_exit.h"
#include "door/library/catalogue/content_index.h"
#include "door/library/uploads/upload_duplicates.h"
#include "door/library/uploads/upload_test_util.h"

namespace qelmo {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Follows links. A missing file gives 0, which matches none of the modes the tests expect.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

time_t MtimeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

// The check the fake runner stands in for: records what "s.bat" held and
// where it was, then does what the checker would. The checker's run for the
// archive's description (a line of its own, not a batch) is kept apart.
struct FakeCheck {
  explicit FakeCheck(UploadHarness& u) : u(u) {
    u.lib.h.runner.on_run = [this](const FakeCommandRunner::Call& call) {
      if (call.command_line.starts_with("Zzap.exe ")) {
        descriptions.push_back(call.command_line);
        if (describe) describe();
        return;
      }
      batch_paths.push_back(call.command_line);
      batches.push_back(ReadWholeFile(call.command_line));
      attaches.push_back(call.attach);
      if (action) action();
    };
  }
  UploadHarness& u;
  std::vector<std::string> batch_paths;
  std::vector<std::string> batches;
  std::vector<Attach> attaches;
  std::function<void()> action;
  std::vector<std::string> descriptions;
  std::function<void()> describe;
};

TEST(ProcessUploadTest, ACleanUploadIsStampedCheckedLoggedCountedAndListed) {
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("game.zip", std::string(3000, 'g'));
  u.Keys("Great game\r");

  ProcessUpload(u.d, u.batch, u.protocol, u.file);

  // The check ran from the node's directory with the upload directory as
  // its current directory, and its batch is gone again.
  ASSERT_EQ(check.batches.size(), 1u);
  EXPECT_EQ(check.batch_paths[0], u.lib.dir.Path("BBS") + "/s.bat");
  EXPECT_EQ(check.batches[0], "Echo off\r\nC:\r\ncd \\UPLOAD\r\nZzap.exe game.zip /V\r\nC:\r\ncd \\BBS\r\n");
  EXPECT_EQ(check.attaches[0], Attach::kLocalNoInput);
  EXPECT_FALSE(u.Exists("BBS/s.bat"));
  EXPECT_FALSE(u.Exists("UPLOAD/s.bat"));
  // Once it passed, the checker was asked for the archive's description,
  // into the node's directory; it wrote none, so the caller was asked.
  ASSERT_EQ(check.descriptions.size(), 1u);
  EXPECT_EQ(check.descriptions[0],
            "Zzap.exe " + u.lib.dir.Path("UPLOAD") + "/game.zip /D:" + u.lib.dir.Path("BBS") + "/desc.qx");
  EXPECT_FALSE(u.Exists("BBS/desc.qx"));

  const std::string file = u.lib.dir.Path("UPLOAD/game.zip");
  EXPECT_EQ(ModeOf(file), 0644u);
  struct tm t {};
  t.tm_year = 94;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  EXPECT_NEAR(static_cast<double>(MtimeOf(file)), static_cast<double>(mktime(&t)), 5.0);

  const std::string log = u.Read("BBS/SYSTEM.LOG");
  EXPECT_EQ(log.substr(0, 8), "> 12:00:");
  EXPECT_EQ(log.substr(10), "  RA01 Upload Zmodem game.zip    , 3000 bytes\r\n");
  const std::string uploads = u.Read("BBS/Uploads.log");
  EXPECT_EQ(uploads.substr(0, 16), "> 01-Jun 12:00:0");
  EXPECT_EQ(uploads.substr(17), " Zmodem game.zip    , 3000 bytes - John Doe\r\n");
  EXPECT_EQ(u.Uploads(), 4);
  EXPECT_EQ(u.UploadK(), 122);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "game.zip     [0] Great game\r\n");

  const std::string sent = u.Sent();
  EXPECT_TRUE(Has(sent, "Checking C:\\UPLOAD\\GAME.ZIP"));
  EXPECT_TRUE(Has(sent, "No Virus Detected in this File!"));
  EXPECT_TRUE(Has(sent, "Enter Description For game.zip"));
}

TEST(ProcessUploadTest, ANewListIsCreatedUnderItsDosName) {
  // The sysop's pages, tools and the BBS name it FILES.BBS; a list created
  // under another spelling would sit beside one the BBS makes later.
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("GAME.ZIP", "data");
  u.Keys("Great game\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(DirectoryEntries(u.lib.dir.Path("UPLOAD")), (std::vector<std::string>{"FILES.BBS", "GAME.ZIP"}));
}

TEST(ProcessUploadTest, AFailedCheckDropsTheFileFromLogsCountersAndList) {
  struct Case {
    const char* kind;
    const char* name;
    int code;
    const char* log_tail;  // after the short prefix
    const char* shown;
  };
  const Case cases[] = {
      {"Remote Access", "NOTE.TXT", 1, "  Virus Detected! C:\\UPLOAD\\NOTE.TXT was Renamed!\r\n",
       "Virus Detected in "},
      {"QuickBBS", "NOTE.TXT", 1, "  Virus Detected! C:\\UPLOAD\\NOTE.TXT was Renamed!\r\n", "Virus Detected in "},
      {"Remote Access", "PACK.ZIP", 2, "  Corrupted Archive! C:\\UPLOAD\\PACK.ZIP Check upload!\r\n",
       "  Corrupted Archive "},
      {"QuickBBS", "PACK.ZIP", 2, "  Corrupted Archive! C:\\UPLOAD\\PACK.ZIP Check Upload!\r\n",
       "  Corrupted Archive "},
      // A check ended by a signal (the door's hang-up ending, a crash) has
      // not passed the file.
      {"Remote Access", "NOTE.TXT", 128 + 15, "  Corrupted Archive! C:\\UPLOAD\\NOTE.TXT Check upload!\r\n",
       "  Corrupted Archive "},
      {"Remote Access", "PACK.ZIP", 128 + 9, "  Corrupted Archive! C:\\UPLOAD\\PACK.ZIP Check upload!\r\n",
       "  Corrupted Archive "},
  };
  for (const Case& c : cases) {
    UploadHarness u(c.kind);
    FakeCheck check(u);
    u.Receive(c.name, "data");
    u.lib.h.runner.exit_codes.push_back(c.code);
    if (c.code == 1) {
      check.action = [&] { rename(u.lib.dir.Path(std::string("UPLOAD/") + c.name).c_str(),
                                  u.lib.dir.Path(std::string("UPLOAD/") + c.name + ".VIR").c_str()); };
    }
    u.Keys("\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    const std::string log = u.Read("BBS/SYSTEM.LOG");
    const std::string prefix = std::string(c.kind) == "QuickBBS" ? "01-Jun-94 12:00" : "> 12:00:0";
    EXPECT_EQ(log.substr(0, prefix.size()), prefix) << c.kind << " " << c.name;
    EXPECT_TRUE(log.ends_with(c.log_tail)) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_FALSE(u.Exists("BBS/Uploads.log"));
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_EQ(u.Uploads(), 3);
    EXPECT_EQ(u.UploadK(), 120);
    EXPECT_TRUE(Has(u.Sent(), c.shown)) << c.name;
    EXPECT_FALSE(Has(u.Sent(), "Enter Description"));
  }
}

// A file the check could not check at all (no virus database, clamscan or
// an archive tool missing, the checker itself missing) is held like a
// damaged one, but neither the caller nor the logs call it a corrupted
// archive: the sysop reads why in the system log and "error.qx", where a
// board whose sysop is not at the screen keeps it.
TEST(ProcessUploadTest, AFileTheCheckCouldNotCheckIsHeldAndTheReasonLogged) {
  struct Case {
    const char* name;
    int code;
    const char* said;    // by the checker and the interpreter
    const char* reason;  // in both logs, after the name
  };
  const Case cases[] = {
      {"NOTE.TXT", 2, "scan: NOTE.TXT: could not be checked: no virus database\n",
       "scan: NOTE.TXT: could not be checked: no virus database (keep ClamAV's database current with "
       "freshclam, or set QELMO_CLAMAV_DB)"},
      {"NOTE.TXT", 2, "clamscan: progress\rscan: NOTE.TXT: NOT CHECKED for viruses: clamscan not found on PATH\n"
                      "scan: NOTE.TXT: not passed; the upload is held back unlisted\n",
       "scan: NOTE.TXT: NOT CHECKED for viruses: clamscan not found on PATH (install it or put it on the door's "
       "PATH)"},
      {"PACK.ZIP", 2, "zzap: PACK.ZIP (ZIP) NOT TESTED: unzip not found on PATH\n",
       "zzap: PACK.ZIP (ZIP) NOT TESTED: unzip not found on PATH (install it or put it on the door's PATH)"},
      {"BIG.ZIP", 2, "zzap: BIG.ZIP: too large to scan whole; not checked\n",
       "zzap: BIG.ZIP: too large to scan whole; not checked"},
      // The checker itself missing: once such a file was passed unchecked.
      {"NOTE.TXT", 127, "Bad command or file name\r\n",
       "Scan.exe NOTE.TXT  /NOMEM could not be started (Bad command or file name); the door's helpers scan and "
       "zzap must be in its helper directory or on PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    UploadHarness u;
    FakeCheck check(u);
    u.Receive(c.name, "data");
    u.lib.h.runner.exit_codes.push_back(c.code);
    u.lib.h.runner.says.push_back(c.said);
    u.Keys("\r\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    const std::string text = std::string("Upload not checked, held unlisted: C:\\UPLOAD\\") + c.name + ": " + c.reason;
    const std::string log = u.Read("BBS/SYSTEM.LOG");
    EXPECT_EQ(log.substr(0, 2), "> ");
    EXPECT_EQ(log.substr(10), "  RA01  " + text + "\r\n");
    const std::string errors = u.Read("BBS/error.qx");
    EXPECT_EQ(errors.substr(0, 20), "06-01-1994 12:00:00 ") << errors;
    EXPECT_EQ(errors.substr(20), "Error: " + text + "\r\n");
    EXPECT_FALSE(u.Exists("BBS/Uploads.log"));
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_TRUE(u.Exists(std::string("UPLOAD/") + c.name));  // kept for the sysop
    EXPECT_EQ(u.Uploads(), 3);
    const std::string sent = u.Sent();
    EXPECT_TRUE(Has(sent, "Could not check ")) << sent;
    EXPECT_TRUE(Has(sent, " Held for the Sysop!")) << sent;
    EXPECT_FALSE(Has(sent, "Corrupted Archive")) << sent;
    EXPECT_FALSE(Has(sent, "Deleted")) << sent;  // nothing is
  }
  // A damaged archive is still one, and not the sysop's set-up to mend.
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("PACK.ZIP", "data");
  u.lib.h.runner.exit_codes.push_back(2);
  u.lib.h.runner.says.push_back("zzap: PACK.ZIP (ZIP) is damaged: bad CRC\n");
  u.Keys("\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(u.Read("BBS/SYSTEM.LOG").ends_with("  Corrupted Archive! C:\\UPLOAD\\PACK.ZIP Check upload!\r\n"));
  EXPECT_FALSE(u.Exists("BBS/error.qx"));
}

TEST(ProcessUploadTest, AConvertedArchiveIsListedUnderItsNewName) {
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("FILE.ARC", std::string(700, 'a'));
  check.action = [&] {
    rename(u.lib.dir.Path("UPLOAD/FILE.ARC").c_str(), u.lib.dir.Path("UPLOAD/FILE.ZIP").c_str());
  };
  u.Keys("converted\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "Upload Zmodem FILE.ZIP    , 700 bytes"));
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "FILE.ZIP     [0] converted\r\n");
  EXPECT_EQ(u.UploadK(), 121);  // 700 bytes count 1 K
}

TEST(ProcessUploadTest, ACheckedFileThatVanishedIsNeitherCountedNorListed) {
  // Another caller's file that a look-up reaching into the name would find.
  const std::pair<const char*, const char*> cases[] = {{"GONE.TXT", "GOOD.DOC"}, {"FILE.Z", "FILM.TXT"},
                                                       {"AB", "ABC.TXT"}};
  for (const auto& c : cases) {
    const std::string name = c.first;
    const std::string other = c.second;
    UploadHarness u;
    FakeCheck check(u);
    u.Receive(name, "x");
    u.lib.dir.Write("UPLOAD/" + other, "another caller's file");
    check.action = [&] { unlink(u.lib.dir.Path("UPLOAD/" + name).c_str()); };
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    EXPECT_EQ(u.Uploads(), 3) << name;
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS")) << name;
    EXPECT_FALSE(u.Exists("BBS/Uploads.log")) << name;
  }
}

TEST(ProcessUploadTest, NoCheckBatchIsWrittenInTheUploadDirectory) {
  UploadHarness u;
  FakeCheck check(u);
  ScopedChdir in_upload(u.lib.dir.Path("UPLOAD"));
  u.Receive("GAME.ZIP", "g");
  u.Keys("\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(check.batches.empty());
  EXPECT_FALSE(u.Exists("UPLOAD/s.bat"));
  EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));  // not passed unchecked
  EXPECT_EQ(u.Uploads(), 3);
  // Every upload would fail so: the sysop is told where to look.
  EXPECT_TRUE(Has(u.Sent(), "  Could not check "));
  // (error.qx is in the node's directory, which here is the upload one.)
  EXPECT_TRUE(Has(u.Read("UPLOAD/error.qx"), "the node's directory is the upload directory"));
}

TEST(ProcessUploadTest, WithoutTheCheckTheLogsNameThePathAndTheListTheName) {
  UploadHarness u("QuickBBS");
  FakeCheck check(u);
  u.d.config.virus_scan = "D";
  u.Receive("tool.exe", std::string(2048, 't'));
  u.Keys("A tool\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(check.batches.empty());
  EXPECT_FALSE(u.Exists("BBS/s.bat"));
  EXPECT_EQ(u.Read("BBS/SYSTEM.LOG"), "01-Jun-94 12:00  Upload Zmodem C:\\UPLOAD\\tool.exe, 2048 bytes\r\n");
  EXPECT_EQ(u.Read("BBS/Uploads.log"),
            "01-Jun-94 12:00  Upload Zmodem C:\\UPLOAD\\tool.exe, 2048 bytes John Doe\r\n");
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "tool.exe     [0] A tool\r\n");
  EXPECT_EQ(ModeOf(u.lib.dir.Path("UPLOAD/tool.exe")), 0644u);
  EXPECT_EQ(u.UploadK(), 122);
}

TEST(ProcessUploadTest, APrivateUploadMovesToTheSysopsDirectoryAndList) {
  for (const char* kind : {"QuickBBS", "Remote Access"}) {
    UploadHarness u(kind);
    FakeCheck check(u);
    u.d.config.private_uploads = "E";
    u.lib.dir.Write("PRIVATE/SECRET.ZIP", "an earlier private upload");
    u.Receive("SECRET.ZIP", std::string(5000, 's'));
    u.Keys("yFor the sysop\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    EXPECT_FALSE(u.Exists("UPLOAD/SECRET.ZIP")) << kind;
    EXPECT_EQ(u.Read("PRIVATE/SECRET.ZIP"), "an earlier private upload");
    EXPECT_TRUE(u.Read("PRIVATE/SECRET~1.ZIP") == std::string(5000, 's'));
    EXPECT_EQ(u.Read("PRIVATE/FILES.BBS"), "SECRET~1.ZIP [0] For the sysop\r\n");
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_EQ(u.Uploads(), 4);
    EXPECT_EQ(u.UploadK(), 124);
    const std::string log = u.Read("BBS/SYSTEM.LOG");
    if (std::string(kind) == "QuickBBS") {
      EXPECT_EQ(log, "01-Jun-94 12:00  Upload (Private) Zmodem SECRET.ZIP  , 5000 bytes\r\n");
      EXPECT_TRUE(Has(u.Read("BBS/Uploads.log"), "  Upload (Private) Zmodem SECRET.ZIP  , 5000 bytes John Doe"));
    } else {
      EXPECT_TRUE(log.ends_with("  RA01 Upload Zmodem SECRET.ZIP  , 5000 bytes\r\n")) << log;
    }
    EXPECT_TRUE(Has(u.Sent(), "Is this a Private upload for Sysop Only? Y/N>"));
  }
}

TEST(ProcessUploadTest, APublicAnswerListsInTheUploadDirectory) {
  UploadHarness u("QuickBBS");
  FakeCheck check(u);
  u.d.config.private_uploads = "E";
  u.Receive("OPEN.ZIP", "open");
  u.Keys("nFor all\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(u.Exists("UPLOAD/OPEN.ZIP"));
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "OPEN.ZIP     [0] For all\r\n");
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "  Upload Zmodem OPEN.ZIP"));
}

TEST(ProcessUploadTest, NamesThatWouldBreakOrForgeAListAreStoredUnderASafeName) {
  struct Case {
    std::string arrived;
    std::string stored;
  };
  const Case cases[] = {
      {"files.bbs", "FILES~1.BBS"},        {"FILES.BAK", "FILES~1.BAK"},
      {".hidden", "UPLOAD~1.HID"},         {"my file.zip", "MYFILE.ZIP"},
      {"a\x1b[2J.txt", "A_2J.TXT"},        {"verylongname.zip", "VERYLO~1.ZIP"},
      {"-rf.txt", "RF.TXT"},               {"DL.BAT", "DL~1.BAT"},
      {"s.bat", "S~1.BAT"},                {"Uploads.log", "UPLOAD~1.LOG"},
  };
  for (const Case& c : cases) {
    UploadHarness u;
    FakeCheck check(u);
    u.Receive(c.arrived, "payload");
    u.Keys("described\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    EXPECT_FALSE(u.Exists("UPLOAD/" + c.arrived)) << c.arrived;
    EXPECT_EQ(u.Read("UPLOAD/" + c.stored), "payload") << c.arrived;
    EXPECT_TRUE(Has(u.Sent(), "your file is stored as " + u.d.session.colours.bright_white + c.stored)) << c.arrived;
    const std::string list = u.Read("UPLOAD/FILES.BBS");
    std::string padded = c.stored;
    padded.resize(13, ' ');
    EXPECT_EQ(list, padded + "[0] described\r\n") << c.arrived;
    ASSERT_EQ(check.batches.size(), 1u);
    EXPECT_TRUE(Has(check.batches[0], " " + c.stored + " ")) << check.batches[0];
    EXPECT_EQ(u.Uploads(), 4);
  }
}

TEST(ProcessUploadTest, ASafeNameNeverReplacesAnotherFile) {
  UploadHarness u;
  FakeCheck check(u);
  u.lib.dir.Write("UPLOAD/MYFILE.ZIP", "someone else's");
  u.Receive("my file.zip", "mine");
  u.Keys("mine\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("UPLOAD/MYFILE.ZIP"), "someone else's");
  EXPECT_EQ(u.Read("UPLOAD/MYFILE~1.ZIP"), "mine");
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "MYFILE~1.ZIP [0] mine\r\n");
}

TEST(ProcessUploadTest, FilesOutsideTheUploadDirectoryAreNeverTouched) {
  const std::vector<std::string> paths = {
      "C:\\BBS\\EXITINFO.BBS", "C:\\UPLOAD\\..\\BBS\\EXITINFO.BBS", "EXITINFO.BBS", "C:\\UPLOAD\\LINK.ZIP",
      "C:\\UPLOAD\\SUB\\EXITINFO.BBS", "C:\\UPLOAD\\", "C:\\UPLOAD\\SUB"};
  for (const std::string& path : paths) {
    UploadHarness u;
    FakeCheck check(u);
    u.lib.dir.MakeDir("UPLOAD/SUB");
    u.lib.dir.Write("UPLOAD/SUB/EXITINFO.BBS", "x");
    const std::string target = u.lib.dir.Path("BBS/EXITINFO.BBS");
    ASSERT_EQ(symlink(target.c_str(), u.lib.dir.Path("UPLOAD/LINK.ZIP").c_str()), 0);
    chmod(target.c_str(), 0600);
    const time_t before = MtimeOf(target);
    const std::string record = u.Read("BBS/EXITINFO.BBS");
    u.file.path = path;
    u.file.size_text = "1307";
    u.Keys("\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    EXPECT_TRUE(check.batches.empty()) << path;
    EXPECT_EQ(ModeOf(target), 0600u) << path;
    EXPECT_EQ(MtimeOf(target), before) << path;
    EXPECT_EQ(u.Read("BBS/EXITINFO.BBS"), record) << path;
    EXPECT_TRUE(u.Exists("UPLOAD/LINK.ZIP"));
    EXPECT_TRUE(u.Exists("UPLOAD/SUB/EXITINFO.BBS"));
    EXPECT_FALSE(u.Exists("BBS/SYSTEM.LOG")) << path;
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS")) << path;
    EXPECT_TRUE(Has(u.Sent(), "File Not Recieved...")) << path;
  }
}

TEST(ProcessUploadTest, NothingReceivedAndNoPath) {
  {
    // Nothing arrived under the name handed over: the file beside it is
    // left as the driver stored it.
    UploadHarness u;
    FakeCheck check(u);
    u.Receive("GAME.ZIP", "g");
    u.file.path = "C:\\UPLOAD\\NOTSENT.ZIP";
    u.Keys("\r");
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    EXPECT_TRUE(Has(u.Sent(), "File Not Recieved..."));
    EXPECT_TRUE(check.batches.empty());
    EXPECT_EQ(ModeOf(u.lib.dir.Path("UPLOAD/GAME.ZIP")), 0600u);
    EXPECT_EQ(u.Uploads(), 3);
  }
  {
    UploadHarness u;
    FakeCheck check(u);
    u.file.path = "";
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    EXPECT_FALSE(Has(u.Sent(), "File Not Recieved..."));
    EXPECT_TRUE(check.batches.empty());
    EXPECT_EQ(u.Uploads(), 3);
  }
}

TEST(ProcessUploadTest, TheDescriptionIsRequiredAndBecomesOneCleanLine) {
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("GAME.ZIP", "g");
  u.Keys("\r");
  u.Keys("   \r");
  u.lib.Chunk(std::string("Nice\x1b[2J\x7f game\r\nFAKE.ZIP     [0] forged\r"));
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  const std::string sent = u.Sent();
  size_t prompts = 0;
  for (size_t at = sent.find("Enter Description For"); at != std::string::npos;
       at = sent.find("Enter Description For", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 3u);
  const std::string list = u.Read("UPLOAD/FILES.BBS");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
  EXPECT_EQ(list.find('\x1b'), std::string::npos);
  EXPECT_EQ(list.substr(0, 17), "GAME.ZIP     [0] ");
}

// The size text comes from the transfer log, which a driver wrote about
// the caller's file: no control of it, 7-bit or 8-bit, reaches a log the
// sysop reads on a terminal.
TEST(ProcessUploadTest, ControlsInTheReportedSizeReachNoLog) {
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("GAME.ZIP", "g");
  u.file.size_text = "1\x9b" "2J\x1b[31m\xc2\x9b" "5";
  u.Keys("Fine\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  for (const char* log : {"BBS/SYSTEM.LOG", "BBS/Uploads.log"}) {
    const std::string text = u.Read(log);
    EXPECT_TRUE(Has(text, ", 12J[31m5 bytes")) << log << ": " << text;
    EXPECT_EQ(text.find_first_of("\x1b\x9b\xc2"), std::string::npos) << log << ": " << text;
  }
}

TEST(ProcessUploadTest, AFileListedAlreadyIsNotListedTwice) {
  UploadHarness u;
  FakeCheck check(u);
  u.lib.dir.Write("UPLOAD/FILES.BBS", "GAME.ZIP     [0] the other node's entry\r\n");
  u.Receive("GAME.ZIP", "g");
  u.Keys("mine\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "GAME.ZIP     [0] the other node's entry\r\n");
  EXPECT_TRUE(Has(u.Sent(), "That file is listed already"));
  EXPECT_EQ(u.Uploads(), 4);
}

// The caller hangs up at the first file's description prompt: that file is
// listed with the fixed description and counted, the second is still
// checked (without the caller's line) and listed, nothing more is sent, and
// the session ends only when the batch is over.
TEST(ProcessUploadTest, AfterAHangUpTheRestOfTheBatchGoesOnWithoutTheCaller) {
  UploadHarness u;
  FakeCheck check(u);
  u.Receive("ONE.ZIP", std::string(3000, '1'));
  u.lib.dir.Write("UPLOAD/TWO.ZIP", std::string(5000, '2'));
  u.lib.h.link_ptr->DropCarrierAt(u.lib.h.clock.NowMs() + 5000);
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  const size_t sent = u.Sent().size();
  EXPECT_TRUE(Has(u.Sent(), "Enter Description For ONE.ZIP"));
  u.file.path = "C:\\UPLOAD\\TWO.ZIP";
  u.file.size_text = "5000";
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Sent().size(), sent);
  EXPECT_THROW(u.batch.Finish(), DoorEnded);
  u.batch.Finish();  // cleared

  EXPECT_EQ(check.batches.size(), 2u);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "ONE.ZIP      [0] -No Description-\r\nTWO.ZIP      [0] -No Description-\r\n");
  EXPECT_EQ(u.Uploads(), 5);
  EXPECT_EQ(u.UploadK(), 120 + 2 + 4);
  const std::string log = u.Read("BBS/Uploads.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// An entry that cannot be written leaves the caller uncounted and told; the
// error waits for the end of the batch.
TEST(ProcessUploadTest, AnEntryThatCannotBeWrittenIsNotCountedAndItsErrorWaits) {
  UploadHarness u;
  FakeCheck check(u);
  u.lib.dir.MakeDir("UPLOAD/FILES.BBS");  // no file can be written there
  u.Receive("GAME.ZIP", "g");
  u.Keys("Great game\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_TRUE(Has(u.Sent(), "Sorry, GAME.ZIP could not be listed"));
  EXPECT_EQ(u.Uploads(), 3);
  EXPECT_EQ(u.UploadK(), 120);
  EXPECT_THROW(u.batch.Finish(), DoorError);
}

// Two nodes whose drivers both stored the same new name hand one file to
// processing at the same moment: the list gets one entry for it, and the
// caller on the node that came second is told instead of losing the upload
// silently.
TEST(ProcessUploadTest, TwoNodesWithTheSameNameAtOnceListItOnce) {
  TempDir shared;
  shared.Write("UPLOAD/GAME.ZIP", std::string(3000, 'g'));
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> nodes;
  for (int node = 1; node <= 2; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      int code = 3;
      try {
        UploadHarness u;
        u.d.config.node_number = static_cast<int16_t>(node);
        u.d.config.virus_scan = "D";
        u.d.config.upload_path = shared.Path("UPLOAD") + "\\";
        u.file.path = shared.Path("UPLOAD/GAME.ZIP");
        u.file.size_text = "3000";
        u.Keys("from node " + std::to_string(node) + "\r");
        char go;
        if (read(gate[0], &go, 1) != 0) _exit(4);
        ProcessUpload(u.d, u.batch, u.protocol, u.file);
        code = Has(u.Sent(), "That file is listed already") ? 1 : 0;
        if (u.Uploads() != 4) code = 5;
      } catch (...) {
        code = 6;
      }
      _exit(code);
    }
    nodes.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // both nodes start now
  std::vector<int> codes;
  for (pid_t pid : nodes) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 1}));
  const std::string list = shared.Read("UPLOAD/FILES.BBS");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
  EXPECT_EQ(list.substr(0, 27), "GAME.ZIP     [0] from node ") << list;
}

// The board's index as qelmo-index leaves it: `area` (a DOS path) read.
void IndexArea(UploadHarness& u, const std::string& area) {
  Result<SqliteDb> db = OpenUploadDatabase(u.d.config);
  ASSERT_TRUE(db.ok()) << db.status().reason();
  Result<AreaDirectory> where = ResolveArea(area);
  ASSERT_TRUE(where.ok());
  FileHasher hasher;
  ASSERT_TRUE(RefreshArea(*db, hasher, *where).ok());
}

// An area "Utilities" holding UTIL.ZIP, in the table's list of every area,
// and in the caller's own when `caller_may_list`.
void AddUtilities(UploadHarness& u, const std::string& contents, bool caller_may_list) {
  u.lib.dir.MakeDir("FILES");
  const std::string path = u.lib.AddArea("FILES/UTILS", "Utilities", "UTIL.ZIP     [3] The utility\r\n");
  u.lib.dir.Write("FILES/UTILS/UTIL.ZIP", contents);
  u.d.library.areas.all_paths = {"C:\\FILES\\UTILS\\"};
  if (!caller_may_list) u.d.library.areas.accessible.clear();
  (void)path;
}

// A renamed copy of a listed file: refused, removed, neither listed, logged
// as an upload nor counted; the area is named only to a caller who may
// list it.
TEST(ProcessUploadTest, ACopyOfAFileOfTheBoardIsRefusedAndRemoved) {
  for (const bool may_list : {true, false}) {
    SCOPED_TRACE(may_list);
    UploadHarness u;
    FakeCheck check(u);
    const std::string contents(7000, 'u');
    AddUtilities(u, contents, may_list);
    IndexArea(u, "C:\\FILES\\UTILS\\");
    u.Receive("NEW.ZIP", contents);

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    const std::string said = u.Sent();
    if (may_list) {
      EXPECT_TRUE(Has(said, "NEW.ZIP: already on the board as Utilities/UTIL.ZIP")) << said;
    } else {
      EXPECT_TRUE(Has(said, "NEW.ZIP: already on the board")) << said;
      EXPECT_FALSE(Has(said, "already on the board as")) << said;
      EXPECT_FALSE(Has(said, "UTIL.ZIP")) << said;
    }
    EXPECT_TRUE(Has(said, "Hit Enter"));
    EXPECT_FALSE(Has(said, "Enter Description For"));
    EXPECT_FALSE(u.Exists("UPLOAD/NEW.ZIP"));
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_TRUE(u.Read("FILES/UTILS/UTIL.ZIP") == contents);
    EXPECT_EQ(u.Uploads(), 3);
    EXPECT_EQ(u.UploadK(), 120);
    EXPECT_FALSE(u.Exists("BBS/Uploads.log"));
    const std::string log = u.Read("BBS/SYSTEM.LOG");
    EXPECT_TRUE(log.ends_with("  Duplicate Upload! C:\\UPLOAD\\NEW.ZIP matches C:\\FILES\\UTILS\\UTIL.ZIP, Removed!\r\n"))
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(check.descriptions.empty());
  }
}

// Two identical files in one batch: the first is listed and recorded, the
// second refused as its copy; the rest of the batch goes on.
TEST(ProcessUploadTest, TheSecondOfTwoIdenticalFilesInABatchIsRefused) {
  for (const bool upload_area : {false, true}) {
    SCOPED_TRACE(upload_area);
    UploadHarness u;
    FakeCheck check(u);
    if (upload_area) {
      u.d.library.areas.accessible = {Area{"C:\\UPLOAD\\", "New uploads"}};
    }
    u.Receive("ONE.ZIP", std::string(3000, '1'));
    u.lib.dir.Write("UPLOAD/TWO.ZIP", std::string(3000, '1'));
    u.lib.dir.Write("UPLOAD/THREE.ZIP", std::string(3000, '3'));
    u.Keys("First\r\rThird\r");
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    for (const char* next : {"TWO.ZIP", "THREE.ZIP"}) {
      u.file.path = std::string("C:\\UPLOAD\\") + next;
      u.file.size_text = "3000";
      ProcessUpload(u.d, u.batch, u.protocol, u.file);
    }
    u.batch.Finish();
    EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "ONE.ZIP      [0] First\r\nTHREE.ZIP    [0] Third\r\n");
    EXPECT_FALSE(u.Exists("UPLOAD/TWO.ZIP"));
    EXPECT_TRUE(Has(u.Sent(), upload_area ? "TWO.ZIP: already on the board as New uploads/ONE.ZIP"
                                          : "TWO.ZIP: already on the board"));
    EXPECT_EQ(u.Uploads(), 5);
  }
}

// A file of the board changed by hand since it was indexed is hashed again
// when an upload's contents match its old row: the upload of what it held
// before is new, and what it holds now is its copy.
TEST(ProcessUploadTest, AFileChangedByHandIsHashedAgainBeforeItCounts) {
  UploadHarness u;
  FakeCheck check(u);
  AddUtilities(u, "the old utility", true);
  IndexArea(u, "C:\\FILES\\UTILS\\");
  u.lib.dir.Write("FILES/UTILS/UTIL.ZIP", "the new utility, changed by the sysop");
  u.Receive("OLD.ZIP", "the old utility");
  u.Keys("The old one\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "OLD.ZIP      [0] The old one\r\n");
  EXPECT_EQ(u.Uploads(), 4);

  u.Receive("AGAIN.ZIP", "the new utility, changed by the sysop");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_FALSE(u.Exists("UPLOAD/AGAIN.ZIP"));
  EXPECT_EQ(u.Uploads(), 4);
  // The index holds OLD.ZIP, and UTIL.ZIP as it is now.
  Result<SqliteDb> db = OpenUploadDatabase(u.d.config);
  ASSERT_TRUE(db.ok());
  Result<std::vector<IndexRow>> rows = ListIndex(*db);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);  // OLD.ZIP and UTIL.ZIP as it is now
}

// Without its database the door cannot compare: the upload is held
// unlisted for the sysop, who is told why; it is never passed unchecked.
TEST(ProcessUploadTest, AnUploadThatCannotBeComparedIsHeldForTheSysop) {
  UploadHarness u;
  FakeCheck check(u);
  u.lib.dir.MakeDir("NOTADB");
  setenv("QELMO_DATABASE", u.lib.dir.Path("NOTADB").c_str(), 1);
  u.Receive("HELD.ZIP", "held");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  unsetenv("QELMO_DATABASE");
  EXPECT_TRUE(Has(u.Sent(), "Could not check "));
  EXPECT_TRUE(Has(u.Sent(), " Held for the Sysop!"));
  EXPECT_EQ(u.Read("UPLOAD/HELD.ZIP"), "held");
  EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
  EXPECT_EQ(u.Uploads(), 3);
  EXPECT_TRUE(Has(u.Read("BBS/error.qx"), "Upload not compared with the board's files, held unlisted: C:\\UPLOAD\\HELD.ZIP: "))
      << u.Read("BBS/error.qx");
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "NOTADB")) << u.Read("BBS/SYSTEM.LOG");
}

// A private upload leaves the upload directory and so the index: the same
// contents uploaded again are new to the board.
TEST(ProcessUploadTest, APrivateUploadLeavesTheIndex) {
  UploadHarness u;
  FakeCheck check(u);
  u.d.config.private_uploads = "E";
  u.Receive("SECRET.ZIP", "for the sysop");
  u.Keys("yMine\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("PRIVATE/SECRET.ZIP"), "for the sysop");
  Result<SqliteDb> db = OpenUploadDatabase(u.d.config);
  ASSERT_TRUE(db.ok());
  Result<std::vector<IndexRow>> rows = ListIndex(*db);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());

  u.Receive("PUBLIC.ZIP", "for the sysop");
  u.Keys("nEveryone\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "PUBLIC.ZIP   [0] Everyone\r\n");
}

// The checker's description of a checked archive is the entry's: first
// line on the entry line, the rest as continuation lines, the caller shown
// it and not asked; desc.qx is gone afterwards.
TEST(ProcessUploadTest, TheArchivesDescriptionIsListedWithoutAsking) {
  UploadHarness u;
  FakeCheck check(u);
  check.describe = [&] {
    u.lib.dir.Write("BBS/desc.qx", "GAME v2.0 - a \x1b[1;33mgame\x1b[0m\r\n\r\n  with two levels\x07\r\n\x1aSAUCE");
  };
  u.Receive("GAME.ZIP", "the archive");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "GAME.ZIP     [0] GAME v2.0 - a game\r\n" + std::string(29, ' ') + "\r\n" +
                                            std::string(29, ' ') + "  with two levels\r\n");
  EXPECT_FALSE(Has(u.Sent(), "Enter Description For"));
  EXPECT_TRUE(Has(u.Sent(), " taken from the archive:"));
  EXPECT_TRUE(Has(u.Sent(), "  with two levels"));
  EXPECT_FALSE(u.Exists("BBS/desc.qx"));
  EXPECT_EQ(u.Uploads(), 4);
}

// A description run that did not end well, one that wrote only escapes,
// and no check at all (virus_scan "D"): the caller is asked as before.
TEST(ProcessUploadTest, WithoutAUsableDescriptionTheCallerIsAsked) {
  struct Case {
    const char* what;
    int description_exit;
    std::string written;
    bool check_on;
  };
  const Case cases[] = {
      {"none in the archive", 3, "", true},
      {"written, but the run failed", 2, "half", true},
      {"only escapes", 0, "\x1b[2J\x1b[0m   \r\n", true},
      {"not text", 0, std::string("bin\0ary", 7), true},
      {"no check", 0, "never asked for", false},
  };
  for (const Case& c : cases) {
    UploadHarness u;
    FakeCheck check(u);
    if (!c.check_on) u.d.config.virus_scan = "D";
    check.describe = [&] {
      if (!c.written.empty()) u.lib.dir.Write("BBS/desc.qx", c.written);
      u.lib.h.runner.exit_codes.push_front(c.description_exit);
    };
    u.Receive("GAME.ZIP", c.what);
    u.Keys("Typed\r");
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "GAME.ZIP     [0] Typed\r\n") << c.what;
    EXPECT_EQ(check.descriptions.size(), c.check_on ? 1u : 0u) << c.what;
    EXPECT_FALSE(u.Exists("BBS/desc.qx")) << c.what;
  }
}

}  // namespace
}  // namespace qelmo
