// End-to-end: a hostile caller against what the door does for telnet lines
// and batch uploads, with the real qelmo-ra on a fixture BBS, real lrzsz on
// the caller's side and real ClamAV with a signature the test writes: a
// telnet client that floods the door with requests and never reads the
// answers, an archive whose member name is a terminal escape sequence,
// names that differ only in case within one batch, and a hang-up right
// after "Start your transfer now!".
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// The CPU time a process has used, in clock ticks; -1 when unread.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = -1, stime = -1;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"); -1 when unread.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Hot keys, the virus check on, a batch upload protocol and a ClamAV
// database with one signature for `marker`.
struct ReviewBbs {
  FixtureBbs bbs;
  TempDir db;
  const std::string marker = "QELMO review marker: this exact text is the test signature.\r\n";
  ReviewBbs() {
    bbs.config[9] = "E";   // virus check
    bbs.config[11] = "E";  // hot keys
    bbs.config[22] = "D";  // no private uploads
    bbs.protocols = "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
    WriteMarkerDatabase(db, "db", marker, "Qelmo.Review.Marker");
  }
  void Write() {
    bbs.Write();
    bbs.dir().Write("UPLOADS/FILES.BBS", "");
  }
  DoorOptions Options() const {
    DoorOptions o;
    o.environment = {{"QELMO_CLAMAV_DB", db.Path("db")}};
    return o;
  }
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
  std::vector<std::string> Uploads() const { return DirectoryEntries(bbs.dir().Path("UPLOADS")); }
};


// A client that keeps asking the door to do an option it refuses (DO
// STATUS, each answered WONT STATUS) and never reads the answers: the door
// stops taking the requests once its answers back up, instead of holding
// every answer in memory, and serves the caller as usual once he reads.
TEST(HostileTelnetTest, AFloodOfRequestsWhoseAnswersAreNeverReadStaysBounded) {
  FixtureBbs bbs;
  bbs.config[11] = "E";  // hot keys
  bbs.Write();
  DoorOptions options;
  options.telnet = true;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  const long before = StatusKb(door.pid(), "VmRSS");
  ASSERT_GT(before, 0);

  // 24 MB of requests from a thread of their own: where the door applies
  // back-pressure, the writes stop until the answers are read below.
  std::string chunk;
  for (int i = 0; i < 65536; ++i) chunk += "\xff\xfd\x05";
  constexpr int kChunks = 128;
  std::atomic<int> sent{0};
  std::thread flood([&] {
    for (int i = 0; i < kChunks; ++i) {
      door.SendWire(chunk);
      sent.store(i + 1);
    }
  });
  // Not reading until the flood is through or has made no progress for a
  // while (the door has stopped taking it).
  int last = -1;
  auto since = std::chrono::steady_clock::now();
  long ticks_since = CpuTicks(door.pid());
  bool stalled = false;
  while (sent.load() < kChunks) {
    const int now_sent = sent.load();
    if (now_sent != last) {
      last = now_sent;
      since = std::chrono::steady_clock::now();
      ticks_since = CpuTicks(door.pid());
    } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(2)) {
      stalled = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const long peak_unread = StatusKb(door.pid(), "VmHWM");
  // Held back, the door waits for the caller to read; it does not spin.
  if (stalled) {
    EXPECT_LT(CpuTicks(door.pid()) - ticks_since, 50);
  }
  // Now the caller reads: the rest of the flood goes and is answered.
  while (sent.load() < kChunks) door.ReadFor(50);
  flood.join();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_LT(peak_unread - before, 8 * 1024) << "the door held the unread answers: peak " << peak_unread
                                             << " kB, at the prompt " << before << " kB";
}

// A 7z archive whose member's name is a terminal escape sequence (a window
// title and a colour), with damaged data: the check says it is damaged, and
// the tool's message naming the member reaches the sysop's side in printable
// form, never as the escape sequence itself.
TEST(HostileArchiveTest, AMemberNameNeverReachesTheSysopsTerminalRaw) {
  ReviewBbs b;
  b.Write();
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

// a.txt and A.TXT in one batch, the second carrying the signature: each is
// stored under a name of its own and checked itself, so the infected one is
// caught and the clean one listed.
TEST(HostileBatchTest, CaseTwinsInOneBatchAreEachCheckedThemselves) {
  ReviewBbs b;
  b.Write();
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

  const std::vector<std::string> uploads = b.Uploads();
  EXPECT_EQ(uploads, (std::vector<std::string>{"A~1.TXT.VIR", "FILES.BBS", "PRIVATE", "a.txt"})) << door.raw();
  EXPECT_EQ(b.Read("UPLOADS/a.txt"), "a clean text\r\n");
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "a.txt        [0] Clean\r\n");
  EXPECT_TRUE(Has(b.Read("BBS/SYSTEM.LOG"), "Virus Detected! C:\\UPLOADS\\A~1.TXT")) << b.Read("BBS/SYSTEM.LOG");
}

// A hang-up at "Start your transfer now!", before a byte of the protocol:
// the door ends, nothing is stored, counted or logged as an upload.
TEST(HostileBatchTest, AHangUpAtTheStartOfTheTransferLeavesNothing) {
  ReviewBbs b;
  b.Write();
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_EQ(b.Uploads(), (std::vector<std::string>{"FILES.BBS", "PRIVATE"}));
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  EXPECT_FALSE(Has(b.Read("BBS/SYSTEM.LOG"), "Upload")) << b.Read("BBS/SYSTEM.LOG");
}

}  // namespace
}  // namespace qelmo
