#include "checkers/virus_scan.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "checkers/check_limits.h"
#include "checkers/child_process.h"
#include "checkers/scratch_file.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {

std::vector<std::string> ClamScanCommand(const std::string& host_path, const std::string& database,
                                         int scan_seconds, const std::string& file_list) {
  std::vector<std::string> argv = {"clamscan",
                                   "--no-summary",
                                   "--infected",
                                   "--alert-exceeds-max=yes",
                                   "--alert-encrypted=yes",
                                   "--alert-encrypted-archive=yes",
                                   "--alert-encrypted-doc=yes",
                                   "--max-filesize=2000M",
                                   "--max-scansize=2000M",
                                   "--max-recursion=16",
                                   "--max-files=10000",
                                   "--max-scantime=" + std::to_string(scan_seconds * 1000LL)};
  if (!database.empty()) argv.push_back("--database=" + database);
  if (!file_list.empty()) {
    argv.push_back("--file-list=" + file_list);
    return argv;
  }
  argv.push_back("--");
  argv.push_back(host_path);
  return argv;
}

namespace {

struct Found {
  std::string path;
  std::string finding;
};

// Every "PATH: NAME FOUND" line of a report.
std::vector<Found> FoundLines(std::string_view report) {
  constexpr std::string_view kFound = " FOUND";
  std::vector<Found> found;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= kFound.size() || line.substr(line.size() - kFound.size()) != kFound) continue;
    line.remove_suffix(kFound.size());
    // The name is the last word; the path is all before its ": ".
    const size_t colon = line.rfind(": ");
    if (colon == std::string_view::npos || colon + 2 >= line.size()) continue;
    found.push_back(Found{std::string(line.substr(0, colon)), std::string(line.substr(colon + 2))});
  }
  return found;
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The rest of the line after `mark` in `messages`, or "".
std::string AfterMark(std::string_view messages, std::string_view mark) {
  const size_t at = messages.find(mark);
  if (at == std::string_view::npos) return "";
  std::string_view rest = messages.substr(at + mark.size());
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  return std::string(rest);
}

// Why clamscan could not load a database, from its messages; "" when they
// say nothing of one.
void JudgeDatabase(std::string_view messages, ScanOutcome* outcome) {
  constexpr std::string_view kHint = "; run freshclam, or set QELMO_CLAMAV_DB";
  std::string dir = AfterMark(messages, "No supported database files found in ");
  std::string missing = AfterMark(messages, "cl_load(): No such file or directory: ");
  if (!dir.empty()) {
    outcome->reason = "no virus database";
    outcome->finding = "no virus database (none in " + dir + std::string(kHint) + ")";
  } else if (!missing.empty()) {
    outcome->reason = "no virus database";
    outcome->finding = "no virus database (" + missing + " does not exist" + std::string(kHint) + ")";
  } else if (messages.find("Malformed database") != std::string_view::npos ||
             messages.find("error loading database") != std::string_view::npos) {
    outcome->reason = "the virus database cannot be loaded";
    outcome->finding = "the virus database cannot be loaded (Malformed database" + std::string(kHint) + ")";
  }
}

}  // namespace

