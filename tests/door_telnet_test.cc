// End-to-end: the real qelmo-ra on a telnet line ("telnet:tcp:" and
// "telnet:fd:") with the harness as the caller's telnet client (its own
// codec, Enter as CR NUL): the negotiation at connect, keys, and Zmodem
// transfers of data full of byte 255 with real lrzsz on the caller's side
// (the client relaying between its codec and sz/rz). A UTF-8 caller sees
// the door's CP437 text as UTF-8 and what he types is stored as CP437; a
// CP437 caller's accented letters are kept in a description. A client that
// floods the door with requests and never reads the answers leaves it
// bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr int kDo = 253, kWill = 251, kBinary = 0, kEchoOption = 1, kSga = 3;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Data a telnet line must not touch: every byte value, runs of 255, telnet
// commands, CR NUL and CR LF, and Zmodem's own escape byte.
std::string TelnetHostileData(size_t size) {
  const std::string base = Payload(size, 17);
  std::string out;
  const std::string pieces[] = {std::string(40, '\xff'), "\xff\xfb\x01\xff\xfd\x00", std::string("\r\0\r\n", 4),
                                "\xff\xff\xfa\x18\xff\xf0", "\x18\x18\x18", "\r\xff\r"};
  for (size_t i = 0; out.size() < size; ++i) {
    out += base.substr((i * 97) % (base.size() - 64), 64);
    out += pieces[i % 6];
    for (int b = 0; b < 256 && i % 9 == 0; ++b) out += static_cast<char>(b);
  }
  out.resize(size);
  return out;
}

struct TelnetBbs {
  FixtureBbs bbs;
  TelnetBbs() {
    bbs.config[11] = "E";  // hot keys
    bbs.config[22] = "D";  // no private uploads
    bbs.protocols =
        "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n"
        "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
  }
  void Write() {
    bbs.Write();
    bbs.dir().Write("FILES/UTILS/FILES.BBS", "DATA.BIN     [0] Hostile bytes\r\n");
    bbs.dir().Write("FILES/UTILS/DATA.BIN", TelnetHostileData(300000));
  }
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
};

DoorOptions TelnetOptions(DoorOptions::CallerLink link, const std::string& charset = "") {
  DoorOptions o;
  o.caller_link = link;
  o.telnet = true;
  if (!charset.empty()) o.environment = {{"QELMO_CHARSET", charset}};
  return o;
}

bool Asked(const DoorProcess& door, int verb, int option) {
  for (const auto& [v, o] : door.telnet()->commands()) {
    if (v == verb && o == option) return true;
  }
  return false;
}

// At connect the door asks for binary both ways, suppress-go-ahead both
// ways and its own echo; the client's Enter (CR NUL) is one key, so the
// one-key "Logoff after Download?" waits for the caller's answer instead of
// taking the NUL; the Zmodem download of 300000 bytes full of 255s and
// telnet commands arrives byte for byte through both relays.
TEST(TelnetTest, NegotiatesAtConnectAndDownloadsHostileDataWhole) {
  TelnetBbs b;
  b.Write();
  TempDir caller;
  DoorProcess door(b.bbs, TelnetOptions(DoorOptions::CallerLink::kTcp));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  EXPECT_TRUE(Asked(door, kWill, kBinary));
  EXPECT_TRUE(Asked(door, kDo, kBinary));
  EXPECT_TRUE(Asked(door, kWill, kSga));
  EXPECT_TRUE(Asked(door, kDo, kSga));
  EXPECT_TRUE(Asked(door, kWill, kEchoOption));
  EXPECT_TRUE(door.telnet()->ClientDoes(kBinary) && door.telnet()->DoorDoes(kBinary));
  EXPECT_TRUE(door.telnet()->DoorDoes(kEchoOption));
  EXPECT_EQ(door.raw().find('\xff'), std::string::npos) << "a command reached the screen";
  // Each request came once: the client's answers are not answered again.
  EXPECT_EQ(door.telnet()->commands().size(), 5u);

  door.Send("D");
  ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol") && door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
  door.Send("data.bin\r");
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(">ound Alarm >")) << door.raw();
  EXPECT_EQ(door.ReadFor(300), "") << "the NUL of CR NUL was taken as a key";
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("N\r\n")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit enter to start Download")) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  EXPECT_TRUE(caller.Read("DATA.BIN") == b.Read("FILES/UTILS/DATA.BIN")) << "the file was changed on the way";
  EXPECT_TRUE(Has(b.Read("FILES/UTILS/FILES.BBS"), "DATA.BIN     [1] Hostile bytes")) << b.Read("FILES/UTILS/FILES.BBS");
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// The upload of the same kind of data: the door's relay undoubles the
// client's 255s and takes its commands out, so rz stores the file whole; the
// description typed with CR NUL ends at the Enter, and a CP437 caller's
// accented letter (82h) is kept in it.
TEST(TelnetTest, UploadsHostileDataWholeAndKeepsACp437Accent) {
  TelnetBbs b;
  b.Write();
  TempDir caller;
  const std::string data = TelnetHostileData(200000);
  caller.Write("HOSTILE.BIN", data);
  DoorProcess door(b.bbs, TelnetOptions(DoorOptions::CallerLink::kTcp));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"hostile.bin"}, true));
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"-b", "HOSTILE.BIN"}, {{"HOSTILE.BIN", "Caf\x82 bytes"}}));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(b.Read("UPLOADS/HOSTILE.BIN") == data) << "the upload was changed on the way";
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "HOSTILE.BIN  [0] Caf\x82 bytes\r\n");
}

