// End-to-end: downloads from the real qelmo-ra (and qelmoq) on a fixture BBS,
// the caller on a socketpair running real lrzsz rz on its end of the line.
// Both protocol kinds (the transfer-log protocol through qelmo-xfer and the
// exit-code protocol through "dl.bat"), the accounting in FILES.BBS,
// EXITINFO.BBS, the system log and "Download.log", the refusals, the tape
// restore, hostile names, and drivers that must be ended.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/demo_bbs.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

// The tests drive the real door from outside: they set up a BBS in a temporary directory, start
// the door on it, play the caller by waiting for its text and sending keys, and run a real
// receiver on the line where a transfer is due. What was sent and accounted is then read from
// files: the caller's directory, the lists, the logs and the BBS's record. Settings in config,
// record, protocols and drop_lines go in before Write puts the BBS on disk, and the door starts
// last. Waiting for a prompt before typing keeps a key from landing at the wrong question.
constexpr const char* kPrompt = " Choice ";

// Processes whose command line mentions `text` (a fixture's unique path):
// none may outlive the door.
int ProcessesMentioning(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  // Without /proc the count is 0, so a test that first expects a running driver fails there and
  // does not take the later 0 as proof that the driver ended.
  if (proc == nullptr) return 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    // The test program is not one of the door's programs, so it is left out whatever its own
    // arguments hold.
    if (std::to_string(getpid()) == e->d_name) continue;
    // Arguments in cmdline are separated by NUL bytes, which a std::string search passes over. A
    // process that ends between the directory read and this open yields an empty text and is not
    // counted, and neither is a zombie, whose cmdline is empty.
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

// The fixture with hot keys, the two Zmodem protocols and three files in
// the utilities area.
struct DownloadBbs {
  FixtureBbs bbs;
  // The record length picks the layout of EXITINFO.BBS: RemoteAccess by default, QuickBBS for the
  // test that runs qelmoq. The settings made here are only in memory until Write, so a test can
  // still change them.
  explicit DownloadBbs(int record_length = kExitInfoLengthRemoteAccess) : bbs(record_length) {
    bbs.config[11] = "E";  // hot keys
    // Z runs sz through qelmo-xfer, takes up to 30 files and is judged by the transfer log ("D").
    // S runs sz directly, takes one file and is judged by the exit code ("E"), so the two cover
    // both ways the door learns what was sent.
    bbs.protocols =
        "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n"
        "\"D\",\"S\",\"Zmodem single\",1,\"sz -b\",\"E\",95\r\n"
        "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
  }
  // Call this once the settings are final and before the door starts. It writes its own FILES.BBS
  // for the utilities, so a test that needs another list, or more files, writes them after this
  // call.
  void Write() {
    bbs.Write();
    // The entries cover the counter forms the door has to update: square brackets, angle brackets,
    // a text that is no number, and one file listed twice. OTHER.ZIP has no file behind it and its
    // 3 must stay as it is.
    bbs.dir().Write("FILES/UTILS/FILES.BBS",
                    "UTIL.ZIP     [0] Space game\r\n"
                    "TOOL.ZIP     [41] A tool\r\n"
                    "DISK.ZIP     <7> Disk helper\r\n"
                    "UTIL.ZIP     [new] Second entry of the same file\r\n"
                    "OTHER.ZIP    [3] Not downloaded\r\n");
    // The sizes are no multiples of 1024, so the tests can tell whether kilobytes are rounded down
    // file by file: 20000 gives 19, 30000 gives 29 and 5000 gives 4.
    bbs.dir().Write("FILES/UTILS/UTIL.ZIP", Payload(20000, 1));
    bbs.dir().Write("FILES/UTILS/TOOL.ZIP", Payload(30000, 2));
    bbs.dir().Write("FILES/UTILS/DISK.ZIP", Payload(5000, 3));
    bbs.dir().Write("FILES/FREE/FREE.TXT", Payload(3000, 4));
  }
  // The name is relative to the fixture's root directory, so a file of the BBS directory is read
  // as BBS/DL.LST.
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
};

// D, the protocol, then the names typed one by one and an empty one.
::testing::AssertionResult StartDownload(DoorProcess& door, const std::string& protocol,
                                         const std::vector<std::string>& names, bool finish_names = true) {
  // The door must be at its main menu. A failed wait comes back as a failed assertion result
  // carrying the screen output, so the caller's ASSERT_TRUE reports it at the test's own line.
  door.Send("D");
  // The title is waited for before the prompt because the main menu ends in the same prompt; the
  // protocol key must not be typed until the second menu is up.
  if (!door.WaitForText("Choose Your Download Protocol") || !door.WaitForText(kPrompt)) {
    return ::testing::AssertionFailure() << "no protocol menu\n" << door.raw();
  }
  door.Send(protocol);
  for (const std::string& name : names) {
    // Only the start of the prompt is matched, so the number in it may be any.
    if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "no name prompt\n" << door.raw();
    door.Send(name + "\r");
  }
  // Pass false when no further name is asked for, as with a one-file protocol that goes straight
  // on to the log-off question, or when the test itself must answer what the last name brings up,
  // such as a refusal or a tape offer.
  if (finish_names) {
    if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "no last prompt\n" << door.raw();
    door.Send("\r");
  }
  return ::testing::AssertionSuccess();
}

// The log-off question (answered N) and the start prompt, answered with
// `start` (Enter starts the transfer, A aborts it).
::testing::AssertionResult StartTransfer(DoorProcess& door, const std::string& start = "\r") {
  if (!door.WaitForText("Logoff after Download?")) return ::testing::AssertionFailure() << door.raw();
  door.Send("N");
  // After Enter at this prompt the line belongs to the driver, so the test's next step is to run
  // the receiver or to end the call. Success here says only that the key was sent, not that a
  // transfer took place.
  if (!door.WaitForText("Hit enter to start Download")) return ::testing::AssertionFailure() << door.raw();
  door.Send(start);
  return ::testing::AssertionSuccess();
}

// Splits at CR LF only. The final CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b", since
// the start then stands at 6, the size of the text. A last line without an end is kept, and an
// empty text gives no lines, so the number of lines can be used as the number of log entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Offsets at which two records differ.
std::set<size_t> Differences(const std::string& a, const std::string& b) {
  std::set<size_t> out;
  // Only the length both records share is compared; bytes past the end of the shorter one are not
  // reported.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) out.insert(i);
  }
  return out;
}

