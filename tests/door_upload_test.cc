// End-to-end: uploads to the real qelmo-ra on a fixture BBS, the caller on a
// socketpair sending with real lrzsz sz while the door receives through
// qelmo-xfer rz: a batch protocol judged by the transfer log and a one-file
// protocol judged by the exit code (the typed name on its command line).
// The check is the real one (scan, ClamAV with a signature database written
// here), and the time credit, the duplicate check, a sender killed half-way,
// names that differ only in case within one batch, a hang-up right after
// "Start your transfer now!" and uploaded batch files are followed through
// to the BBS's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/demo_bbs.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Line 12 (the minutes left) of a drop file's text.
int DropMinutes(const std::string& drop) {
  size_t start = 0;
  for (int line = 1; line < 12; ++line) {
    start = drop.find("\r\n", start);
    if (start == std::string::npos) return -1;
    start += 2;
  }
  return std::atoi(drop.c_str() + start);
}

// The caller's sender cut off: runs the command on a socketpair of its own,
// relays between it and the line, and kills it with SIGKILL once it has
// sent the given number of bytes.
constexpr const char* kCutSender = R"(import os, select, socket, subprocess, sys
limit = int(sys.argv[1])
mine, its = socket.socketpair()
sender = subprocess.Popen(sys.argv[2:], stdin=its, stdout=its)
its.close()
sent = 0
while True:
    ready, _, _ = select.select([mine, 0], [], [])
    if mine in ready:
        data = mine.recv(65536)
        if not data:
            break
        os.write(1, data)
        sent += len(data)
        if sent >= limit:
            sender.kill()
            break
    if 0 in ready:
        data = os.read(0, 65536)
        if not data:
            break
        mine.sendall(data)
sender.wait()
)";

