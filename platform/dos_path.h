// DOS paths on a Linux host. Settings and tables hold DOS paths
// ("C:\BBS\FILES\"); drive X maps to the host directory named by the
// environment variable QELMO_DRIVE_X. A path that starts with "/" is a host
// path as it stands. "\" and "/" both separate components.
//
// Resolution matches every existing component case-insensitively, so
// FILES.BBS finds files.bbs. When a directory holds several spellings of one
// name (a stale "exitinfo.bbs" beside the BBS's "EXITINFO.BBS"), one rule
// picks the entry: the all-upper-case spelling (DOS names are upper case, so
// that is the one the BBS wrote), else the spelling exactly as asked, else
// the first of the others in byte order. A component that does not exist is
// kept as written, so a new file is created with the name as given.
// A relative path resolves against the current directory; a drive without a
// path after the colon ("C:NAME") against that drive's root.
//
// ".." is applied as DOS applies it and stops only at the drive root: a
// path built from outside text must take its file name through
// IsPlainDosFileName (or FindFirst's directory form) first.
//
// A path that cannot be resolved is an error carrying DOS code 3 (path not
// found): an unmapped drive, a missing directory on the way, or a NUL byte
// anywhere in the path (a NUL would otherwise cut the name short at the
// host); its reason is DescribePathProblem's for the path.
#ifndef QELMO_PLATFORM_DOS_PATH_H_
#define QELMO_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace qelmo {

// *host_path (may be null) receives the host path; on an error, as far as
// resolution got ("" for a NUL byte or an unmapped drive).
Status ResolveDosPath(std::string_view path, std::string* host_path);

// True for one plain file name that can only name an entry of the directory
// it is looked up in: not empty, no drive (":"), no "\" or "/", no ".."
// anywhere, not starting with "." (no DOS name does; this also keeps the
// host's dot-files out of reach), no control byte (below 32, or 127).
// Wildcards "*" and "?" are allowed: the name may be a search pattern.
bool IsPlainDosFileName(std::string_view name);

// ResolveDosPath, or on failure a host path that names nothing, so that a
// following open() fails as a missing file would.
std::string HostPath(std::string_view path);

// The host directory of drive letter `drive` (A-Z, either case), or "" when
// it is not mapped.
std::string DriveRoot(char drive);

// Why `path` (DOS or host) cannot be used, in words that name the fix:
//   "drive D: is not mapped (set QELMO_DRIVE_D to its host directory)";
//   "/srv/bbs/BBS/DORINFO1.DEF: No such file or directory" (the first part
//   of the path that is missing, in the system's words);
//   "/srv/bbs/BBS/EXITINFO.BBS: Permission denied" (`writable`: the file,
//   or the directory it would be made in, cannot be written; " (read-only)"
//   after it for a file without its owner-write bit, which the door never
//   replaces).
// "" when nothing is wrong with it.
std::string DescribePathProblem(std::string_view path, bool writable);

// The DOS form of a host path: "X:\DIR\NAME" for a path under a mapped drive
// (the longest matching root wins), else the host path unchanged.
std::string DosPathOf(std::string_view host_path);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_PATH_H_
