// Unpacking a tested archive's entries for the virus scan, each into a
// scratch file of its own (scratch_file.h), so that ClamAV sees every entry
// whole whether or not it can unpack the archive itself (a RAR, an ARC or a
// ZOO; an archive inside one; an LZH behind a self-extractor's program).
//
// The entries with data (not directories or resource forks, more than 0
// bytes) are asked of unar by their index in one run (archive_kind.h); it
// writes their data one after the other, in index order, and each entry's
// listed size says where the next begins. The run must write exactly the
// listed bytes and exit 0, or the archive cannot be unpacked for the scan:
// a listing whose sizes are unknown, or that the data does not match, is
// never guessed at. The entries' names are kept for messages only.
#ifndef QELMO_CHECKERS_ARCHIVE_UNPACK_H_
#define QELMO_CHECKERS_ARCHIVE_UNPACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "checkers/archive_listing.h"
#include "checkers/child_process.h"
#include "checkers/scratch_file.h"
#include "common/status.h"

namespace qelmo {

struct UnpackedEntry {
  ScratchFile file;
  std::string name;  // as the listing gives it
};

// The entries of `listing` that hold data, in index order; an error when
// one of them has no known index or size.
Result<std::vector<ListedEntry>> EntriesWithData(const ArchiveListing& listing);

// Unpacks `entries` (from EntriesWithData) of the archive at `path` within
// the time and CPU bounds of `bounds`.
Result<std::vector<UnpackedEntry>> UnpackEntries(const std::string& path, const std::vector<ListedEntry>& entries,
                                                 const ToolRunOptions& bounds);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_UNPACK_H_
