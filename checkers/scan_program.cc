/*
 * Takes an upload from command line to exit code: parse the words, resolve the file, check and
 * unpack archives in it, then scan it with all that was unpacked. A step that fails ends the run
 * with kCheckFailed, so only a scan with a clean verdict passes. The unpacked files are held open
 * by the caller's UnpackedContent, which must outlive the scan.
 */
#include "checkers/scan_program.h"

#include "checkers/archive_check.h"
#include "checkers/check_limits.h"
#include "checkers/checker_args.h"
#include "checkers/virus_scan.h"

namespace qelmo {

int CheckForViruses(const std::string& host_path, std::string_view shown_name, std::string_view program,
                    const CheckLimits& limits, const UnpackedContent& unpacked, std::ostream& local) {
  std::vector<ScanTarget> also;
  for (const UnpackedFile& file : unpacked.files) {
    // Only the raw descriptor is passed on; `unpacked` keeps owning it, and must stay alive until
    // the scan returns.
    also.push_back(ScanTarget{file.file.path, file.shown, file.file.fd.get()});
  }
  ScanOutcome outcome = ScanWithClamAv(host_path, limits, also);
  const std::string name(shown_name);
  // Where a finding lies: the upload, or a file unpacked from it.
  const std::string in = outcome.where.empty() ? name : outcome.where;
  if (!outcome.note.empty()) LocalLine(local, program, outcome.note);
  LocalToolLines(local, program, "clamscan", outcome.messages);
  switch (outcome.verdict) {
    case ScanVerdict::kClean:
      // clamscan is the unnamed default; another scanner is added in parentheses after the
      // message.
      LocalLine(local, program,
                name + ": no virus found" + (outcome.scanner == "clamscan" ? "" : " (" + outcome.scanner + ")"));
      return kCheckPassed;
    case ScanVerdict::kInfected: {
      const Result<std::string> renamed = RenameInfected(host_path);
      if (renamed.ok()) {
        // Only the last path component is shown. Without a slash, npos + 1 would wrap to 0 and
        // give the whole string.
        size_t slash = renamed->rfind('/');
        LocalLine(local, program, in + ": " + outcome.finding + " FOUND; renamed to " + renamed->substr(slash + 1));
      } else {
        LocalLine(local, program,
                  in + ": " + outcome.finding + " FOUND; could not be renamed (" + renamed.status().reason() +
                      "), remove it by hand");
      }
      // Returned even when the rename failed: the verdict stands, and the message asks for removal
      // by hand.
      return kCheckVirus;
    }
    case ScanVerdict::kUnverified:
      break;
  }
  // The first line may name an unpacked file, the last always names the upload.
  LocalLine(local, program, in + ": NOT CHECKED for viruses: " + outcome.finding);
  LocalLine(local, program, name + ": could not be checked: " + outcome.reason + "; the upload is held back unlisted");
  return kCheckFailed;
}

int RunScanProgram(const std::vector<std::string>& words, std::ostream& local) {
  CheckerArgs args = ParseCheckerArgs(words, {"NOMEM"});
  if (!args.error.empty()) {
    LocalLine(local, "scan", args.error + "; usage: scan FILE [/NOMEM]");
    local << CheckLimitsUsage();
    return kCheckFailed;
  }
  const Result<std::string> resolved = ResolveUploadFile(args.file);
  if (!resolved.ok()) {
    LocalLine(local, "scan", args.file + ": " + resolved.status().reason() + "; not checked");
    return kCheckFailed;
  }
  const std::string& host_path = *resolved;
  const CheckLimits limits = CheckLimitsFromEnvironment();
  // The door picks the checker by the name's extension; an archive under any
  // other name is tested here all the same.
  ArchiveKind kind = ArchiveKind::kNone;
  // Declared in this scope so that the unpacked files stay open until CheckForViruses has
  // returned.
  UnpackedContent unpacked;
  if (CheckArchiveContent(host_path, args.file, "scan", limits, local, &kind, &unpacked) != kCheckPassed) {
    LocalLine(local, "scan", args.file + ": not passed; the upload is held back unlisted");
    return kCheckFailed;
  }
  return CheckForViruses(host_path, args.file, "scan", limits, unpacked, local);
}

}  // namespace qelmo
