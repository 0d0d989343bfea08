#include "door/library/uploads/upload_processing.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"
#include "common/terminal_text.h"
#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/external_program.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/caller_counts.h"
#include "door/core/exit_info.h"
#include "door/core/log_file.h"
#include "door/core/sysop_report.h"
#include "door/core/system_log.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/transfer/transfer_run.h"
#include "door/library/uploads/check_verdict.h"
#include "door/library/uploads/description_text.h"
#include "door/library/uploads/upload_description.h"
#include "door/library/uploads/upload_duplicates.h"
#include "door/library/uploads/upload_names.h"
#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/program_report.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr char kCheckBatch[] = "s.bat";
constexpr char kUploadsLog[] = "Uploads.log";
constexpr mode_t kUploadMode = 0644;
// The entry's description when the caller was gone before giving one.
constexpr char kNoDescription[] = "-No Description-";

std::string RealDir(const std::string& host_path) {
  char buffer[PATH_MAX];
  if (realpath(host_path.c_str(), buffer) == nullptr) return "";
  return buffer;
}

std::string CurrentHostDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

bool IsRegularNoFollow(const std::string& host_path) {
  struct stat st {};
  return lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the upload is: the upload directory's real host path and the plain
// name the file has there.
struct UploadPlace {
  std::string dir;   // host, no trailing "/"
  std::string name;  // as on disk
  std::string Path() const { return dir + "/" + name; }
  std::string PathOf(const std::string& other) const { return dir + "/" + other; }
};

// The received file as a plain name in the upload directory; an error
// saying why for anything else.
Result<UploadPlace> LocateUpload(Door& d, const std::string& path) {
  std::string upload_host;
  if (!ResolveDosPath(d.config.upload_path, &upload_host).ok()) {
    return Status::Error("the upload directory cannot be found");
  }
  UploadPlace place;
  place.dir = RealDir(upload_host);
  std::string host;
  if (place.dir.empty() || !ResolveDosPath(path, &host).ok()) {
    return Status::Error("the upload directory or the file's directory cannot be found");
  }
  const size_t cut = host.find_last_of('/');
  const std::string parent = cut == std::string::npos ? CurrentHostDir() : RealDir(host.substr(0, cut + 1));
  place.name = cut == std::string::npos ? host : host.substr(cut + 1);
  if (parent != place.dir) return Status::Error("it is not in the upload directory");
  if (place.name.empty() || place.name == "." || place.name == ".." || !IsRegularNoFollow(place.Path())) {
    return Status::Error("no regular file of that name is in the upload directory");
  }
  return place;
}

// Ordinary permissions and the stamp of `now`, on the file itself (never
// through a link).
void StampUpload(const std::string& host_path, const WallTime& now) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    fchmod(fd, kUploadMode);
    if (const std::optional<time_t> when = LocalEpochSeconds(now)) {
      struct timespec times[2] = {{*when, 0}, {*when, 0}};
      futimens(fd, times);
    }
  }
  close(fd);
}

// Renames the received file to its safe name when it needs one; never over
// an existing file. An error when it cannot be renamed (the file is then
// left alone and not processed).
Status GiveSafeName(Door& d, TransferBatch& batch, UploadPlace* place) {
  auto taken = [&](const std::string& candidate) {
    DirSearch search;
    DirEntry entry;
    return FindFirst(search, entry, place->dir, candidate, kAttrDirectory | kAttrHidden).ok();
  };
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string safe = SafeStoredName(place->name, d.session.config_file_name, taken);
    if (safe == place->name) return Status::Ok();
    if (renameat2(AT_FDCWD, place->Path().c_str(), AT_FDCWD, place->PathOf(safe).c_str(), RENAME_NOREPLACE) == 0) {
      place->name = safe;
      batch.Talk([&] {
        NewLines(d.console, 1);
        Print(d.console, d.session.colours.bright_red + "That file name cannot be listed; your file is stored as " +
                             d.session.colours.bright_white + safe);
        NewLines(d.console, 1);
      });
      return Status::Ok();
    }
    if (errno != EEXIST) break;  // taken meanwhile: look again
  }
  return Status::Error("its name cannot be listed and it could not be renamed");
}

