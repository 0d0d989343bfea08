#include "door/library/uploads/upload_processing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"
#include "common/terminal_text.h"
#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/door_exit.h"
#include "door/console/external_program.h"
#include "door/console/local_screen.h"
#include "door/core/caller_counts.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/log_file.h"
#include "door/core/sysop_report.h"
#include "door/core/system_log.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/transfer/transfer_run.h"
#include "door/library/uploads/check_verdict.h"
#include "door/library/uploads/description_text.h"
#include "door/library/uploads/upload_description.h"
#include "door/library/uploads/upload_dialogue.h"
#include "door/library/uploads/upload_duplicates.h"
#include "door/library/uploads/upload_names.h"
#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/program_report.h"
#include "platform/shared_file.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

constexpr char kCheckBatch[] = "s.bat";
constexpr char kUploadsLog[] = "Uploads.log";
constexpr mode_t kUploadMode = 0644;
// The entry's description when the caller was gone before giving one.
constexpr char kNoDescription[] = "-No Description-";

std::string WithoutControlBytes(std::string_view text) { return TerminalText(text, {.drop_controls = true}); }

// What one upload carries from step to step.
struct Upload {
  UploadPlace place;
  // The name as the logs and the caller see it: the DOS path when no check
  // runs, the found 12-column name after a check.
  std::string shown_name;
  std::string size_text;       // as handed over, control bytes dropped
  bool checked_clean = false;  // the check ran and passed the file
  std::optional<SqliteDb> db;  // the content index, once the upload is in it
};

// The log lines' fields for `upload` under `name` at `now`.
UploadLogFields LogFields(const Door& d, const ChosenProtocol& protocol, const Upload& upload, std::string_view name,
                          const WallTime& now, std::string_view private_marker = {}) {
  UploadLogFields f;
  f.bbs_kind = d.session.bbs_kind;
  f.node_number = d.config.node_number;
  f.log_date = d.session.log_date;
  f.now = now;
  f.description = protocol.description;
  f.name = name;
  f.size_text = upload.size_text;
  f.private_marker = private_marker;
  f.user_full_name = d.session.user_full_name;
  return f;
}

// Runs one of the door's helpers on an upload: with the caller, or, once
// the session has ended (before the run or during it, which cut it short),
// again without the caller. Its exit code (2 when it never ran).
int RunUploadHelper(Console& c, TransferBatch& batch, const ExternalProgram& program, ProgramReport* report) {
  int code = 2;
  if (!batch.CallerGone()) {
    try {
      code = RunExternal(c, program);
    } catch (const DoorEnded&) {
      batch.KeepSessionEnd();
      if (report != nullptr) report->Clear();
    }
  }
  if (batch.CallerGone()) code = RunAfterSessionEnd(c, program);
  return code;
}

// ---- Prepare: the file as a plain name in the upload directory, under a
// name a list can hold, with ordinary permissions and today's stamp.

// Ordinary permissions and the stamp of `now`, on the file itself (never
// through a link).
void StampUpload(const std::string& host_path, const WallTime& now) {
  const UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  fchmod(fd.get(), kUploadMode);
  if (const std::optional<time_t> when = LocalEpochSeconds(now)) {
    struct timespec times[2] = {{*when, 0}, {*when, 0}};
    futimens(fd.get(), times);
  }
}

// Renames the received file to its safe name when it needs one; never over
// an existing file. An error when it cannot be renamed (the file is then
// left alone and not processed).
Status GiveSafeName(const std::string& config_file_name, UploadDialogue& talk, UploadPlace* place) {
  auto taken = [&](const std::string& candidate) {
    DirSearch search;
    DirEntry entry;
    return FindFirst(search, entry, place->dir, candidate, kAttrDirectory | kAttrHidden).ok();
  };
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string safe = SafeStoredName(place->name, config_file_name, taken);
    if (safe == place->name) return Status::Ok();
    if (renameat2(AT_FDCWD, place->Path().c_str(), AT_FDCWD, place->PathOf(safe).c_str(), RENAME_NOREPLACE) == 0) {
      place->name = safe;
      talk.StoredAs(safe);
      return Status::Ok();
    }
    if (errno != EEXIST) break;  // taken meanwhile: look again
  }
  return Status::Error("its name cannot be listed and it could not be renamed");
}

