/*
 * Runs one transfer from the parsed command line to the log and the exit code. Each of the three
 * paths (send, receive under a given name, receive a batch) builds a DriverRun, feeds the driver's
 * report both to a parser and to the local terminal, and waits for the driver to end. It then
 * compares what the parser found with the files themselves, because the driver's exit code does
 * not say which file failed. Log lines are gathered first and written together at the end. Errors
 * found before the driver starts return the usage code without a log line.
 */
#include "xfer/xfer_run.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/terminal_text.h"
#include "common/transfer_log.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"
#include "xfer/batch_receive.h"
#include "xfer/driver_process.h"
#include "xfer/driver_report.h"
#include "xfer/receive_store.h"
#include "xfer/xfer_command.h"

namespace qelmo {
namespace {

constexpr int kUsageExit = 2;

void Say(const std::string& message) {
  std::string line = "qelmo-xfer: " + message + "\n";
  // One write for the whole line, past any stdio buffer. The result is dropped because a local
  // side that has gone away must not stop the transfer.
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// A log entry held in memory until the driver has ended, when WriteLog formats it.
struct LogLine {
  char letter;
  uint64_t bytes;
  std::string name;
};

// Host path of the DSZLOG file; "" when DSZLOG is unset. False when it is
// set but cannot be mapped.
bool FindLog(std::string* host) {
  host->clear();
  const char* value = getenv("DSZLOG");
  // An empty DSZLOG counts as unset: the run goes on without a log.
  if (value == nullptr || *value == '\0') return true;
  // A mapping that yields "" is a failure, since "" would tell WriteLog that no log is wanted.
  return ResolveDosPath(value, host).ok() && !host->empty();
}

// Goes on after a failed line so that the later ones still get their chance, and complains once at
// the end. Callers count false as a failed transfer.
bool WriteLog(const std::string& log_host, const std::vector<LogLine>& lines) {
  if (log_host.empty()) return true;
  bool ok = true;
  for (const LogLine& line : lines) {
    if (!AppendLogLine(log_host, FormatTransferLogLine(line.letter, line.bytes, line.name)).ok()) ok = false;
  }
  if (!ok) Say("cannot write the transfer log " + log_host);
  return ok;
}

std::string DriverProgram(const std::string& driver) {
  if (driver.find_first_of("/\\:") == std::string::npos) return driver;  // looked up on PATH
  return HostPath(driver);
}

// The driver's report as the sysop's terminal gets it: it names files, and
// a received file's name is the sender's.
void CopyToLocalSide(TerminalTextFilter& filter, std::string_view chunk) {
  // The caller passes one filter for the whole run, and EndLocalCopy must follow the last chunk to
  // write what the filter still holds.
  const std::string shown = filter.Feed(chunk);
  ssize_t ignored = write(STDERR_FILENO, shown.data(), shown.size());
  (void)ignored;
}

void EndLocalCopy(TerminalTextFilter& filter) {
  const std::string rest = filter.Finish();
  ssize_t ignored = write(STDERR_FILENO, rest.data(), rest.size());
  (void)ignored;
}

// Splits at "/" alone, as it is given host paths; a backslash is part of the name here.
std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The driver's exit code; 127, as a shell gives, when it could not be
// started (said on the local side).
int DriverCode(const Result<int>& ran) {
  if (ran.ok()) return *ran;
  Say(ran.status().reason());
  return 127;
}

// A failing driver code is passed on unchanged, so 128 stays 128 even when files failed too.
// Failed files matter when the driver ended with 0: the result is then 1.
int FinalCode(int driver_code, bool all_good) {
  return driver_code == 0 && !all_good ? 1 : driver_code;
}

// Files with a problem are left out of the driver's arguments but stay in `files`, so each one
// named gets exactly one log line, in command order.
int Send(const XferCommand& command, const std::string& log_host) {
  Result<std::vector<XferFile>> expanded = ExpandSendOperands(command.operands);
  if (!expanded.ok()) {
    Say(expanded.status().reason());
    return kUsageExit;
  }
  const std::vector<XferFile>& files = *expanded;
  if (files.empty()) {
    Say("no file to send");
    return kUsageExit;
  }
  DriverRun run;
  run.argv.push_back(DriverProgram(command.driver));
  run.argv.insert(run.argv.end(), command.options.begin(), command.options.end());
  // Sizes by index in `files`, taken before the driver starts because an option such as --unlink
  // can remove a file once it is sent. The log uses these, not the driver's count.
  std::vector<uint64_t> sizes(files.size(), 0);
  bool any = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].problem.empty()) {
      Say(files[i].given + ": " + files[i].problem);
      continue;
    }
    struct stat st;
    if (stat(files[i].host_path.c_str(), &st) == 0) sizes[i] = static_cast<uint64_t>(st.st_size);
    run.argv.push_back(DriverFileWord(files[i].host_path));
    any = true;
  }
  std::vector<LogLine> lines;
  // Stands when no file is usable: the driver is not started and every file is logged as failed.
  int code = 1;
  DriverReportParser parser(XferDirection::kSend);
  if (any) {
    run.extra_env = {"LC_ALL=C"};
    TerminalTextFilter shown;
    // Captures by reference, so the parser and the filter have to outlive RunDriver. The parser
    // gets the chunk as the driver wrote it, before filtering.
    run.on_report = [&](std::string_view chunk) {
      parser.Feed(chunk);
      CopyToLocalSide(shown, chunk);
    };
    code = DriverCode(RunDriver(run));
    EndLocalCopy(shown);
    parser.Finish();
  }
  // The driver handles its files in order; a file it never announced (it
  // could not open it after all) is passed over without losing step.
  const std::vector<DriverFileReport>& reports = parser.files();
  // Index of the next report not yet matched. With files a, b, c and reports a, c: a takes report
  // 0, b does not match report 1 and is logged as failed, then c takes report 1. Advancing on a
  // mismatch would fail c as well.
  size_t next = 0;
  bool all_good = true;
  for (size_t i = 0; i < files.size(); ++i) {
    bool sent = false;
    if (files[i].problem.empty() && next < reports.size()) {
      const DriverFileReport& report = reports[next];
      std::string word = DriverFileWord(files[i].host_path);
      // The report may name the file by its base name or by the word that was handed to the
      // driver.
      if (report.name == BaseOf(files[i].host_path) || report.name == word) {
        ++next;
        sent = report.whole && !report.refused;
      }
    }
    if (!sent) all_good = false;
    lines.push_back({sent ? 'z' : 'E', sent ? sizes[i] : 0, files[i].log_name});
  }
  if (!WriteLog(log_host, lines)) all_good = false;
  return FinalCode(code, all_good);
}