// The lines of "s.bat": to the upload directory, the check, back.
std::vector<std::string> CheckBatchLines(Door& d, const UploadPlace& place, const std::string& check,
                                         const std::string& home) {
  std::vector<std::string> lines = {"Echo off"};
  const std::string& up = d.config.upload_path;
  if (up.size() >= 2 && up[1] == ':') {
    lines.push_back(d.config.upload_drive);
    CommandLine cd("cd");
    cd.Add(d.config.upload_dir.empty() ? "\\" : d.config.upload_dir);
    lines.push_back(cd.Text());
  } else {
    CommandLine cd("cd");
    cd.Add(place.dir);
    lines.push_back(cd.Text());
  }
  lines.push_back(check);
  const char drive = CurrentDrive();
  const Result<std::string> directory = WorkingDir("");
  if (drive != 0 && directory.ok()) {
    lines.push_back(std::string(1, drive) + ":");
    CommandLine cd("cd");
    cd.Add(*directory);
    lines.push_back(cd.Text());
  } else {
    CommandLine cd("cd");
    cd.Add(home);
    lines.push_back(cd.Text());
  }
  return lines;
}

// Runs one of the door's helpers on an upload: with the caller, or, once
// the session has ended (before the run or during it, which cut it short),
// again without the caller. Its exit code (2 when it never ran).
int RunUploadHelper(Door& d, TransferBatch& batch, const ExternalProgram& program, ProgramReport* report) {
  int code = 2;
  if (!batch.CallerGone()) {
    try {
      code = RunExternal(d.console, program);
    } catch (const DoorEnded&) {
      batch.KeepSessionEnd();
      if (report != nullptr) report->Clear();
    }
  }
  if (batch.CallerGone()) code = RunAfterSessionEnd(d.console, program);
  return code;
}

// Runs the check; its exit code (2, not passed, when it was cut short), and
// what it said in `report`. An error when it could not be run at all.
Result<int> RunCheck(Door& d, TransferBatch& batch, const UploadPlace& place, ProgramReport* report) {
  const std::string home = CurrentHostDir();
  const std::string check = CheckCommandLine(place.name);
  if (home.empty() || check.empty()) return Status::Error("no working directory or a name it cannot take");
  // Callers' files land there: the door writes and runs nothing of its own
  // in the upload directory, so the file is not passed unchecked either.
  if (RealDir(home) == place.dir) return Status::Error("the node's directory is the upload directory");
  TemporaryBatchFile script(home + "/" + kCheckBatch);
  if (const Status written = script.Write(CheckBatchLines(d, place, check, home)); !written.ok()) {
    return Status::DosError(written.dos_code(), std::string(kCheckBatch) + " could not be written (error " +
                                                    IntToText(Number(written.dos_code())) + ")");
  }
  int code = 2;
  ClearLocal(d.console);
  ExternalProgram program;
  program.command_line = script.path();
  program.attach = Attach::kLocalNoInput;
  program.report = report;
  try {
    code = RunUploadHelper(d, batch, program, report);
  } catch (...) {
    [[maybe_unused]] const int back = chdir(home.c_str());
    throw;
  }
  // A check the door had to end (a hang-up signal) or that died of a
  // signal did not pass the file.
  if (code >= 128) {
    ShowLocal(d.console, "Upload check ended before it was done (" + IntToText(code) + ")\r\n");
    code = 2;
  }
  // The batch changes back itself; this also covers a check cut short.
  if (chdir(home.c_str()) != 0) {
    ShowLocal(d.console, "Cannot return to the node's directory\r\n");
  }
  return code;
}

std::string Padded12(const std::string& name) {
  std::string padded = name;
  if (padded.size() < kListNameWidth) padded.resize(kListNameWidth, ' ');
  return padded;
}

