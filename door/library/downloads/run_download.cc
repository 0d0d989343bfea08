/*
 * Runs the protocol driver for one path or list file and decides whether anything was sent. A
 * transfer-log protocol is run directly and its log is then processed; the other types run through
 * a batch file and are judged by exit code or elapsed time, after which the files of the spec are
 * accounted one by one. Both ways clean up files restored from tape after the driver has returned,
 * and both leave a count in taken, on which the log-off at the end depends.
 */
#include "door/library/downloads/run_download.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "door/core/door.h"
#include "door/core/session_end.h"
#include "door/library/downloads/completion.h"
#include "door/library/downloads/tape_restore.h"
#include "door/library/transfer/transfer_run.h"
#include "platform/command_line.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Far more lines than any list holds.
constexpr int kMaxListLines = 100000;

// Gives 0 for a path that cannot be resolved or a file that is not there, so a missing file is
// accounted with size 0.
int64_t FileSize(const std::string& path) {
  std::string host;
  struct stat st;
  if (!ResolveDosPath(path, &host).ok() || stat(host.c_str(), &st) != 0) return 0;
  return st.st_size;
}

// The files of a run judged by exit code or time: the file argument itself, or each line of its list.
std::vector<std::string> SpecFiles(const std::string& spec) {
  std::vector<std::string> files;
  if (spec.empty() || spec[0] != '@') {
    files.push_back(spec);
    return files;
  }
  std::string host;
  std::string contents;
  if (!ResolveDosPath(spec.substr(1), &host).ok() ||
      !ReadWholeFile(host, &contents, nullptr, kSmallFileLimit).ok()) {
    // A list that cannot be read gives no files, and nothing is then accounted for the run.
    return files;
  }
  for (std::string_view line : SplitLines(contents, kMaxListLines)) {
    std::string path = Trim(line);
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

}  // namespace

RunEnd RunDownload(Door& d, const ChosenProtocol& protocol, const std::string& spec, int64_t combined_bytes,
                   const TransferSides& sides) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  NewLines(c, 1);
  bool logoff_after = false;
  bool ring_bell = false;
  if (LogoffEnabled(d.config)) {
    Print(c, k.cyan + "Logoff after Download? <" + k.bright_cyan + "Y" + k.cyan + ">es <" + k.bright_cyan + "N" +
                 k.cyan + ">o <" + k.bright_cyan + "S" + k.cyan + ">ound Alarm >");
    const std::string key = UpperCased(GetKey(c));
    Print(c, key);
    NewLines(c, 1);
    if (key == "Y") logoff_after = true;
    // The alarm includes the log-off: S sets both flags, Y just the first.
    if (key == "S") logoff_after = ring_bell = true;
  }
  Print(c, k.bright_red + "Hit enter to start Download...or <" + k.bright_white + "A" + k.bright_red + ">bort...");
  const std::string start = UpperCased(GetKey(c));
  Print(c, start);
  // Any key but A starts the download, not just enter.
  if (start == "A") return RunEnd::kMainMenu;

  CommandLine line(protocol.command);
  line.Add(spec);
  const std::string purpose = "Download protocol " + protocol.description;
  int taken = 0;  // files the run counts as sent
  if (protocol.result_type == ResultType::kTransferLog) {
    if (line.ok()) {
      ProgramReport said;
      ReportDriverNotStarted(d, RunDriver(d.console, line.Text(), &said), said, purpose, protocol.command);
    } else {
      ShowLocal(c, "Protocol driver not run: " + line.error() + "\r\n");
    }
    // Has to follow the driver's run, because it deletes the restored files the driver sends.
    if (d.library.restored_files_pending) CleanUpRestored(d.library, d.config.tape_directory);
    taken = ProcessTransferLog(d, protocol, sides);
    ClearLocal(c);
  } else {
    // Stays -1 when the command line is refused or the batch file cannot be written; a negative
    // code counts as failed for both result types.
    int exit_code = -1;
    // Read before the run, as the elapsed time is the drop in minutes left: 40 before and 37 after
    // make 3.
    const int32_t minutes_before = MinutesLeft(c);
    if (!line.ok()) {
      ShowLocal(c, "Protocol driver not run: " + line.error() + "\r\n");
    } else {
      TemporaryBatchFile batch(HostPath(kDriverBatchFile));
      if (!batch.Write({"Echo OFF", line.Text()}).ok()) {
        ShowLocal(c, std::string(kDriverBatchFile) + " could not be written\r\n");
      } else {
        ProgramReport said;
        exit_code = RunDriver(d.console, batch.path(), &said);
        ReportDriverNotStarted(d, exit_code, said, purpose, protocol.command);
      }
    }
    bool failed = exit_code < 0;
    // Here an exit code of 0 or more is not judged further; the time alone decides, measured
    // against the bytes, the baud rate and the protocol's efficiency.
    if (!failed && protocol.result_type == ResultType::kElapsedTime) {
      const int elapsed = minutes_before - MinutesLeft(c);
      failed = EndedTooFast(combined_bytes, d.session.baud_rate, protocol.efficiency, elapsed);
    } else if (!failed) {
      failed = exit_code != 0;
    }
    if (failed) {
      FileNotSent(d.console);
      return RunEnd::kMainMenu;
    }
    // Sizes first: the clean-up deletes a file restored from tape.
    std::vector<std::pair<std::string, int64_t>> sent;
    // The list is read back from disk, so what is accounted are the lines of the list file named
    // to the driver.
    for (const std::string& file : SpecFiles(spec)) sent.emplace_back(file, FileSize(file));
    if (d.library.restored_files_pending) CleanUpRestored(d.library, d.config.tape_directory);
    // Stands for the whole run, however many files it had; below, taken is just compared with 0.
    taken = 1;
    ClearLocal(c);
    // One batch spans all files of the run, and Finish comes after the last of them.
    TransferBatch batch(kDownloadBatchRaises);
    for (const auto& [file, size] : sent) {
      AccountSentFile(d, batch, protocol, SentFile{file, NumberText(size)});
    }
    batch.Finish();
  }
  // A run that sent nothing does not log the caller off, even if that was asked for.
  if (taken > 0 && logoff_after) {
    LogOffTimer(d, ring_bell);
    return RunEnd::kMainMenu;
  }
  return RunEnd::kDone;
}


}  // namespace qelmo