// A clean file and one carrying the signature in one batch through the
// transfer log: the clean one lands byte for byte, readable, passes the real
// scan and is listed, logged in both logs and counted; the other is renamed,
// logged as a virus and neither listed nor counted.
TEST(UploadTest, BatchThroughTheTransferLogIsScannedListedLoggedAndCounted) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // virus scan
  b.Write();
  TempDir caller;
  const std::string clean = Payload(30000, 7);
  caller.Write("CLEAN.TXT", clean);
  caller.Write("INFECTED.TXT", b.marker);
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"clean.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "CLEAN.TXT", "INFECTED.TXT"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For CLEAN.TXT")) << door.raw();
  door.Send("A clean text\r");
  ASSERT_TRUE(door.WaitForText("Virus Detected in")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_TRUE(b.Read("UPLOADS/CLEAN.TXT") == clean);
  struct stat st {};
  ASSERT_EQ(stat(b.bbs.dir().Path("UPLOADS/CLEAN.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::string list = b.List();
  EXPECT_EQ(list, "CLEAN.TXT    [0] A clean text\r\n") << door.StderrText();
  EXPECT_FALSE(b.Exists("UPLOADS/INFECTED.TXT"));
  const std::string log = b.Read("BBS/SYSTEM.LOG");
  EXPECT_TRUE(Has(log, "Upload Zmodem CLEAN.TXT   , 30000 bytes")) << log;
  EXPECT_TRUE(Has(log, "Virus Detected!")) << log;
  EXPECT_TRUE(Has(b.Read("BBS/Uploads.log"), " Zmodem CLEAN.TXT   , 30000 bytes - Jane Caller")) << b.Read("BBS/Uploads.log");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120 + 29);
  EXPECT_FALSE(b.Exists("BBS/DSZLOG.TXT"));
  EXPECT_FALSE(b.Exists("BBS/dl.bat"));
}

// The one-file protocol: the typed name (with the default extension) is the
// driver's, so the file is stored under it whatever the sender called it.
// The credit: minutes spent * multiplier, into the drop file and the
// record's time limit; with 0 the upload costs its minutes, with 1 nothing,
// with 2 the caller gains them.
TEST(UploadTest, OneFileProtocolStoresUnderTheTypedNameAndCreditsTheTime) {
  for (int multiplier : {0, 1, 2}) {
    SCOPED_TRACE(multiplier);
    UploadBbs b;
    b.bbs.config[12] = std::to_string(multiplier);
    b.Write();
    TempDir caller;
    const std::string data = Payload(50000, multiplier + 2);
    caller.Write("other.bin", data);
    // A minute of session time a second. Once the driver has started, the
    // drop file the door wrote just before it is copied; the sender then
    // starts 3 seconds late (minutes of session time: the run's length, not
    // a wait for anything).
    DoorProcess door(b.bbs, b.Options("2024-06-01 12:00:00x60"));
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    ASSERT_TRUE(StartUpload(door, "S", {"mine"}, false));
    door.Send("x");  // the caller's first byte: the driver starts
    ASSERT_TRUE(door.WaitForText(kZmodemReceiverStarted)) << door.raw();
    caller.Write("before.def", b.Read("BBS/DORINFO1.DEF"));
    EXPECT_EQ(door.RunOnCallerLine({"/bin/sh", "-c", "sleep 3; exec sz other.bin"}, caller.path()), 0)
        << door.CallerStderr();
    ASSERT_TRUE(door.WaitForText("Enter Description For MINE.ZIP")) << door.raw();
    door.Send("Mine\r");
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    const int before = DropMinutes(caller.Read("before.def"));
    const int after = DropMinutes(b.Read("BBS/DORINFO1.DEF"));
    const int credit = b.bbs.RecordField(ExitField16::kTimeLimit) - 60;
    door.Send("R");
    EXPECT_EQ(door.WaitForExit(), 0);

    EXPECT_TRUE(b.Read("UPLOADS/MINE.ZIP") == data);
    EXPECT_FALSE(b.Exists("UPLOADS/other.bin"));
    EXPECT_EQ(b.List(), "MINE.ZIP     [0] Mine\r\n");
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
    // after = minutes left after the run + credit; credit = spent * multiplier.
    const int spent = before - (after - credit);
    EXPECT_GE(spent, 1) << before << " " << after << " " << credit;
    EXPECT_EQ(credit, spent * multiplier) << before << " " << after;
    EXPECT_FALSE(b.Exists("BBS/dl.bat"));
    EXPECT_FALSE(b.Exists("UPLOADS/dl.bat"));
    EXPECT_FALSE(b.Exists("BBS/DSZLOG.TXT"));  // qelmo-xfer's line is not kept for a later run
  }
}

// The user record and the drop file are written before the door asks the
// caller to start sending; a caller whose first byte comes minutes later
// still has the minutes left at that byte in the drop file the driver runs
// with (and its run charged from there), as when the save followed the byte.
TEST(UploadTest, TheDropFileHoldsTheMinutesLeftAtTheCallersFirstByte) {
  UploadBbs b;
  b.Write();
  TempDir caller;
  caller.Write("late.bin", Payload(20000, 7));
  DoorProcess door(b.bbs, b.Options("2024-06-01 12:00:00x60"));  // a minute a second
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "S", {"late"}, false));
  const int at_prompt = DropMinutes(b.Read("BBS/DORINFO1.DEF"));
  // The caller takes three session minutes to start the sender; the door
  // says nothing meanwhile.
  EXPECT_EQ(door.ReadFor(3000), "");
  door.Send("x");
  ASSERT_TRUE(door.WaitForText(kZmodemReceiverStarted)) << door.raw();
  const int at_first_byte = DropMinutes(b.Read("BBS/DORINFO1.DEF"));
  EXPECT_GT(at_prompt, 0);
  EXPECT_LE(at_first_byte, at_prompt - 2) << at_prompt << " " << at_first_byte;
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"late.bin"}, {{"LATE.ZIP", "Late"}}));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(b.List(), "LATE.ZIP     [0] Late\r\n");
}

