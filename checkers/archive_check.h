// The archive half of an upload check, shared by `scan` and `zzap`: the
// file's kind comes from its content (archive_kind.h), whatever its name, and
// an archive is listed and tested before anything calls it sound.
//
// Not passed (exit 2) when the archive
//   - is encrypted, or has an encrypted entry (its contents cannot be
//     checked), or needs a password to be listed at all;
//   - would expand past the bound of check_limits.h, by its listing or, for
//     a compressed stream, by the bytes it really expands to;
//   - cannot be listed, or fails its tool's test (damaged), or its tool is
//     missing;
//   - keeps a tool past its time or CPU bound (the tool's process group is
//     killed).
// A file that is no archive we know passes this half: nothing to test.
#ifndef QELMO_CHECKERS_ARCHIVE_CHECK_H_
#define QELMO_CHECKERS_ARCHIVE_CHECK_H_

#include <ostream>
#include <string>
#include <string_view>

#include "checkers/archive_kind.h"
#include "checkers/check_limits.h"
#include "common/status.h"

namespace qelmo {

// The file's first kArchiveHeadSize bytes (fewer when it is shorter); a
// link is not followed.
Result<std::string> ReadArchiveHead(const std::string& host_path);

// Checks the file at the absolute host path `host_path` as above; messages
// under `program`, the file shown as `shown_name`. `*kind` is set to what
// the content is. Returns kCheckPassed or kCheckFailed.
int CheckArchiveContent(const std::string& host_path, std::string_view shown_name, std::string_view program,
                        const CheckLimits& limits, std::ostream& local, ArchiveKind* kind);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_CHECK_H_
