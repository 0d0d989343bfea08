// Files for what a check unpacks (an entry of an archive, a stream's
// expanded data, an archive found inside another file), so that the archive
// tools and ClamAV can see it as a file of its own.
//
// Each is made in $TMPDIR (an absolute path; else /tmp) without a name:
// O_TMPFILE, or, where the file system has none, a name taken with O_EXCL
// and removed at once. So nothing is left behind however the checker ends
// (even killed), nothing is ever written in the upload directory, and no
// name an archive's maker chose reaches the file system. A program we start
// opens one by `path`, /proc/PID/fd/N of this process, while the file is
// held open here. A run of zero bytes is left as a hole: a bomb of zeros
// takes no disk.
#ifndef QELMO_CHECKERS_SCRATCH_FILE_H_
#define QELMO_CHECKERS_SCRATCH_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/unique_fd.h"

namespace qelmo {

struct ScratchFile {
  UniqueFd fd;
  std::string path;  // "/proc/PID/fd/N", for the tools
  uint64_t size = 0;
};

// The directory scratch files go to: $TMPDIR when absolute, else /tmp.
std::string ScratchDirectory();

Result<ScratchFile> MakeScratchFile();

// Appends `data` to the end of `file`.
Status AppendToScratch(ScratchFile& file, std::string_view data);

// Appends `length` bytes of `from` starting at byte `offset` (fewer when it
// ends first).
Status CopyIntoScratch(int from, uint64_t offset, uint64_t length, ScratchFile& file);

// Raises this process's limit of open files towards `wanted` (each scratch
// file is held open), never past the hard limit, never lowering it; the
// limit afterwards. Only as far as needed: the tools inherit it, and some
// close every descriptor up to it.
uint64_t RaiseOpenFileLimit(uint64_t wanted);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_SCRATCH_FILE_H_