// Names in an area directory (one the caller cannot even list would do) or
// in the sysop's "file.lst" are refused and asked for again, as is a name
// that is not a plain file name; an empty name ends the request unchanged.
TEST(UploadTest, DuplicateAndImpossibleNamesAreAskedForAgain) {
  UploadBbs b;
  b.Write();
  b.bbs.dir().Write("BBS/file.lst", "known.zip   kept off the board\r\n");
  const std::string record = b.Read("BBS/EXITINFO.BBS");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("U");
  ASSERT_TRUE(door.WaitForText("Choose Your Upload Protocol")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("S");
  ASSERT_TRUE(door.WaitForText("You may upload up to 1 file at a time")) << door.raw();
  struct Case {
    const char* typed;
    const char* answer;
  };
  for (const Case& c : {Case{"util", "File already Exists! Thanks anyway..."},
                        Case{"KNOWN.ZIP", "File already Exists! Thanks anyway..."},
                        Case{"..\\UTIL", "Invalid Filename, Try again..."},
                        Case{"-y.zip", "Invalid Filename, Try again..."}}) {
    ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << c.typed << "\n" << door.raw();
    door.Send(std::string(c.typed) + "\r");
    ASSERT_TRUE(door.WaitForText(c.answer)) << c.typed << "\n" << door.raw();
  }
  ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  EXPECT_FALSE(Has(door.raw(), "OK To Upload"));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(b.Exists("UPLOADS/FILES.BBS"));
  // Only what the return to the BBS writes itself changed the record.
  ExitInfoRecord a;
  a.bytes = record;
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kTimeLimit), GetExitField(a, ExitField16::kTimeLimit));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), GetExitField(a, ExitField16::kUploads));
}

// The caller's sender dies a third of the way through (its output cut off),
// and the caller's terminal cancels the session: "File not Sent...", no
// file, nothing listed, no credit even with multiplier 2.
TEST(UploadTest, SenderKilledMidFileIsNotSentNotListedNotCredited) {
  for (const char* protocol : {"S", "Z"}) {
    SCOPED_TRACE(protocol);
    UploadBbs b;
    b.bbs.config[12] = "2";
    b.Write();
    TempDir caller;
    caller.Write("BIG.ZIP", Payload(1500000, 9));
    DoorProcess door(b.bbs, b.Options());
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    ASSERT_TRUE(StartUpload(door, protocol, {"big"}, std::string(protocol) == "Z"));
    caller.Write("cut.py", kCutSender);
    door.RunOnCallerLine({"python3", caller.Path("cut.py"), "500000", "sz", "BIG.ZIP"}, caller.path());
    door.Send(std::string(10, '\x18') + std::string(10, '\b'));
    ASSERT_TRUE(NotSentThenReturn(door, 60000));
    EXPECT_FALSE(b.Exists("UPLOADS/BIG.ZIP"));
    EXPECT_FALSE(b.Exists("UPLOADS/FILES.BBS"));
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kTimeLimit), 60);
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
    EXPECT_FALSE(Has(b.Read("BBS/SYSTEM.LOG"), "Upload Zmodem"));
  }
}

