#include "door/library/transfer/transfer_run.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text_util.h"
#include "common/transfer_log.h"
#include "door/core/session_end.h"
#include "door/library/downloads/completion.h"
#include "door/library/downloads/tape_restore.h"
#include "door/library/uploads/upload_names.h"
#include "door/library/uploads/upload_processing.h"
#include "door/library/uploads/upload_rules.h"
#include "platform/command_line.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr char kBatchFile[] = "dl.bat";
// Far more lines than any batch holds; a log beyond this is not a
// transfer log.
constexpr int kMaxLogLines = 100000;

bool IsBareName(const std::string& name) {
  return IsPlainDosFileName(name) && name.find_first_of("*?") == std::string::npos;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  if (EqualsIgnoreCase(a, b)) return true;
  std::string ha;
  std::string hb;
  if (ResolveDosPath(a, &ha) != 0 || ResolveDosPath(b, &hb) != 0) return false;
  while (ha.size() > 1 && ha.back() == '/') ha.pop_back();
  while (hb.size() > 1 && hb.back() == '/') hb.pop_back();
  return ha == hb;
}

// "dl.bat" in the current directory, run by its full host path.
std::string BatchHostPath() { return HostPath(kBatchFile); }

int64_t FileSize(const std::string& path) {
  std::string host;
  struct stat st;
  if (ResolveDosPath(path, &host) != 0 || stat(host.c_str(), &st) != 0) return 0;
  return st.st_size;
}

