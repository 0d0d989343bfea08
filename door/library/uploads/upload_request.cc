#include "door/library/uploads/upload_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/console/open_console.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/core/door.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/exit_info.h"
#include "door/core/sysop_report.h"
#include "door/library/transfer/protocol_menu.h"
#include "door/library/transfer/transfer_log_reader.h"
#include "door/library/transfer/transfer_run.h"
#include "door/library/uploads/upload_duplicates.h"
#include "door/library/uploads/upload_place.h"
#include "door/library/uploads/upload_processing.h"
#include "door/library/uploads/upload_rules.h"
#include "platform/command_line.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// Makes `dir` the current directory while it lives and goes back to `home`
// when it ends, however the run ends.
class RunInDirectory {
 public:
  RunInDirectory(const std::string& dir, std::string home) : home_(std::move(home)) {
    // Without a known home there would be no way back, so the change is not even tried and
    // entered() stays false.
    entered_ = !home_.empty() && chdir(dir.c_str()) == 0;
  }
  ~RunInDirectory() {
    // A change that never happened must not be undone, or a failed entry would still move the
    // process.
    if (entered_) {
      [[maybe_unused]] const int back = chdir(home_.c_str());
    }
  }
  RunInDirectory(const RunInDirectory&) = delete;
  RunInDirectory& operator=(const RunInDirectory&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string home_;
  bool entered_ = false;
};

// Runs the driver in the upload directory; its exit code, -1 when it was not
// run (the reason is shown on the local side). What it said goes to `said`.
int RunUploadDriver(Console& c, const std::string& upload_path, const std::string& line, bool through_batch,
                    ProgramReport* said) {
  const std::string home = CurrentHostDir();
  std::string upload_host;
  std::string upload_dir;
  if (ResolveDosPath(upload_path, &upload_host).ok()) upload_dir = RealHostDirectory(upload_host);
  if (line.empty()) {
    ShowLocal(c, "Upload driver not run: a name cannot go on its command line\r\n");
    return -1;
  }
  if (upload_dir.empty()) {
    ShowLocal(c, "Upload driver not run: the upload directory " + upload_path + " is missing\r\n");
    return -1;
  }
  if (upload_dir == RealHostDirectory(home)) {
    ShowLocal(c, "Upload driver not run: the node's directory is the upload directory\r\n");
    return -1;
  }
  TemporaryBatchFile batch(JoinHost(home, kDriverBatchFile));
  std::string run_line = line;
  if (through_batch) {
    if (const Status written = batch.Write({"Echo OFF", line}); !written.ok()) {
      ShowLocal(c, std::string("Upload driver not run: ") + kDriverBatchFile + " could not be written (error " +
                       IntToText(Number(written.dos_code())) + ")\r\n");
      return -1;
    }
    run_line = batch.path();
  }
  RunInDirectory place(upload_dir, home);
  if (!place.entered()) {
    ShowLocal(c, "Upload driver not run: cannot change to " + upload_dir + "\r\n");
    return -1;
  }
  return RunDriver(c, run_line, said);
}

// The names the caller means to send; empty when the request ends here.
std::vector<std::string> AskNames(Door& d, int slots) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const std::string& crlf = d.session.crlf;
  std::vector<std::string> names;
  for (int i = 1; i <= slots;) {
    FlushInput(c);
    Print(c, crlf + k.bright_blue + "Enter Filename #" + NumberText(i) + " >");
    const std::string typed = Trim(InputLine(c, "", k.white_on_blue, -12));
    if (typed.empty()) break;
    const std::string name = UploadNameWithExtension(typed, d.config.archive_extension);
    if (!TypedUploadNameProblem(name, d.session.config_file_name).empty()) {
      NewLines(c, 1);
      Print(c, k.bright_red + "Invalid Filename, Try again...");
      continue;
    }
    Print(c, k.bright_cyan + "Checking for Duplicate Filename, Please Wait...");
    if (UploadNameExists(d.library.areas, name)) {
      NewLines(c, 1);
      Print(c, k.bright_red + "File already Exists! Thanks anyway...");
      continue;
    }
    Print(c, crlf + k.yellow + "Filename does not exist, " + k.bright_blue + "OK To Upload...");
    NewLines(c, 1);
    names.push_back(name);
    ++i;
  }
  return names;
}

