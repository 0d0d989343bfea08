// The one place where host errno values become the door's codes
// (common/dos_code.h) and statuses (common/status.h).
#ifndef QELMO_PLATFORM_DOS_ERROR_H_
#define QELMO_PLATFORM_DOS_ERROR_H_

#include <string_view>

#include "common/dos_code.h"
#include "common/status.h"

namespace qelmo {

DosCode DosErrorFromErrno(int err);
RunTimeCode RuntimeErrorFromErrno(int err);
RunTimeCode RuntimeErrorFromDosError(DosCode dos_error);

// An error for errno value `err` (not 0): its DOS code, and strerror(err) as
// the reason, after "`context`: " when a context is given.
Status StatusFromErrno(int err, std::string_view context = {});

// The same for a directory, or the directory a file is to be made in: to
// DOS a missing one (ENOENT, ENOTDIR) is "path not found" (3), not "file
// not found".
Status DirectoryStatusFromErrno(int err, std::string_view context = {});

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_ERROR_H_
