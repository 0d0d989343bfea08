// The description file an uploaded archive carries, taken out for the door
// (`zzap FILE /D:OUT`), so that a file is listed with its author's words.
//
// Which archive: the first the check found in the file (archive_locate.h),
// so a self-extractor's archive too; an archive the tools read from inside
// the file is cut out into a scratch file first. A compressed stream
// (gzip, bzip2, xz, zstd, lz4, lzip, .lzma, .Z) is expanded into a scratch
// file within the check's bounds, and the archive at its start (a tar: a
// .tar.gz) is the one looked into; one level only.
//
// Which entry: FILE_ID.DIZ, else DESC.SDI, else FILE_ID.ANS, named so (any
// case) at the top of the archive ("./" in front allowed; an entry in a
// folder does not count, as boards have always taken it). Only a plain
// entry with data counts: a folder, a link, a resource fork, an encrypted
// entry, an empty one or one listed over kMaxDescriptionBytes is passed
// over and the next name tried. The first of a name in listing order wins.
//
// How: listed with lsar, the entry alone unpacked by its index with unar
// (archive_unpack.h: the run must write exactly the listed bytes), every
// tool within the bounds of check_limits.h. No name from the archive is
// ever used for a file. The bytes are written as they are (the door makes
// them text) to OUT, a new file (never over an existing file or through a
// link); on any failure nothing is left there.
//
// Run it only on a file that passed its check: it trusts no more than the
// check, but it does not test or scan the archive again.
#ifndef QELMO_CHECKERS_ARCHIVE_DESCRIPTION_H_
#define QELMO_CHECKERS_ARCHIVE_DESCRIPTION_H_

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/archive_listing.h"
#include "checkers/check_limits.h"

namespace qelmo {

// zzap's exit codes for /D: 0 written; kNoDescription none found (no
// archive, no such entry); 2 (kCheckFailed) the archive could not be read.
inline constexpr int kNoDescription = 3;

inline constexpr uint64_t kMaxDescriptionBytes = 64 * 1024;

// The names taken, first to last.
inline constexpr std::array<std::string_view, 3> kDescriptionNames = {"FILE_ID.DIZ", "DESC.SDI", "FILE_ID.ANS"};

// The entry of `listing` to take, by the rules above; nullopt when none.
// `*passed_over` (when given) gets a line per entry of a wanted name that
// was not taken, saying why.
std::optional<ListedEntry> ChooseDescriptionEntry(const ArchiveListing& listing,
                                                  std::vector<std::string>* passed_over = nullptr);

// Takes the description of the file at the absolute host path `host_path`
// (shown as `shown_name`) and writes it to the host path `out_path`.
// Messages under `program`. Returns 0, kNoDescription or kCheckFailed.
int ExtractDescription(const std::string& host_path, std::string_view shown_name, const std::string& out_path,
                       std::string_view program, const CheckLimits& limits, std::ostream& local);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_DESCRIPTION_H_
