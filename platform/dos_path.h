// DOS paths on a Linux host. Settings and tables hold DOS paths
// ("C:\BBS\FILES\"); drive X maps to the host directory named by the
// environment variable QELMO_DRIVE_X. A path that starts with "/" is a host
// path as it stands. "\" and "/" both separate components.
//
// Resolution matches every existing component case-insensitively (an exact
// match first), so FILES.BBS finds files.bbs. A component that does not exist
// is kept as written, so a new file is created with the name as given.
// A relative path resolves against the current directory; a drive without a
// path after the colon ("C:NAME") against that drive's root.
//
// Results are DOS error codes (dos_error.h): 0, or 3 (path not found) for an
// unmapped drive or a missing directory on the way.
#ifndef QELMO_PLATFORM_DOS_PATH_H_
#define QELMO_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

namespace qelmo {

int ResolveDosPath(std::string_view path, std::string* host_path);

// ResolveDosPath, or on failure a host path that names nothing, so that a
// following open() fails as a missing file would.
std::string HostPath(std::string_view path);

// True for a bare DOS file name that can only name something inside the
// directory it is joined to: not empty, no drive, no "\" or "/", not "." or
// "..", no control byte. Wildcards are allowed (they match inside the
// directory only).
bool IsPlainDosFileName(std::string_view name);

// The host directory of drive letter `drive` (A-Z, either case), or "" when
// it is not mapped.
std::string DriveRoot(char drive);

// The DOS form of a host path: "X:\DIR\NAME" for a path under a mapped drive
// (the longest matching root wins), else the host path unchanged.
std::string DosPathOf(std::string_view host_path);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_PATH_H_