// True when the list already holds an entry for `name`.
bool ListHasEntry(const std::string& host_list, const std::string& name) {
  FilesBbsReader reader;
  if (!reader.Open(host_list).ok()) return false;
  std::string line;
  while (reader.Next(&line)) {
    if (ClassifyListLine(line) == ListLine::kFileEntry && EqualsIgnoreCase(SplitEntry(line).name, name)) {
      return true;
    }
  }
  return false;
}

// Appends the entry (its lines, each ended by CR LF) under the list's lock,
// whole or not at all (an entry that does not fit leaves the list as it
// was, and throws); false when an entry of that name is there already.
bool AppendListEntry(const std::string& list_path, const std::string& name, const std::string& entry) {
  std::string host;
  Status error = ResolveDosPath(list_path, &host);
  if (error.ok()) {
    SharedFileLock lock(host);
    error = lock.status();
    if (error.ok()) {
      if (ListHasEntry(host, name)) return false;
      error = AppendSharedLine(host, entry);
    }
  }
  ThrowIfFailed(error, "FILES.BBS entry not written");
  return true;
}

// Moves the upload to the private directory; the name it has there. On an
// error the file stays where it was.
Result<std::string> MoveToPrivate(Door& d, const UploadPlace& place) {
  std::string private_host;
  if (!ResolveDosPath(d.config.private_upload_dir, &private_host).ok() || RealDir(private_host).empty()) {
    return Status::Error("the private directory cannot be found");
  }
  const std::string dir = RealDir(private_host);
  // Other nodes choose names there under the same lock.
  SharedFileLock lock(dir + "/FILES.BBS");
  if (!lock.status().ok()) return lock.status();
  const std::string target_name = UnusedStoredName(place.name, d.session.config_file_name, [&](const std::string& n) {
    DirSearch search;
    DirEntry entry;
    return FindFirst(search, entry, dir, n, kAttrDirectory | kAttrHidden).ok();
  });
  const std::string target = dir + "/" + target_name;
  if (const Status copied = CopyFile(place.Path(), target); !copied.ok()) {
    DeleteFile(target);
    return Status::DosError(copied.dos_code(), "copy failed (error " + IntToText(Number(copied.dos_code())) + ")");
  }
  if (!DeleteFile(place.Path()).ok()) {
    ShowLocal(d.console, "Private upload copied, but the original could not be deleted\r\n");
  }
  return target_name;
}

std::string WithoutControlBytes(std::string_view text) { return TerminalText(text, {.drop_controls = true}); }

// Compares the upload with the board by content (upload_duplicates.h):
// true when it is new, and now in the index (`*db` is then the open
// database). A copy is removed, the caller told which file it matches, and
// the system log gets the line; an upload that could not be compared is
// held unlisted, and the sysop told why.
bool NewToTheBoard(Door& d, TransferBatch& batch, const UploadPlace& place, UploadLogFields fields,
                   std::optional<SqliteDb>* db) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  BoardComparison compared;
  Result<SqliteDb> opened = OpenUploadDatabase(d.config);
  if (opened.ok()) {
    db->emplace(std::move(*opened));
    compared = CompareWithBoard(**db, d.config.upload_path, d.library.areas, place.name);
  } else {
    compared.reason = opened.status().reason();
  }
  if (compared.match == BoardMatch::kNew) return true;
  const std::string dos_name = d.config.upload_path + place.name;
  fields.now = c.clock->Now();
  fields.name = dos_name;
  if (compared.match == BoardMatch::kNotCompared) {
    ReportToSysop(d, "Upload not compared with the board's files, held unlisted: " + dos_name + ": " +
                         compared.reason);
    batch.Talk([&] {
      Print(c, k.bright_cyan + "  Could not check " + k.bright_white + place.name + k.bright_red +
                   " Held for the Sysop!");
      NewLines(c, 1);
      HitEnter(c);
    });
    return false;
  }
  // The board has these bytes already: nothing is lost with this copy.
  const bool removed = unlink(place.Path().c_str()) == 0;
  if (!removed) ShowLocal(c, "Duplicate upload " + dos_name + " could not be removed\r\n");
  WriteSystemLogLine(d, DuplicateLogLine(fields, compared.copy_path, removed));
  batch.Talk([&] {
    Print(c, k.bright_red + place.name + ": already on the board" +
                 (compared.shown.empty() ? std::string() : " as " + compared.shown));
    NewLines(c, 1);
    HitEnter(c);
  });
  return false;
}