// Minutes left now to the drop file (new time); the user record written.
void SaveBeforeRun(Door& d, int32_t minutes_left) {
  d.session.minutes_left = minutes_left;
  HandOnMinutes(d, minutes_left, &d.session.user_security);
  WriteExitInfo(d.session.user_record, d.session.today_date);
}

// Applies the credit of a good upload and restarts the console's clock from
// the drop file it went to.
void Credit(Door& d, int32_t minutes_left_now, int32_t credit) {
  CreditUploadTime(d, minutes_left_now, credit);
  // Must follow CreditUploadTime, since the clock is taken from the figures that call has just
  // stored.
  OpenConsole(d.console, d.config.node_number);
}

// Why no upload can be stored, or "" when one can: the upload directory
// must be there, be a directory other than the node's own, and be writable
// by the door's user. Looked at before the caller sends anything.
std::string UploadDirectoryProblem(const std::string& dos) {
  std::string host;
  if (!ResolveDosPath(dos, &host).ok()) return "the upload directory " + dos + " cannot be reached";
  const std::string dir = RealHostDirectory(host);
  if (dir.empty()) return "the upload directory " + dos + " does not exist or is no directory";
  if (dir == RealHostDirectory(CurrentHostDir())) return "the upload directory " + dos + " is the node's own directory";
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "the upload directory " + dos + " cannot be written (" + std::strerror(errno) +
           "): give the door's user write access to it";
  }
  return {};
}

// A transfer log (`dszlog_path`) the driver of an "E" or "O" run may have
// written.
void DropDriverLog(const std::string& dszlog_path) {
  if (!dszlog_path.empty()) DeleteFile(dszlog_path);
}

}  // namespace

void CreditUploadTime(Door& d, int32_t minutes_left_now, int32_t time_credit) {
  d.session.minutes_left = CreditedMinutes(minutes_left_now, time_credit);
  HandOnMinutes(d, d.session.minutes_left, &d.session.user_security);
  EditUserRecord(d.session.user_record,
                 [&](ExitInfoRecord& record) { AddToExitField(record, ExitField16::kTimeLimit, time_credit); });
}

std::string UploadCommandText(const std::string& command, const std::vector<std::string>& names) {
  const std::string base = TrimRight(command);
  // This object only judges the names; the returned text is joined separately below. With "rz" and
  // A.ZIP, `list` is " A.ZIP" and the result is "rz  A.ZIP", with two blanks.
  CommandLine check(base);
  for (const std::string& name : names) check.Add(name, TextSource::kCaller);
  if (!check.ok()) return {};
  std::string list;
  for (const std::string& name : names) list += " " + name;
  return base + " " + list;
}