// Batch files and a program uploaded to the upload directory are data: the
// check's "s.bat" and the next upload's "dl.bat" (run while the upload
// directory is the current directory) are the door's own, and nothing that
// arrived runs.
TEST(UploadTest, UploadedBatchFilesNeverRun) {
  UploadBbs b;
  b.bbs.config[9] = "E";
  b.Write();
  TempDir caller;
  const std::string marker = caller.Path("RAN");
  // Each different, so that none is refused as a copy of another.
  auto hostile = [&](const std::string& name) { return "@echo off\r\ntouch " + marker + "\r\nrem " + name + "\r\n"; };
  for (const char* name : {"DL.BAT", "dl.bat", "S.BAT", "SCAN"}) caller.Write(name, hostile(name));
  chmod(caller.Path("SCAN").c_str(), 0755);
  caller.Write("NEXT.TXT", "the next upload\r\n");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"other.txt"}, true));
  door.RunOnCallerLine({"sz", "DL.BAT", "dl.bat", "S.BAT", "SCAN"}, caller.path());
  // Each is stored (the names the door itself uses under other names) and
  // described as data.
  for (const char* stored : {"DL~1.BAT", "DL~2.BAT", "S~1.BAT", "SCAN"}) {
    ASSERT_TRUE(door.WaitForText(std::string("Enter Description For ") + stored)) << door.raw();
    door.Send("data\r");
  }
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "S", {"next.txt"}, false));
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"NEXT.TXT"}, {{"NEXT.TXT", "Next"}}));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(access(marker.c_str(), F_OK), -1) << "an uploaded file ran";
  EXPECT_EQ(b.Read("UPLOADS/NEXT.TXT"), "the next upload\r\n");
  const std::pair<const char*, const char*> kept[] = {
      {"DL~1.BAT", "DL.BAT"}, {"DL~2.BAT", "dl.bat"}, {"S~1.BAT", "S.BAT"}, {"SCAN", "SCAN"}};
  for (const auto& [stored, sent] : kept) EXPECT_EQ(b.Read(std::string("UPLOADS/") + stored), hostile(sent)) << stored;
  EXPECT_FALSE(b.Exists("BBS/dl.bat"));
  EXPECT_FALSE(b.Exists("BBS/s.bat"));
}