// The description the checked archive carries (upload_description.h);
// none when it has none or it cannot be taken.
std::vector<std::string> ArchiveDescription(Door& d, TransferBatch& batch, const UploadPlace& place) {
  const std::string home = CurrentHostDir();
  // Nothing of the door's is written in the upload directory.
  if (home.empty() || RealDir(home) == place.dir) return {};
  const std::string out = home + "/" + kDescriptionFileName;
  if (unlink(out.c_str()) != 0 && errno != ENOENT) {
    ShowLocal(d.console, "No description taken: " + out + " cannot be removed\r\n");
    return {};
  }
  ExternalProgram program;
  program.command_line = DescriptionCommandLine(place.Path(), out);
  program.attach = Attach::kLocalNoInput;
  if (program.command_line.empty()) return {};
  const int code = RunUploadHelper(d, batch, program, nullptr);
  if (chdir(home.c_str()) != 0) ShowLocal(d.console, "Cannot return to the node's directory\r\n");
  if (code != 0) {
    unlink(out.c_str());
    return {};
  }
  return TakeDescriptionFile(out);
}

// One file, as the header says; errors are thrown to ProcessUpload.
void ProcessOneUpload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const ReceivedFile& file) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const std::string& crlf = d.session.crlf;

  auto not_received = [&] {
    batch.Talk([&] {
      NewLines(c, 1);
      Print(c, k.bright_red + "File Not Recieved...");
      HitEnter(c);
    });
  };
  if (file.path.empty()) {
    batch.Talk([&] { NewLines(c, 1); });
    return;
  }
  Result<UploadPlace> located = LocateUpload(d, file.path);
  if (!located.ok()) {
    ShowLocal(c, "Upload not processed: " + WithoutControlBytes(file.path) + ": " + located.status().reason() +
                     "\r\n");
    not_received();
    return;
  }
  UploadPlace& place = *located;
  if (const Status named = GiveSafeName(d, batch, &place); !named.ok()) {
    ShowLocal(c, "Upload not processed: " + named.reason() + "\r\n");
    not_received();
    return;
  }
  StampUpload(place.Path(), c.clock->Now());

  // The name as the logs and the caller see it: a path when no check runs,
  // the found 12-column name after a check.
  std::string upload_name = d.config.upload_path + place.name;
  bool passed = true;
  bool checked_clean = false;  // the check ran and passed the file
  const std::string size_text = WithoutControlBytes(file.size_text);
  UploadLogFields fields;
  fields.bbs_kind = d.session.bbs_kind;
  fields.node_number = d.config.node_number;
  fields.log_date = d.session.log_date;
  fields.description = protocol.description;
  fields.size_text = size_text;
  fields.user_full_name = d.session.user_full_name;

  if (VirusScanOn(d.config)) {
    UpperCase(upload_name);
    batch.Talk([&] {
      NewLines(c, 1);
      // Such files are kept for the sysop (renamed, or left unlisted), so
      // the caller is not told they are deleted.
      Print(c, k.bright_cyan + "Scanning Uploads for Virus and Converting Archives," + crlf + k.bright_red +
                   "Infected or Corrupted Files will not be Listed!");
      NewLines(c, 2);
      Print(c, k.bright_cyan + "Checking " + upload_name + k.bright_red + "...Please be Patient");
      NewLines(c, 1);
    });
    ProgramReport said;
    CheckOutcome outcome;
    outcome.verdict = CheckVerdict::kNotChecked;
    if (const Result<int> checked = RunCheck(d, batch, place, &said); checked.ok()) {
      outcome = JudgeCheck(*checked, said, CheckCommandLine(place.name));
    } else {
      outcome.reason = "the check was not run: " + checked.status().reason();
    }
    fields.now = c.clock->Now();
    fields.name = upload_name;
    if (outcome.verdict == CheckVerdict::kNotChecked) {
      ReportToSysop(d, "Upload not checked, held unlisted: " + upload_name + ": " + outcome.reason);
      passed = false;
      batch.Talk([&] {
        Print(c, k.bright_cyan + "  Could not check " + k.bright_white + upload_name + k.bright_red +
                     " Held for the Sysop!");
        NewLines(c, 1);
        HitEnter(c);
      });
    } else if (outcome.verdict == CheckVerdict::kVirus) {
      WriteSystemLogLine(d, VirusLogLine(fields));
      passed = false;
      batch.Talk([&] {
        Print(c, "Virus Detected in " + k.bright_white + upload_name + k.bright_red + " File Renamed!");
        NewLines(c, 1);
        HitEnter(c);
      });
    } else if (outcome.verdict == CheckVerdict::kDamaged) {
      WriteSystemLogLine(d, CorruptLogLine(fields));
      passed = false;
      batch.Talk([&] {
        Print(c, k.bright_cyan + "  Corrupted Archive " + k.bright_white + upload_name + k.bright_red +
                     " Check Upload!");
        NewLines(c, 1);
        HitEnter(c);
      });
    } else {
      batch.Talk([&] {
        Print(c, k.bright_cyan + "No Virus Detected in this File!");
        NewLines(c, 1);
      });
      // The checker leaves the file under its name, or a converter under
      // the same name with another extension.
      if (!IsRegularNoFollow(place.Path())) {
        DirSearch search;
        DirEntry entry;
        // Only the extension may have changed: a name without one, or a
        // pattern that would reach into the name itself ("FIL*" for
        // "FILE.Z"), could pick up another caller's file.
        const size_t dot = place.name.rfind('.');
        std::string found;
        if (dot != std::string::npos &&
            FindFirst(search, entry, place.dir, place.name.substr(0, dot + 1) + "*", 0).ok()) {
          found = TrimRight(entry.name);
        }
        if (!found.empty() && StoredNameProblem(found, d.session.config_file_name).empty() &&
            IsRegularNoFollow(place.PathOf(found))) {
          place.name = found;
        } else {
          ShowLocal(c, "Upload not listed: the checked file is no longer in the upload directory\r\n");
          passed = false;
        }
      }
      upload_name = Padded12(place.name);
      checked_clean = passed;
    }
  }

  std::optional<SqliteDb> db;
  if (passed) passed = NewToTheBoard(d, batch, place, fields, &db);
  if (passed) {
    // Taken before the file may move: from the archive as it was checked.
    const std::vector<std::string> from_archive = checked_clean ? ArchiveDescription(d, batch, place) : std::vector<std::string>{};
    bool upload_private = false;
    if (PrivateUploadsOn(d.config)) {
      // A caller who is gone is not asked: the upload is public.
      batch.Talk([&] {
        NewLines(c, 1);
        Print(c, k.cyan + "Is this a Private upload for Sysop Only? Y/N>");
        const std::string key = GetKey(c);
        upload_private = key == "Y" || key == "y";
        Print(c, WithoutControlBytes(key));
        NewLines(c, 1);
      });
    }
    const std::string marker = upload_private ? "(Private) " : "";
    // The log lines carry this moment; they are written once the file is
    // listed (below).
    fields.now = c.clock->Now();
    fields.name = upload_name;
    fields.private_marker = marker;

    std::string list_path = d.config.upload_path + kListFileName;
    std::string listed_name = place.name;
    bool listable = true;
    if (upload_private) {
      list_path = d.config.private_upload_dir + "FILES.BBS";
      const Result<std::string> moved = MoveToPrivate(d, place);
      listable = moved.ok();
      if (moved.ok()) {
        listed_name = *moved;
        if (const Status forgot = ForgetUpload(*db, d.config.upload_path, place.name); !forgot.ok()) {
          ShowLocal(c, "Content index: " + forgot.reason() + "\r\n");
        }
      } else {
        ShowLocal(c, "Private upload not moved: " + moved.status().reason() + "\r\n");
      }
    }

    // The caller is counted only for a file that is in a list: the entry
    // first, then the counters.
    bool in_list = false;
    if (listable) {
      std::string entry;
      if (!from_archive.empty()) {
        // The archive's own description: the caller is not asked.
        entry = DescribedEntry(listed_name, from_archive);
        batch.Talk([&] {
          NewLines(c, 1);
          Print(c, k.bright_cyan + "Description For " + k.bright_white + listed_name + k.bright_cyan +
                       " taken from the archive:");
          for (const std::string& line : from_archive) {
            NewLines(c, 1);
            Print(c, k.bright_white + line);
          }
          NewLines(c, 1);
        });
      } else {
        std::string description;
        batch.Talk([&] {
          NewLines(c, 1);
          do {
            FlushInput(c);
            description = CleanDescription(InputLine(
                c, k.bright_white + "Enter Description For " + Padded12(listed_name) + crlf, k.white_on_blue, 79));
          } while (description.empty());
        });
        if (description.empty()) {
          description = kNoDescription;
          ShowLocal(c, "The caller has gone: " + listed_name + " is listed as " + kNoDescription + "\r\n");
        }
        entry = FormatEntry(listed_name, 0, description, true) + "\r\n";
      }
      try {
        if (!AppendListEntry(list_path, listed_name, entry)) {
          batch.Talk([&] {
            NewLines(c, 1);
            Print(c, k.bright_red + "That file is listed already; it was received, thank you.");
            NewLines(c, 1);
          });
        }
        in_list = true;
      } catch (const DoorError& e) {
        // The list is as it was (the entry went in whole or not at all); the
        // error handler takes over once every file is through.
        ShowLocal(c, "Upload not listed: " + listed_name + ": " + e.what() + "\r\n");
        batch.KeepError();
      }
    }
    if (!in_list) {
      batch.Talk([&] {
        NewLines(c, 1);
        Print(c, k.bright_red + "Sorry, " + listed_name + " could not be listed; the Sysop has been told.");
        NewLines(c, 1);
      });
    }
    if (in_list) {
      // The entry makes the upload a fact: the credit and both logs follow
      // it, each taken even when one before failed (the record and the log
      // appends each try a failed write once more themselves); the first
      // failure goes to the error handler after the batch.
      auto step = [&](const auto& write) {
        try {
          write();
        } catch (const DoorError& e) {
          ShowLocal(c, "Upload of " + listed_name + ": " + e.what() + "\r\n");
          batch.KeepError();
        }
      };
      const int64_t kilobytes = UploadKilobytes(size_text);
      step([&] { CountUpload(d.session, kilobytes, c.clock->Now()); });
      step([&] {
        WriteSystemLogLine(d, SystemLogPrefix(d.session.bbs_kind, d.config.node_number, d.session.log_date, fields.now) +
                                  UploadSystemLogMessage(fields));
      });
      step([&] { AppendToLog(kUploadsLog, UploadsLogLine(fields) + "\r\n", kUploadsLog); });
    }
  }
  batch.Talk([&] { NewLines(c, 1); });
}

}  // namespace

void ProcessUpload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const ReceivedFile& file) {
  try {
    ProcessOneUpload(d, batch, protocol, file);
  } catch (const DoorError& e) {
    // The other files of the upload are still dealt with; the error goes to
    // the error handler after them.
    ShowLocal(d.console, std::string("Upload processing: ") + e.what() + "\r\n");
    batch.KeepError();
  }
}

}  // namespace qelmo
