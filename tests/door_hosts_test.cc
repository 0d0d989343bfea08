// End-to-end: the real door started the way each of today's Linux BBS
// hosts starts it, from the drop files exactly as the host writes them
// (tests/fixtures/hosts), on the line as the host hands it over: a socket
// named on DOOR32.SYS line 2 (raw telnet from WWIV and Maximus NG, a
// telnet-free passthru from Synchronet), the door's own stdin and stdout
// on a pty, a QELMO_COMn setting, or none (a local session). Each run shows
// the host's name, level, minutes and graphics, lists only the areas the
// level allows and ends with 0; transfers full of byte 255 go both ways
// with real lrzsz; a DOOR.SYS gets its counters back; Synchronet's
// EXITINFO.BBS keeps what qelmoq does not read.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr const char* kHitEnter = "Hit Enter To Continue...";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(QELMO_SOURCE_DIR) + "/tests/fixtures/hosts/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Bytes a line must carry untouched: runs of 255, telnet commands, CR NUL,
// Zmodem's own escape, every byte value.
std::string HostileData(size_t size) {
  std::string out;
  const std::string pieces[] = {std::string(64, '\xff'), "\xff\xfb\x01\xff\xfd\x00", std::string("\r\0\r\n", 4),
                                "\x18\x18\x18", "\x11\x13"};
  for (size_t i = 0; out.size() < size; ++i) {
    out += pieces[i % 5];
    for (int b = 0; b < 256 && i % 7 == 0; ++b) out += static_cast<char>(b);
    out += Payload(97, static_cast<int>(i));
  }
  out.resize(size);
  return out;
}

// A board for the hosts: the host's files in its node directory NODE2
// (not in the BBS path, where nothing of the host's is), areas for level 10
// and level 40, no flag needed to transfer (these hosts hand over no
// flags), Zmodem through qelmo-xfer both ways.
struct HostBbs {
  FixtureBbs bbs;
  explicit HostBbs(int record_length = kExitInfoLengthRemoteAccess) : bbs(record_length) {
    bbs.config[8] = "XX";   // download flag: none needed
    bbs.config[11] = "E";   // hot keys
    bbs.config[22] = "D";   // no private uploads
    bbs.write_drop = false;
    bbs.write_record = false;
    bbs.areas += "\"C:\\FILES\\MEMBERS\",\"Members Only\",40,\"XX\",\"N\"\r\n";
    bbs.protocols =
        "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n"
        "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
  }
  // Writes the board and copies the host's files from `folder`.
  void Write(const std::string& folder, const std::vector<std::string>& files) {
    bbs.Write();
    bbs.dir().Write("FILES/MEMBERS/FILES.BBS", "SECRET.TXT   [0] For members\r\n");
    bbs.dir().Write("FILES/UTILS/FILES.BBS", "DATA.BIN     [0] Hostile bytes\r\n");
    bbs.dir().Write("FILES/UTILS/DATA.BIN", HostileData(120000));
    for (const std::string& f : files) bbs.dir().Write("NODE2/" + f, Fixture(folder + "/" + f));
  }
  void Edit(const std::string& file, std::string (*edit)(std::string)) {
    if (edit != nullptr) bbs.dir().Write("NODE2/" + file, edit(Read("NODE2/" + file)));
  }
  std::string Node(const std::string& name) const { return bbs.dir().Path("NODE2/" + name); }
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
};

enum class Line {
  kHandedSocket,  // DOOR32.SYS line 2: the socketpair at descriptor 5, no QELMO_COM1
  kHandedStdio,   // DOOR32.SYS line 2 "-1": the pty as stdin and stdout, no QELMO_COM1
  kCom1Socket,    // QELMO_COM1=fd:N (telnet: with the telnet client)
  kCom1Stdio,     // QELMO_COM1=stdio on the pty
  kCom5Socket,    // the socketpair at descriptor 5 and QELMO_COM5=[telnet:]fd:5 (Maximus NG's COM<fd>)
  kLocal,         // COM0 or DOOR32.SYS type 0 handle 0: the door on the sysop's pty
};

