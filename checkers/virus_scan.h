// The virus check: ClamAV's clamscan on one file, and what happens to a file
// it finds a virus in.
//
// clamscan runs as `clamscan --no-summary --alert-exceeds-max=yes
// --alert-encrypted=yes --alert-encrypted-archive=yes
// --alert-encrypted-doc=yes --max-filesize=2000M --max-scansize=2000M
// --max-recursion=16 --max-files=10000 --max-scantime=MS [--database=DB]
// -- FILE` with FILE an absolute path. Its own limits (100 MB by default)
// would skip a larger file, or the rest of a deep archive, and still call it
// clean; here any upload up to 2000 MB is scanned whole, and whatever still
// exceeds a limit is reported (Heuristics.Limits.Exceeded...) and taken as
// unverified. An encrypted archive or document cannot be scanned inside, so
// clamscan's alert on it (Heuristics.Encrypted...) is taken as unverified
// too, not as a virus. MS is the scan's time bound; the run itself is also
// bounded in time and CPU (child_process.h), and a run stopped at a bound is
// unverified. DB is $QELMO_CLAMAV_DB when that is set and not empty (a
// signature file or a directory of them); otherwise clamscan uses its own
// configured database. Nothing here ever downloads signatures.
//
// clamscan's answer: exit 0 clean, 1 a virus (its report line
// "FILE: NAME FOUND" names it), anything else (2: no database, unreadable
// file, ...), a signal, or no clamscan at all: the file is unverified. An
// unverified file is never passed as clean.
//
// An infected file is renamed in its own directory so that it can no longer
// be offered or mistaken for an upload: NAME.EXT becomes NAME.EXT.VIR (the
// whole old name stays visible to the sysop, and the new name matches no
// "NAME.*" lookup for a later upload of the same name). When that name is
// taken, NAME.EXT.V01 to NAME.EXT.V99 follow; an existing file is never
// replaced. ".vir" is used for an all lower-case name.
#ifndef QELMO_CHECKERS_VIRUS_SCAN_H_
#define QELMO_CHECKERS_VIRUS_SCAN_H_

#include <string>
#include <string_view>
#include <vector>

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
ScanOutcome JudgeClamScan(const ToolRunResult& run, const std::string& host_path);

struct CheckLimits;

// Runs clamscan on `host_path` (an absolute path to a regular file), with
// twice the time and CPU bounds of `limits` (it loads its database first).
ScanOutcome ScanWithClamAv(const std::string& host_path, const CheckLimits& limits);

// The quarantine names for `name` (a plain file name), in the order tried.
std::vector<std::string> InfectedNames(std::string_view name);

// Renames the infected file at `host_path` to the first free quarantine name
// in its directory without ever replacing a file. True with `*new_path` set
// on success; false with `*error` set otherwise.
bool RenameInfected(const std::string& host_path, std::string* new_path, std::string* error);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_VIRUS_SCAN_H_
