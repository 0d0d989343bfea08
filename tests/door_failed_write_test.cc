// End-to-end: the real door with one write failing (the LD_PRELOAD fault
// injector, tests/support/fault_inject.h) at each write, sync and rename of
// a download's accounting and of an upload's, the caller on real lrzsz.
// Whatever fails, FILES.BBS, the two logs and the caller's EXITINFO.BBS
// tell the same story afterwards, and the failure still reaches the error
// handler ("error.qx" and the code on the screen).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/fault_inject.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr int kExitAfterErrorCode = 2;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Every line of a log begins as the door's lines do, so none ran on from a
// line cut short.
::testing::AssertionResult LinesStandAlone(const std::string& log, const std::string& start) {
  size_t from = 0;
  while (from < log.size()) {
    size_t end = log.find("\r\n", from);
    if (end == std::string::npos) return ::testing::AssertionFailure() << "no line end after " << log.substr(from);
    const std::string line = log.substr(from, end - from);
    if (line.rfind(start, 0) != 0 || CountOf(line, start) != 1) {
      return ::testing::AssertionFailure() << "line run together: " << line;
    }
    from = end + 2;
  }
  return ::testing::AssertionSuccess();
}

// The door with the injector: counting starts once the menu is there
// (start-up's own writes are past), when the test creates the arm file.
struct FaultRun {
  TempDir scratch;
  std::string report = scratch.Path("report.txt");
  std::string arm = scratch.Path("armed");
  void Arm() const { scratch.Write("armed", ""); }
  std::vector<std::string> Faults() const { return InjectedFaults(report); }
};