struct HostCase {
  const char* name;
  const char* folder;
  std::vector<std::string> files;  // the first is the drop file
  Line line;
  bool telnet = false;             // the harness is a telnet client on the line
  const char* telnet_setting = nullptr;  // QELMO_TELNET
  bool by_argument = false;        // --drop-file instead of QELMO_DROP_FILE
  const char* program = "qelmo-ra";
  int record_length = kExitInfoLengthRemoteAccess;
  // What the caller sees.
  const char* shown_name = "";
  int minutes = 0;                 // seconds left / 60; the menu shows this or one more
  bool ansi = true;
  bool level_40 = true;            // the Members area is listed
  const char* downloads = "";      // "Number of Downloads = ..." as the statistics show it
  const char* daily = "";          // "You may D/L ... More K"
  // A variant: the drop file as the host would write it for another caller.
  std::string (*edit)(std::string) = nullptr;
};

// `text` with line `n` (1-based, as split at LF) replaced by `value`, its
// line end kept.
std::string WithLine(std::string text, int n, const std::string& value) {
  size_t begin = 0;
  for (int i = 1; i < n; ++i) begin = text.find('\n', begin) + 1;
  size_t end = text.find('\n', begin);
  if (end > begin && text[end - 1] == '\r') --end;
  return text.replace(begin, end - begin, value);
}
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

DoorOptions OptionsFor(const HostBbs& b, const HostCase& c) {
  DoorOptions o;
  o.program = c.program;
  o.telnet = c.telnet;
  const std::string drop = b.Node(c.files[0]);
  if (c.by_argument) {
    o.arguments = {"Qelmo.cnf", "--drop-file", drop};
  } else {
    o.environment.emplace_back("QELMO_DROP_FILE", drop);
  }
  if (c.telnet_setting != nullptr) o.environment.emplace_back("QELMO_TELNET", c.telnet_setting);
  switch (c.line) {
    case Line::kHandedSocket:
      o.line_from_drop_file = true;
      break;
    case Line::kHandedStdio:
      o.caller_link = DoorOptions::CallerLink::kStdioPty;
      o.line_from_drop_file = true;
      break;
    case Line::kCom1Socket:
      break;
    case Line::kCom1Stdio:
      o.caller_link = DoorOptions::CallerLink::kStdioPty;
      break;
    case Line::kCom5Socket:
      o.line_from_drop_file = true;
      o.environment.emplace_back("QELMO_COM5", std::string(c.telnet ? "telnet:" : "") + "fd:5");
      break;
    case Line::kLocal:
      o.local_pty = true;
      break;
  }
  return o;
}

class HostStartTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostStartTest, StartsShowsTheCallerListsByLevelAndEndsWithZero) {
  const HostCase& c = GetParam();
  HostBbs b(c.record_length);
  b.Write(c.folder, c.files);
  b.Edit(c.files[0], c.edit);
  const std::string drop_before = b.Read("NODE2/" + c.files[0]);
  DoorProcess door(b.bbs, OptionsFor(b, c));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  const std::string shown = c.line == Line::kLocal ? door.screen().Text() : door.raw();

  // The minutes, in colour or not.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(shown, m, std::regex("Time Left: (-?[0-9]+)"))) << shown;
  const int minutes = std::stoi(m[1]);
  EXPECT_TRUE(minutes == c.minutes || minutes == c.minutes + 1) << minutes;
  if (c.line != Line::kLocal) {
    EXPECT_EQ(Has(door.raw(), "\x1b[0;1;36mTime Left:"), c.ansi) << door.raw();
  }

  // The name and the counters as the host gave them.
  door.Send("y");
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  const std::string stats = door.screen().Text();
  EXPECT_TRUE(Has(stats, std::string("The Qelmo Stats for ") + c.shown_name)) << stats;
  EXPECT_TRUE(Has(stats, std::string("Number of Downloads = ") + c.downloads)) << stats;
  EXPECT_TRUE(Has(stats, std::string("You may D/L ") + c.daily + " More K today")) << stats;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