// Xmodem carries no file name, so the driver has to be told one. A short-option bundle counts when
// it holds X, as in "-bX".
bool IsXmodemReceive(const XferCommand& command) {
  if (command.driver_base == "rx" || command.driver_base == "lrx") return true;
  for (const std::string& option : command.options) {
    if (option == "--xmodem" || (option.size() > 1 && option[0] == '-' && option[1] != '-' &&
                                 option.find('X') != std::string::npos)) {
      return true;
    }
  }
  return false;
}

bool SizeIs(const std::string& path, uint64_t bytes, uint64_t* size) {
  struct stat st;
  // lstat, so a symbolic link is not followed and fails the regular-file test. `*size` stays
  // untouched on this return.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return *size == bytes;
}

// Receives into a private directory and gives the file its final name once the report and the disk
// agree on it.
int ReceiveNamed(const XferCommand& command, const std::string& log_host) {
  XferFile target = MapXferName(command.operands[0]);
  if (!target.problem.empty()) {
    Say(target.given + ": " + target.problem);
    return kUsageExit;
  }
  PrivateReceiveDir dir;
  if (const Status made = dir.Create(); !made.ok()) {
    Say(made.reason());
    return kUsageExit;
  }
  struct stat st;
  // lstat also finds a link that points nowhere, so such a name counts as taken.
  bool target_exists = lstat(target.host_path.c_str(), &st) == 0;
  if (target_exists) {
    Say(target.given + ": exists; refusing what the sender offers");
    // The driver is still run, so that the sender gets its refusal through the protocol. Nothing
    // can then be stored, and a driver code of 0 becomes 1.
    dir.RefuseAll();
  }
  DriverRun run;
  run.argv.push_back(DriverProgram(command.driver));
  run.argv.insert(run.argv.end(), command.options.begin(), command.options.end());
  // Just the base name, so the driver creates the file in its starting directory, the private one,
  // and not at the target.
  if (IsXmodemReceive(command)) run.argv.push_back(DriverFileWord(BaseOf(target.host_path)));
  run.extra_env = {"LC_ALL=C", "ZMODEM_RESTRICTED=1"};
  // By descriptor: the directory may already be gone (RefuseAll), and the
  // driver still starts in it.
  run.cwd_fd = dir.in_dir_fd();
  DriverReportParser parser(XferDirection::kReceive);
  TerminalTextFilter shown;
  run.on_report = [&](std::string_view chunk) {
    parser.Feed(chunk);
    CopyToLocalSide(shown, chunk);
  };
  run.watch_fd = dir.watch_fd();
  run.on_watch = [&] { dir.OnWatch(); };
  int code = DriverCode(RunDriver(run));
  EndLocalCopy(shown);
  parser.Finish();
  // Once more after the driver has ended, for a file whose event arrived too late to be handled
  // during the run. It must come before first_name and first_path are read below.
  dir.OnWatch();

  std::vector<LogLine> lines;
  bool stored = false;
  bool all_good = true;
  for (const DriverFileReport& report : parser.files()) {
    bool good = false;
    uint64_t size = 0;
    // All of these must hold: nothing stored yet, a whole and unrefused report, the name of the
    // first file seen, and a size on disk equal to the driver's count. A report of 5000 bytes for
    // a file of 4096 is logged as failed.
    if (!stored && report.whole && !report.refused && !dir.first_name().empty() &&
        report.name == dir.first_name() && SizeIs(dir.first_path(), report.bytes, &size)) {
      // Can still fail although the target was checked earlier, since another process may have
      // created it during the transfer.
      const Status placed = PlaceNoClobber(dir.first_path(), target.host_path);
      if (placed.ok()) {
        good = true;
        stored = true;
        lines.push_back({'Z', size, target.log_name});
      } else {
        Say(target.given + ": cannot store the received file: " + placed.reason());
      }
    }
    if (!good) {
      all_good = false;
      // Logged under the sender's name, which may hold blanks or control bytes and is therefore
      // converted first.
      lines.push_back({'E', 0, LoggableForm(report.name)});
    }
  }
  // Covers a driver that reports no file at all: the loop does not run, and without this a code of
  // 0 would pass for success.
  if (!stored) all_good = false;
  if (!WriteLog(log_host, lines)) all_good = false;
  return FinalCode(code, all_good);
}

