// The virus check: ClamAV's clamscan on one file, and what happens to a file
// it finds a virus in.
//
// Only a clean answer passes. clamscan's own limits (100 MB by default)
// would skip a larger file, or the rest of a deep archive, and still call it
// clean, so they are raised to 2000 MB and whatever still exceeds a limit
// (Heuristics.Limits.Exceeded...) is unverified; so is an encrypted archive
// or document (Heuristics.Encrypted...), which cannot be scanned inside, a
// run stopped at its time or CPU bound, any exit but 0 and 1, and a missing
// clamscan; no database at all (none in the directory, a path that does
// not exist) is told apart, as "no virus database", since only the sysop
// can mend it. The database is $QELMO_CLAMAV_DB when set and not empty (a
// signature file or a directory of them), else clamscan's own; nothing here
// ever downloads signatures.
//
// The upload is scanned together with what the archive check unpacked from
// it (archive_check.h), in one clamscan run over a list of files, each
// named by its /proc path: a finding in any of them is the upload's, and is
// reported under the unpacked file's name.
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
  std::string finding;   // kInfected: the signature name; kUnverified: why, in full
  std::string reason;    // kUnverified: why, in short ("no virus database", ...)
  std::string where;     // the shown name of the unpacked file the finding is in; "" for the upload itself
  std::string messages;  // clamscan's own messages (its stderr), raw: they may name archive members
};

// A file scanned with the upload: its path for clamscan, its name for the
// messages.
struct ScanTarget {
  std::string path;
  std::string shown;
};

// The clamscan command for `host_path` with database `database` ("" for
// clamscan's own), the scan bounded to `scan_seconds`; only findings are
// reported. With a `file_list` (the path of a file naming one file a
// line), the files of the list are scanned instead.
std::vector<std::string> ClamScanCommand(const std::string& host_path, const std::string& database,
                                         int scan_seconds, const std::string& file_list = "");

// The signature name in clamscan's report for `host_path` ("" when no
// "FOUND" line names the file).
std::string FindingIn(std::string_view report, const std::string& host_path);

struct ToolRunResult;

// What clamscan's run on `targets` says (the first is the upload). A virus
// in any target outweighs a target that could not be scanned.
ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::vector<ScanTarget>& targets);
ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path);

struct CheckLimits;

// Runs clamscan on `host_path` (an absolute path to a regular file) and
// the files `unpacked` from it, with twice the time and CPU bounds of
// `limits` (it loads its database first).
ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits,
                           const std::vector<ScanTarget>& unpacked = {});

// The quarantine names for `name` (a plain file name), in the order tried.
std::vector<std::string> InfectedNames(std::string_view name);

// Renames the infected file at `host_path` to the first free quarantine name
// in its directory without ever replacing a file; the new path.
Result<std::string> RenameInfected(const std::string& host_path);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_VIRUS_SCAN_H_