// After the transfer: the error code on the screen, Enter, the door back
// to the BBS with the error ending; or, with code 0, the menu and R.
::testing::AssertionResult EndsWith(DoorProcess& door, int code) {
  if (code == 0) {
    if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw() << door.StderrText();
    door.Send("R");
    const int exit_code = door.WaitForExit();
    if (exit_code != 0) return ::testing::AssertionFailure() << "exit " << exit_code << "\n" << door.raw();
    return ::testing::AssertionSuccess();
  }
  if (!door.WaitForText("An Error has occured, code:\x1b[0;1;37m " + std::to_string(code))) {
    return ::testing::AssertionFailure() << "no error " << code << "\n" << door.raw() << door.StderrText();
  }
  if (!door.WaitForText("Hit Enter To Continue...")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  const int exit_code = door.WaitForExit();
  if (exit_code != kExitAfterErrorCode) return ::testing::AssertionFailure() << "exit " << exit_code << "\n" << door.raw();
  return ::testing::AssertionSuccess();
}

// --- Downloads -----------------------------------------------------------

struct DownloadFault {
  const char* name;
  const char* rule;       // QELMO_FAULT
  bool counted;           // FILES.BBS raised, the caller charged, both logs with their line
  int code;               // the error shown and in error.qx
};

// What each failure leaves: before the list is replaced nothing has
// happened; from the rename on, the download is a fact and the charge and
// both log lines follow it whatever else fails.
const DownloadFault kDownloadFaults[] = {
    {"ListWrite", "write:.qelmo-tmp.files.bbs.*:1:ENOSPC", false, 61},
    {"ListSync", "fsync:.qelmo-tmp.files.bbs.*:1:EIO", false, 57},
    {"ListRename", "rename:files.bbs:1:EIO", false, 57},
    {"DirectorySync", "fsync:UTILS:1:EIO", true, 57},
    // Every write of the copy: a copy by shared blocks falls back to a
    // written one, which must fail too.
    {"BackupWrite", "write:*files.bak*:1+:ENOSPC", true, 61},
    {"BackupRename", "rename:files.bak:1:EIO", true, 57},
    {"RecordWrite", "write:EXITINFO.BBS:1:EIO", true, 57},
    {"RecordSync", "fsync:EXITINFO.BBS:1:EIO", true, 57},
    {"SystemLogWrite", "write:SYSTEM.LOG:1:ENOSPC", true, 61},
    {"SystemLogCut", "write:SYSTEM.LOG:1:short", true, 61},
    {"DownloadLogWrite", "write:Download.log:1:ENOSPC", true, 61},
};

void PrintTo(const DownloadFault& f, std::ostream* out) { *out << f.rule; }

class DownloadFaultTest : public ::testing::TestWithParam<DownloadFault> {};

struct DownloadBbs {
  FixtureBbs bbs;
  DownloadBbs() {
    bbs.config[11] = "E";  // hot keys
    bbs.protocols = "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n";
    bbs.Write();
    bbs.dir().Write("FILES/UTILS/FILES.BBS",
                    "UTIL.ZIP     [0] Space game\r\n"
                    "TOOL.ZIP     [41] A tool\r\n");
    bbs.dir().Write("FILES/UTILS/UTIL.ZIP", Payload(20000, 1));
    bbs.dir().Write("FILES/UTILS/TOOL.ZIP", Payload(30000, 2));
  }
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
};

// The caller downloads `names` with Zmodem through the transfer log, once
// the injector is armed.
::testing::AssertionResult Download(DoorProcess& door, const FaultRun& run, const std::vector<std::string>& names,
                                    const std::string& caller_dir) {
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw() << door.StderrText();
  run.Arm();
  door.Send("D");
  if (!door.WaitForText("Choose Your Download Protocol") || !door.WaitForText(kPrompt)) {
    return ::testing::AssertionFailure() << door.raw();
  }
  door.Send("Z");
  for (const std::string& name : names) {
    if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << door.raw();
    door.Send(name + "\r");
  }
  if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  if (!door.WaitForText("Logoff after Download?")) return ::testing::AssertionFailure() << door.raw();
  door.Send("N");
  if (!door.WaitForText("Hit enter to start Download")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  const int rz = door.RunOnCallerLine({"rz", "-b"}, caller_dir);
  if (rz != 0) return ::testing::AssertionFailure() << "rz ended with " << rz << "\n" << door.CallerStderr();
  return ::testing::AssertionSuccess();
}

TEST_P(DownloadFaultTest, ListLogsAndRecordAgree) {
  const DownloadFault& f = GetParam();
  DownloadBbs b;
  FaultRun run;
  TempDir caller;
  DoorOptions options;
  options.environment = FaultEnvironment(f.rule, run.report, run.arm);
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(Download(door, run, {"UTIL"}, caller.path()));
  ASSERT_TRUE(EndsWith(door, f.code));
  EXPECT_EQ(caller.Read("UTIL.ZIP"), Payload(20000, 1));
  ASSERT_FALSE(run.Faults().empty()) << "the fault " << f.rule << " never happened";

  const std::string list = b.Read("FILES/UTILS/FILES.BBS");
  const std::string system_log = b.bbs.ReadBbsFile("SYSTEM.LOG");
  const std::string door_log = b.bbs.ReadBbsFile("Download.log");
  const int n = f.counted ? 1 : 0;
  EXPECT_EQ(CountOf(list, "UTIL.ZIP     [1] Space game"), n) << list;
  EXPECT_EQ(CountOf(list, "UTIL.ZIP     [0] Space game"), 1 - n) << list;
  EXPECT_EQ(CountOf(list, "TOOL.ZIP     [41] A tool"), 1) << list;
  // Charged exactly once, never twice for a write made again.
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5 + n);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 19 * n);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kKToday), 300 + 19 * n);
  EXPECT_EQ(CountOf(system_log, "RA01 Download Zmodem C:\\FILES\\UTILS\\UTIL.ZIP 20000 bytes\r\n"), n) << system_log;
  EXPECT_EQ(CountOf(door_log, " Zmodem C:\\FILES\\UTILS\\UTIL.ZIP, 20000 bytes - Jane Caller\r\n"), n) << door_log;
  EXPECT_TRUE(LinesStandAlone(system_log, "> "));
  EXPECT_TRUE(LinesStandAlone(door_log, "> "));
  EXPECT_EQ(CountOf(b.bbs.ReadBbsFile("error.qx"), "Error code: " + std::to_string(f.code) + "\r\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, DownloadFaultTest, ::testing::ValuesIn(kDownloadFaults),
                         [](const ::testing::TestParamInfo<DownloadFault>& info) { return info.param.name; });

// A disk that takes no log line at all once the list is written: the list
// and the record still agree (the caller has paid for the file), the logs
// lack the line, and error.qx and the screen carry the code.
TEST(DownloadFaultTest, LogsThatTakeNothingLeaveTheListAndTheChargeAndTheError) {
  DownloadBbs b;
  FaultRun run;
  TempDir caller;
  DoorOptions options;
  options.environment = FaultEnvironment("write:*.log:1+:ENOSPC", run.report, run.arm);
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(Download(door, run, {"UTIL"}, caller.path()));
  ASSERT_TRUE(EndsWith(door, 61));
  EXPECT_GE(run.Faults().size(), 4u);  // both logs, each tried twice
  EXPECT_EQ(CountOf(b.Read("FILES/UTILS/FILES.BBS"), "UTIL.ZIP     [1] Space game"), 1);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 19);
  EXPECT_EQ(CountOf(b.bbs.ReadBbsFile("SYSTEM.LOG"), "Download"), 0);
  EXPECT_EQ(CountOf(b.bbs.ReadBbsFile("Download.log"), "Download"), 0);
  EXPECT_EQ(CountOf(b.bbs.ReadBbsFile("error.qx"), "Error code: 61\r\n"), 1);
}

