/*
 * Runs clamscan on one file, turns its exit code and report into a verdict, and can give an
 * infected file a new name. ScanWithClamAv builds the command, runs it as a child and passes the
 * result to JudgeClamScan, which looks up the signature with FindingIn. The verdict starts as
 * unverified and changes only on exit code 0 or 1, so a branch that sets nothing cannot pass a
 * file. Renaming is a separate call, left to the caller.
 */
#include "checkers/virus_scan.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "checkers/check_limits.h"
#include "checkers/child_process.h"
#include "platform/dos_error.h"

namespace qelmo {

std::vector<std::string> ClamScanCommand(const std::string& host_path, const std::string& database,
                                         int scan_seconds) {
  // clamscan takes its scan time in milliseconds, so 60 becomes 60000; 1000LL makes the product a
  // long long, which no int value of seconds can overflow.
  std::vector<std::string> argv = {"clamscan",
                                   "--no-summary",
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
  argv.push_back("--");
  argv.push_back(host_path);
  return argv;
}

// Walks the report line by line and matches both ends, the path and " FOUND", so a path that
// itself holds ": " needs no parsing. The first match wins.
std::string FindingIn(std::string_view report, const std::string& host_path) {
  const std::string prefix = host_path + ": ";
  constexpr std::string_view kFound = " FOUND";
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Strictly longer: a line with nothing between prefix and suffix names no signature, and the
    // two cannot share the one space in "A: FOUND".
    if (line.size() > prefix.size() + kFound.size() && line.substr(0, prefix.size()) == prefix &&
        line.substr(line.size() - kFound.size()) == kFound) {
      return std::string(line.substr(prefix.size(), line.size() - prefix.size() - kFound.size()));
    }
  }
  return "";
}

ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path) {
  constexpr std::string_view kLimits = "Heuristics.Limits.Exceeded";
  constexpr std::string_view kEncrypted = "Heuristics.Encrypted";
  ScanOutcome outcome;
  if (!ran.ok()) {
    outcome.finding = ran.status().reason();
    return outcome;
  }
  const ToolRunResult& run = *ran;
  outcome.messages = run.messages;
  // Tested before the exit code: a run stopped at a bound is unverified even if it exited with 0.
  if (!run.stopped_by.empty()) {
    outcome.finding = "clamscan stopped at its " + run.stopped_by;
  } else if (run.ExitedWith(0)) {
    outcome.verdict = ScanVerdict::kClean;
  } else if (run.ExitedWith(1)) {
    outcome.verdict = ScanVerdict::kInfected;
    outcome.finding = FindingIn(run.output, host_path);
    if (outcome.finding.empty()) outcome.finding = "unnamed virus";
    // clamscan reports these heuristics as FOUND with exit code 1 too, so the infected verdict is
    // taken back here; otherwise the file would be renamed as a virus.
    if (outcome.finding.compare(0, kLimits.size(), kLimits) == 0) {
      outcome.verdict = ScanVerdict::kUnverified;
      outcome.finding = "too large or too deeply packed to scan whole (" + outcome.finding + ")";
    } else if (outcome.finding.compare(0, kEncrypted.size(), kEncrypted) == 0) {
      outcome.verdict = ScanVerdict::kUnverified;
      outcome.finding = "ENCRYPTED, its contents cannot be scanned (" + outcome.finding + ")";
    }
  } else if (run.signal != 0) {
    outcome.finding = "clamscan ended by signal " + std::to_string(run.signal);
  } else {
    outcome.finding = "clamscan failed with exit code " + std::to_string(run.exit_code) +
                      " (no readable virus database?)";
  }
  return outcome;
}

ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits) {
  const char* database = std::getenv("QELMO_CLAMAV_DB");
  ToolRunOptions options;
  options.capture_stdout = true;
  // With a bound of 60 s, clamscan is told 60000 ms for the scan while the whole process gets 120
  // s.
  options.wall_seconds = 2 * limits.wall_seconds;
  options.cpu_seconds = 2 * limits.cpu_seconds;
  return JudgeClamScan(
      RunChild(ClamScanCommand(host_path, database != nullptr ? database : "", limits.wall_seconds), options),
      host_path);
}

std::vector<std::string> InfectedNames(std::string_view name) {
  bool has_upper = false;
  bool has_lower = false;
  for (char c : name) {
    has_upper |= c >= 'A' && c <= 'Z';
    has_lower |= c >= 'a' && c <= 'z';
  }
  // A name without letters, such as "123", gets the upper-case mark, and so does a mixed one.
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
    // The check and the rename are one step, so a file created meanwhile is not replaced either.
    if (renameat2(AT_FDCWD, host_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a hard link never replaces
      // either; then the old name goes.
      if (link(host_path.c_str(), target.c_str()) == 0) {
        if (unlink(host_path.c_str()) != 0) {
          // The status is built first, because the second unlink may change errno. Removing the
          // new link leaves the file under its old name alone.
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
