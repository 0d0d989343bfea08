// The archive half of an upload check, shared by `scan` and `zzap`: the
// file's archives come from its content (archive_kind.h), whatever its
// name, and from wherever a tool would find one (archive_locate.h: a
// self-extractor's archive, one behind other data, one after another); each
// is listed and tested before anything calls it sound, then unpacked
// (archive_unpack.h), and what it held is checked the same way in turn:
// archives inside archives, the data of a compressed stream (every stream
// of it), an archive cut out of a larger file. Everything unpacked is kept,
// for the virus scan to see whole (`UnpackedContent`).
//
// Not passed (exit 2) when an archive at any depth
//   - is encrypted, or has an encrypted entry (its contents cannot be
//     checked), or needs a password to be listed at all;
//   - would expand past the bound of check_limits.h, by its listing or by
//     the bytes it really expands to (all archives of the upload together);
//   - cannot be listed, or fails its tool's test (damaged), or its tool is
//     missing, or cannot be unpacked as listed;
//   - keeps a tool past its time or CPU bound (the tool's process group is
//     killed), or the check as a whole past its total time;
// or when the file has a shape the tools disagree on (archive_locate.h), or
// archives nest deeper than kMaxNesting, or hold more than kMaxUnpacked
// files in all. A file in which no tool would find an archive passes this
// half: nothing to test.
#ifndef QELMO_CHECKERS_ARCHIVE_CHECK_H_
#define QELMO_CHECKERS_ARCHIVE_CHECK_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/archive_kind.h"
#include "checkers/check_limits.h"
#include "checkers/scratch_file.h"
#include "common/status.h"

namespace qelmo {

// As clamscan's own --max-recursion and --max-files.
inline constexpr int kMaxNesting = 16;
inline constexpr size_t kMaxUnpacked = 10000;

// A file the check unpacked, as the messages name it ("GAME.ZIP > DOCS/A.TXT").
struct UnpackedFile {
  ScratchFile file;
  std::string shown;
};

struct UnpackedContent {
  std::vector<UnpackedFile> files;
};

// Checks the file at the absolute host path `host_path` as above; messages
// under `program`, the file shown as `shown_name`. `*kind` is set to the
// kind of the first archive found in it (kNone: none). What was unpacked is
// added to `*unpacked`. Returns kCheckPassed or kCheckFailed.
int CheckArchiveContent(const std::string& host_path, std::string_view shown_name, std::string_view program,
                        const CheckLimits& limits, std::ostream& local, ArchiveKind* kind,
                        UnpackedContent* unpacked);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_CHECK_H_
