// `scan FILE /NOMEM`: the virus scanner the door's upload check runs.
//
// The door runs scan for every name that is not an archive name, so an
// archive called NAME.RAR, NAME.DAT, NAME.EXE or NAME, or one inside such a
// file, is first checked as zzap checks one (archive_check.h: found
// wherever a tool would find it, listed, tested, unpacked; refused when
// encrypted, damaged or past a bound: exit 2). Then FILE is scanned with
// ClamAV (virus_scan.h), together with everything unpacked from it. Clean:
// exit 0. A virus, in the file or in anything unpacked from it: the file is
// renamed, the finding, where it was and the new name are shown on the
// local side, exit 1. Not checked (no clamscan, no virus database, clamscan
// failed, no such file, a bad command line): the reason is shown on the
// local side, last as "FILE: could not be checked: REASON; ...", and the
// exit code is 2, so the door does not accept the upload; the file is left
// as it is for the sysop to look at. /NOMEM (skip the memory scan) is
// accepted and has nothing to do here. Every tool runs within the bounds of
// check_limits.h.
#ifndef QELMO_CHECKERS_SCAN_PROGRAM_H_
#define QELMO_CHECKERS_SCAN_PROGRAM_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

struct CheckLimits;
struct UnpackedContent;

// `words` is argv without argv[0]; messages go to `local`. Returns the exit
// code.
int RunScanProgram(const std::vector<std::string>& words, std::ostream& local);

// The virus check of one resolved file (absolute host path) and what the
// archive check unpacked from it, shared with zzap's /V: scans, renames an
// infected file, reports under `program` with the file shown as
// `shown_name`. Returns the exit code as above.
int CheckForViruses(const std::string& host_path, std::string_view shown_name, std::string_view program,
                    const CheckLimits& limits, const UnpackedContent& unpacked, std::ostream& local);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_SCAN_PROGRAM_H_