TEST(DownloadTest, BatchOfThreeThroughTheTransferLogArrivesAndIsAccounted) {
  DownloadBbs b;
  b.Write();
  TempDir caller;
  // The record as it is written to disk, kept to be compared byte by byte with what the door
  // leaves behind.
  const ExitInfoRecord before = b.bbs.record;
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // The names are typed in lower case, in full and without extension, and each must find its
  // listed .ZIP file.
  ASSERT_TRUE(StartDownload(door, "Z", {"util", "TOOL.ZIP", "DISK"}));
  ASSERT_TRUE(StartTransfer(door));
  // 20000 + 30000 + 5000 = 55000. The colour sequence stands between label and number in the raw
  // output, so it is part of the text searched for.
  EXPECT_NE(door.raw().find("Combined Transfer Size\x1b[0;1;37m 55000"), std::string::npos) << door.raw();
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Updating Download Counters...")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  // First and last occurrence are the same, so the counters were updated once for the whole batch
  // and not once a file.
  EXPECT_EQ(door.raw().find("Updating Download Counters..."), door.raw().rfind("Updating Download Counters..."));

  EXPECT_EQ(caller.Read("UTIL.ZIP"), Payload(20000, 1));
  EXPECT_EQ(caller.Read("TOOL.ZIP"), Payload(30000, 2));
  EXPECT_EQ(caller.Read("DISK.ZIP"), Payload(5000, 3));
  // Each counter goes up by one in its own kind of bracket, "[new]" becomes 1, and both entries of
  // UTIL.ZIP are raised although the file was sent once.
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"),
            "UTIL.ZIP     [1] Space game\r\n"
            "TOOL.ZIP     [42] A tool\r\n"
            "DISK.ZIP     <8> Disk helper\r\n"
            "UTIL.ZIP     [1] Second entry of the same file\r\n"
            "OTHER.ZIP    [3] Not downloaded\r\n");
  // The copy must match the list after the update, not the list as it was before it.
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BAK"), b.Read("FILES/UTILS/FILES.BBS"));
  EXPECT_FALSE(b.bbs.BbsFileExists("DSZLOG.TXT"));
  EXPECT_EQ(b.Read("BBS/DL.LST"), "C:\\FILES\\UTILS\\UTIL.ZIP\r\nC:\\FILES\\UTILS\\TOOL.ZIP\r\nC:\\FILES\\UTILS\\DISK.ZIP\r\n");

  // The file is cut to the length of the first record, so the comparison below covers exactly the
  // bytes the fixture wrote.
  ExitInfoRecord after{b.bbs.ReadBbsFile("EXITINFO.BBS").substr(0, before.bytes.size())};
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloads), 5 + 3);
  // Each file is rounded down on its own: 19 + 29 + 4 = 52. Rounding the total of 55000 bytes
  // instead would give 53.
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloadK), 480 + 19 + 29 + 4);
  EXPECT_EQ(GetExitField(after, ExitField16::kKToday), 300 + 19 + 29 + 4);
  // The record is shared with the BBS, so the door may change only what it accounts for: the eight
  // bytes from 379 and the eight from 352. A change at another offset would damage a field that is
  // not the door's business here.
  for (size_t at : Differences(before.bytes, after.bytes)) {
    const bool counters = at >= 379 && at < 387;
    const bool last_call = at >= 352 && at < 360;
    EXPECT_TRUE(counters || last_call) << "byte " << at << " changed";
  }

  const std::vector<std::string> log = Lines(b.bbs.ReadBbsFile("SYSTEM.LOG"));
  std::vector<std::string> downloads;
  // The system log holds lines about other events too, so the downloads are picked out before they
  // are counted.
  for (const std::string& line : log) {
    if (line.find("Download") != std::string::npos) downloads.push_back(line);
  }
  ASSERT_EQ(downloads.size(), 3u) << b.bbs.ReadBbsFile("SYSTEM.LOG");
  // The patterns leave the time of day open but fix the rest of the line, including the DOS path
  // and the real size in bytes.
  EXPECT_TRUE(std::regex_match(downloads[0], std::regex(R"(> \d\d:\d\d:\d\d  RA01 Download Zmodem C:\\FILES\\UTILS\\UTIL\.ZIP 20000 bytes)")))
      << downloads[0];
  EXPECT_TRUE(std::regex_match(downloads[2], std::regex(R"(> \d\d:\d\d:\d\d  RA01 Download Zmodem C:\\FILES\\UTILS\\DISK\.ZIP 5000 bytes)")))
      << downloads[2];
  const std::vector<std::string> own = Lines(b.Read("BBS/Download.log"));
  ASSERT_EQ(own.size(), 3u);
  EXPECT_TRUE(std::regex_match(own[1], std::regex(R"(> 01-Jun \d\d:\d\d:\d\d Zmodem C:\\FILES\\UTILS\\TOOL\.ZIP, 30000 bytes - Jane Caller)")))
      << own[1];
}

