/*
 * Scans an upload, together with the files unpacked from it, for viruses, and renames an infected
 * file. ScanWithClamAv lets ChooseScanner decide, then either streams the files one by one to
 * clamd or starts clamscan once and has JudgeClamScan read its exit code and report. A ScanOutcome
 * begins as kUnverified, so a return that fills in only the reasons leaves the upload unverified.
 * The upload goes first among the targets with an empty shown name, and its descriptor must stay
 * open until the scan has returned. RenameInfected is a separate step for the caller.
 */
#include "checkers/virus_scan.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "checkers/check_limits.h"
#include "checkers/child_process.h"
#include "checkers/scratch_file.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// The clamscan command for `host_path` with database `database` ("" for
// clamscan's own), the scan bounded to `scan_seconds`; only findings are
// reported. With a `file_list` (the path of a file naming one file a
// line), the files of the list are scanned instead: clamscan would ignore
// a name given besides. The name comes after "--", so that none is taken
// for an option.
std::vector<std::string> ClamScanCommand(const std::string& host_path, const std::string& database,
                                         int scan_seconds, const std::string& file_list) {
  // The alert options turn a limit hit or an encrypted file into a FOUND line that Unseen
  // recognises; without them such a file could end in exit code 0 and pass as kClean. The scan
  // time is given in milliseconds, so 60 seconds becomes 60000, and the LL keeps the product from
  // overflowing an int.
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

// The path is the one clamscan printed, so it is compared with ScanTarget::path, not with the
// shown name.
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
    // A last line without a line end still counts: end becomes the report's size and start passes
    // it, which ends the loop.
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    start = end + 1;
    // Has to go before the suffix is compared, or "FOUND\r" would not match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= kFound.size() || line.substr(line.size() - kFound.size()) != kFound) continue;
    line.remove_suffix(kFound.size());
    // The name is the last word; the path is all before its ": ".
    const size_t colon = line.rfind(": ");
    // "/u/a b: x: Win.Test" splits into "/u/a b: x" and "Win.Test". In "/u/A.ZIP: " nothing
    // follows the separator (colon 8, size 10), so the line is dropped.
    if (colon == std::string_view::npos || colon + 2 >= line.size()) continue;
    found.push_back(Found{std::string(line.substr(0, colon)), std::string(line.substr(colon + 2))});
  }
  return found;
}


// Both are prefixes, since the scanner appends the detail, as in
// Heuristics.Limits.Exceeded.MaxFileSize.
constexpr std::string_view kLimits = "Heuristics.Limits.Exceeded";
constexpr std::string_view kEncrypted = "Heuristics.Encrypted";

// A finding that says the scanner could not see a file whole, not a virus.
bool Unseen(const std::string& finding) { return finding.starts_with(kLimits) || finding.starts_with(kEncrypted); }

// Why a file with the finding `unseen` is unverified, in full.
std::string UnseenWhy(const std::string& unseen, std::string_view fix = "") {
  // Whatever is not a limit finding is described as encrypted, so callers must have asked Unseen
  // first. `fix` is used for limits only.
  if (unseen.starts_with(kLimits)) {
    return "too large or too deeply packed to scan whole (" + unseen + std::string(fix) + ")";
  }
  return "ENCRYPTED, its contents cannot be scanned (" + unseen + ")";
}

// The rest of the line after `mark` in `messages`, or "".
std::string AfterMark(std::string_view messages, std::string_view mark) {
  const size_t at = messages.find(mark);
  if (at == std::string_view::npos) return "";
  std::string_view rest = messages.substr(at + mark.size());
  // Without a line end find_first_of gives npos, and substr then keeps all that is left.
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  return std::string(rest);
}