// The files of an "E" or "O" run: the file argument itself, or each line of its list.
std::vector<std::string> SpecFiles(const std::string& spec) {
  std::vector<std::string> files;
  if (spec.empty() || spec[0] != '@') {
    files.push_back(spec);
    return files;
  }
  std::string host;
  std::string contents;
  if (ResolveDosPath(spec.substr(1), &host) != 0 || ReadWholeFile(host, &contents, nullptr, kSmallFileLimit) != 0) {
    return files;
  }
  for (std::string_view line : SplitLines(contents, kMaxLogLines)) {
    std::string path = Trim(line);
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

std::string RealHostDir(const std::string& dos_or_host) {
  std::string host;
  char buffer[PATH_MAX];
  if (ResolveDosPath(dos_or_host, &host) != 0 || realpath(host.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// Where a received line's file is, when the line names the upload directory.
enum class ReceivedPlace {
  kElsewhere,  // not the upload directory: upload processing refuses it
  kFound,      // the one entry of that name in any case, a regular file
  kNone,       // no such entry, or several spellings of the name
};

// The file in the upload directory that `dos_directory` + `name` stands
// for. Names match in any case (a driver may log them upper-cased), so it
// is only taken when no other spelling is there: the door must check the
// very file that came, never an older twin (CLEAN.TXT for a new clean.txt).
// The adapter stores a batch under a name no other entry has in any case.
ReceivedPlace LocateReceived(const Door& d, const std::string& dos_directory, const std::string& name,
                             std::string* host_path) {
  const std::string upload = RealHostDir(d.config.upload_path);
  if (upload.empty() || RealHostDir(dos_directory) != upload) return ReceivedPlace::kElsewhere;
  DirSearch search;
  DirEntry entry;
  std::string only;
  int count = 0;
  for (int rc = FindFirst(search, entry, upload, name, kAttrDirectory | kAttrHidden); rc == 0;
       rc = FindNext(search, entry)) {
    const std::string found = TrimRight(entry.name);
    if (!EqualsIgnoreCase(found, name)) continue;
    ++count;
    only = found;
  }
  struct stat st {};
  if (count != 1 || lstat((upload + "/" + only).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ReceivedPlace::kNone;
  }
  *host_path = upload + "/" + only;
  return ReceivedPlace::kFound;
}

// A received file whose name is already in an area (another file than this
// one) or in "file.lst": removed, and the caller told, as for a typed name.
bool RefusedAsDuplicate(Door& d, const std::string& host_path) {
  const std::string name = PlainUploadName(host_path);
  if (!ReceivedNameExists(d.areas, name, host_path)) return false;
  unlink(host_path.c_str());
  ShowLocal(d.console, "Upload refused and removed: " + name + " is in a file area or file.lst already\r\n");
  NewLines(d.console, 1);
  Print(d.console, d.colours.bright_white + name + d.colours.bright_red + ": File already Exists! Thanks anyway...");
  NewLines(d.console, 1);
  return true;
}

// Runs `line` on the caller's line; its exit code.
int RunDriver(Door& d, const std::string& line) {
  ClearLocal(d.console);
  ExternalProgram driver;
  driver.command_line = line;
  driver.attach = Attach::kCaller;
  driver.port = d.session.fossil_port;
  return RunExternal(d.console, driver);
}

}  // namespace

void FileNotSent(Door& d) {
  Print(d.console, std::string("\n\r") + "File not Sent...");
  HitEnter(d.console);
}

bool EndedTooFast(int64_t combined_bytes, int32_t baud_rate, float efficiency, int elapsed_minutes) {
  const float baud = baud_rate > 0 ? static_cast<float>(baud_rate) : 1.0f;
  float expected = static_cast<float>(combined_bytes) / baud * 11.5f / 60.0f;
  expected = efficiency * expected;
  if (expected == 0.0f) expected = 1.0f;
  return static_cast<float>(elapsed_minutes) < expected;
}

std::string TransferLogPath(const Door& d, const std::string& name) {
  const size_t slash = name.rfind('\\');
  if (slash == std::string::npos) {
    if (!IsBareName(name)) return {};
    for (int i = 0; i < d.areas.listed_area_count && i < static_cast<int>(d.areas.area_path.size()); ++i) {
      const std::string& area = d.areas.area_path[static_cast<size_t>(i)];
      DirSearch search;
      DirEntry entry;
      if (FindFirst(search, entry, area, name, 0) == 0) return area + TrimRight(entry.name);
    }
    return d.config.upload_path + name;
  }
  const std::string directory = name.substr(0, slash + 1);
  if (!IsBareName(name.substr(slash + 1))) return {};
  std::vector<std::string> allowed(d.areas.area_path.begin(), d.areas.area_path.end());
  if (!d.config.tape_directory.empty()) allowed.push_back(d.config.tape_directory);
  if (!d.config.upload_path.empty()) allowed.push_back(d.config.upload_path);
  if (!d.config.private_upload_dir.empty()) allowed.push_back(d.config.private_upload_dir);
  for (const std::string& dir : allowed) {
    if (SameDirectory(dir, directory)) return name;
  }
  return {};
}

void ProcessTransferLog(Door& d) {
  TransferState& t = d.transfer;
  t.transfer_ok_count = 0;
  t.first_completion = true;
  const std::string& log = d.session.dszlog_path;
  std::string host;
  std::string contents;
  bool exists = false;
  const bool readable = !log.empty() && ResolveDosPath(log, &host) == 0 &&
                        ReadWholeFile(host, &contents, &exists, kSmallFileLimit) == 0;
  if (readable && exists) {
    // Deleted before the lines are processed: an error half-way must not
    // leave a log whose first lines the next run would count again.
    DeleteFile(host);
    for (std::string_view line : SplitLines(contents, kMaxLogLines)) {
      if (line.empty()) continue;
      const char letter = line[0];
      if (letter == 'E' || letter == 'e' || letter == 'L' || letter == 'l' || letter == ' ') continue;
      TransferLogEntry entry;
      if (!ParseTransferLogLine(line, &entry)) continue;
      std::string name = entry.name;
      for (char& ch : name) {
        if (ch == '/') ch = '\\';
      }
      const std::string path = TransferLogPath(d, name);
      if (path.empty()) continue;
      const bool sent = ClassifyTransferLetter(letter) == TransferResult::kSent;
      if (!sent) {
        std::string host;
        const size_t cut = path.rfind('\\');
        const std::string base = PlainUploadName(name);
        switch (LocateReceived(d, path.substr(0, cut + 1), base, &host)) {
          case ReceivedPlace::kElsewhere:
            break;
          case ReceivedPlace::kNone:
            ShowLocal(d.console,
                      "Upload not processed: no one file " + base + " in the upload directory, in any case\r\n");
            continue;
          case ReceivedPlace::kFound:
            if (RefusedAsDuplicate(d, host)) continue;
            break;
        }
      }
      t.transfer_ok_count = static_cast<int16_t>(t.transfer_ok_count + 1);
      t.transfer_size_text = entry.bytes_text;
      t.transfer_file_path = path;
      if (sent) {
        CompleteDownload(d);
      } else {
        ProcessUpload(d);
      }
    }
  }
  // A hang-up or an error while the uploads were processed ends the
  // session only now that each received file has been dealt with.
  EndUploadBatch(d);
  if (t.transfer_ok_count == 0) FileNotSent(d);
}

RunEnd RunDownload(Door& d, const std::string& spec, int64_t combined_bytes) {
  Console& c = d.console;
  const ColourSet& k = d.colours;
  TransferState& t = d.transfer;
  NewLines(c, 1);
  t.logoff_after = false;
  d.sound_alarm = false;
  if (d.config.logoff_enabled == "E") {
    Print(c, k.cyan + "Logoff after Download? <" + k.bright_cyan + "Y" + k.cyan + ">es <" + k.bright_cyan + "N" +
                 k.cyan + ">o <" + k.bright_cyan + "S" + k.cyan + ">ound Alarm >");
    const std::string key = UpperCased(GetKey(c));
    Print(c, key);
    NewLines(c, 1);
    if (key == "Y") t.logoff_after = true;
    if (key == "S") t.logoff_after = d.sound_alarm = true;
  }
  Print(c, k.bright_red + "Hit enter to start Download...or <" + k.bright_white + "A" + k.bright_red + ">bort...");
  const std::string start = UpperCased(GetKey(c));
  Print(c, start);
  if (start == "A") return RunEnd::kMainMenu;

  CommandLine line(t.chosen_command);
  line.Add(spec);
  if (t.chosen_result_type != "E" && t.chosen_result_type != "O") {
    if (line.ok()) {
      RunDriver(d, line.Text());
    } else {
      ShowLocal(c, "Protocol driver not run: " + line.error() + "\r\n");
    }
    if (d.restored_files_pending) CleanUpRestored(d);
    ProcessTransferLog(d);
    ClearLocal(c);
  } else {
    int exit_code = -1;
    t.minutes_before = MinutesLeft(c);
    if (!line.ok()) {
      ShowLocal(c, "Protocol driver not run: " + line.error() + "\r\n");
    } else if (int rc = WriteBatchFile(BatchHostPath(), {"Echo OFF", line.Text()}); rc != 0) {
      ShowLocal(c, "dl.bat could not be written\r\n");
    } else {
      exit_code = RunDriver(d, BatchHostPath());
      DeleteFile(BatchHostPath());
    }
    t.transfer_exit_code = static_cast<uint8_t>(exit_code);
    bool failed = exit_code < 0;
    if (!failed && t.chosen_result_type == "O") {
      const int elapsed = t.minutes_before - MinutesLeft(c);
      failed = EndedTooFast(combined_bytes, d.session.baud_rate, t.chosen_efficiency, elapsed);
    } else if (!failed) {
      failed = exit_code != 0;
    }
    if (failed) {
      t.transfer_ok_count = 0;
      FileNotSent(d);
      return RunEnd::kMainMenu;
    }
    // Sizes first: the clean-up deletes a file restored from tape.
    std::vector<std::pair<std::string, int64_t>> sent;
    for (const std::string& file : SpecFiles(spec)) sent.emplace_back(file, FileSize(file));
    if (d.restored_files_pending) CleanUpRestored(d);
    t.transfer_ok_count = 1;
    t.first_completion = true;
    ClearLocal(c);
    for (const auto& [file, size] : sent) {
      t.transfer_size_text = NumberText(size);
      t.transfer_file_path = file;
      CompleteDownload(d);
    }
  }
  if (t.transfer_ok_count > 0 && t.logoff_after) {
    LogOffTimer(d);
    return RunEnd::kMainMenu;
  }
  return RunEnd::kDone;
}

}  // namespace qelmo