TEST(DownloadTest, ExitCodeProtocolSendsTheLastTaggedFileAndOffersTheRest) {
  // QuickBBS layout; "dl.bat" with the exit-code protocol, batch limit 1.
  DownloadBbs b(kExitInfoLengthQuickBbs);
  b.Write();
  TempDir caller;
  DoorOptions options;
  options.program = "qelmoq";
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // The batch limit is 1, so the door asks for no second name and finish_names must be false;
  // waiting for another name prompt would fail.
  ASSERT_TRUE(StartDownload(door, "S", {"TOOL"}, false));
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Updating Download Counters...")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(caller.Read("TOOL.ZIP"), Payload(30000, 2));
  // The batch file written for this protocol must be gone once the door has ended.
  EXPECT_FALSE(b.bbs.BbsFileExists("dl.bat"));
  EXPECT_NE(b.Read("FILES/UTILS/FILES.BBS").find("TOOL.ZIP     [42] A tool\r\n"), std::string::npos);
  const std::vector<std::string> own = Lines(b.Read("BBS/Download.log"));
  ASSERT_EQ(own.size(), 1u);
  // This layout has its own log form: the year in the date, no seconds, and two blanks before the
  // size. The caller's name is in Download.log but not in the system log line matched below.
  EXPECT_TRUE(std::regex_match(
      own[0], std::regex(R"(01-Jun-24 \d\d:\d\d  Download Zmodem single C:\\FILES\\UTILS\\TOOL\.ZIP,  30000 bytes Jane Caller)")))
      << own[0];
  const std::string log = b.bbs.ReadBbsFile("SYSTEM.LOG");
  EXPECT_TRUE(std::regex_search(
      log, std::regex(R"(01-Jun-24 \d\d:\d\d  Download Zmodem single C:\\FILES\\UTILS\\TOOL\.ZIP,  30000 bytes\r\n)")))
      << log;
  // 5 + 1 downloads, and 30000 bytes add 29 K.
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 29);
}

TEST(DownloadTest, ReceiverThatSkipsTheFileCountsNothing) {
  DownloadBbs b;
  b.Write();
  TempDir caller;
  caller.Write("UTIL.ZIP", "already here");  // rz skips a file it has
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"UTIL"}));
  ASSERT_TRUE(StartTransfer(door));
  // The exit status of rz is not checked, because it is 0 after a skip as well; what matters is
  // what the door concludes from the transfer log.
  door.RunOnCallerLine({"rz", "-b"}, caller.path());
  ASSERT_TRUE(door.WaitForText("File not Sent...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(caller.Read("UTIL.ZIP"), "already here");
  EXPECT_NE(b.Read("FILES/UTILS/FILES.BBS").find("UTIL.ZIP     [0] Space game"), std::string::npos);
  // The log is created by the first download counted, so after a skip there must be no file at
  // all.
  EXPECT_FALSE(b.bbs.dir().Exists("BBS/Download.log"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
}

TEST(DownloadTest, CallerHangingUpDuringASilentTransferEndsTheDriver) {
  DownloadBbs b;
  b.Write();
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"UTIL"}));
  ASSERT_TRUE(StartTransfer(door));
  // The driver's first header arrives; the caller's program never answers.
  ASSERT_TRUE(door.WaitForText("**\x18" "B00")) << door.raw();
  // This shows that the driver is running and can be found by the fixture's path; without it the 0
  // expected below could also mean that it was never found.
  EXPECT_GT(ProcessesMentioning(b.bbs.Root()), 0);
  door.HangUp();
  // WaitForExit gives -1 when the door is still running after 20 seconds. The exit code itself is
  // left open, since the call ended by a hang-up.
  EXPECT_NE(door.WaitForExit(20000), -1);
  EXPECT_EQ(ProcessesMentioning(b.bbs.Root()), 0);
  EXPECT_NE(b.Read("FILES/UTILS/FILES.BBS").find("UTIL.ZIP     [0] Space game"), std::string::npos);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
}

TEST(DownloadTest, SessionTimeRunningOutDuringASilentTransferEndsTheDriver) {
  DownloadBbs b;
  b.bbs.drop_lines[11] = "4";  // minutes left
  b.Write();
  DoorOptions options;
  // The x60 makes the door's clock run sixty times as fast, so the four minutes left pass in about
  // four seconds, well inside the 30 seconds waited for below.
  options.test_clock = "2024-06-01 12:00:00x60";
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"DISK"}));
  ASSERT_TRUE(StartTransfer(door));
  // The literal is in two parts because a hex escape takes every hex digit that follows: written
  // together, \x18B00 would be one character with a value too large.
  ASSERT_TRUE(door.WaitForText("**\x18" "B00")) << door.raw();
  ASSERT_TRUE(door.WaitForText("TIME LIMIT EXCEEDED", 30000)) << door.raw();
  EXPECT_NE(door.WaitForExit(20000), -1);
  EXPECT_EQ(ProcessesMentioning(b.bbs.Root()), 0);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
}