std::string FindingIn(std::string_view report, const std::string& host_path) {
  for (const Found& found : FoundLines(report)) {
    if (found.path == host_path) return found.finding;
  }
  return "";
}

ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path) {
  return JudgeClamScan(ran, std::vector<ScanTarget>{{host_path, ""}});
}

ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::vector<ScanTarget>& targets) {
  constexpr std::string_view kLimits = "Heuristics.Limits.Exceeded";
  constexpr std::string_view kEncrypted = "Heuristics.Encrypted";
  ScanOutcome outcome;
  auto unverified = [&outcome](std::string why) {
    outcome.verdict = ScanVerdict::kUnverified;
    outcome.finding = why;
    outcome.reason = std::move(why);
  };
  if (!ran.ok()) {
    unverified(ran.status().reason());
    return outcome;
  }
  const ToolRunResult& run = *ran;
  outcome.messages = run.messages;
  if (!run.stopped_by.empty()) {
    unverified("clamscan stopped at its " + run.stopped_by);
  } else if (run.ExitedWith(0)) {
    outcome.verdict = ScanVerdict::kClean;
  } else if (run.ExitedWith(1)) {
    // A virus anywhere first; else the first file that could not be seen.
    const Found* virus = nullptr;
    const Found* unseen = nullptr;
    const std::vector<Found> found = FoundLines(run.output);
    for (const Found& f : found) {
      const bool heuristic = StartsWith(f.finding, kLimits) || StartsWith(f.finding, kEncrypted);
      if (!heuristic && virus == nullptr) virus = &f;
      if (heuristic && unseen == nullptr) unseen = &f;
    }
    auto where = [&targets](const Found& f) {
      for (const ScanTarget& t : targets) {
        if (t.path == f.path) return t.shown;
      }
      return std::string();
    };
    if (virus != nullptr || unseen == nullptr) {
      outcome.verdict = ScanVerdict::kInfected;
      outcome.finding = virus != nullptr ? virus->finding : "unnamed virus";
      if (virus != nullptr) outcome.where = where(*virus);
    } else if (StartsWith(unseen->finding, kLimits)) {
      unverified("too large or too deeply packed to scan whole (" + unseen->finding + ")");
      outcome.where = where(*unseen);
    } else {
      unverified("ENCRYPTED, its contents cannot be scanned (" + unseen->finding + ")");
      outcome.where = where(*unseen);
    }
  } else if (run.signal != 0) {
    unverified("clamscan ended by signal " + std::to_string(run.signal));
  } else {
    unverified("clamscan failed with exit code " + std::to_string(run.exit_code) + " (no readable virus database?)");
    JudgeDatabase(run.messages, &outcome);
  }
  return outcome;
}

ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits,
                           const std::vector<ScanTarget>& unpacked) {
  const char* database = std::getenv("QELMO_CLAMAV_DB");
  ToolRunOptions options;
  options.capture_stdout = true;
  options.capture_limit = size_t{1} << 20;
  options.wall_seconds = 2 * limits.wall_seconds;
  options.cpu_seconds = 2 * limits.cpu_seconds;
  std::vector<ScanTarget> targets = {{host_path, ""}};
  std::string file_list;
  UniqueFd upload;
  Result<ScratchFile> list = Status::Error("not needed");
  if (!unpacked.empty()) {
    // One run for all, through a list; the upload too is named by a
    // descriptor, so that no name in the list can hold a line end.
    upload.reset(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    list = MakeScratchFile();
    if (!upload || !list.ok()) {
      ScanOutcome outcome;
      outcome.finding = !upload ? StatusFromErrno(errno, "cannot open the upload").reason() : list.status().reason();
      outcome.reason = outcome.finding;
      return outcome;
    }
    targets[0].path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(upload.get());
    targets.insert(targets.end(), unpacked.begin(), unpacked.end());
    std::string lines;
    for (const ScanTarget& t : targets) lines += t.path + "\n";
    if (Status written = AppendToScratch(*list, lines); !written.ok()) {
      ScanOutcome outcome;
      outcome.finding = written.reason();
      outcome.reason = outcome.finding;
      return outcome;
    }
    file_list = list->path;
  }
  return JudgeClamScan(
      RunChild(ClamScanCommand(host_path, database != nullptr ? database : "", limits.wall_seconds, file_list),
               options),
      targets);
}

std::vector<std::string> InfectedNames(std::string_view name) {
  bool has_upper = false;
  bool has_lower = false;
  for (char c : name) {
    has_upper |= c >= 'A' && c <= 'Z';
    has_lower |= c >= 'a' && c <= 'z';
  }
  std::string mark = has_lower && !has_upper ? ".v" : ".V";
  std::vector<std::string> names;
  names.push_back(std::string(name) + mark + (mark == ".v" ? "ir" : "IR"));
  for (int i = 1; i <= 99; ++i) {
    char digits[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), '\0'};
    names.push_back(std::string(name) + mark + digits);
  }
  return names;
}

Result<std::string> RenameInfected(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  for (const std::string& candidate : InfectedNames(name)) {
    std::string target = dir + candidate;
    if (renameat2(AT_FDCWD, host_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a hard link never replaces
      // either; then the old name goes.
      if (link(host_path.c_str(), target.c_str()) == 0) {
        if (unlink(host_path.c_str()) != 0) {
          const Status failed = StatusFromErrno(errno, "renamed copy made, but the old name stays");
          unlink(target.c_str());
          return failed;
        }
        return target;
      }
      if (errno == EEXIST) continue;
    }
    return StatusFromErrno(errno);
  }
  return Status::DosError(kDosFileExists, "every quarantine name is taken");
}

}  // namespace qelmo