// U in a listing starts the upload as at the menu. With the upload
// directory missing, no driver runs (it would receive into the node's own
// directory): the transfer failed, the door goes on.
// An upload directory the door cannot store into is found before the caller
// names or sends anything; the caller is told, and the sysop reads why in
// the system log and error.qx.
TEST(UploadTest, UploadFromAListingWithoutAnUploadDirectoryIsRefusedBeforeAnythingIsSent) {
  UploadBbs b;
  b.bbs.config[2] = "C:\\NOWHERE";
  b.Write();
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("L");
  ASSERT_TRUE(door.WaitForText(">Quit")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("End of List...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("C/R")) << door.raw();
  door.Send("U");
  ASSERT_TRUE(door.WaitForText("Sorry, Uploads are not possible right now, the Sysop has been told...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  EXPECT_FALSE(Has(door.raw(), "Choose Your Upload Protocol"));
  EXPECT_FALSE(Has(door.raw(), "Start your transfer now!"));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(b.Exists("BBS/LOST.ZIP"));
  EXPECT_FALSE(b.Exists("BBS/dl.bat"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kTimeLimit), 60);
  const std::string why = "Uploads refused: the upload directory C:\\NOWHERE\\ does not exist or is no directory";
  EXPECT_TRUE(Has(b.Read("BBS/error.qx"), " Error: " + why + "\r\n")) << b.Read("BBS/error.qx");
  EXPECT_TRUE(Has(b.Read("BBS/SYSTEM.LOG"), "  RA01  " + why + "\r\n")) << b.Read("BBS/SYSTEM.LOG");
}

// An "O" protocol is judged by the time the run took: a file that needs
// less than a minute still needs one whole minute on the clock, so an
// upload that ends within the same minute is not sent, not listed, not
// credited. (Real time: the run ends long before the first minute is up.)
TEST(UploadTest, OtherProtocolEndingTooFastIsNotSent) {
  UploadBbs b;
  b.bbs.config[12] = "2";
  b.bbs.protocols += "\"U\",\"O\",\"Zmodem timed\",1,\"qelmo-xfer rz -b\",\"O\",100\r\n";
  b.Write();
  TempDir caller;
  caller.Write("QUICK.ZIP", Payload(3000, 4));
  DoorProcess door(b.bbs, b.Options("2024-06-01 12:00:00"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "O", {"quick"}, false));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "QUICK.ZIP"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(NotSentThenReturn(door));
  EXPECT_FALSE(b.Exists("UPLOADS/FILES.BBS"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kTimeLimit), 60);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
}

// The demo BBS as shipped (its protocols, its one-signature database, its
// private-upload question) with the demo caller on a line: the two sample
// files go up in one batch; the clean one is listed, the other caught.
TEST(DemoUploadTest, TheSampleFilesOnTheDemoBbs) {
  TempDir demo;
  ASSERT_TRUE(MakeDemoBbs(demo, true));
  DoorOptions options = DemoCallerOptions(demo);
  options.environment.emplace_back("QELMO_CLAMAV_DB", demo.Path("c/CLAMAV"));
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"clean.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "CLEAN.TXT", "INFECTED.TXT"}, demo.Path("c/SAMPLES")), 0)
      << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Is this a Private upload for Sysop Only? Y/N>")) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Enter Description For CLEAN.TXT")) << door.raw();
  door.Send("A clean sample\r");
  ASSERT_TRUE(door.WaitForText("Virus Detected in")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(demo.Read("c/UPLOADS/CLEAN.TXT"), demo.Read("c/SAMPLES/CLEAN.TXT"));
  const std::string list = demo.Read("c/UPLOADS/FILES.BBS");
  EXPECT_TRUE(Has(list, "CLEAN.TXT    [0] A clean sample\r\n")) << list;
  EXPECT_FALSE(Has(list, "INFECTED")) << list;
  EXPECT_FALSE(demo.Exists("c/UPLOADS/INFECTED.TXT"));
  EXPECT_TRUE(Has(demo.Read("c/BBS/SYSTEM.LOG"), "Virus Detected!"));
}

// a.txt and A.TXT in one batch, the second carrying the signature: each is
// stored under a name of its own and checked itself, so the infected one is
// caught and the clean one listed.
TEST(HostileBatchTest, CaseTwinsInOneBatchAreEachCheckedThemselves) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // virus check
  b.Write();
  b.bbs.dir().Write("UPLOADS/FILES.BBS", "");
  TempDir caller;
  caller.Write("one/a.txt", "a clean text\r\n");
  caller.Write("two/A.TXT", b.marker);
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "one/a.txt", "two/A.TXT"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For")) << door.raw() << door.StderrText();
  door.Send("Clean\r");
  ASSERT_TRUE(door.WaitForText("Virus Detected in")) << door.raw() << door.StderrText();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::vector<std::string> uploads = DirectoryEntries(b.bbs.dir().Path("UPLOADS"));
  EXPECT_EQ(uploads, (std::vector<std::string>{"A~1.TXT.VIR", "FILES.BBS", "PRIVATE", "a.txt"})) << door.raw();
  EXPECT_EQ(b.Read("UPLOADS/a.txt"), "a clean text\r\n");
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "a.txt        [0] Clean\r\n");
  EXPECT_TRUE(Has(b.Read("BBS/SYSTEM.LOG"), "Virus Detected! C:\\UPLOADS\\A~1.TXT")) << b.Read("BBS/SYSTEM.LOG");
}

// A hang-up at "Start your transfer now!", before a byte of the protocol:
// the door ends, nothing is stored, counted or logged as an upload.
TEST(HostileBatchTest, AHangUpAtTheStartOfTheTransferLeavesNothing) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // virus check
  b.Write();
  b.bbs.dir().Write("UPLOADS/FILES.BBS", "");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_EQ(DirectoryEntries(b.bbs.dir().Path("UPLOADS")), (std::vector<std::string>{"FILES.BBS", "PRIVATE"}));
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_FALSE(Has(b.Read("BBS/SYSTEM.LOG"), "Upload")) << b.Read("BBS/SYSTEM.LOG");
}

}  // namespace
}  // namespace qelmo
