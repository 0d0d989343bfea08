// End-to-end: the counts a host does not keep, kept by the real door in its
// own database (the caller ledger) across calls and nodes. Calls from a
// DOOR32.SYS (no counts at all) carry the ratio and the daily allowance of
// QELMO_DAILY_K from one call to the next and show them on the statistics
// screen; hosts that keep the counts leave the ledger without a row, and
// WWIV's DOOR.SYS, which lacks K today only, gets only that kept; sixteen
// nodes sending the same caller a file at once with real lrzsz lose no
// count; a database that cannot be opened, or a write to it that fails,
// is reported and never lets a download pass unchecked.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/core/caller_ledger.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/fault_inject.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr const char* kHitEnter = "Hit Enter To Continue...";
constexpr int kDataBytes = 40000;  // 39 K
constexpr int kDataK = kDataBytes / 1024;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// At the menu: D, Zmodem, `name`, which the daily limit refuses; leaves
// the door at the next "Enter Filename #".
void RequestRefusedForTheDailyLimit(DoorProcess& door, const std::string& name) {
  door.Send("D");
  ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol") && door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
  door.Send(name + "\r");
  ASSERT_TRUE(door.WaitForText("Sorry, This File Will Exceed Your Daily Download Limit..")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
}

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(QELMO_SOURCE_DIR) + "/tests/fixtures/hosts/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

WallTime Day(int year, int month, int day) {
  WallTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

// A board for callers from today's hosts: no flag needed, hot keys,
// Zmodem through the transfer log, DATA.BIN in the utilities and FREE.TXT
// in the free area; the host's files go into NODE2.
struct LedgerBbs {
  FixtureBbs bbs;
  LedgerBbs() {
    bbs.config[8] = "XX";  // download flag: none needed
    bbs.config[11] = "E";  // hot keys
    bbs.write_drop = false;
    bbs.write_record = false;
    bbs.protocols = "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n";
  }
  void Write() {
    bbs.Write();
    bbs.dir().Write("FILES/UTILS/FILES.BBS", "DATA.BIN     [0] Some data\r\n");
    bbs.dir().Write("FILES/UTILS/DATA.BIN", Payload(kDataBytes, 5));
    bbs.dir().Write("FILES/FREE/FREE.TXT", Payload(3000, 6));
  }
  // The host's drop file `file` of fixture folder `folder` into `node`.
  std::string Drop(const std::string& folder, const std::string& file, const std::string& node = "NODE2") const {
    return bbs.dir().Write(node + "/" + file, Fixture(folder + "/" + file));
  }
  std::string Database() const { return bbs.dir().Path("BBS/qelmo.db"); }
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
};

// The Synchronet caller of the DOOR32.SYS fixture: user 7, "democ", on the
// socket the file names (descriptor 5).
DoorOptions Door32Caller(const std::string& drop) {
  DoorOptions o;
  o.environment.emplace_back("QELMO_DROP_FILE", drop);
  o.line_from_drop_file = true;
  return o;
}

const LedgerKey kDemoc = *LedgerKeyOf(7, "democ");

// The caller's row on 2024-06-01 (the harness's test clock), and how many
// rows there are (0 also when there is no database at all).
LedgerFigures LedgerRow(const std::string& database, const LedgerKey& key) {
  Result<SqliteDb> db = OpenLedger(database);
  EXPECT_TRUE(db.ok()) << db.status().ToString();
  if (!db.ok()) return {};
  Result<LedgerFigures> f = ReadLedger(*db, key, Day(2024, 6, 1));
  EXPECT_TRUE(f.ok()) << f.status().ToString();
  return f.ok() ? *f : LedgerFigures{};
}

int64_t LedgerRows(const TempDir& dir, const std::string& database) {
  if (!dir.Exists(database.substr(dir.path().size() + 1))) return 0;
  Result<SqliteDb> db = OpenLedger(database);
  if (!db.ok()) return -1;
  Result<SqliteStatement> count = db->Prepare("SELECT count(*) FROM caller_ledger");
  if (!count.ok()) return -1;
  Result<bool> row = count->Step();
  return row.ok() && *row ? count->Int(0) : -1;
}

// The statistics screen's text, back at the menu afterwards.
::testing::AssertionResult Statistics(DoorProcess& door, std::string* text) {
  door.Send("y");
  if (!door.WaitForText(kHitEnter)) return ::testing::AssertionFailure() << "no statistics\n" << door.raw();
  *text = door.screen().Text();
  door.Send("\r");
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw();
  return ::testing::AssertionSuccess();
}

// At the menu: D, Zmodem, the name and the empty one; true once the door
// waits for Enter to start (false: `refusal` came, or nothing did).
::testing::AssertionResult AskFor(DoorProcess& door, const std::string& name, int timeout_ms = 15000) {
  door.Send("D");
  if (!door.WaitForText("Choose Your Download Protocol", timeout_ms) || !door.WaitForText(kPrompt, timeout_ms)) {
    return ::testing::AssertionFailure() << "no protocol menu\n" << door.raw();
  }
  door.Send("Z");
  if (!door.WaitForText("Enter Filename #", timeout_ms)) return ::testing::AssertionFailure() << door.raw();
  door.Send(name + "\r");
  if (!door.WaitForText("Enter Filename #", timeout_ms)) return ::testing::AssertionFailure() << "refused\n" << door.raw();
  door.Send("\r");
  if (!door.WaitForText(">ound Alarm >", timeout_ms)) return ::testing::AssertionFailure() << door.raw();
  door.Send("N");
  if (!door.WaitForText("Hit enter to start Download", timeout_ms)) return ::testing::AssertionFailure() << door.raw();
  return ::testing::AssertionSuccess();
}

// Enter, real rz on the caller's side (on the sender's first header, as a
// terminal program starts it), the file stored in `caller_dir`.
::testing::AssertionResult Receive(DoorProcess& door, const std::string& caller_dir, int timeout_ms = 15000) {
  door.Send("\r");
  if (!door.WaitForText("**\x18" "B00", timeout_ms)) return ::testing::AssertionFailure() << "no ZRQINIT\n" << door.raw();
  if (const int code = door.RunOnCallerLine({"rz", "-b"}, caller_dir, 4 * timeout_ms); code != 0) {
    return ::testing::AssertionFailure() << "rz ended with " << code << "\n" << door.CallerStderr();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Download(DoorProcess& door, const std::string& name, const std::string& caller_dir) {
  if (auto asked = AskFor(door, name); !asked) return asked;
  if (auto got = Receive(door, caller_dir); !got) return got;
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw() << door.StderrText();
  return ::testing::AssertionSuccess();
}

// R at the menu: the door ends with 0 and leaves no error.
::testing::AssertionResult ReturnsCleanly(DoorProcess& door, const LedgerBbs& b) {
  door.Send("R");
  if (const int code = door.WaitForExit(); code != 0) {
    return ::testing::AssertionFailure() << "exit " << code << "\n" << door.raw() << door.StderrText();
  }
  if (b.bbs.BbsFileExists("error.qx")) return ::testing::AssertionFailure() << b.Read("BBS/error.qx");
  return ::testing::AssertionSuccess();
}

// Two calls in a row from a DOOR32.SYS, which carries no counts: the
// second starts from the first's download, on the statistics screen and in
// the ratio, which now refuses (one download is enough to be checked here).
TEST(CallerLedgerEndToEnd, TheNextCallSeesTheDownloadsInItsRatio) {
  LedgerBbs b;
  b.bbs.config[7] = "1";  // downloads before the ratio check
  b.Write();
  const std::string drop = b.Drop("synchronet/socket-door", "DOOR32.SYS");
  TempDir caller;
  {
    DoorProcess door(b.bbs, Door32Caller(drop));
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
    ASSERT_TRUE(Download(door, "data.bin", caller.path()));
    ASSERT_TRUE(ReturnsCleanly(door, b));
  }
  EXPECT_EQ(caller.Read("DATA.BIN"), Payload(kDataBytes, 5));
  const LedgerFigures row = LedgerRow(b.Database(), kDemoc);
  EXPECT_EQ(row.downloads, 1);
  EXPECT_EQ(row.download_k, kDataK);
  EXPECT_EQ(row.k_today, kDataK);

  DoorProcess door(b.bbs, Door32Caller(drop));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  std::string stats;
  ASSERT_TRUE(Statistics(door, &stats));
  EXPECT_TRUE(Has(stats, "Number of Downloads = 1 Files For a total of " + std::to_string(kDataK) + " K")) << stats;
  EXPECT_TRUE(Has(stats, "Number of Uploads = 0 Files For a total of 0 K")) << stats;
  EXPECT_TRUE(Has(stats, "Your Current D/L Ratio = " + std::to_string(kDataK) + " to 1")) << stats;
  EXPECT_TRUE(Has(stats, "Your Download Ratio has Currently been Exceeded")) << stats;
  door.Send("D");
  ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol") && door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
  door.Send("data.bin\r");
  ASSERT_TRUE(door.WaitForText("Sorry Your Upload/Download Ratio has been exceeded")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(ReturnsCleanly(door, b));
  EXPECT_EQ(LedgerRow(b.Database(), kDemoc).downloads, 1);
}

// QELMO_DAILY_K where the host gives no daily limit: the first call takes
// part of it, the second is told what is left and refused a file past it;
// the next day starts with all of it again.
TEST(CallerLedgerEndToEnd, TheDailySettingHoldsAcrossCallsUntilTheNextDay) {
  LedgerBbs b;
  b.bbs.config[7] = "99";  // no ratio check here
  b.Write();
  const std::string drop = b.Drop("synchronet/socket-door", "DOOR32.SYS");
  const int allowance = kDataK + 20;
  DoorOptions options = Door32Caller(drop);
  options.environment.emplace_back("QELMO_DAILY_K", std::to_string(allowance));
  TempDir caller;
  {
    DoorProcess door(b.bbs, options);
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
    std::string stats;
    ASSERT_TRUE(Statistics(door, &stats));
    EXPECT_TRUE(Has(stats, "You may D/L " + std::to_string(allowance) + " More K today")) << stats;
    ASSERT_TRUE(Download(door, "data.bin", caller.path()));
    ASSERT_TRUE(ReturnsCleanly(door, b));
  }
  {
    DoorProcess door(b.bbs, options);
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
    std::string stats;
    ASSERT_TRUE(Statistics(door, &stats));
    EXPECT_TRUE(Has(stats, "You may D/L 20 More K today")) << stats;
    ASSERT_NO_FATAL_FAILURE(RequestRefusedForTheDailyLimit(door, "data.bin"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    ASSERT_TRUE(ReturnsCleanly(door, b));
  }
  options.test_clock = "2024-06-02 09:00:00x10";
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  std::string stats;
  ASSERT_TRUE(Statistics(door, &stats));
  EXPECT_TRUE(Has(stats, "You may D/L " + std::to_string(allowance) + " More K today")) << stats;
  EXPECT_TRUE(Has(stats, "Number of Downloads = 1 Files")) << stats;
  ASSERT_TRUE(ReturnsCleanly(door, b));
}

// A QELMO_DAILY_K that is no number of K is a setting the sysop got
// wrong, never "no limit": the door stops at start-up and says which.
TEST(CallerLedgerEndToEnd, ADailySettingThatIsNoNumberStopsTheDoor) {
  LedgerBbs b;
  b.Write();
  DoorOptions o = Door32Caller(b.Drop("synchronet/socket-door", "DOOR32.SYS"));
  o.environment.emplace_back("QELMO_DAILY_K", "2000K");
  DoorProcess door(b.bbs, o);
  EXPECT_EQ(door.WaitForExit(), 1) << door.raw();
  EXPECT_TRUE(Has(door.StderrText(), "Door.cfg error...Check your setup!")) << door.StderrText();
  EXPECT_TRUE(Has(door.StderrText(), "QELMO_DAILY_K=2000K")) << door.StderrText();
  EXPECT_FALSE(Has(door.raw(), kPrompt));
}

struct KeptCase {
  const char* name;
  const char* folder;  // "" for the board's own DORINFO1.DEF and EXITINFO.BBS
  const char* file;
  bool telnet;
  int64_t rows;     // ledger rows after one download
  int64_t k_today;  // what the ledger holds of it
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class HostCountsTest : public ::testing::TestWithParam<KeptCase> {};

// A host that keeps the caller's counts is the count: after a download
// the ledger has no row (a user record, Synchronet's DOOR.SYS). WWIV's
// DOOR.SYS keeps all but K today, and the ledger's row holds that alone.
TEST_P(HostCountsTest, TheLedgerKeepsOnlyWhatTheHostDoesNot) {
  const KeptCase& c = GetParam();
  LedgerBbs b;
  DoorOptions o;
  const bool own = std::string(c.folder).empty();
  if (own) {
    b.bbs.write_drop = true;  // DORINFO1.DEF (COM1) and EXITINFO.BBS in the BBS path
    b.bbs.write_record = true;
  }
  b.Write();
  if (!own) o.environment.emplace_back("QELMO_DROP_FILE", b.Drop(c.folder, c.file));
  o.telnet = c.telnet;
  TempDir caller;
  DoorProcess door(b.bbs, o);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  ASSERT_TRUE(Download(door, "data.bin", caller.path()));
  ASSERT_TRUE(ReturnsCleanly(door, b));
  EXPECT_EQ(CountOf(b.Read("FILES/UTILS/FILES.BBS"), "[1]"), 1);
  EXPECT_EQ(LedgerRows(b.bbs.dir(), b.Database()), c.rows);
  if (c.rows > 0) {
    const LedgerFigures row = LedgerRow(b.Database(), *LedgerKeyOf(7, "Demo Caller"));
    EXPECT_EQ(row.k_today, c.k_today);
    EXPECT_EQ(row.downloads, 0);
    EXPECT_EQ(row.download_k, 0);
    EXPECT_EQ(row.uploads, 0);
  }
  if (own) {
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostCountsTest,
    ::testing::Values(KeptCase{"UserRecord", "", "", false, 0, 0},
                      KeptCase{"SynchronetDoorSys", "synchronet/door-sys", "DOOR.SYS", false, 0, 0},
                      KeptCase{"WwivDoorSys", "wwiv", "door.sys", true, 1, kDataK}),
    [](const auto& info) { return std::string(info.param.name); });

// Sixteen nodes, each with its own configuration, BBS path, drop file and
// DSZLOG, and one database named by QELMO_DATABASE, send the same caller
// the same file at once with real lrzsz: the ledger shows all sixteen
// downloads, the list's counter all sixteen, and no node failed.
TEST(CallerLedgerEndToEnd, SixteenNodesDownloadingAtOnceLoseNoCount) {
  constexpr int kNodes = 16;
  constexpr int kWaitMs = 90000;  // sixteen doors and their drivers on a loaded machine
  LedgerBbs b;
  b.Write();
  std::vector<std::string> drops;
  for (int n = 1; n <= kNodes; ++n) {
    const std::string node = "NODE" + std::to_string(n);
    std::array<std::string, 25> config = b.bbs.config;
    config[0] = "C:\\" + node;
    config[23] = std::to_string(n);
    std::string cnf;
    for (const std::string& line : config) cnf += line + "\r\n";
    b.bbs.dir().Write("BBS/" + node + ".CNF", cnf);
    drops.push_back(b.Drop("synchronet/socket-door", "DOOR32.SYS", node));
  }
  std::vector<std::unique_ptr<DoorProcess>> doors;
  std::vector<std::unique_ptr<TempDir>> callers;
  for (int n = 1; n <= kNodes; ++n) {
    DoorOptions o = Door32Caller(drops[static_cast<size_t>(n - 1)]);
    o.arguments = {"NODE" + std::to_string(n) + ".CNF"};
    o.dszlog = b.bbs.dir().Path("NODE" + std::to_string(n) + "/DSZLOG.TXT");
    o.environment.emplace_back("QELMO_DATABASE", "C:\\BBS\\qelmo.db");
    doors.push_back(std::make_unique<DoorProcess>(b.bbs, o));
    callers.push_back(std::make_unique<TempDir>());
  }
  // Each node to the start of its transfer; then all of them at once.
  std::latch ready(kNodes);
  std::vector<std::string> failures(kNodes);
  std::vector<std::thread> threads;
  for (int i = 0; i < kNodes; ++i) {
    threads.emplace_back([&, i] {
      DoorProcess& door = *doors[static_cast<size_t>(i)];
      std::string& failure = failures[static_cast<size_t>(i)];
      ::testing::AssertionResult asked = ::testing::AssertionSuccess();
      if (!door.WaitForText(kPrompt, kWaitMs)) {
        asked = ::testing::AssertionFailure() << "no menu\n" << door.raw() << door.StderrText();
      } else {
        asked = AskFor(door, "data.bin", kWaitMs);
      }
      ready.arrive_and_wait();
      if (!asked) {
        failure = asked.message();
        return;
      }
      if (auto got = Receive(door, callers[static_cast<size_t>(i)]->path(), kWaitMs); !got) {
        failure = got.message();
        return;
      }
      if (!door.WaitForText(kPrompt, kWaitMs)) {
        failure = "no menu after the download\n" + door.raw() + door.StderrText();
        return;
      }
      door.Send("R");
      if (const int code = door.WaitForExit(kWaitMs); code != 0) {
        failure = "exit " + std::to_string(code) + "\n" + door.raw() + door.StderrText();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_EQ(failures[static_cast<size_t>(i)], "") << "node " << i + 1;
    // The driver's progress goes there; nothing of the door's own.
    const std::string said = doors[static_cast<size_t>(i)]->StderrText();
    EXPECT_FALSE(Has(said, "Qelmo") || Has(said, "locked")) << "node " << i + 1 << ": " << said;
    EXPECT_EQ(callers[static_cast<size_t>(i)]->Read("DATA.BIN"), Payload(kDataBytes, 5)) << "node " << i + 1;
  }
  EXPECT_FALSE(b.bbs.BbsFileExists("error.qx")) << b.Read("BBS/error.qx");
  const LedgerFigures row = LedgerRow(b.Database(), kDemoc);
  EXPECT_EQ(row.downloads, kNodes);
  EXPECT_EQ(row.download_k, kNodes * kDataK);
  EXPECT_EQ(row.k_today, kNodes * kDataK);
  EXPECT_EQ(LedgerRows(b.bbs.dir(), b.Database()), 1);
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "DATA.BIN     [16] Some data\r\n");
  EXPECT_EQ(CountOf(b.Read("BBS/Download.log"), "DATA.BIN, 40000 bytes - democ\r\n"), kNodes);
}

// A database that cannot be opened while the caller's counts must come
// from it: the sysop is warned (error.qx, stderr), the caller may download
// nothing that counts, and a free file, which still counts as a download,
// goes but its count cannot be kept: the error handler has the last word.
TEST(CallerLedgerEndToEnd, ADatabaseThatCannotBeOpenedSendsFreeFilesOnlyAndSaysSo) {
  LedgerBbs b;
  b.Write();
  DoorOptions o = Door32Caller(b.Drop("synchronet/socket-door", "DOOR32.SYS"));
  o.environment.emplace_back("QELMO_DATABASE", b.bbs.dir().Path("GONE/qelmo.db"));
  o.environment.emplace_back("QELMO_DAILY_K", "1000");
  TempDir caller;
  DoorProcess door(b.bbs, o);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  const std::string warned = b.Read("BBS/error.qx");
  EXPECT_TRUE(Has(warned, "Start-up warning: ")) << warned;
  EXPECT_TRUE(Has(warned, "GONE/qelmo.db")) << warned;
  EXPECT_TRUE(Has(warned, "only free files may be downloaded")) << warned;
  std::string stats;
  ASSERT_TRUE(Statistics(door, &stats));
  EXPECT_TRUE(Has(stats, "You may D/L 0 More K today")) << stats;
  ASSERT_NO_FATAL_FAILURE(RequestRefusedForTheDailyLimit(door, "data.bin"));
  door.Send("free.txt\r");
  ASSERT_TRUE(door.WaitForText("This is a free file!")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(">ound Alarm >")) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Hit enter to start Download")) << door.raw();
  ASSERT_TRUE(Receive(door, caller.path()));
  EXPECT_EQ(caller.Read("FREE.TXT"), Payload(3000, 6));
  ASSERT_TRUE(door.WaitForText("An Error has occured, code:")) << door.raw() << door.StderrText();
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), 2) << door.StderrText();
  EXPECT_TRUE(Has(door.StderrText(), "warning")) << door.StderrText();
  EXPECT_TRUE(Has(b.Read("FILES/FREE/FILES.BBS"), "FREE.TXT     [1] A free file")) << b.Read("FILES/FREE/FILES.BBS");
  EXPECT_EQ(CountOf(b.Read("BBS/Download.log"), "FREE.TXT, 3000 bytes - democ\r\n"), 1);
  EXPECT_TRUE(Has(b.Read("BBS/error.qx"), "Error code:")) << b.Read("BBS/error.qx");
  EXPECT_FALSE(b.bbs.dir().Exists("GONE"));
}

struct LedgerFault {
  const char* name;
  const char* rule;  // QELMO_FAULT, counted from the menu on
  int code;          // shown and in error.qx
  int64_t counted;   // downloads in the ledger afterwards
};
void PrintTo(const LedgerFault& f, std::ostream* os) { *os << f.name; }

class LedgerFaultTest : public ::testing::TestWithParam<LedgerFault> {};

// A ledger write that fails after the download: the list and both logs
// still show it, the write is made once more at once (counting once when
// that goes in, never twice), and the first failure reaches the error
// handler either way.
TEST_P(LedgerFaultTest, TheListAndTheLogsShowTheDownloadAndTheFailureIsReported) {
  const LedgerFault& f = GetParam();
  LedgerBbs b;
  b.Write();
  TempDir scratch;
  const std::string report = scratch.Path("report.txt");
  DoorOptions o = Door32Caller(b.Drop("synchronet/socket-door", "DOOR32.SYS"));
  for (auto& setting : FaultEnvironment(f.rule, report, scratch.Path("armed"))) o.environment.push_back(setting);
  TempDir caller;
  DoorProcess door(b.bbs, o);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  scratch.Write("armed", "");
  ASSERT_TRUE(AskFor(door, "data.bin"));
  ASSERT_TRUE(Receive(door, caller.path()));
  ASSERT_TRUE(door.WaitForText("An Error has occured, code:\x1b[0;1;37m " + std::to_string(f.code)))
      << door.raw() << door.StderrText();
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), 2) << door.StderrText();
  EXPECT_FALSE(InjectedFaults(report).empty()) << "the fault " << f.rule << " never happened";
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"), "DATA.BIN     [1] Some data\r\n");
  EXPECT_EQ(CountOf(b.Read("BBS/Download.log"), "DATA.BIN, 40000 bytes - democ\r\n"), 1);
  EXPECT_EQ(CountOf(b.Read("BBS/SYSTEM.LOG"), "DATA.BIN 40000 bytes\r\n"), 1);
  EXPECT_EQ(CountOf(b.Read("BBS/error.qx"), "Error code: " + std::to_string(f.code) + "\r\n"), 1);
  const LedgerFigures row = LedgerRow(b.Database(), kDemoc);
  EXPECT_EQ(row.downloads, f.counted);
  EXPECT_EQ(row.download_k, f.counted * kDataK);
}

INSTANTIATE_TEST_SUITE_P(Writes, LedgerFaultTest,
                         ::testing::Values(LedgerFault{"FullDisk", "write:qelmo.db-wal:1+:ENOSPC", 61, 0},
                                           LedgerFault{"OneFailedWrite", "write:qelmo.db-wal:1:EIO", 57, 1},
                                           LedgerFault{"OneFailedSync", "fsync:qelmo.db-wal:1:EIO", 57, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