  // The areas the level allows.
  door.Send("L");
  ASSERT_TRUE(door.WaitForText("File Directories") && door.WaitForText(">Quit") && door.WaitForText(kPrompt))
      << door.raw();
  const std::string areas = c.line == Line::kLocal ? door.screen().Text() : door.raw();
  EXPECT_TRUE(Has(areas, "Utilities")) << areas;
  EXPECT_EQ(Has(areas, "Members Only"), c.level_40) << areas;
  door.Send("=");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_FALSE(b.bbs.BbsFileExists("error.qx")) << b.Read("BBS/error.qx");
  EXPECT_EQ(door.StderrText(), "");
  if (c.files[0] == "door32.sys" || c.files[0] == "DOOR32.SYS") {
    // Read, never written, and no lock file left in the host's directory.
    EXPECT_TRUE(b.Read("NODE2/" + c.files[0]) == drop_before);
    EXPECT_FALSE(b.bbs.dir().Exists("NODE2/.qelmo.lck"));
  }
}

constexpr const char* kNoCounts = "0 Files For a total of 0 K";

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostStartTest,
    ::testing::Values(
        // Synchronet: the passthru socket (no telnet), standard I/O on a pty,
        // DOOR.SYS with its counters and credit, DORINFO with EXITINFO.BBS.
        HostCase{.name = "SynchronetSocketDoor", .folder = "synchronet/socket-door", .files = {"DOOR32.SYS"},
                 .line = Line::kHandedSocket, .shown_name = "democ", .minutes = 45, .downloads = kNoCounts,
                 .daily = "any"},
        HostCase{.name = "SynchronetStdioDoor", .folder = "synchronet/stdio-door", .files = {"DOOR32.SYS"},
                 .line = Line::kHandedStdio, .by_argument = true, .shown_name = "democ", .minutes = 45,
                 .downloads = kNoCounts, .daily = "any"},
        HostCase{.name = "SynchronetDoorSys", .folder = "synchronet/door-sys", .files = {"DOOR.SYS"},
                 .line = Line::kCom1Socket, .shown_name = "democ", .minutes = 45,
                 .downloads = "20 Files For a total of 2500 K", .daily = "1000"},
        HostCase{.name = "SynchronetDorinfoWithExitinfo", .folder = "synchronet/dorinfo",
                 .files = {"DORINFO1.DEF", "EXITINFO.BBS"}, .line = Line::kCom1Socket, .by_argument = true,
                 .program = "qelmoq", .record_length = kExitInfoLengthQuickBbs, .shown_name = "Democ",
                 .minutes = 45, .downloads = "20 Files For a total of 2500 K", .daily = "1000"},
        // ENiGMA: always standard I/O on its pty; level 30; fixed minutes.
        HostCase{.name = "EnigmaDoor32", .folder = "enigma", .files = {"door32.sys"}, .line = Line::kHandedStdio,
                 .shown_name = "democ", .minutes = 546, .level_40 = false, .downloads = kNoCounts,
                 .daily = "any"},
        HostCase{.name = "EnigmaDoorSys", .folder = "enigma", .files = {"DOOR.SYS"}, .line = Line::kCom1Stdio,
                 .shown_name = "Demo Caller", .minutes = 256, .level_40 = false,
                 .downloads = "0 Files For a total of 2500 K", .daily = "any"},
        HostCase{.name = "EnigmaDorinfo", .folder = "enigma", .files = {"DORINFO2.DEF"}, .line = Line::kCom1Stdio,
                 .shown_name = "Democ", .minutes = 546, .level_40 = false, .downloads = kNoCounts,
                 .daily = "any"},
        // WWIV: the caller's own socket under comm type 0, raw telnet; line 9
        // in seconds; no daily figures.
        HostCase{.name = "WwivDoor32", .folder = "wwiv", .files = {"door32.sys"}, .line = Line::kHandedSocket,
                 .telnet = true, .shown_name = "DEMOC", .minutes = 44, .downloads = kNoCounts, .daily = "any"},
        HostCase{.name = "WwivDoorSys", .folder = "wwiv", .files = {"door.sys"}, .line = Line::kCom1Socket,
                 .telnet = true, .shown_name = "Demo Caller", .minutes = 44,
                 .downloads = "20 Files For a total of 2500 K", .daily = "any"},
        HostCase{.name = "WwivDorinfo", .folder = "wwiv", .files = {"dorinfo1.def"}, .line = Line::kCom1Socket,
                 .telnet = true, .shown_name = "Democ", .minutes = 44, .downloads = kNoCounts, .daily = "any"},
        // Maximus NG: an AF_UNIX socket with raw telnet (QELMO_TELNET=yes);
        // its DOOR.SYS and DORINFO name the descriptor as the COM port.
        HostCase{.name = "MaximusDoor32", .folder = "maximus", .files = {"door32.sys"}, .line = Line::kHandedSocket,
                 .telnet = true, .telnet_setting = "yes", .shown_name = "democ", .minutes = 46,
                 .downloads = kNoCounts, .daily = "any"},
        HostCase{.name = "MaximusDoorSys", .folder = "maximus", .files = {"Door.Sys"}, .line = Line::kCom5Socket,
                 .telnet = true, .shown_name = "democ", .minutes = 45, .downloads = kNoCounts, .daily = "any"},
        HostCase{.name = "MaximusDorinfo", .folder = "maximus", .files = {"Dorinfo1.Def"}, .line = Line::kCom5Socket,
                 .telnet = true, .shown_name = "Democ", .minutes = 46, .downloads = kNoCounts, .daily = "any"},
        // MBSE: no socket; "Use Comport" files name COM1, the others COM0.
        HostCase{.name = "MbseNativeDoor32", .folder = "mbse/native", .files = {"door32.sys"}, .line = Line::kLocal,
                 .shown_name = "democ", .minutes = 45, .downloads = kNoCounts, .daily = "any"},
        HostCase{.name = "MbseComportDoor32", .folder = "mbse/comport", .files = {"door32.sys"},
                 .line = Line::kCom1Stdio, .shown_name = "democ", .minutes = 45, .downloads = kNoCounts,
                 .daily = "any"},
        HostCase{.name = "MbseNativeDoorSys", .folder = "mbse/native", .files = {"door.sys"}, .line = Line::kLocal,
                 .shown_name = "Demo Caller", .minutes = 45, .downloads = "20 Files For a total of 2500 K",
                 .daily = "1000"},
        HostCase{.name = "MbseComportDoorSys", .folder = "mbse/comport", .files = {"door.sys"},
                 .line = Line::kCom1Stdio, .shown_name = "Demo Caller", .minutes = 45,
                 .downloads = "20 Files For a total of 2500 K", .daily = "1000"},
        HostCase{.name = "MbseNativeDorinfo", .folder = "mbse/native", .files = {"dorinfo1.def"},
                 .line = Line::kLocal, .shown_name = "Demo Caller", .minutes = 45, .downloads = kNoCounts,
                 .daily = "any"},
        HostCase{.name = "MbseComportDorinfo", .folder = "mbse/comport", .files = {"dorinfo1.def"},
                 .line = Line::kCom1Stdio, .shown_name = "Demo Caller", .minutes = 45, .downloads = kNoCounts,
                 .daily = "any"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same hosts writing other callers: a plain-text caller of level 20, a
// WWIV caller with 600 seconds, a Synchronet caller without credit, an MBSE
// caller with a 10 K daily limit.
INSTANTIATE_TEST_SUITE_P(
    Variants, HostStartTest,
    ::testing::Values(
        HostCase{.name = "SynchronetAsciiLevel20", .folder = "synchronet/socket-door", .files = {"DOOR32.SYS"},
                 .line = Line::kHandedSocket, .shown_name = "Another One", .minutes = 12, .ansi = false,
                 .level_40 = false, .downloads = kNoCounts, .daily = "any",
                 .edit = [](std::string t) {
                   t = WithLine(t, 7, "Another One");
                   t = WithLine(t, 8, "20");
                   t = WithLine(t, 9, "12");
                   return WithLine(t, 10, "0");
                 }},
        HostCase{.name = "WwivTenMinutes", .folder = "wwiv", .files = {"door32.sys"}, .line = Line::kHandedSocket,
                 .telnet = true, .shown_name = "DEMOC", .minutes = 10, .downloads = kNoCounts, .daily = "any",
                 .edit = [](std::string t) { return WithLine(t, 9, "600"); }},
        HostCase{.name = "WwivTelnetOff", .folder = "wwiv", .files = {"door32.sys"}, .line = Line::kHandedSocket,
                 .telnet_setting = "no", .shown_name = "DEMOC", .minutes = 44, .downloads = kNoCounts,
                 .daily = "any"},
        HostCase{.name = "SynchronetNoCredit", .folder = "synchronet/door-sys", .files = {"DOOR.SYS"},
                 .line = Line::kCom1Socket, .shown_name = "democ", .minutes = 45, .ansi = false,
                 .downloads = "20 Files For a total of 2500 K", .daily = "0",
                 .edit = [](std::string t) { return WithLine(WithLine(t, 31, "0"), 20, "NG"); }},
        HostCase{.name = "MbseTenK", .folder = "mbse/comport", .files = {"door.sys"}, .line = Line::kCom1Stdio,
                 .shown_name = "Demo Caller", .minutes = 45, .downloads = "20 Files For a total of 2500 K",
                 .daily = "10", .edit = [](std::string t) { return WithLine(WithLine(t, 30, "10"), 31, "10"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// At the menu: D, Zmodem, DATA.BIN, no log-off; real rz on the caller's
// side stores it in `caller_dir`; then the menu again.
::testing::AssertionResult DownloadData(DoorProcess& door, const std::string& caller_dir) {
  door.Send("D");
  if (!door.WaitForText("Choose Your Download Protocol") || !door.WaitForText(kPrompt)) {
    return ::testing::AssertionFailure() << "no protocol menu\n" << door.raw();
  }
  door.Send("Z");
  if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << door.raw();
  door.Send("data.bin\r");
  if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "refused\n" << door.raw();
  door.Send("\r");
  if (!door.WaitForText(">ound Alarm >")) return ::testing::AssertionFailure() << door.raw();
  door.Send("N");
  if (!door.WaitForText("Hit enter to start Download")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  // As a terminal program starts its receiver: on the sender's first header.
  if (!door.WaitForText("**\x18" "B00")) return ::testing::AssertionFailure() << "no ZRQINIT\n" << door.raw();
  if (const int code = door.RunOnCallerLine({"rz", "-b"}, caller_dir); code != 0) {
    return ::testing::AssertionFailure() << "rz ended with " << code << "\n" << door.CallerStderr();
  }
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw() << door.StderrText();
  return ::testing::AssertionSuccess();
}

class HandedLineTransferTest : public ::testing::TestWithParam<HostCase> {};

// A Zmodem download and upload full of byte 255 arrive whole on the line
// each host hands over, the menu comes back after each (on a pty too, where
// lrzsz flushes its own last "OO" if it has the terminal), and the upload's
// time credit (the console opened again) keeps the session going.
TEST_P(HandedLineTransferTest, DownloadAndUploadArriveWhole) {
  const HostCase& c = GetParam();
  HostBbs b;
  b.Write(c.folder, c.files);
  TempDir caller;
  const std::string upload = HostileData(90000);
  caller.Write("HOSTILE.BIN", upload);
  DoorProcess door(b.bbs, OptionsFor(b, c));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();

  ASSERT_TRUE(DownloadData(door, caller.path()));
  EXPECT_TRUE(caller.Read("DATA.BIN") == b.Read("FILES/UTILS/DATA.BIN")) << "the download was changed on the way";
  EXPECT_TRUE(Has(b.Read("FILES/UTILS/FILES.BBS"), "DATA.BIN     [1] Hostile bytes"));

  ASSERT_TRUE(StartUpload(door, "Z", {"hostile.bin"}, true));
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"-b", "HOSTILE.BIN"}, {{"HOSTILE.BIN", "Hostile bytes"}}));
  EXPECT_TRUE(b.Read("UPLOADS/HOSTILE.BIN") == upload) << "the upload was changed on the way";

  // The session's own counts, with nothing from the host to add to.
  door.Send("y");
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  const std::string stats = door.screen().Text();
  EXPECT_TRUE(Has(stats, "Number of Downloads = 1 Files For a total of 117 K")) << stats;
  EXPECT_TRUE(Has(stats, "Number of Uploads = 1 Files For a total of 87 K")) << stats;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_FALSE(b.bbs.BbsFileExists("error.qx")) << b.Read("BBS/error.qx");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HandedLineTransferTest,
    ::testing::Values(HostCase{.name = "SynchronetPassthruSocket", .folder = "synchronet/socket-door",
                               .files = {"DOOR32.SYS"}, .line = Line::kHandedSocket},
                      HostCase{.name = "SynchronetStdio", .folder = "synchronet/stdio-door", .files = {"DOOR32.SYS"},
                               .line = Line::kHandedStdio},
                      HostCase{.name = "WwivTelnetSocket", .folder = "wwiv", .files = {"door32.sys"},
                               .line = Line::kHandedSocket, .telnet = true},
                      HostCase{.name = "MaximusTelnetSocket", .folder = "maximus", .files = {"door32.sys"},
                               .line = Line::kHandedSocket, .telnet = true, .telnet_setting = "yes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of a DOOR.SYS as split at LF, each with its line end; what
// follows the last LF (a Ctrl-Z) is the last element.
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return lines;
}

struct WriteBackCase {
  const char* name;
  const char* folder;
  const char* file;
  Line line;
  const char* downloads_after;  // line 29 after one download
  const char* k_today_after;    // line 30 after 117 K
  const char* end;              // the file's line end
};
void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

class DoorSysWriteBackTest : public ::testing::TestWithParam<WriteBackCase> {};

// After a download and the return to the BBS, a DOOR.SYS has the session's
// download on line 29, its K on line 30 (not on MBSE's, which holds the
// daily limit there), the minutes left on lines 18 and 19, and every other
// byte as the host wrote it, in the file's own line ends.
TEST_P(DoorSysWriteBackTest, CountersAndTimeGoBackAndNothingElseChanges) {
  const WriteBackCase& c = GetParam();
  HostBbs b;
  b.Write(c.folder, {c.file});
  const std::string before = b.Read(std::string("NODE2/") + c.file);
  HostCase host{.name = c.name, .folder = c.folder, .files = {c.file}, .line = c.line};
  TempDir caller;
  DoorProcess door(b.bbs, OptionsFor(b, host));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  ASSERT_TRUE(DownloadData(door, caller.path()));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();

  const std::vector<std::string> old_lines = PhysicalLines(before);
  const std::vector<std::string> new_lines = PhysicalLines(b.Read(std::string("NODE2/") + c.file));
  ASSERT_EQ(new_lines.size(), old_lines.size());
  for (size_t i = 0; i < old_lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (n == 18 || n == 19 || n == 29 || n == 30) continue;
    EXPECT_TRUE(new_lines[i] == old_lines[i]) << "line " << n << " changed";
  }
  EXPECT_EQ(new_lines[28], std::string(c.downloads_after) + c.end);
  EXPECT_EQ(new_lines[29], std::string(c.k_today_after) + c.end);
  // The minutes left at the end, and as seconds on line 18.
  const std::string minutes = new_lines[18].substr(0, new_lines[18].size() - std::string(c.end).size());
  const std::string seconds = new_lines[17].substr(0, new_lines[17].size() - std::string(c.end).size());
  ASSERT_TRUE(std::regex_match(minutes, std::regex("4[3-6]"))) << minutes;
  EXPECT_EQ(seconds, std::to_string(std::stoi(minutes) * 60));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DoorSysWriteBackTest,
    ::testing::Values(WriteBackCase{"Synchronet", "synchronet/door-sys", "DOOR.SYS", Line::kCom1Socket, "21", "237", "\n"},
                      WriteBackCase{"MbseWithCtrlZ", "mbse/comport", "door.sys", Line::kCom1Stdio, "21", "1000", "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Synchronet's EXITINFO.BBS (903 bytes) under qelmoq: the download the
// caller's credit allows is not refused for the daily limit Synchronet
// never fills; the counters go in; the flags and level Synchronet reads
// back, and every byte past the QuickBBS record, stay as they were.
TEST(SynchronetExitInfoTest, CreditAllowsTheDownloadAndTheRestIsKept) {
  HostBbs b(kExitInfoLengthQuickBbs);
  b.Write("synchronet/dorinfo", {"DORINFO1.DEF", "EXITINFO.BBS"});
  const std::string before = b.Read("NODE2/EXITINFO.BBS");
  ASSERT_EQ(before.size(), 903u);
  ASSERT_EQ(GetExitField(ExitInfoRecord{before}, ExitField16::kDailyDownloadLimit), 0);
  HostCase host{.name = "Synchronet", .folder = "synchronet/dorinfo", .files = {"DORINFO1.DEF"},
                .line = Line::kCom1Socket, .program = "qelmoq"};
  TempDir caller;
  DoorProcess door(b.bbs, OptionsFor(b, host));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  ASSERT_TRUE(DownloadData(door, caller.path()));
  EXPECT_FALSE(Has(door.raw(), "Exceed Your Daily Download Limit")) << door.raw();
  EXPECT_TRUE(caller.Read("DATA.BIN") == b.Read("FILES/UTILS/DATA.BIN"));
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();

  const std::string after = b.Read("NODE2/EXITINFO.BBS");
  ASSERT_EQ(after.size(), 903u);
  EXPECT_TRUE(after.substr(644) == before.substr(644)) << "bytes past the QuickBBS record changed";
  EXPECT_TRUE(after.substr(361, 4) == before.substr(361, 4)) << "flags changed";
  EXPECT_TRUE(after.substr(373, 2) == before.substr(373, 2)) << "level changed";
  const ExitInfoRecord old_record{before};
  const ExitInfoRecord new_record{after};
  EXPECT_EQ(GetExitField(new_record, ExitField16::kDownloads), GetExitField(old_record, ExitField16::kDownloads) + 1);
  EXPECT_EQ(GetExitField(new_record, ExitField16::kDownloadK), GetExitField(old_record, ExitField16::kDownloadK) + 117);
  EXPECT_EQ(GetExitField(new_record, ExitField16::kDailyDownloadLimit), 0);  // never changed by the door
  // Nothing of the host's in the BBS path: the record beside the DORINFO was the one used.
  EXPECT_FALSE(b.bbs.BbsFileExists("EXITINFO.BBS"));
}

// The setup scripts the guide gives for each host (demo/hosts), run with
// the arguments that host substitutes, on the host's own files and line.
struct ScriptCase {
  const char* script;
  const char* folder;
  const char* file;
  bool pass_directory;  // the host names the directory that holds the file
  Line line;
  bool telnet;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.script; }

class GuideSetupTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(GuideSetupTest, TheHostsSetupLineStartsTheDoor) {
  const ScriptCase& c = GetParam();
  HostBbs b;
  b.Write(c.folder, {c.file});
  HostCase host{.name = c.script, .folder = c.folder, .files = {c.file}, .line = c.line, .telnet = c.telnet};
  DoorOptions o = OptionsFor(b, host);
  o.environment.clear();  // only what the script sets
  o.arguments = {c.pass_directory ? b.Node("") : b.Node(c.file), "2"};
  if (std::string(c.script) == "synchronet.sh") {
    // %f %h: the socket at descriptor 5, also for a DOOR.SYS naming COM1.
    o.arguments[1] = "5";
    o.line_from_drop_file = true;
  }
  o.bin_dir = std::string(QELMO_SOURCE_DIR) + "/demo/hosts";
  o.program = c.script;
  o.environment.emplace_back("QELMO_HOME", b.bbs.Root());
  o.environment.emplace_back("PATH", std::string(QELMO_BIN_DIR) + ":/usr/bin:/bin");
  DoorProcess door(b.bbs, o);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();
  EXPECT_EQ(door.StderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, GuideSetupTest,
    ::testing::Values(ScriptCase{"synchronet.sh", "synchronet/socket-door", "DOOR32.SYS", false, Line::kHandedSocket, false},
                      ScriptCase{"synchronet.sh", "synchronet/door-sys", "DOOR.SYS", false, Line::kHandedSocket, false},
                      ScriptCase{"enigma.sh", "enigma", "door32.sys", false, Line::kHandedStdio, false},
                      ScriptCase{"wwiv.sh", "wwiv", "door32.sys", false, Line::kHandedSocket, true},
                      ScriptCase{"maximus.sh", "maximus", "door32.sys", true, Line::kHandedSocket, true},
                      ScriptCase{"mbse.sh", "mbse/comport", "door.sys", true, Line::kHandedStdio, false}),
    [](const auto& info) {
      std::string name = std::string(info.param.script).substr(0, std::string(info.param.script).find('.'));
      return name + (std::string(info.param.file).find("32") != std::string::npos ? "Door32" : "DoorSys");
    });

}  // namespace
}  // namespace qelmo
