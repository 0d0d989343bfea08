// End-to-end: upload processing with the real check. The door's command
// interpreter runs "s.bat", which finds the built `scan` and `zzap` beside
// this program and runs ClamAV with a private signature database written
// here for a marker file (so no virus definitions are ever needed), and the
// archive testers on archives made here with the real tools. The caller's
// side is the console fake; everything the check does is real. And through
// the real door: what a hostile archive makes a tool say reaches the
// sysop's terminal only in printable form.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text_util.h"
#include "common/transfer_log.h"
#include "door/library/uploads/upload_processing.h"
#include "door/library/uploads/upload_test_util.h"
#include "platform/dos_command.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/clamd_server.h"
#include "tests/support/clamd_stand_in.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The permission bits with the file type masked off. A missing file gives 0, which fails a
// comparison with 0644 just as a wrong mode does.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class UploadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Serves both as the signature and as the full contents of the infected files, so a changed
    // text stays in step on both sides.
    marker_ = "QELMO upload check marker: this exact text is the test signature.\r\n";
    const std::string db = WriteMarkerDatabase(db_dir_, "db", marker_, "Qelmo.Upload.Marker");
    ASSERT_FALSE(db.empty());
    setenv("QELMO_CLAMAV_DB", db.c_str(), 1);
  }
  void TearDown() override { unsetenv("QELMO_CLAMAV_DB"); }

  // The door's interpreter as the runner of `u`; what it shows locally is kept.
  void UseRealInterpreter(UploadHarness& u) {
    // Replaces the interpreter of an earlier call, while a harness holds only a plain pointer to
    // it. The looping tests therefore make a new harness for each round, and the old one is gone
    // before this runs again.
    interpreter_ = std::make_unique<DosCommandInterpreter>([this](std::string_view text) { local_ += text; });
    u.d.console.runner = interpreter_.get();
  }

  // A ZIP of `files` (name, contents) made with the real zip in UPLOAD\.
  void MakeZip(UploadHarness& u, const std::string& zip, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string work = u.lib.dir.MakeDir("zipwork");
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", u.lib.dir.Path("UPLOAD/" + zip)};
    for (const auto& [name, data] : files) {
      u.lib.dir.Write("zipwork/" + name, data);
      argv.push_back(name);
    }
    ASSERT_EQ(RunIn(work, argv).code, 0);
  }

  void ReceiveExisting(UploadHarness& u, const std::string& name) {
    const std::string path = u.lib.dir.Path("UPLOAD/" + name);
    chmod(path.c_str(), 0600);
    u.file.path = "C:\\UPLOAD\\" + name;
    u.file.size_text = std::to_string(ReadWholeFile(path).size());
  }

  TempDir db_dir_;
  std::string marker_;
  std::string local_;
  std::unique_ptr<DosCommandInterpreter> interpreter_;
};

TEST_F(UploadCheckTest, ACleanFilePassesTheRealScanAndIsListedLoggedAndCounted) {
  UploadHarness u;
  UseRealInterpreter(u);
  u.Receive("readme.txt", std::string(2500, 'r') + "\r\n");
  u.Keys("Read me first\r");

  ProcessUpload(u.d, u.batch, u.protocol, u.file);

  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "readme.txt   [0] Read me first\r\n") << local_;
  EXPECT_EQ(ModeOf(u.lib.dir.Path("UPLOAD/readme.txt")), 0644u);
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "  RA01 Upload Zmodem readme.txt  , 2502 bytes\r\n"));
  EXPECT_TRUE(Has(u.Read("BBS/Uploads.log"), " Zmodem readme.txt  , 2502 bytes - John Doe\r\n"));
  EXPECT_EQ(u.Uploads(), 4);
  EXPECT_EQ(u.UploadK(), 122);
  EXPECT_TRUE(Has(u.Sent(), "No Virus Detected in this File!"));
  EXPECT_FALSE(u.Exists("BBS/s.bat"));
  // The check ran in the upload directory; the node is back in its own.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), u.lib.dir.Path("BBS"));
}

