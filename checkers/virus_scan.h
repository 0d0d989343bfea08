// The virus check: ClamAV's clamscan on one file, and what happens to a file
// it finds a virus in.
//
// Only a clean answer passes. clamscan's own limits (100 MB by default)
// would skip a larger file, or the rest of a deep archive, and still call it
// clean, so they are raised to 2000 MB and whatever still exceeds a limit
// (Heuristics.Limits.Exceeded...) is unverified; so is an encrypted archive
// or document (Heuristics.Encrypted...), which cannot be scanned inside, a
// run stopped at its time or CPU bound, any exit but 0 and 1, and a missing
// clamscan. The database is $QELMO_CLAMAV_DB when set and not empty (a
// signature file or a directory of them), else clamscan's own; nothing here
// ever downloads signatures.
//
// An infected file is renamed in its own directory so that it can no longer
// be offered or mistaken for an upload: NAME.EXT becomes NAME.EXT.VIR (the
// whole old name stays visible to the sysop, and the new name matches no
// "NAME.*" lookup for a later upload of the same name), then NAME.EXT.V01
// to NAME.EXT.V99; ".vir" for an all lower-case name. An existing file is
// never replaced.
#ifndef QELMO_CHECKERS_VIRUS_SCAN_H_
#define QELMO_CHECKERS_VIRUS_SCAN_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

enum class ScanVerdict { kClean, kInfected, kUnverified };

struct ScanOutcome {
  ScanVerdict verdict = ScanVerdict::kUnverified;
  std::string finding;  // kInfected: the signature name; kUnverified: why
  std::string messages;  // clamscan's own messages (its stderr), raw: they may name archive members
};

// The clamscan command for `host_path` with database `database` ("" for
// clamscan's own), the scan bounded to `scan_seconds`.
std::vector<std::string> ClamScanCommand(const std::string& host_path, const std::string& database,
                                         int scan_seconds);

// The signature name in clamscan's report for `host_path` ("" when no
// "FOUND" line names the file).
std::string FindingIn(std::string_view report, const std::string& host_path);

struct ToolRunResult;

// What clamscan's run on `host_path` says.
ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path);

struct CheckLimits;

// Runs clamscan on `host_path` (an absolute path to a regular file), with
// twice the time and CPU bounds of `limits` (it loads its database first).
ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits);

// The quarantine names for `name` (a plain file name), in the order tried.
std::vector<std::string> InfectedNames(std::string_view name);

// Renames the infected file at `host_path` to the first free quarantine name
// in its directory without ever replacing a file; the new path.
Result<std::string> RenameInfected(const std::string& host_path);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_VIRUS_SCAN_H_