// A UTF-8 caller on "telnet:fd:": the area directory's box lines arrive as
// their Unicode characters, "Café" typed in UTF-8 is stored as CP437, and
// the transfer in between is not translated.
TEST(TelnetTest, Utf8CallerSeesBoxLinesAndStoresCafeAsCp437) {
  TelnetBbs b;
  b.Write();
  TempDir caller;
  const std::string data = TelnetHostileData(50000);
  caller.Write("CAFE.BIN", data);
  DoorProcess door(b.bbs, TelnetOptions(DoorOptions::CallerLink::kSocketpair, "utf-8"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("L");
  ASSERT_TRUE(door.WaitForText("File Directories")) << door.raw();
  ASSERT_TRUE(door.WaitForText(">Quit") && door.WaitForText(kPrompt)) << door.raw();
  EXPECT_TRUE(Has(door.raw(), "\u2554\u2550\u2550\u2550")) << door.raw();
  EXPECT_TRUE(Has(door.raw(), "\u2551    File Directories    \u2551")) << door.raw();
  EXPECT_FALSE(Has(door.raw(), "\xc9\xcd")) << "CP437 bytes reached a UTF-8 caller";
  door.Send("=");  // back to the menu
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  ASSERT_TRUE(StartUpload(door, "Z", {"cafe.bin"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "-b", "CAFE.BIN"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For CAFE.BIN")) << door.raw();
  door.Send("Caf\u00e9 \u4e00au lait\r");  // a character CP437 has no code for is dropped
  ASSERT_TRUE(door.WaitForText("Caf\u00e9 au lait")) << "the echo is UTF-8 too\n" << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(b.Read("UPLOADS/CAFE.BIN") == data) << "the transfer was translated";
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "CAFE.BIN     [0] Caf\x82 au lait\r\n");
}

// Without telnet, a CP437 caller's typed accents are echoed and go into the
// description as the CP437 bytes.
TEST(Cp437CallerTest, AccentInADescriptionIsKept) {
  TelnetBbs b;
  b.Write();
  TempDir caller;
  caller.Write("NOTE.TXT", Payload(3000, 5));
  DoorProcess door(b.bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"note.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "NOTE.TXT"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For NOTE.TXT")) << door.raw();
  door.Send("Cr\x8ame caf\x82\r");
  ASSERT_TRUE(door.WaitForText("Cr\x8ame caf\x82")) << "echoed as typed\n" << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(b.Read("UPLOADS/FILES.BBS"), "NOTE.TXT     [0] Cr\x8ame caf\x82\r\n");
}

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

}  // namespace
}  // namespace qelmo
