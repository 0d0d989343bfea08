// The virus check: one file and what was unpacked from it, through a
// running clamd or with ClamAV's clamscan, and what happens to a file a
// virus is found in.
//
// Which scanner (ChooseScanner): clamd when $QELMO_CLAMD_SOCKET names its
// socket (an absolute path, or tcp:HOST:PORT) and it answers PING within a
// few seconds; with QELMO_CLAMD_SOCKET unset or empty, Debian's own clamd
// socket when it answers, unless $QELMO_CLAMAV_DB names a database (clamd
// has its own, and the sysop chose that one for the check). "none" is
// clamscan always. A clamd that was looked for and does not answer is no
// reason to hold an upload: clamscan checks it instead, and the local side
// is told so. Once clamd has answered PING, though, every failure of it
// (a broken connection, an ERROR, no answer in time) leaves the upload
// unverified; nothing it was in the middle of is handed to another scanner
// or called clean.
//
// Through clamd every file goes as its own INSTREAM (clamd_client.h), so
// clamd needs no access to the upload directory; its database and limits
// are clamd's own (clamd.conf). All the answers together are bounded by
// twice the tool time of check_limits.h, as clamscan's run is.
//
// Only a clean answer passes. clamscan's own limits (100 MB by default)
// would skip a larger file, or the rest of a deep archive, and still call it
// clean, so they are raised to 2000 MB and whatever still exceeds a limit
// (Heuristics.Limits.Exceeded...) is unverified; so is an encrypted archive
// or document (Heuristics.Encrypted...), which cannot be scanned inside, a
// run stopped at its time or CPU bound, any exit but 0 and 1, and a missing
// clamscan; no database at all (none in the directory, a path that does
// not exist) is told apart, as "no virus database", since only the sysop
// can mend it. clamd's findings are judged alike, and a file past clamd's
// StreamMaxLength is unverified with that setting named. The database is
// $QELMO_CLAMAV_DB when set and not empty (a signature file or a directory
// of them), else clamscan's own; nothing here ever downloads signatures.
//
// clamscan scans the upload together with what the archive check unpacked
// from it (archive_check.h), in one run over a list of files, each named by
// its /proc path: a finding in any of them is the upload's, and is reported
// under the unpacked file's name.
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

#include "checkers/clamd_client.h"
#include "common/status.h"

namespace qelmo {

enum class ScanVerdict { kClean, kInfected, kUnverified };

struct ScanOutcome {
  ScanVerdict verdict = ScanVerdict::kUnverified;
  std::string finding;   // kInfected: the signature name; kUnverified: why, in full
  std::string reason;    // kUnverified: why, in short ("no virus database", ...)
  std::string where;     // the shown name of the unpacked file the finding is in; "" for the upload itself
  std::string messages;  // clamscan's own messages (its stderr), raw: they may name archive members
  std::string scanner;   // who judged: "clamscan", or "clamd at ADDRESS"
  std::string note;      // why clamscan judged, when clamd was looked for first
};

// A file scanned with the upload: its path for clamscan, its name for the
// messages, and its descriptor when it is held open (clamd reads it from
// there; otherwise the path is opened).
struct ScanTarget {
  std::string path;
  std::string shown;
  int fd = -1;
};

// The signature name in clamscan's report for `host_path` ("" when no
// "FOUND" line names the file).
std::string FindingIn(std::string_view report, const std::string& host_path);

struct ToolRunResult;

// What clamscan's run on `targets` says (the first is the upload). A virus
// in any target outweighs a target that could not be scanned.
ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::vector<ScanTarget>& targets);
ScanOutcome JudgeClamScan(const Result<ToolRunResult>& ran, const std::string& host_path);

struct CheckLimits;

// Seconds clamd has to answer PING before clamscan is used instead (at most
// the tool time of the limits).
inline constexpr int kClamdPingSeconds = 5;

struct ScannerChoice {
  bool clamd = false;       // through clamd at `address`; else clamscan
  ClamdAddress address;
  std::string unreachable;  // "clamd not reachable at ADDRESS (why)" when clamd was looked for in vain
};

// The scanner by the values of QELMO_CLAMD_SOCKET and QELMO_CLAMAV_DB
// (nullptr when unset), as above; `default_socket` is where clamd is
// looked for without QELMO_CLAMD_SOCKET (kDebianClamdSocket).
ScannerChoice ChooseScanner(const char* clamd_socket, const char* clamav_db, std::string_view default_socket,
                            const CheckLimits& limits);

// `targets` (the first is the upload) through clamd at `address`, each
// file in an INSTREAM of its own, all within `deadline`.
ScanOutcome ScanWithClamd(const ClamdAddress& address, const std::vector<ScanTarget>& targets,
                          ClamdDeadline deadline);

// Scans `host_path` (an absolute path to a regular file) and the files
// `unpacked` from it with the scanner ChooseScanner picks from the
// environment: clamd, or clamscan with twice the time and CPU bounds of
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