TEST_F(UploadCheckTest, AFileCarryingTheSignatureIsRenamedLoggedAndNeitherListedNorCounted) {
  for (const char* kind : {"Remote Access", "QuickBBS"}) {
    UploadHarness u(kind);
    UseRealInterpreter(u);
    u.Receive("GAME.TXT", marker_);
    u.Keys("\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    EXPECT_FALSE(u.Exists("UPLOAD/GAME.TXT")) << kind << local_;
    EXPECT_EQ(u.Read("UPLOAD/GAME.TXT.VIR"), marker_) << kind << local_;
    const std::string log = u.Read("BBS/SYSTEM.LOG");
    EXPECT_TRUE(log.ends_with("  Virus Detected! C:\\UPLOAD\\GAME.TXT was Renamed!\r\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_FALSE(u.Exists("BBS/Uploads.log"));
    EXPECT_EQ(u.Uploads(), 3);
    EXPECT_EQ(u.UploadK(), 120);
    EXPECT_TRUE(Has(u.Sent(), "Virus Detected in "));
  }
}

TEST_F(UploadCheckTest, ArchivesGoThroughZzap) {
  struct Case {
    const char* kind;
    const char* zip;
    bool damage;
    bool infected;
    const char* log_tail;  // "" for a listed upload
  };
  const Case cases[] = {
      {"QuickBBS", "GOOD.ZIP", false, false, ""},
      {"QuickBBS", "BAD.ZIP", true, false, "  Corrupted Archive! C:\\UPLOAD\\BAD.ZIP Check Upload!\r\n"},
      {"Remote Access", "BAD.ZIP", true, false, "  Corrupted Archive! C:\\UPLOAD\\BAD.ZIP Check upload!\r\n"},
      {"Remote Access", "SICK.ZIP", false, true, "  Virus Detected! C:\\UPLOAD\\SICK.ZIP was Renamed!\r\n"},
  };
  for (const Case& c : cases) {
    UploadHarness u(c.kind);
    UseRealInterpreter(u);
    MakeZip(u, c.zip, {{c.infected ? "marker.txt" : "a.txt", c.infected ? marker_ : std::string(4000, 'a')}});
    const std::string path = u.lib.dir.Path(std::string("UPLOAD/") + c.zip);
    if (c.damage) {
      std::string zip = ReadWholeFile(path);
      zip.resize(zip.size() / 2);
      u.lib.dir.Write(std::string("UPLOAD/") + c.zip, zip);
    }
    ReceiveExisting(u, c.zip);
    u.Keys("An archive\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    const std::string log = u.Read("BBS/SYSTEM.LOG");
    if (std::string(c.log_tail).empty()) {
      EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), std::string(c.zip) + "     [0] An archive\r\n") << local_;
      EXPECT_TRUE(Has(log, "  Upload Zmodem GOOD.ZIP    , ")) << log;
      EXPECT_EQ(u.Uploads(), 4);
    } else {
      EXPECT_TRUE(log.ends_with(c.log_tail)) << c.zip << ": " << log << local_;
      EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
      EXPECT_EQ(u.Uploads(), 3);
      EXPECT_TRUE(Has(u.Sent(), c.infected ? "Virus Detected in " : "  Corrupted Archive ")) << c.zip;
    }
  }
}

// The real checker on a board whose check cannot work: the upload is held,
// and the system log and error.qx carry the checker's own reason, not
// "Corrupted Archive". The reason's wording is the checker's; the door
// only has to carry it.
TEST_F(UploadCheckTest, WhenTheCheckCannotWorkTheLogsSayWhy) {
  TempDir place;
  const std::string empty_db = place.MakeDir("emptydb");
  const std::string no_tools = place.MakeDir("nothing");  // PATH without clamscan
  struct Case {
    const char* what;
    const char* variable;
    std::string value;
    const char* said;  // a piece of the checker's reason
  };
  const Case cases[] = {
      {"no virus database", "QELMO_CLAMAV_DB", empty_db, "database"},
      {"database path missing", "QELMO_CLAMAV_DB", place.Path("missing"), "database"},
      {"clamscan not on PATH", "PATH", no_tools, "clamscan"},
  };
  const std::string saved_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadHarness u;
    UseRealInterpreter(u);
    u.Receive("NOTE.TXT", "A plain note.\r\n");
    u.Keys("\r\r");
    setenv(c.variable, c.value.c_str(), 1);
    ProcessUpload(u.d, u.batch, u.protocol, u.file);
    setenv("PATH", saved_path.c_str(), 1);
    setenv("QELMO_CLAMAV_DB", WriteMarkerDatabase(db_dir_, "db", marker_, "Qelmo.Upload.Marker").c_str(), 1);

    const std::string log = u.Read("BBS/SYSTEM.LOG");
    const std::string errors = u.Read("BBS/error.qx");
    EXPECT_TRUE(Has(log, "  RA01  Upload not checked, held unlisted: C:\\UPLOAD\\NOTE.TXT: ")) << log << local_;
    EXPECT_TRUE(Has(errors, " Error: Upload not checked, held unlisted: C:\\UPLOAD\\NOTE.TXT: ")) << errors;
    EXPECT_TRUE(Has(errors, c.said)) << errors;
    EXPECT_FALSE(Has(log, "Corrupted Archive")) << log;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(u.Exists("UPLOAD/NOTE.TXT"));
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
    EXPECT_EQ(u.Uploads(), 3);
  }
}

// Archives the checker once passed as clean, through the door's real
// check: an encrypted ZIP behind a program (a self-extractor's shape, named
// .EXE so the door runs scan) is held back, and a bzip2 whose second stream
// carries the signature is caught; neither is listed or credited.
TEST_F(UploadCheckTest, HiddenArchivesAreHeldBackOrCaughtAndNeverListed) {
  const std::string body = "QELMO upload check body marker: these bytes are the body signature.";
  ASSERT_FALSE(WriteMarkerBodyDatabase(db_dir_, "db", body, "Qelmo.Upload.Body").empty());
  const std::string work = db_dir_.MakeDir("work");
  db_dir_.Write("work/marker.txt", marker_);
  db_dir_.Write("work/hello.txt", "hello\r\n");
  db_dir_.Write("work/script.bat", "@echo off\r\n" + body + "\r\n");
  ASSERT_EQ(RunIn(work, {"/usr/bin/zip", "-q", "-P", "secret", "locked.zip", "marker.txt"}).code, 0);
  ASSERT_EQ(RunIn(work, {"/usr/bin/bzip2", "-k", "hello.txt", "script.bat"}).code, 0);
  std::string program = "MZ";
  for (int i = 0; i < 798; ++i) program += static_cast<char>((i * 7919) % 251);
  struct Case {
    const char* name;
    std::string data;
    const char* log_tail;
    const char* caller_sees;
  };
  const Case cases[] = {
      {"SETUP.EXE", program + db_dir_.Read("work/locked.zip"),
       "  Upload not checked, held unlisted: C:\\UPLOAD\\SETUP.EXE: scan: SETUP.EXE: ZIP archive at byte 800 is "
       "ENCRYPTED or has encrypted entries; its contents cannot be checked\r\n",
       "  Could not check "},
      {"TWO.BZ2", db_dir_.Read("work/hello.txt.bz2") + db_dir_.Read("work/script.bat.bz2"),
       "  Virus Detected! C:\\UPLOAD\\TWO.BZ2 was Renamed!\r\n", "Virus Detected in "},
  };
  for (const Case& c : cases) {
    UploadHarness u;
    UseRealInterpreter(u);
    u.Receive(c.name, c.data);
    u.Keys("A game\r");

    ProcessUpload(u.d, u.batch, u.protocol, u.file);

    const std::string log = u.Read("BBS/SYSTEM.LOG");
    EXPECT_TRUE(log.ends_with(c.log_tail)) << c.name << ": " << log << local_;
    EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS")) << c.name;
    EXPECT_FALSE(u.Exists("BBS/Uploads.log")) << c.name;
    EXPECT_EQ(u.Uploads(), 3) << c.name;
    EXPECT_TRUE(Has(u.Sent(), c.caller_sees)) << c.name;
  }
}

// A batch of three uploads checked through a real clamd that is killed
// while the second streams: the first is clamd's and listed; the second is
// held unlisted with clamd's failure in the logs, never listed as clean;
// the third, with clamd gone, is clamscan's, and its virus is caught.
TEST_F(UploadCheckTest, ClamdKilledInTheMiddleOfABatchLetsNothingThroughUnchecked) {
  if (!ClamdServer::Installed()) GTEST_SKIP() << kClamdProgram << " is not installed (package clamav-daemon)";
  ClamdServer clamd;
  ASSERT_TRUE(clamd.Start(db_dir_.Path("db"))) << clamd.why();
  StandInOptions options;
  options.mode = StandInMode::kRelay;
  options.target = clamd.socket_path();
  options.trigger_connection = 4;  // each file: a PING, then its stream
  options.trigger_bytes = 256 << 10;
  options.trigger = [&clamd] { clamd.Kill(); };
  ClamdStandIn relay(options);
  setenv("QELMO_CLAMD_SOCKET", relay.socket_path().c_str(), 1);
  UploadHarness u;
  UseRealInterpreter(u);
  const std::string big = Payload(3 << 20, 8);

  u.Receive("NOTE.TXT", "A plain note.\r\n");
  u.Keys("A note\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  u.Receive("BIG.DAT", big);
  u.Keys("\r\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  u.Receive("GAME.TXT", marker_);
  u.Keys("\r\r");
  ProcessUpload(u.d, u.batch, u.protocol, u.file);
  unsetenv("QELMO_CLAMD_SOCKET");

  EXPECT_TRUE(relay.triggered());
  EXPECT_EQ(u.Read("UPLOAD/FILES.BBS"), "NOTE.TXT     [0] A note\r\n") << local_;
  const std::string log = u.Read("BBS/SYSTEM.LOG");
  const std::string errors = u.Read("BBS/error.qx");
  const std::string held = "Upload not checked, held unlisted: C:\\UPLOAD\\BIG.DAT: scan: BIG.DAT: NOT CHECKED for "
                           "viruses: clamd at " + relay.socket_path() + ": ";
  EXPECT_TRUE(Has(log, held)) << log << local_;
  EXPECT_TRUE(Has(errors, held)) << errors;
  EXPECT_TRUE(u.Read("UPLOAD/BIG.DAT") == big);
  EXPECT_TRUE(log.ends_with("  Virus Detected! C:\\UPLOAD\\GAME.TXT was Renamed!\r\n")) << log;
  EXPECT_TRUE(u.Exists("UPLOAD/GAME.TXT.VIR"));
  EXPECT_EQ(u.Uploads(), 4);
}

TEST_F(UploadCheckTest, UploadedBatchFilesAndProgramsArriveAsDataAndNeverRun) {
  TempDir elsewhere;
  const std::string ran = elsewhere.Path("RAN.TXT");
  const std::string script = "#!/bin/sh\necho ran > '" + ran + "'\nexit 0\n";
  struct Case {
    const char* arrived;
    const char* stored;
  };
  const Case cases[] = {{"DL.BAT", "DL~1.BAT"}, {"dl.bat", "DL~1.BAT"}, {"S.BAT", "S~1.BAT"}, {"SCAN", "SCAN"}};
  for (const Case& c : cases) {
    UploadHarness v;
    UseRealInterpreter(v);
    // Planted in the upload directory beside the upload, executable.
    for (const char* planted : {"SCAN", "scan", "Scan.exe", "ZZAP"}) {
      chmod(v.lib.dir.Write(std::string("UPLOAD/") + planted, script).c_str(), 0755);
    }
    v.Receive(c.arrived, std::string(c.arrived) == "SCAN"
                             ? script
                             : "@echo off\r\n" + v.lib.dir.Path("UPLOAD/ZZAP") + "\r\ndel *.*\r\n");
    chmod(v.lib.dir.Path(std::string("UPLOAD/") + c.arrived).c_str(), 0755);
    v.Keys("data\r");

    ProcessUpload(v.d, v.batch, v.protocol, v.file);

    EXPECT_FALSE(Has(ReadWholeFile(ran), "ran")) << c.arrived << local_;
    EXPECT_EQ(ModeOf(v.lib.dir.Path(std::string("UPLOAD/") + c.stored)), 0644u) << c.arrived;
    std::string padded = c.stored;
    padded.resize(13, ' ');
    EXPECT_EQ(v.Read("UPLOAD/FILES.BBS"), padded + "[0] data\r\n") << c.arrived << local_;
    EXPECT_TRUE(v.Exists("UPLOAD/ZZAP"));
    EXPECT_FALSE(v.Exists("UPLOAD/s.bat"));
  }
}

TEST_F(UploadCheckTest, APrivateUploadIsCheckedThenMovedToTheSysopsDirectory) {
  UploadHarness u("QuickBBS");
  UseRealInterpreter(u);
  u.d.config.private_uploads = "E";
  MakeZip(u, "FOR.ZIP", {{"note.txt", "for the sysop only\r\n"}});
  ReceiveExisting(u, "FOR.ZIP");
  u.Keys("YSysop's eyes\r");

  ProcessUpload(u.d, u.batch, u.protocol, u.file);

  EXPECT_FALSE(u.Exists("UPLOAD/FOR.ZIP")) << local_;
  EXPECT_TRUE(u.Exists("PRIVATE/FOR.ZIP"));
  EXPECT_EQ(ModeOf(u.lib.dir.Path("PRIVATE/FOR.ZIP")), 0644u);
  EXPECT_EQ(u.Read("PRIVATE/FILES.BBS"), "FOR.ZIP      [0] Sysop's eyes\r\n");
  EXPECT_FALSE(u.Exists("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "01-Jun-94 12:00  Upload (Private) Zmodem FOR.ZIP     , "));
  EXPECT_TRUE(Has(u.Read("BBS/Uploads.log"), "  Upload (Private) Zmodem FOR.ZIP     , "));
  EXPECT_EQ(u.Uploads(), 4);
}

// A real Zmodem upload: the caller's sz against the door's qelmo-xfer rz in
// the upload directory; the transfer log's line is handed on as the
// transfer-log reader does. A file left 0600 becomes readable for the BBS
// and the other nodes.
TEST_F(UploadCheckTest, AFileReceivedByRealRzIsProcessedByteForByte) {
  UploadHarness u;
  UseRealInterpreter(u);
  std::string data;
  for (int i = 0; i < 40000; ++i) data += static_cast<char>((i * 7919) % 251);
  const std::string caller_dir = u.lib.dir.MakeDir("caller");
  u.lib.dir.Write("caller/SENT.BIN", data);
  const std::string tmp = u.lib.dir.MakeDir("tmp");
  setenv("DSZLOG", "C:\\BBS\\DSZLOG.TXT", 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const pid_t door_side = StartOnLine({std::string(QELMO_BIN_DIR) + "/qelmo-xfer", "rz"}, sv[0], u.lib.dir.Path("UPLOAD"));
  const pid_t caller_side = StartOnLine({"sz", "SENT.BIN"}, sv[1], caller_dir);
  close(sv[0]);
  close(sv[1]);
  EXPECT_EQ(WaitForChild(door_side), 0);
  EXPECT_EQ(WaitForChild(caller_side), 0);
  unsetenv("DSZLOG");
  unsetenv("TMPDIR");
  // Private to the driver's user, as drivers may leave what they received.
  chmod(u.lib.dir.Path("UPLOAD/SENT.BIN").c_str(), 0600);

  TransferLogEntry entry;
  const std::string log = u.Read("BBS/DSZLOG.TXT");
  ASSERT_TRUE(ParseTransferLogLine(log, &entry)) << log;
  ASSERT_EQ(ClassifyTransferLetter(entry.result_letter), TransferResult::kReceived);
  u.file.path = entry.name;
  u.file.size_text = entry.bytes_text;
  u.Keys("Binary test data\r");

  ProcessUpload(u.d, u.batch, u.protocol, u.file);

  EXPECT_TRUE(u.Read("UPLOAD/SENT.BIN") == data);
  EXPECT_EQ(ModeOf(u.lib.dir.Path("UPLOAD/SENT.BIN")), 0644u);
  const std::string list = u.Read("UPLOAD/FILES.BBS");
  EXPECT_EQ(list, "SENT.BIN     [0] Binary test data\r\n") << local_;
  EXPECT_EQ(list.find("[0] "), 13u);
  EXPECT_TRUE(Has(u.Read("BBS/SYSTEM.LOG"), "  RA01 Upload Zmodem SENT.BIN    , 40000 bytes\r\n"));
  EXPECT_EQ(u.Uploads(), 4);
  EXPECT_EQ(u.UploadK(), 159);
}

constexpr const char* kPrompt = " Choice ";

// A 7z archive whose member's name is a terminal escape sequence (a window
// title and a colour), with damaged data: the check says it is damaged, and
// the tool's message naming the member reaches the sysop's side in printable
// form, never as the escape sequence itself.
TEST(HostileArchiveTest, AMemberNameNeverReachesTheSysopsTerminalRaw) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // virus check
  b.Write();
  b.bbs.dir().Write("UPLOADS/FILES.BBS", "");
  TempDir source;
  const std::string evil = "evil\x1b]2;PWNED\x07\x1b[31mRED.TXT";
  source.Write(evil, Payload(30000, 5));
  const ProgramRun packed =
      RunIn(source.path(), {"/usr/bin/7z", "a", "-bso0", "-bsp0", source.Path("BAD.7Z"), evil});
  ASSERT_EQ(packed.code, 0) << packed.err;
  std::string archive = source.Read("BAD.7Z");
  ASSERT_GT(archive.size(), 400u);
  for (size_t i = 100; i < 160; ++i) archive[i] = static_cast<char>(archive[i] ^ 0x55);  // in the packed data
  TempDir caller;
  caller.Write("BAD.7Z", archive);

  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "BAD.7Z"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw() << door.StderrText();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::string local = door.StderrText();
  EXPECT_TRUE(Has(local, "DAMAGED")) << local;
  EXPECT_FALSE(Has(local, "\x1b]2;")) << local;
  EXPECT_FALSE(Has(local, "\x1b[31m")) << local;
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "");
}

}  // namespace
}  // namespace qelmo
