// Where in a file the archive tools would find archives: not only at its
// start, but wherever unzip, 7z, unar, arj, lha, tar or cabextract would
// find one, so that a self-extractor, an archive behind other data and a
// second archive after the first are all checked.
//
//   at byte 0      the kind of the file's first bytes (archive_kind.h)
//   ZIP            unzip's view: the end record ("PK\5\6") in the last
//                  65557 bytes, worked back to where its directory says the
//                  archive starts; and 7z's view: the first entry header
//                  ("PK\3\4") when that is another archive
//   RAR, 7z, ARJ, LZH, ZOO, ARC, tar
//                  the first valid header anywhere after byte 0 (tar on
//                  512-byte blocks, as GNU tar skips to the next header);
//                  arj and lha search for their first header, unar for a
//                  self-extractor's RAR, ARC or ARJ, 7z for a PE's archive
//   CAB            every cabinet after byte 0 (cabextract unpacks them all)
// A header counts only when it is whole and checks out (ARJ and 7z by their
// CRC-32, LZH by its checksum, tar by its checksum, ARC by its chain of
// entries to the end mark, CAB, ZIP and RAR by their fields), so that data
// that merely holds a mark by chance is no archive. A kind found at byte 0
// is not searched for again: its tool reads that one. gzip, bzip2 and xz are
// streams no tool looks for inside other data.
//
// Some shapes are refused outright (`problem`): a ZIP at byte 0 whose
// directory (what unzip reads) belongs to another archive further on, or
// lists no entries although entries follow; a ZIP directory that counts
// from the start of a file that is another kind of archive; more than
// kMaxCabinets cabinets; a file so full of marks that checking their headers
// would read more than a bound (16 MiB and 8 times the file, or what is left
// of the caller's bound for a whole check).
#ifndef QELMO_CHECKERS_ARCHIVE_LOCATE_H_
#define QELMO_CHECKERS_ARCHIVE_LOCATE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/archive_kind.h"
#include "common/status.h"

namespace qelmo {

inline constexpr size_t kMaxCabinets = 16;

struct ArchiveSpot {
  ArchiveKind kind = ArchiveKind::kNone;
  uint64_t offset = 0;       // where the archive starts
  uint64_t length = 0;       // its bytes from there: to the end of the file, or as its header says
  bool whole_file = false;   // the tools read the file itself (at byte 0, or a ZIP whose offsets count from there)
  bool by_entry = false;     // a ZIP found by its first entry (7z's view): tested with 7z
};

struct LocatedArchives {
  std::vector<ArchiveSpot> spots;  // the one at byte 0 first, then by offset
  std::string problem;             // set when the file is refused as it is
};

// The archives in the file open as `fd`, `size` bytes long. With
// `search_inside` false only the start is looked at (and, for a ZIP, its
// directory), as for a part already cut out of a larger file. With
// `check_reads`, the reads for checking headers come out of it (shared by
// the files of one check) instead of the file's own bound.
Result<LocatedArchives> LocateArchives(int fd, uint64_t size, bool search_inside = true,
                                       uint64_t* check_reads = nullptr);

// The bound of reads for checking the headers in a file of `size` bytes.
uint64_t CheckReadBound(uint64_t size);

// CRC-32 (IEEE, as ZIP, 7z and ARJ use it) of `data`.
uint32_t Crc32(std::string_view data);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_LOCATE_H_