TEST(DownloadTest, HostileTypedNamesFindNothing) {
  DownloadBbs b;
  b.bbs.config[18] = "E";  // tape on: a hostile name must not reach the tape offer either
  b.Write();
  // A real file at the place the typed paths point to: if one of them got out of the file areas,
  // there would be something to find.
  b.bbs.dir().Write("BBS/SECRET.ZIP", "the BBS's own file");
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  // The names try a parent path with a wildcard, a drive letter, a path from the root, forward
  // slashes and bare dots. The prompt must still say # 1 each time, which shows that nothing was
  // tagged.
  for (const char* name : {"..\\BBS\\*.*", "C:SECRET.ZIP", "\\BBS\\SECRET", "../BBS/SECR*", ".."}) {
    ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << door.raw();
    door.Send(std::string(name) + "\r");
    ASSERT_TRUE(door.WaitForText("End Of File Search....")) << name << "\n" << door.raw();
  }
  ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  // The blank after the name is how an offer goes on, as in "DISK.ZIP  5000 Bytes", so the name
  // the caller typed does not match by itself.
  EXPECT_EQ(door.raw().find("SECRET.ZIP "), std::string::npos);
  EXPECT_EQ(door.raw().find("Retrieve File from Tape"), std::string::npos);
}

// Types the names of one request; each name's own prompt is waited for.
void TypeNames(DoorProcess& door, const std::vector<std::string>& names) {
  // ASSERT_TRUE returns from the function it stands in, which is why this helper returns nothing.
  // A failed wait ends only the helper and marks the test failed; the test body runs on. An empty
  // name ends the request.
  for (const std::string& name : names) {
    ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
    door.Send(name + "\r");
  }
}

