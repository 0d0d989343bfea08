/*
 * Handles two jobs on one file: testing it as an archive, with a virus scan on request, or writing
 * out the description it carries. The /D: words are removed before the general option parser runs,
 * so that parser is told only about /V. Bad arguments or a file name that does not resolve end the
 * run before either job starts. The archive check fills in the unpacked content that the virus
 * scan receives, so it has to come first.
 */
#include "checkers/zzap_program.h"

#include "checkers/archive_check.h"
#include "checkers/archive_description.h"
#include "checkers/check_limits.h"
#include "checkers/checker_args.h"
#include "checkers/scan_program.h"
#include "platform/dos_path.h"

namespace qelmo {

// Erases each matching word and keeps the last value, so "/d:A" then "/D:B" gives "B". A bare
// "/D:" gives an empty string, which the caller can tell apart from nullopt and report.
std::optional<std::string> DescriptionOutput(std::vector<std::string>* words) {
  std::optional<std::string> out;
  for (auto it = words->begin(); it != words->end();) {
    if (it->size() >= 3 && (*it)[0] == '/' && ((*it)[1] == 'D' || (*it)[1] == 'd') && (*it)[2] == ':') {
      out = it->substr(3);
      it = words->erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

int RunZzapProgram(const std::vector<std::string>& words, std::ostream& local) {
  std::vector<std::string> rest = words;
  const std::optional<std::string> description = DescriptionOutput(&rest);
  CheckerArgs args = ParseCheckerArgs(rest, {"V"});
  // An error from the parser is kept; these two checks run only when it found none.
  if (args.error.empty() && description && (description->empty() || HasOption(args, "V"))) {
    args.error = description->empty() ? "/D: names no file" : "/D: and /V cannot be given together";
  }
  if (!args.error.empty()) {
    LocalLine(local, "zzap", args.error + "; usage: zzap FILE [/V] or zzap FILE /D:OUT");
    local << CheckLimitsUsage();
    return kCheckFailed;
  }
  const Result<std::string> resolved = ResolveUploadFile(args.file);
  if (!resolved.ok()) {
    LocalLine(local, "zzap", args.file + ": " + resolved.status().reason() + (description ? "; no description taken" : "; not checked"));
    return kCheckFailed;
  }
  const std::string& host_path = *resolved;
  const CheckLimits limits = CheckLimitsFromEnvironment();
  if (description) {
    std::string out_host;
    if (!ResolveDosPath(*description, &out_host).ok() || out_host.empty()) {
      LocalLine(local, "zzap", *description + ": no such directory; no description taken");
      return kCheckFailed;
    }
    return ExtractDescription(host_path, args.file, out_host, "zzap", limits, local);
  }
  ArchiveKind kind = ArchiveKind::kNone;
  UnpackedContent unpacked;
  if (CheckArchiveContent(host_path, args.file, "zzap", limits, local, &kind, &unpacked) != kCheckPassed) {
    return kCheckFailed;
  }
  // Not a failure: with /V the file still goes on to the scan.
  if (kind == ArchiveKind::kNone) LocalLine(local, "zzap", args.file + ": not an archive; nothing to test");

  if (!HasOption(args, "V")) return kCheckPassed;
  return CheckForViruses(host_path, args.file, "zzap", limits, unpacked, local);
}

}  // namespace qelmo