int ReceiveBatch(const XferCommand& command, const std::string& log_host) {
  // Where the accepted files go: the directory the adapter was started in.
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    Say(std::string("cannot read the current directory: ") + strerror(errno));
    return kUsageExit;
  }
  FlatReceiveDir dir;
  if (const Status made = dir.Create(); !made.ok()) {
    Say(made.reason());
    return kUsageExit;
  }
  DriverRun run;
  run.argv.push_back(DriverProgram(command.driver));
  run.argv.insert(run.argv.end(), command.options.begin(), command.options.end());
  run.extra_env = {"LC_ALL=C", "ZMODEM_RESTRICTED=1"};
  // The driver starts in the adapter's own directory, not the caller's. There is no watch here;
  // the files are sorted out after it ends.
  run.cwd_fd = dir.fd();
  DriverReportParser parser(XferDirection::kReceive);
  TerminalTextFilter shown;
  run.on_report = [&](std::string_view chunk) {
    parser.Feed(chunk);
    CopyToLocalSide(shown, chunk);
  };
  int code = DriverCode(RunDriver(run));
  EndLocalCopy(shown);
  parser.Finish();

  std::vector<LogLine> lines;
  bool all_good = true;
  // One line per outcome. When there are none, all_good stays true and the driver's code stands,
  // unlike a named receive, where storing nothing is a failure.
  for (const ReceivedLine& line : TakeReceivedFiles(dir.path(), parser.files(), cwd)) {
    if (line.letter != 'Z') {
      all_good = false;
      Say("refused " + line.why);
    }
    lines.push_back({line.letter, line.bytes, line.name});
  }
  if (!WriteLog(log_host, lines)) all_good = false;
  return FinalCode(code, all_good);
}

}  // namespace

int RunXfer(const std::vector<std::string>& words) {
  // From the start: a hang-up before the driver runs still ends with the
  // log written and the private directory removed.
  HoldEndingSignals();
  const Result<XferCommand> parsed = ParseXferCommand(words);
  if (!parsed.ok()) {
    Say(parsed.status().reason());
    Say("usage: qelmo-xfer [--send | --receive] DRIVER [OPTIONS...] [FILE | @LIST]...");
    return kUsageExit;
  }
  const XferCommand& command = *parsed;
  std::string log_host;
  // Settled before the driver starts, so that no transfer runs whose log has nowhere to go.
  if (!FindLog(&log_host)) {
    Say("DSZLOG names no usable path");
    return kUsageExit;
  }
  if (command.direction == XferDirection::kSend) return Send(command, log_host);
  // The parser has already limited a receive to one operand, so operands[0] is the whole of it.
  if (!command.operands.empty()) return ReceiveNamed(command, log_host);
  return ReceiveBatch(command, log_host);
}

}  // namespace qelmo