TEST(DownloadTest, DailyLimitRefusalRetryFreeFileAndAbort) {
  DownloadBbs b;
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 30);  // a new day: 30 K left
  b.Write();
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // UTIL.ZIP takes about 19 of the 30 K. TOOL.ZIP would bring that to about 48 and is refused,
  // while DISK.ZIP brings it to about 24 and still fits.
  ASSERT_TRUE(StartDownload(door, "Z", {"UTIL", "TOOL"}, false));
  ASSERT_TRUE(door.WaitForText("Sorry, This File Will Exceed Your Daily Download Limit..")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("Enter Filename # 2 >")) << door.raw();  // the same number again
  door.Send("DISK\r");
  // 20000 + 5000: the refused file has left nothing in the total.
  ASSERT_TRUE(door.WaitForText("Combined Transfer Size\x1b[0;1;37m 25000")) << door.raw();
  TypeNames(door, {"FREE.TXT"});
  ASSERT_TRUE(door.WaitForText("This is a free file! It will not be counted against your D/L limits!")) << door.raw();
  TypeNames(door, {""});
  ASSERT_TRUE(StartTransfer(door, "A"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  // The list of files is on disk even though the transfer was aborted at the start prompt. It
  // holds the free file but not the refused one, and the download count below stays at 5.
  EXPECT_EQ(b.Read("BBS/DL.LST"),
            "C:\\FILES\\UTILS\\UTIL.ZIP\r\nC:\\FILES\\UTILS\\DISK.ZIP\r\nC:\\FILES\\FREE\\FREE.TXT\r\n");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
}

TEST(DownloadTest, RatioRefusalAppliesFromTheConfiguredDownloadCount) {
  // With 5 downloads behind the caller, a threshold of 3 means the ratio already applies, and a
  // threshold of 6 means it does not yet.
  for (const char* before_check : {"3", "6"}) {
    DownloadBbs b;
    SetExitField(b.bbs.record, ExitField16::kDownloadK, 2000);  // ratio 16, above the configured 10
    b.bbs.config[7] = before_check;                               // the caller has 5 downloads
    b.Write();
    DoorProcess door(b.bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    // The free file comes first because it must pass even for a caller over the ratio; only
    // UTIL.ZIP can be refused.
    ASSERT_TRUE(StartDownload(door, "Z", {"FREE.TXT", "UTIL"}, false));
    if (std::string(before_check) == "3") {
      ASSERT_TRUE(door.WaitForText("Sorry Your Upload/Download Ratio has been exceeded, Upload a few good programs!"))
          << door.raw();
      ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
      door.Send("\r");
    } else {
      ASSERT_TRUE(door.WaitForText("Combined Transfer Size")) << door.raw();
      TypeNames(door, {""});
      ASSERT_TRUE(StartTransfer(door, "A"));
    }
    // Both ways lead here, but the refused caller gets back to the menu without being asked for
    // another name.
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("R");
    EXPECT_EQ(door.WaitForExit(), 0);
    // The free file was accepted either way.
    EXPECT_NE(door.raw().find("This is a free file!"), std::string::npos) << before_check;
  }
}

TEST(DownloadTest, NotEnoughTimeAndWildcardOffers) {
  DownloadBbs b;
  b.bbs.drop_lines[11] = "10";
  b.Write();
  const std::string big = b.bbs.dir().Write("FILES/UTILS/HUGE.ZIP", "");
  // Only the size matters, since the file is never sent; truncate sets it without writing the
  // data.
  ASSERT_EQ(truncate(big.c_str(), 300000), 0);  // 25 minutes at 2400
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"HUGE"}, false));
  ASSERT_TRUE(door.WaitForText("Sorry, not enough time left for this File...")) << door.raw();
  door.Send("\r");
  TypeNames(door, {"*.ZIP"});
  ASSERT_TRUE(door.WaitForText("Searching For \x1b[0;1;37m*.ZIP")) << door.raw();
  // The matches come in the order of their names, DISK, HUGE, TOOL, UTIL, and not in the order of
  // the list. HUGE.ZIP is offered again although it was refused for time a moment ago.
  ASSERT_TRUE(door.WaitForText("DISK.ZIP  5000 Bytes")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" >")) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("HUGE.ZIP  300000 Bytes")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" >")) << door.raw();
  door.Send("x");  // any other key: the next match at once
  ASSERT_TRUE(door.WaitForText("TOOL.ZIP  30000 Bytes")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" >")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Combined Transfer Size\x1b[0;1;37m 30000")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Enter Filename # 2 >")) << door.raw();
  ASSERT_TRUE(door.WaitForText("UTIL.ZIP  20000 Bytes")) << door.raw();  // the same search goes on
  ASSERT_TRUE(door.WaitForText(" >")) << door.raw();
  // Q ends the search and leads back to the name prompt with TOOL.ZIP still tagged, so the empty
  // name that follows finishes a request of one file.
  door.Send("Q");
  TypeNames(door, {""});
  ASSERT_TRUE(StartTransfer(door, "A"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(b.Read("BBS/DL.LST"), "C:\\FILES\\UTILS\\TOOL.ZIP\r\n");
}

TEST(DownloadTest, OneFileProtocolWithThreeTagsSendsTheLastAndOffersTheRest) {
  DownloadBbs b;
  b.Write();
  TempDir caller;
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(door.WaitForText(" RemTime:")) << door.raw();
  // Each T raises the count, so the cursor must have gone on to the next row by itself; a second T
  // on the same row would not give a second tag. The rows tagged are UTIL, TOOL and DISK.
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(door.WaitForText(";1H")) << door.raw();
    door.Send("T");
    ASSERT_TRUE(door.WaitForText(" Tags: " + std::to_string(n) + " ")) << door.raw();
  }
  door.Send("D");
  // The file tagged last goes first. Y after DISK.ZIP brings the protocol menu up again for the
  // two files left, and N after TOOL.ZIP leaves UTIL.ZIP unsent, so the count ends at 5 + 2 = 7.
  for (const char* expected : {"DISK.ZIP", "TOOL.ZIP"}) {
    ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol")) << door.raw();
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("S");
    ASSERT_TRUE(door.WaitForText("Download Tagged files? Y/N>")) << door.raw();
    door.Send("Y");
    ASSERT_TRUE(StartTransfer(door));
    EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
    EXPECT_TRUE(caller.Exists(expected)) << expected;
    ASSERT_TRUE(door.WaitForText("You have more tagged files, D/L them now? Y/N>")) << door.raw();
    door.Send(std::string(expected) == "DISK.ZIP" ? "Y" : "N");
  }
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(caller.Exists("UTIL.ZIP"));
  EXPECT_EQ(caller.Read("DISK.ZIP"), Payload(5000, 3));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 7);
}

TEST(DownloadTest, TenMegabyteFileIsAccountedAtItsRealSize) {
  DownloadBbs b;
  // The daily limit and the time, which stands both in the record and in the drop file, are raised
  // so that neither refuses a file this large.
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 30000);
  SetExitField(b.bbs.record, ExitField16::kTimeLimit, 2000);
  b.bbs.drop_lines[11] = "2000";
  b.Write();
  b.bbs.dir().Write("FILES/UTILS/BIG.ZIP", Payload(10 * 1024 * 1024, 9));
  b.bbs.dir().Write("FILES/UTILS/FILES.BBS", "BIG.ZIP      [0] Ten megabytes\r\n");
  TempDir caller;
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"BIG"}));
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  // Compared with EXPECT_TRUE, so that a difference does not print ten megabytes of data.
  EXPECT_TRUE(caller.Read("BIG.ZIP") == Payload(10 * 1024 * 1024, 9));
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "BIG.ZIP      [1] Ten megabytes\r\n");
  // 10485760 bytes are exactly 10240 K.
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 10240);
  EXPECT_NE(b.bbs.ReadBbsFile("SYSTEM.LOG").find("C:\\FILES\\UTILS\\BIG.ZIP 10485760 bytes"), std::string::npos);
}