// Two files of one batch, the first file's list refused: the first is not
// counted anywhere, the second is counted everywhere, and the error ends
// the session after both.
TEST(DownloadFaultTest, AFailureAtOneFileOfABatchLeavesTheNextAccounted) {
  DownloadBbs b;
  FaultRun run;
  TempDir caller;
  DoorOptions options;
  options.environment = FaultEnvironment("rename:files.bbs:1:EIO", run.report, run.arm);
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(Download(door, run, {"UTIL", "TOOL"}, caller.path()));
  ASSERT_TRUE(EndsWith(door, 57));
  EXPECT_EQ(caller.Read("TOOL.ZIP"), Payload(30000, 2));
  EXPECT_EQ(b.Read("FILES/UTILS/FILES.BBS"),
            "UTIL.ZIP     [0] Space game\r\n"
            "TOOL.ZIP     [42] A tool\r\n");
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 6);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloadK), 480 + 29);
  const std::string system_log = b.bbs.ReadBbsFile("SYSTEM.LOG");
  EXPECT_EQ(CountOf(system_log, "UTIL.ZIP"), 0) << system_log;
  EXPECT_EQ(CountOf(system_log, "Download Zmodem C:\\FILES\\UTILS\\TOOL.ZIP 30000 bytes"), 1) << system_log;
  const std::string door_log = b.bbs.ReadBbsFile("Download.log");
  EXPECT_EQ(CountOf(door_log, "UTIL.ZIP"), 0) << door_log;
  EXPECT_EQ(CountOf(door_log, "TOOL.ZIP, 30000 bytes - Jane Caller"), 1) << door_log;
}

// --- Uploads -------------------------------------------------------------

struct UploadFault {
  const char* name;
  const char* rule;
  bool counted;  // listed, credited and in both logs
  int code;
};

// The list entry is where an upload becomes a fact: an entry that does not
// go in leaves the upload unlisted, uncredited and unlogged; once it is in,
// the credit and both log lines follow it. The record is written once
// before the transfer, so the upload's credit is its second write.
const UploadFault kUploadFaults[] = {
    {"ListWrite", "write:files.bbs:1:ENOSPC", false, 61},
    {"ListSync", "fsync:files.bbs:1:EIO", false, 57},
    {"RecordWrite", "write:EXITINFO.BBS:2:EIO", true, 57},
    {"RecordSync", "fsync:EXITINFO.BBS:2:EIO", true, 57},
    {"SystemLogWrite", "write:SYSTEM.LOG:1:ENOSPC", true, 61},
    {"UploadsLogWrite", "write:Uploads.log:1:ENOSPC", true, 61},
};

void PrintTo(const UploadFault& f, std::ostream* out) { *out << f.rule; }

class UploadFaultTest : public ::testing::TestWithParam<UploadFault> {};

TEST_P(UploadFaultTest, ListLogsAndRecordAgree) {
  const UploadFault& f = GetParam();
  UploadBbs b;
  b.Write();
  FaultRun run;
  TempDir caller;
  caller.Write("NEW.TXT", Payload(30000, 5));
  DoorOptions options = b.Options();
  for (const auto& setting : FaultEnvironment(f.rule, run.report, run.arm)) options.environment.push_back(setting);
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  run.Arm();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  ASSERT_EQ(door.RunOnCallerLine({"sz", "NEW.TXT"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Enter Description For NEW.TXT")) << door.raw();
  door.Send("A new file\r");
  ASSERT_TRUE(EndsWith(door, f.code));
  ASSERT_FALSE(run.Faults().empty()) << "the fault " << f.rule << " never happened";

  const int n = f.counted ? 1 : 0;
  const std::string list = b.List();
  const std::string system_log = b.Read("BBS/SYSTEM.LOG");
  const std::string door_log = b.Read("BBS/Uploads.log");
  EXPECT_EQ(list, f.counted ? "NEW.TXT      [0] A new file\r\n" : "") << list;
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3 + n);
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploadK), 120 + 29 * n);
  EXPECT_EQ(CountOf(system_log, "Upload Zmodem C:\\UPLOADS\\NEW.TXT, 30000 bytes\r\n"), n) << system_log;
  EXPECT_EQ(CountOf(door_log, " Zmodem C:\\UPLOADS\\NEW.TXT, 30000 bytes - Jane Caller\r\n"), n) << door_log;
  EXPECT_EQ(CountOf(b.Read("BBS/error.qx"), "Error code: " + std::to_string(f.code) + "\r\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, UploadFaultTest, ::testing::ValuesIn(kUploadFaults),
                         [](const ::testing::TestParamInfo<UploadFault>& info) { return info.param.name; });

}  // namespace
}  // namespace qelmo
