#include "checkers/zzap_program.h"

#include "checkers/archive_check.h"
#include "checkers/check_limits.h"
#include "checkers/checker_args.h"
#include "checkers/scan_program.h"

namespace qelmo {

int RunZzapProgram(const std::vector<std::string>& words, std::ostream& local) {
  CheckerArgs args = ParseCheckerArgs(words, {"V"});
  if (!args.error.empty()) {
    LocalLine(local, "zzap", args.error + "; usage: zzap FILE [/V]");
    local << CheckLimitsUsage();
    return kCheckFailed;
  }
  const Result<std::string> resolved = ResolveUploadFile(args.file);
  if (!resolved.ok()) {
    LocalLine(local, "zzap", args.file + ": " + resolved.status().reason() + "; not checked");
    return kCheckFailed;
  }
  const std::string& host_path = *resolved;
  const CheckLimits limits = CheckLimitsFromEnvironment();
  ArchiveKind kind = ArchiveKind::kNone;
  UnpackedContent unpacked;
  if (CheckArchiveContent(host_path, args.file, "zzap", limits, local, &kind, &unpacked) != kCheckPassed) {
    return kCheckFailed;
  }
  if (kind == ArchiveKind::kNone) LocalLine(local, "zzap", args.file + ": not an archive; nothing to test");

  if (!HasOption(args, "V")) return kCheckPassed;
  return CheckForViruses(host_path, args.file, "zzap", limits, unpacked, local);
}

}  // namespace qelmo