TEST(DownloadTest, TapeRestoreFoundNotFoundAndNotListed) {
  DownloadBbs b;
  // The command copies from ARCHIVE into TAPE, so a file put into ARCHIVE is on the tape and one
  // that is missing there is not.
  b.bbs.config[17] = "cp C:\\ARCHIVE\\F$C:\\TAPE\\";
  b.bbs.config[18] = "E";
  b.Write();
  b.bbs.dir().Write("FILES/UTILS/FILES.BBS",
                    "OLD.ZIP      [2] Only on tape\r\n"
                    "GONE.ZIP     [0] Listed, lost\r\n");
  b.bbs.dir().Write("ARCHIVE/OLD.ZIP", Payload(7000, 5));
  TempDir caller;
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // Three outcomes follow in turn: NOPE is in no list, GONE is listed but not on the tape, and OLD
  // is both. Only the first returns to the name prompt without waiting for Enter.
  ASSERT_TRUE(StartDownload(door, "Z", {"NOPE"}, false));
  ASSERT_TRUE(door.WaitForText("Retrieve File from Tape Drive Y/N ? ")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("File not Listed in directory!")) << door.raw();
  TypeNames(door, {"GONE"});
  ASSERT_TRUE(door.WaitForText("Retrieve File from Tape Drive Y/N ? ")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("File not found on Tape!")) << door.raw();
  door.Send("\r");
  TypeNames(door, {"OLD"});
  ASSERT_TRUE(door.WaitForText("Retrieve File from Tape Drive Y/N ? ")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Returned from Tape Backup")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Re-Enter Filename, Restore Was successful")) << door.raw();
  EXPECT_TRUE(b.bbs.dir().Exists("TAPE/OLD.ZIP"));
  // temp.lst records what was restored. After the session both it and the restored copy in TAPE
  // must be gone, as checked below.
  EXPECT_EQ(b.bbs.ReadBbsFile("temp.lst"), "OLD.ZIP\r\n");
  door.Send("\r");
  // A restore only brings the file back; it tags nothing, so the name has to be typed again.
  TypeNames(door, {"OLD", ""});
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(caller.Read("OLD.ZIP"), Payload(7000, 5));
  EXPECT_FALSE(b.bbs.dir().Exists("TAPE/OLD.ZIP"));
  EXPECT_FALSE(b.bbs.BbsFileExists("temp.lst"));
  const std::string log = b.bbs.ReadBbsFile("SYSTEM.LOG");
  EXPECT_TRUE(std::regex_search(log, std::regex(R"((^|\r\n)01-Jun-24 \d\d:\d\d  Attempted Tape Restore of GONE\.ZIP\r\n)")))
      << log;
  EXPECT_NE(log.find("Download Zmodem C:\\TAPE\\OLD.ZIP 7000 bytes"), std::string::npos) << log;
  // An unlisted name is turned down before the tape is tried, so no attempt is logged, unlike for
  // GONE.ZIP.
  EXPECT_EQ(log.find("Tape Restore of NOPE"), std::string::npos);
}

TEST(DownloadTest, LogOffAfterTheDownloadWhenAsked) {
  DownloadBbs b;
  b.Write();
  TempDir caller;
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "S", {"DISK"}, false));
  ASSERT_TRUE(door.WaitForText("Logoff after Download?")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Hit enter to start Download")) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Logoff in 15 secs")) << door.raw();
  // L logs off at once, without sitting out the fifteen seconds.
  door.Send("L");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(caller.Read("DISK.ZIP"), Payload(5000, 3));
  // The text is matched in the log's own spelling.
  EXPECT_NE(b.bbs.ReadBbsFile("SYSTEM.LOG").find("Normal Loggoff from Qelmo"), std::string::npos);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
}