std::optional<Upload> Prepare(Door& d, UploadDialogue& talk, const ReceivedFile& file) {
  Console& c = d.console;
  Result<UploadPlace> located = file.place ? Result<UploadPlace>(*file.place) : LocateUpload(d.config.upload_path, file.path);
  if (!located.ok()) {
    ShowLocal(c, "Upload not processed: " + WithoutControlBytes(file.path) + ": " + located.status().reason() +
                     "\r\n");
    talk.NotReceived();
    return std::nullopt;
  }
  Upload upload;
  upload.place = std::move(*located);
  if (const Status named = GiveSafeName(d.session.config_file_name, talk, &upload.place); !named.ok()) {
    ShowLocal(c, "Upload not processed: " + named.reason() + "\r\n");
    talk.NotReceived();
    return std::nullopt;
  }
  StampUpload(upload.place.Path(), c.clock->Now());
  upload.shown_name = d.config.upload_path + upload.place.name;
  upload.size_text = WithoutControlBytes(file.size_text);
  return upload;
}

// ---- Check: the check's verdict and the name the file was found under
// afterwards, then its comparison with the board by content.

// The lines of "s.bat": to the upload directory, the check, back.
std::vector<std::string> CheckBatchLines(const DoorConfig& config, const UploadPlace& place, const std::string& check,
                                         const std::string& home) {
  std::vector<std::string> lines = {"Echo off"};
  const std::string& up = config.upload_path;
  if (up.size() >= 2 && up[1] == ':') {
    lines.push_back(config.upload_drive);
    CommandLine cd("cd");
    cd.Add(config.upload_dir.empty() ? "\\" : config.upload_dir);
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

// Runs the check; its exit code (2, not passed, when it was cut short), and
// what it said in `report`. An error when it could not be run at all.
Result<int> RunCheck(Console& c, const DoorConfig& config, TransferBatch& batch, const UploadPlace& place,
                     ProgramReport* report) {
  const std::string home = NodeDirectory();
  const std::string check = CheckCommandLine(place.name);
  if (home.empty() || check.empty()) return Status::Error("no working directory or a name it cannot take");
  // Callers' files land there: the door writes and runs nothing of its own
  // in the upload directory, so the file is not passed unchecked either.
  if (RealHostPath(home) == place.dir) return Status::Error("the node's directory is the upload directory");
  TemporaryBatchFile script(home + "/" + kCheckBatch);
  if (const Status written = script.Write(CheckBatchLines(config, place, check, home)); !written.ok()) {
    return Status::DosError(written.dos_code(), std::string(kCheckBatch) + " could not be written (error " +
                                                    IntToText(Number(written.dos_code())) + ")");
  }
  int code = 2;
  ClearLocal(c);
  ExternalProgram program;
  program.command_line = script.path();
  program.attach = Attach::kLocalNoInput;
  program.report = report;
  try {
    code = RunUploadHelper(c, batch, program, report);
  } catch (...) {
    [[maybe_unused]] const int back = chdir(home.c_str());
    throw;
  }
  // A check the door had to end (a hang-up signal) or that died of a
  // signal did not pass the file.
  if (code >= 128) {
    ShowLocal(c, "Upload check ended before it was done (" + IntToText(code) + ")\r\n");
    code = 2;
  }
  // The batch changes back itself; this also covers a check cut short.
  if (chdir(home.c_str()) != 0) ShowLocal(c, "Cannot return to the node's directory\r\n");
  return code;
}

// The checked file where the check left it: under its name, or a
// converter's under the same name with another extension. False when it
// is gone (the local side is told).
bool FindCheckedFile(Console& c, const std::string& config_file_name, UploadPlace& place) {
  if (IsRegularNoFollow(place.Path())) return true;
  DirSearch search;
  DirEntry entry;
  // Only the extension may have changed: a name without one, or a pattern
  // that would reach into the name itself ("FIL*" for "FILE.Z"), could pick
  // up another caller's file.
  const size_t dot = place.name.rfind('.');
  std::string found;
  if (dot != std::string::npos && FindFirst(search, entry, place.dir, place.name.substr(0, dot + 1) + "*", 0).ok()) {
    found = TrimRight(entry.name);
  }
  if (!found.empty() && StoredNameProblem(found, config_file_name).empty() && IsRegularNoFollow(place.PathOf(found))) {
    place.name = found;
    return true;
  }
  ShowLocal(c, "Upload not listed: the checked file is no longer in the upload directory\r\n");
  return false;
}

// The check's verdict (check_verdict.h): true when it passed the file. A
// virus or a damaged archive gets the BBS log's warning line, a file that
// could not be checked is reported to the sysop; each is held unlisted.
bool PassesCheck(Door& d, TransferBatch& batch, UploadDialogue& talk, const ChosenProtocol& protocol, Upload& upload) {
  Console& c = d.console;
  UpperCase(upload.shown_name);
  talk.CheckStarts(upload.shown_name);
  ProgramReport said;
  CheckOutcome outcome;
  outcome.verdict = CheckVerdict::kNotChecked;
  if (const Result<int> checked = RunCheck(c, d.config, batch, upload.place, &said); checked.ok()) {
    outcome = JudgeCheck(*checked, said, CheckCommandLine(upload.place.name));
  } else {
    outcome.reason = "the check was not run: " + checked.status().reason();
  }
  const UploadLogFields fields = LogFields(d, protocol, upload, upload.shown_name, c.clock->Now());
  switch (outcome.verdict) {
    case CheckVerdict::kNotChecked:
      ReportToSysop(d, "Upload not checked, held unlisted: " + upload.shown_name + ": " + outcome.reason);
      talk.HeldForSysop(upload.shown_name);
      return false;
    case CheckVerdict::kVirus:
      WriteSystemLogLine(d, VirusLogLine(fields));
      talk.VirusFound(upload.shown_name);
      return false;
    case CheckVerdict::kDamaged:
      WriteSystemLogLine(d, CorruptLogLine(fields));
      talk.DamagedArchive(upload.shown_name);
      return false;
    case CheckVerdict::kClean:
      break;
  }
  talk.NoVirus();
  upload.checked_clean = FindCheckedFile(c, d.session.config_file_name, upload.place);
  upload.shown_name = ListNameField(upload.place.name);
  return upload.checked_clean;
}

// Compares the upload with the board by content (upload_duplicates.h):
// true when it is new, and now in the index (upload.db is then the open
// database). A copy is removed, the caller told which file it matches, and
// the system log gets the line; an upload that could not be compared is
// held unlisted, and the sysop told why.
bool NewToTheBoard(Door& d, UploadDialogue& talk, const ChosenProtocol& protocol, Upload& upload) {
  Console& c = d.console;
  const UploadPlace& place = upload.place;
  BoardComparison compared;
  Result<SqliteDb> opened = OpenUploadDatabase(d.config);
  if (opened.ok()) {
    upload.db.emplace(std::move(*opened));
    compared = CompareWithBoard(*upload.db, d.config.upload_path, d.library.areas, place.name);
  } else {
    compared.reason = opened.status().reason();
  }
  if (compared.match == BoardMatch::kNew) return true;
  const std::string dos_name = d.config.upload_path + place.name;
  const UploadLogFields fields = LogFields(d, protocol, upload, dos_name, c.clock->Now());
  if (compared.match == BoardMatch::kNotCompared) {
    ReportToSysop(d, "Upload not compared with the board's files, held unlisted: " + dos_name + ": " +
                         compared.reason);
    talk.HeldForSysop(place.name);
    return false;
  }
  // The board has these bytes already: nothing is lost with this copy.
  const bool removed = unlink(place.Path().c_str()) == 0;
  if (!removed) ShowLocal(c, "Duplicate upload " + dos_name + " could not be removed\r\n");
  WriteSystemLogLine(d, DuplicateLogLine(fields, compared.copy_path, removed));
  talk.AlreadyOnBoard(place.name, compared.shown);
  return false;
}

bool Check(Door& d, TransferBatch& batch, UploadDialogue& talk, const ChosenProtocol& protocol, Upload& upload) {
  if (VirusScanOn(d.config) && !PassesCheck(d, batch, talk, protocol, upload)) return false;
  return NewToTheBoard(d, talk, protocol, upload);
}

// ---- Publish: the description, the private choice and move, the list
// entry, and only then the credit and both logs.

// The description the checked archive carries (upload_description.h);
// none when it has none or it cannot be taken.
std::vector<std::string> ArchiveDescription(Console& c, TransferBatch& batch, const UploadPlace& place) {
  const std::string home = NodeDirectory();
  // Nothing of the door's is written in the upload directory.
  if (home.empty() || RealHostPath(home) == place.dir) return {};
  const std::string out = home + "/" + kDescriptionFileName;
  if (unlink(out.c_str()) != 0 && errno != ENOENT) {
    ShowLocal(c, "No description taken: " + out + " cannot be removed\r\n");
    return {};
  }
  ExternalProgram program;
  program.command_line = DescriptionCommandLine(place.Path(), out);
  program.attach = Attach::kLocalNoInput;
  if (program.command_line.empty()) return {};
  const int code = RunUploadHelper(c, batch, program, nullptr);
  if (chdir(home.c_str()) != 0) ShowLocal(c, "Cannot return to the node's directory\r\n");
  if (code != 0) {
    unlink(out.c_str());
    return {};
  }
  return TakeDescriptionFile(out);
}

// Moves the upload to the private directory; the name it has there. On an
// error the file stays where it was.
Result<std::string> MoveToPrivate(Console& c, const std::string& private_upload_dir,
                                  const std::string& config_file_name, const UploadPlace& place) {
  std::string private_host;
  const std::string dir =
      ResolveDosPath(private_upload_dir, &private_host).ok() ? RealHostPath(private_host) : std::string();
  if (dir.empty()) return Status::Error("the private directory cannot be found");
  // Other nodes choose names there under the same lock.
  SharedFileLock lock(dir + "/FILES.BBS");
  if (!lock.status().ok()) return lock.status();
  const std::string target_name = UnusedStoredName(place.name, config_file_name, [&](const std::string& n) {
    DirSearch search;
    DirEntry entry;
    return FindFirst(search, entry, dir, n, kAttrDirectory | kAttrHidden).ok();
  });
  const std::string target = dir + "/" + target_name;
  if (const Status copied = CopyFile(place.Path(), target); !copied.ok()) {
    DeleteFile(target);
    return Status::DosError(copied.dos_code(), "copy failed (error " + IntToText(Number(copied.dos_code())) + ")");
  }
  if (!DeleteFile(place.Path()).ok()) ShowLocal(c, "Private upload copied, but the original could not be deleted\r\n");
  return target_name;
}

// The list an upload goes into, and its name there.
struct ListPlace {
  std::string list_path;
  std::string name;
};

// The upload directory's list, or for a private upload the private
// directory's, once the file is moved there; nullopt when it could not be
// moved (the local side is told).
std::optional<ListPlace> PlaceInList(Door& d, Upload& upload, bool upload_private) {
  if (!upload_private) return ListPlace{d.config.upload_path + kListFileName, upload.place.name};
  Console& c = d.console;
  const Result<std::string> moved =
      MoveToPrivate(c, d.config.private_upload_dir, d.session.config_file_name, upload.place);
  if (!moved.ok()) {
    ShowLocal(c, "Private upload not moved: " + moved.status().reason() + "\r\n");
    return std::nullopt;
  }
  if (const Status forgot = ForgetUpload(*upload.db, d.config.upload_path, upload.place.name); !forgot.ok()) {
    ShowLocal(c, "Content index: " + forgot.reason() + "\r\n");
  }
  return ListPlace{d.config.private_upload_dir + "FILES.BBS", *moved};
}

// The entry of `name`: with the archive's own description (the caller is
// shown it and not asked), else with the caller's.
std::string EntryText(Console& c, UploadDialogue& talk, const std::string& name,
                      const std::vector<std::string>& from_archive) {
  if (!from_archive.empty()) {
    talk.ArchiveDescription(name, from_archive);
    return DescribedEntry(name, from_archive);
  }
  std::string description = talk.Description(name);
  if (description.empty()) {
    description = kNoDescription;
    ShowLocal(c, "The caller has gone: " + name + " is listed as " + kNoDescription + "\r\n");
  }
  return FormatEntry(name, 0, description, true) + "\r\n";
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

// Lists the upload; whether its entry is in the list now (one of its name
// there already counts). An entry that cannot be written leaves the list as
// it was, and its error is kept in the batch for the error handler.
bool List(Console& c, TransferBatch& batch, UploadDialogue& talk, const ListPlace& where, const std::string& entry) {
  try {
    if (!AppendListEntry(where.list_path, where.name, entry)) talk.ListedAlready();
    return true;
  } catch (const DoorError& e) {
    ShowLocal(c, "Upload not listed: " + where.name + ": " + e.what() + "\r\n");
    batch.KeepError();
    return false;
  }
}

// The entry makes the upload a fact: the credit and both logs follow it,
// each taken even when one before failed (the record and the log appends
// each try a failed write once more themselves); the first failure goes to
// the error handler after the batch.
void CountAndLog(Door& d, TransferBatch& batch, const Upload& upload, const UploadLogFields& fields,
                 const std::string& listed_name) {
  Console& c = d.console;
  auto step = [&](const auto& write) {
    try {
      write();
    } catch (const DoorError& e) {
      ShowLocal(c, "Upload of " + listed_name + ": " + e.what() + "\r\n");
      batch.KeepError();
    }
  };
  const int64_t kilobytes = UploadKilobytes(upload.size_text);
  step([&] { CountUpload(d.session, kilobytes, c.clock->Now()); });
  step([&] {
    WriteSystemLogLine(d, SystemLogPrefix(d.session.bbs_kind, d.config.node_number, d.session.log_date, fields.now) +
                              UploadSystemLogMessage(fields));
  });
  step([&] { AppendToLog(kUploadsLog, UploadsLogLine(fields) + "\r\n", kUploadsLog); });
}

void Publish(Door& d, TransferBatch& batch, UploadDialogue& talk, const ChosenProtocol& protocol, Upload& upload) {
  Console& c = d.console;
  // Taken before the file may move: from the archive as it was checked.
  const std::vector<std::string> from_archive =
      upload.checked_clean ? ArchiveDescription(c, batch, upload.place) : std::vector<std::string>{};
  // A caller who is gone is not asked: the upload is public.
  const bool upload_private = PrivateUploadsOn(d.config) && talk.WantsPrivate();
  const std::string marker = upload_private ? "(Private) " : "";
  // The log lines carry this moment; they are written once the file is
  // listed.
  const UploadLogFields fields = LogFields(d, protocol, upload, upload.shown_name, c.clock->Now(), marker);
  const std::optional<ListPlace> where = PlaceInList(d, upload, upload_private);
  // The caller is counted only for a file that is in a list: the entry
  // first, then the counters.
  if (where && List(c, batch, talk, *where, EntryText(c, talk, where->name, from_archive))) {
    CountAndLog(d, batch, upload, fields, where->name);
  } else {
    talk.NotListed(where ? where->name : upload.place.name);
  }
}

// One file, as the header says; errors are thrown to ProcessUpload.
void ProcessOneUpload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const ReceivedFile& file) {
  UploadDialogue talk(d.console, d.session.colours, d.session.crlf, batch);
  if (file.path.empty()) {
    talk.FileDone();
    return;
  }
  std::optional<Upload> upload = Prepare(d, talk, file);
  if (!upload) return;
  if (Check(d, batch, talk, protocol, *upload)) Publish(d, batch, talk, protocol, *upload);
  talk.FileDone();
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