Next UploadRequest(Door& d, const TransferSides& sides) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  ClearScreen(c);
  if (!d.session.upload_allowed) {
    Print(c, d.session.crlf + k.bright_red + "Sorry You do not have access to the U/L Function...");
    NewLines(c, 1);
    HitEnter(c);
    return BackToMenu();
  }
  std::string problem = UploadDirectoryProblem(d.config.upload_path);
  if (problem.empty()) {
    // Every upload is compared with the board by content: without the
    // database none could be, so none is taken.
    if (const Result<SqliteDb> db = OpenUploadDatabase(d.config); !db.ok()) {
      problem = "the door's database cannot be opened: " + db.status().reason();
    }
  }
  if (!problem.empty()) {
    ReportToSysop(d, "Uploads refused: " + problem);
    Print(c, d.session.crlf + k.bright_red + "Sorry, Uploads are not possible right now, the Sysop has been told...");
    NewLines(c, 1);
    HitEnter(c);
    return BackToMenu();
  }
  if (!PathMissing("upload.asc") || !PathMissing("upload.ans")) ShowScreen(c, "Upload", "\r", false);
  const std::optional<ChosenProtocol> chosen =
      ChooseProtocol(c, k, d.library.protocols.upload_protocols, "Choose Your Upload Protocol");
  if (!chosen) return BackToMenu();
  const ChosenProtocol& protocol = *chosen;
  const int limit = protocol.batch_limit;

  ClearScreen(c);
  Print(c, k.bright_magenta + "With " + k.bright_cyan + protocol.description + k.bright_magenta +
               " You may upload up to" + NumberText(limit) + " file" + (limit > 1 ? "s" : "") + " at a time");
  Print(c, d.session.crlf + k.bright_white + d.config.archive_extension + k.bright_green +
               " File extension is assumed");
  NewLines(c, 1);
  const std::vector<std::string> names = AskNames(d, UploadNameSlots(limit));
  if (names.empty()) return BackToMenu();
  // A batch protocol takes whatever the caller sends.
  const std::vector<std::string> on_line = limit > 1 ? std::vector<std::string>{} : names;

  FlushInput(c);
  Print(c, k.bright_red + "Hit enter to start your Upload...or <" + k.bright_white + "A" + k.bright_red +
               ">bort...");
  const std::string start = UpperCased(GetKey(c));
  Print(c, start);
  if (start == "A") return BackToMenu();
  // The user record and the drop file are saved (durably) before the
  // caller is asked to start sending, while the caller still has to start
  // the upload in the terminal program; at the caller's first byte only a
  // minute that has passed meanwhile is written again, so the drop file
  // holds the minutes left at that byte, as it would without the move.
  int32_t minutes_before = MinutesLeft(c);
  SaveBeforeRun(d, minutes_before);
  NewLines(c, 2);
  Print(c, k.bright_red + "Start your transfer now!.......");
  GetKey(c);  // the first byte of the caller's protocol; discarded

  if (const int32_t now = MinutesLeft(c); now != minutes_before) {
    minutes_before = now;
    d.session.minutes_left = now;
    HandOnMinutes(d, now, &d.session.user_security);
  }

  const bool by_log = protocol.result_type == ResultType::kTransferLog;
  ClearLocal(c);
  ClearScreen(c);
  ProgramReport said;
  const int exit_code =
      RunUploadDriver(c, d.config.upload_path, UploadCommandText(protocol.command, on_line), !by_log, &said);
  ReportDriverNotStarted(d, exit_code, said, "Upload protocol " + protocol.description, protocol.command);
  const int32_t minutes_after = MinutesLeft(c);
  // Back to the time written before the run: a failed upload is not charged.
  OpenConsole(c, d.config.node_number);
  const int32_t spent = UploadMinutesSpent(minutes_before, minutes_after);
  const int32_t credit = UploadTimeCredit(spent, d.config.upload_credit_multiplier);

  if (by_log) {
    if (ProcessTransferLog(d, protocol, sides) > 0) {
      // The minutes the processing took (descriptions) stay spent.
      Credit(d, MinutesLeft(c) - spent, credit);
    }
    ClearLocal(c);
    return BackToMenu();
  }

  DropDriverLog(d.session.dszlog_path);
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const std::string& name : names) {
    DirSearch search;
    DirEntry entry;
    int64_t size = 0;
    if (FindFirst(search, entry, d.config.upload_path, name, 0).ok()) size = entry.size;
    sizes.push_back(size);
    total += size;
  }
  bool failed = exit_code < 0;
  if (!failed && protocol.result_type == ResultType::kElapsedTime) {
    failed = total == 0 ||
             static_cast<double>(spent) <
                 ExpectedUploadMinutes(total, d.session.baud_rate, protocol.efficiency);
  } else if (!failed) {
    failed = exit_code != 0;
  }
  // What the caller meant to send must be there, under its name.
  if (!failed && total == 0) {
    bool any = false;
    for (const std::string& name : names) {
      DirSearch search;
      DirEntry entry;
      if (FindFirst(search, entry, d.config.upload_path, name, 0).ok()) any = true;
    }
    failed = !any;
  }
  if (failed) {
    FileNotSent(d.console);
    return BackToMenu();
  }
  Credit(d, minutes_after, credit);
  TransferBatch batch(kUploadBatchRaises);
  for (size_t i = 0; i < names.size(); ++i) {
    ProcessUpload(d, batch, protocol, ReceivedFile{d.config.upload_path + names[i], NumberText(sizes[i]), std::nullopt});
  }
  batch.Finish();
  ClearLocal(c);
  return BackToMenu();
}

}  // namespace qelmo