TEST(DownloadTest, ReceiverStoppingMidFileThenHangUpCountsNothing) {
  DownloadBbs b;
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 30000);
  SetExitField(b.bbs.record, ExitField16::kTimeLimit, 2000);
  b.bbs.drop_lines[11] = "2000";
  b.Write();
  const std::string big = b.bbs.dir().Write("FILES/UTILS/BIG.ZIP", "");
  // The file must be large enough for the receiver to be killed while data is still on its way.
  ASSERT_EQ(truncate(big.c_str(), 16L * 1024 * 1024), 0);
  b.bbs.dir().Write("FILES/UTILS/FILES.BBS", "BIG.ZIP      [0] Big\r\n");
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"BIG"}));
  ASSERT_TRUE(StartTransfer(door));
  // The caller's receiver is killed once part of the file has arrived;
  // then the caller hangs up.
  TempDir caller;
  // A background command of a non-interactive shell gets /dev/null as its input, so the line is
  // first kept as descriptor 3 and then given to rz explicitly. The loop waits until the file has
  // its first bytes before the kill.
  door.RunOnCallerLine(
      {"sh", "-c", "exec 3<&0; rz -b <&3 & p=$!; while [ ! -s BIG.ZIP ]; do sleep 0.01; done; kill -9 $p; wait $p; exit 0"},
      caller.path());
  // More than nothing and less than everything: the cut did fall within the file.
  EXPECT_GT(caller.Read("BIG.ZIP").size(), 0u);
  EXPECT_LT(caller.Read("BIG.ZIP").size(), 16u * 1024 * 1024);
  EXPECT_GT(ProcessesMentioning(b.bbs.Root()), 0);
  door.HangUp();
  EXPECT_NE(door.WaitForExit(20000), -1);
  EXPECT_EQ(ProcessesMentioning(b.bbs.Root()), 0);
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "BIG.ZIP      [0] Big\r\n");
  EXPECT_FALSE(b.bbs.dir().Exists("BBS/Download.log"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
}

// A download cut part way, then asked for again by a receiver that resumes
// (rz -r, as SyncTERM does): the sender sends only the rest, the file
// arrives whole, and it is counted, charged and logged once, at its size.
TEST(DownloadTest, DownloadCutThenResumedSendsTheRestAndCountsOnce) {
  DownloadBbs b;
  SetExitField(b.bbs.record, ExitField16::kDailyDownloadLimit, 30000);
  SetExitField(b.bbs.record, ExitField16::kTimeLimit, 2000);
  b.bbs.drop_lines[11] = "2000";
  b.Write();
  // Five megabytes lie between the cut and the end, so the receiver, looked at every hundredth of
  // a second, can be stopped before it has the whole file.
  constexpr size_t kSize = 6 * 1024 * 1024;
  constexpr size_t kCutAfter = 1024 * 1024;
  const std::string payload = Payload(kSize, 7);
  b.bbs.dir().Write("FILES/UTILS/BIG.ZIP", payload);
  b.bbs.dir().Write("FILES/UTILS/FILES.BBS", "BIG.ZIP      [0] Big\r\n");
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartDownload(door, "Z", {"BIG"}));
  ASSERT_TRUE(StartTransfer(door));
  // The caller's receiver is killed once a megabyte has arrived; the
  // caller's terminal then cancels the session.
  TempDir caller;
  // A file that does not exist yet counts as 0 bytes, so the loop also covers the time before rz
  // creates it.
  door.RunOnCallerLine({"sh", "-c",
                        "exec 3<&0; rz -b <&3 & p=$!; "
                        "while [ \"$(stat -c %s BIG.ZIP 2>/dev/null || echo 0)\" -lt " +
                            std::to_string(kCutAfter) +
                            " ]; do sleep 0.01; done; kill -9 $p; wait $p; exit 0"},
                       caller.path());
  const size_t first_part = caller.Read("BIG.ZIP").size();
  // The rest of the test rests on a true partial file, so both bounds are fatal if they do not
  // hold.
  ASSERT_GE(first_part, kCutAfter);
  ASSERT_LT(first_part, kSize);
  // A run of CAN characters is how Zmodem cancels a session; the backspaces after it wipe them
  // from a screen that shows them.
  door.Send(std::string(10, '\x18') + std::string(10, '\b'));
  ASSERT_TRUE(door.WaitForText("File not Sent...", 60000)) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  // The cut transfer must leave no trace in the counters, or the resumed one would be the second
  // count for the same file.
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "BIG.ZIP      [0] Big\r\n");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);

  ASSERT_TRUE(StartDownload(door, "Z", {"BIG"}));
  ASSERT_TRUE(StartTransfer(door));
  // -r makes rz go on from the partial file, and -vv makes it print the byte counts that are read
  // below.
  ASSERT_EQ(door.RunOnCallerLine({"rz", "-b", "-r", "-vv"}, caller.path()), 0) << door.CallerStderr().substr(0, 2000);
  ASSERT_TRUE(door.WaitForText("Updating Download Counters...")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_TRUE(caller.Read("BIG.ZIP") == payload) << caller.Read("BIG.ZIP").size();
  // The receiver asked for the rest only: its first count of bytes
  // received (one a block) starts where the cut file ended.
  const std::string said = door.CallerStderr();
  const size_t count_at = said.find("Bytes received: ");
  ASSERT_NE(count_at, std::string::npos) << said.substr(0, 2000);
  // The label is 16 characters long, so the number starts right after it. A file cut at 1048576
  // bytes must show a first count of at least 983040, where a start from the beginning would show
  // a small one. The cut file has at least a megabyte, so the subtraction cannot go below zero.
  EXPECT_GE(std::stoull(said.substr(count_at + 16)), first_part - 64 * 1024) << said.substr(0, 2000);
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "BIG.ZIP      [1] Big\r\n");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
  // 6291456 bytes are 6144 K: the whole file is charged once, not just the part sent the second
  // time.
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 6144);
  const std::vector<std::string> own = Lines(b.Read("BBS/Download.log"));
  ASSERT_EQ(own.size(), 1u) << b.Read("BBS/Download.log");
  EXPECT_NE(own[0].find("BIG.ZIP, 6291456 bytes"), std::string::npos) << own[0];
}