// Why clamscan could not load a database, from its messages; "" when they
// say nothing of one.
void JudgeDatabase(std::string_view messages, ScanOutcome* outcome) {
  // When no message matches, the outcome is left untouched, so the caller's general text has to be
  // in place before the call.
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
    // The whole path must be equal, so a finding for "/u/B.ZIP" says nothing of "/u/A.ZIP". The
    // first matching line wins.
    if (found.path == host_path) return found.finding;
  }
  return "";
}

ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path) {
  // The empty shown name makes `where` stay "" for a finding in the file itself.
  return JudgeClamScan(ran, std::vector<ScanTarget>{{host_path, ""}});
}

ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::vector<ScanTarget>& targets) {
  ScanOutcome outcome;
  outcome.scanner = "clamscan";
  auto unverified = [&outcome](std::string why) {
    outcome.verdict = ScanVerdict::kUnverified;
    // Copied here because the next line moves `why` away.
    outcome.finding = why;
    outcome.reason = std::move(why);
  };
  if (!ran.ok()) {
    unverified(ran.status().reason());
    return outcome;
  }
  const ToolRunResult& run = *ran;
  outcome.messages = run.messages;
  // Asked before the exit code: a run cut off at a bound can still carry exit code 0, which would
  // otherwise be judged kClean.
  if (!run.stopped_by.empty()) {
    unverified("clamscan stopped at its " + run.stopped_by);
  } else if (run.ExitedWith(0)) {
    outcome.verdict = ScanVerdict::kClean;
  } else if (run.ExitedWith(1)) {
    // A virus anywhere first; else the first file that could not be seen.
    const Found* virus = nullptr;
    const Found* unseen = nullptr;
    // Must stay alive and unchanged while `virus` and `unseen` point into it.
    const std::vector<Found> found = FoundLines(run.output);
    for (const Found& f : found) {
      const bool heuristic = Unseen(f.finding);
      // The first of each kind is kept. With Heuristics.Encrypted.Zip on one line and Win.Trojan.X
      // on the next, both pointers are set and the virus decides.
      if (!heuristic && virus == nullptr) virus = &f;
      if (heuristic && unseen == nullptr) unseen = &f;
    }
    // Turns the printed path back into the name for messages; a path that matches no target gives
    // "", the same as the upload.
    auto where = [&targets](const Found& f) {
      for (const ScanTarget& t : targets) {
        if (t.path == f.path) return t.shown;
      }
      return std::string();
    };
    // Exit code 1 already means a finding, so a report without a readable FOUND line counts as
    // infected with an "unnamed virus". Only a report whose findings are all Unseen ends as
    // unverified.
    if (virus != nullptr || unseen == nullptr) {
      outcome.verdict = ScanVerdict::kInfected;
      outcome.finding = virus != nullptr ? virus->finding : "unnamed virus";
      if (virus != nullptr) outcome.where = where(*virus);
    } else {
      unverified(UnseenWhy(unseen->finding));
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

namespace {

// The clamscan run over the upload and `unpacked`.
ScanOutcome ScanWithClamScan(const std::string& host_path, const CheckLimits& limits,
                             const std::vector<ScanTarget>& unpacked) {
  const char* database = std::getenv("QELMO_CLAMAV_DB");
  ToolRunOptions options;
  options.capture_stdout = true;
  options.capture_limit = size_t{1} << 20;
  // With 60 seconds in the limits the whole run gets 120, while --max-scantime stays at 60; the
  // rest leaves time to load the database.
  options.wall_seconds = 2 * limits.wall_seconds;
  options.cpu_seconds = 2 * limits.cpu_seconds;
  std::vector<ScanTarget> targets = {{host_path, ""}};
  std::string file_list;
  // Declared outside the branch, as is `list`, so that both descriptors are still open while
  // clamscan runs and opens them by path.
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
    // Names this process by number because /proc/self would mean clamscan itself, which does not
    // inherit the descriptor. Process 7 with descriptor 3 gives "/proc/7/fd/3". The same text
    // comes back in the report, where JudgeClamScan matches it to the target.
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
    // Once this is set, ClamScanCommand leaves host_path out of the command.
    file_list = list->path;
  }
  return JudgeClamScan(
      RunChild(ClamScanCommand(host_path, database != nullptr ? database : "", limits.wall_seconds, file_list),
               options),
      targets);
}

}  // namespace

ScannerChoice ChooseScanner(const char* clamd_socket, const char* clamav_db, std::string_view default_socket,
                            const CheckLimits& limits) {
  ScannerChoice choice;
  // An empty variable counts as unset. A socket that is named wins even when a database is named
  // too.
  const bool named = clamd_socket != nullptr && clamd_socket[0] != '\0';
  // `unreachable` stays empty on this path, so ScanWithClamAv adds no note about clamd.
  if (named && std::string_view(clamd_socket) == "none") return choice;
  // A database named for the check is clamscan's to use: clamd would judge
  // by its own.
  if (!named && clamav_db != nullptr && clamav_db[0] != '\0') return choice;
  const std::string_view where = named ? std::string_view(clamd_socket) : default_socket;
  Result<ClamdAddress> address = ParseClamdAddress(where);
  if (!address.ok()) {
    choice.unreachable = "QELMO_CLAMD_SOCKET: " + address.status().reason();
    return choice;
  }
  // A 60 second limit gives 5, a 1 second limit gives 1, and a limit of 0 is lifted to 1.
  const int seconds = std::max(1, std::min(kClamdPingSeconds, limits.wall_seconds));
  const Status answered = PingClamd(*address, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  if (!answered.ok()) {
    choice.unreachable = "clamd not reachable at " + address->shown + " (" + answered.reason() + ")";
    return choice;
  }
  choice.clamd = true;
  choice.address = std::move(*address);
  return choice;
}

ScanOutcome ScanWithClamd(const ClamdAddress& address, const std::vector<ScanTarget>& targets,
                          ClamdDeadline deadline) {
  const std::string clamd = "clamd at " + address.shown;
  ScanOutcome outcome;
  outcome.scanner = clamd;
  // Returns a copy of the filled outcome, so that one return statement can end the scan.
  auto unverified = [&outcome](std::string finding, std::string reason, const ScanTarget& target) {
    outcome.verdict = ScanVerdict::kUnverified;
    outcome.finding = std::move(finding);
    outcome.reason = std::move(reason);
    outcome.where = target.shown;
    return outcome;
  };
  // The first file clamd could not see whole; a virus in a later one
  // still counts, as with clamscan.
  const ScanTarget* unseen = nullptr;
  std::string unseen_finding;
  std::string unseen_reason;
  for (const ScanTarget& target : targets) {
    // Closes at the end of each round, so long lists do not pile up descriptors. A descriptor lent
    // by the target is never put in here and stays open.
    UniqueFd opened;
    int fd = target.fd;
    if (fd < 0) {
      opened.reset(open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (!opened) {
        const std::string why = StatusFromErrno(errno, "cannot open it to scan").reason();
        return unverified(why, why, target);
      }
      fd = opened.get();
    }
    // The deadline is one point in time shared by all targets, so a slow file leaves less for
    // those after it.
    const Result<std::string> reply = ClamdInstream(address, fd, deadline);
    if (!reply.ok()) {
      // Ends the scan with targets possibly still unsent, and takes the place of an unseen file
      // noted earlier.
      return unverified(clamd + ": " + reply.status().reason(), clamd + " failed in the middle of the check",
                        target);
    }
    const ClamdReply said = ParseClamdReply(*reply);
    switch (said.kind) {
      case ClamdReplyKind::kClean:
        break;
      case ClamdReplyKind::kFound:
        // A virus settles the verdict at once, and the remaining targets are not sent: found in
        // the first of three files, it costs one INSTREAM.
        if (!Unseen(said.text)) {
          outcome.verdict = ScanVerdict::kInfected;
          outcome.finding = said.text;
          outcome.where = target.shown;
          return outcome;
        }
        // Only the first such file is reported, but the loop goes on. The answers OK, size limit,
        // FOUND end as infected in the third file; OK, size limit, OK end as unverified, naming
        // the second.
        if (unseen == nullptr) {
          unseen = &target;
          unseen_finding = UnseenWhy(said.text, "; clamd.conf's MaxFileSize, MaxScanSize, MaxRecursion, MaxFiles and "
                                                       "MaxScanTime bound what clamd scans");
          unseen_reason = unseen_finding;
        }
        break;
      case ClamdReplyKind::kSizeLimit:
        if (unseen == nullptr) {
          // The finding carries the full advice on clamd.conf, the reason just the short form.
          unseen = &target;
          unseen_finding = "larger than " + clamd + " takes (" + said.text +
                           "); raise StreamMaxLength in clamd.conf, with MaxFileSize and MaxScanSize, to the "
                           "largest upload";
          unseen_reason = "larger than clamd's StreamMaxLength";
        }
        break;
      case ClamdReplyKind::kError:
        return unverified(clamd + " answered \"" + said.text + "\"", clamd + " answered ERROR", target);
    }
  }
  // Reached only when every target has been answered without a virus or an error.
  if (unseen != nullptr) return unverified(unseen_finding, unseen_reason, *unseen);
  outcome.verdict = ScanVerdict::kClean;
  return outcome;
}

ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits,
                           const std::vector<ScanTarget>& unpacked) {
  const ScannerChoice choice =
      ChooseScanner(std::getenv("QELMO_CLAMD_SOCKET"), std::getenv("QELMO_CLAMAV_DB"), kDebianClamdSocket, limits);
  ScanOutcome outcome;
  if (choice.clamd) {
    // Held until ScanWithClamd returns, since the target below only borrows the number. With the
    // descriptor set, the path is not opened a second time.
    UniqueFd upload(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!upload) {
      outcome.finding = StatusFromErrno(errno, "cannot open the upload").reason();
      outcome.reason = outcome.finding;
      return outcome;
    }
    std::vector<ScanTarget> targets = {{host_path, "", upload.get()}};
    targets.insert(targets.end(), unpacked.begin(), unpacked.end());
    return ScanWithClamd(choice.address, targets,
                         std::chrono::steady_clock::now() + std::chrono::seconds(2 * limits.wall_seconds));
  }
  outcome = ScanWithClamScan(host_path, limits, unpacked);
  // Empty when clamscan was chosen outright, by "none" or by a named database; then there is
  // nothing to explain.
  if (!choice.unreachable.empty()) {
    outcome.note = choice.unreachable + "; using clamscan";
    // Both reasons: the sysop may mend either.
    if (outcome.verdict == ScanVerdict::kUnverified) outcome.finding = choice.unreachable + "; " + outcome.finding;
  }
  return outcome;
}

std::vector<std::string> InfectedNames(std::string_view name) {
  bool has_upper = false;
  bool has_lower = false;
  for (char c : name) {
    // Plain ASCII ranges, independent of the locale; digits, dots and bytes beyond ASCII count as
    // neither case.
    has_upper |= c >= 'A' && c <= 'Z';
    has_lower |= c >= 'a' && c <= 'z';
  }
  // Lower case needs a lower-case letter and no capital: "game.zip" gets ".vir", while "Game.zip"
  // and "123" get ".VIR".
  std::string mark = has_lower && !has_upper ? ".v" : ".V";
  std::vector<std::string> names;
  names.push_back(std::string(name) + mark + (mark == ".v" ? "ir" : "IR"));
  for (int i = 1; i <= 99; ++i) {
    // Always two digits: 5 gives "05" and 42 gives "42". With the first name that makes 100
    // candidates.
    char digits[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), '\0'};
    names.push_back(std::string(name) + mark + digits);
  }
  return names;
}

Result<std::string> RenameInfected(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  // The slash stays with the directory: "/u/GAME.ZIP" splits into "/u/" and "GAME.ZIP", so the new
  // name lands beside the old one.
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  for (const std::string& candidate : InfectedNames(name)) {
    std::string target = dir + candidate;
    // The kernel checks for the target and renames in one step, so a file created in between
    // cannot be overwritten, as it could after a separate existence test.
    if (renameat2(AT_FDCWD, host_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a hard link never replaces
      // either; then the old name goes.
      if (link(host_path.c_str(), target.c_str()) == 0) {
        // Until this succeeds the file has both names. If it fails, the new link is taken back, so
        // the file keeps just its old name.
        if (unlink(host_path.c_str()) != 0) {
          // Built before the unlink below, which may change errno.
          const Status failed = StatusFromErrno(errno, "renamed copy made, but the old name stays");
          unlink(target.c_str());
          return failed;
        }
        return target;
      }
      if (errno == EEXIST) continue;
    }
    // Any failure other than a taken name ends the search, with the file still under its old name.
    return StatusFromErrno(errno);
  }
  return Status::DosError(kDosFileExists, "every quarantine name is taken");
}

}  // namespace qelmo