TEST(DemoDownloadTest, TypedFilesTapeRestoreAndViewerOnTheDemoBbs) {
  TempDir demo;
  ASSERT_TRUE(MakeDemoBbs(demo, true));  // the demo caller on a line instead of the local keyboard
  TempDir caller;
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), DemoCallerOptions(demo));
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();

  ASSERT_TRUE(StartDownload(door, "Z", {"PKZ204G", "LIST90H"}));
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  EXPECT_EQ(caller.Read("PKZ204G.ZIP"), demo.Read("c/FILES/UTILS/PKZ204G.ZIP"));
  EXPECT_EQ(caller.Read("LIST90H.ZIP"), demo.Read("c/FILES/UTILS/LIST90H.ZIP"));
  // The demo lists this file with 40 downloads, so one more makes 41.
  EXPECT_NE(demo.Read("c/FILES/UTILS/FILES.BBS").find("PKZ204G.ZIP  [41] "), std::string::npos);

  // The offline file comes back from the "tape" (tar) and downloads.
  ASSERT_TRUE(StartDownload(door, "Z", {"TAPEONLY"}, false));
  ASSERT_TRUE(door.WaitForText("Retrieve File from Tape Drive Y/N ? ")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Re-Enter Filename, Restore Was successful")) << door.raw();
  door.Send("\r");
  // The restored file is asked for again by name, and the empty name closes the request.
  TypeNames(door, {"TAPEONLY", ""});
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  EXPECT_TRUE(caller.Exists("TAPEONLY.ZIP"));
  EXPECT_FALSE(demo.Exists("c/TAPE/TAPEONLY.ZIP"));

  // The example viewer talks to the caller itself.
  door.Send("V");
  ASSERT_TRUE(door.WaitForText("Archive to view")) << door.raw();
  door.Send("pkz204g\r");
  ASSERT_TRUE(door.WaitForText("PKZIP.DOC")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Press Enter to return to Qelmo")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// Every download protocol the demo offers counts only what reached the
// caller. lrzsz's rz skips a file it already has, and sz and rz both exit 0
// all the same; through qelmo-xfer the skip is an "E" line in the transfer
// log and exit status 1, so the skipped file is neither counted nor logged.
// Xmodem has no skip: rx takes the file, and it counts.
TEST(DemoDownloadTest, EveryDemoProtocolCountsOnlyWhatArrived) {
  // Each case runs on a fresh demo BBS with a fresh caller's directory, so the counters always
  // start from the values in the table further down. An empty list of counted names means that the
  // door has to report that nothing was sent.
  struct Case {
    const char* key;
    std::vector<std::string> names;
    bool batch;                          // the door asks for more names
    std::vector<std::string> receiver;   // the caller's program
    bool caller_has_pkz;                 // the caller's receiver skips PKZ204G.ZIP
    std::vector<std::string> counted;    // names whose counter goes up
  };
  const Case cases[] = {
      {"Z", {"PKZ204G", "LIST90H"}, true, {"rz", "-b"}, true, {"LIST90H.ZIP"}},
      {"S", {"PKZ204G"}, false, {"rz", "-b"}, true, {}},
      {"Y", {"PKZ204G"}, true, {"rz"}, true, {}},  // rz takes Ymodem too; lrzsz's rb aborts on a skip
      {"X", {"PKZ204G"}, false, {"rx", "PKZ204G.ZIP"}, false, {"PKZ204G.ZIP"}},
      // And what arrives is counted, through the adapter as well.
      {"S", {"LIST90H"}, false, {"rz", "-b"}, false, {"LIST90H.ZIP"}},
      {"Y", {"LIST90H"}, true, {"rz"}, false, {"LIST90H.ZIP"}},
  };
  const std::vector<std::pair<std::string, int>> listed = {{"PKZ204G.ZIP", 40}, {"LIST90H.ZIP", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TempDir demo;
    ASSERT_TRUE(MakeDemoBbs(demo, true));
    TempDir caller;
    if (c.caller_has_pkz) caller.Write("PKZ204G.ZIP", "the caller's own copy");
    DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), DemoCallerOptions(demo));
    ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
    ASSERT_TRUE(StartDownload(door, c.key, c.names, c.batch));
    ASSERT_TRUE(StartTransfer(door));
    door.RunOnCallerLine(c.receiver, caller.path());
    if (c.counted.empty()) {
      // The result is kept and not asserted, so the counters below are still checked when the
      // message is missing. Enter is sent only when the message, which waits for it, has appeared.
      const bool said = door.WaitForText("File not Sent...");
      EXPECT_TRUE(said) << "nothing reached the caller, yet the door did not say so";
      if (said) door.Send("\r");
    }
    ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
    door.Send("R");
    EXPECT_EQ(door.WaitForExit(), 0);

    if (c.caller_has_pkz) {
      EXPECT_EQ(caller.Read("PKZ204G.ZIP"), "the caller's own copy");
    }
    const std::string list = demo.Read("c/FILES/UTILS/FILES.BBS");
    const std::string log = demo.Read("c/BBS/Download.log");
    for (const auto& [name, before] : listed) {
      const bool counted = std::find(c.counted.begin(), c.counted.end(), name) != c.counted.end();
      std::string entry = name;
      // The name is padded to 13 columns, then comes the counter: LIST90H.ZIP, listed with 7, must
      // read "LIST90H.ZIP  [8] " if it arrived and "LIST90H.ZIP  [7] " if not.
      entry.resize(13, ' ');
      entry += "[" + std::to_string(before + (counted ? 1 : 0)) + "] ";
      EXPECT_NE(list.find(entry), std::string::npos) << entry << "\n" << list;
      // This works both ways: a counted file must be named in the log and a skipped one must not.
      EXPECT_EQ(log.find(name) != std::string::npos, counted) << name << "\n" << log;
      if (counted) {
        // Only the ZIP signature is compared, because Xmodem fills up its last block and the
        // received file can be longer than the one sent.
        EXPECT_EQ(caller.Read(name).substr(0, 4), "PK\x03\x04") << name;
      }
    }
    ExitInfoRecord record;
    record.bytes = demo.Read("c/BBS/EXITINFO.BBS");
    // The demo's record starts at 5 downloads, so the first case, with two files asked for and one
    // skipped, ends at 6.
    EXPECT_EQ(GetExitField(record, ExitField16::kDownloads), 5 + static_cast<int>(c.counted.size()));
  }
}

}  // namespace
}  // namespace qelmo
