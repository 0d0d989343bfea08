// What an archive's listing says before anything in it is unpacked: how
// many entries, how many bytes they expand to, whether any is encrypted.
//
// The listing is lsar's JSON (`lsar -j`), read line by line: lsar writes
// one key per line and escapes control characters inside strings, so a line
// that begins with a key is that key, and no entry name can forge one (a
// name holding `"XADFileSize": 1` sits inside a string on its own
// "XADFileName" line). Keys read:
//   "XADIndex": N          one per entry
//   "XADFileSize": N       an entry's expanded size (summed, saturating)
//   "XADIsEncrypted": 1    an entry, or the whole archive, is encrypted
// Everything else is skipped. A size that is not a plain number counts as
// unknown, which makes the whole listing's size unknown.
#ifndef QELMO_CHECKERS_ARCHIVE_LISTING_H_
#define QELMO_CHECKERS_ARCHIVE_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelmo {

struct ArchiveListing {
  size_t entries = 0;
  uint64_t expanded_bytes = 0;  // UINT64_MAX when the sum overflows
  bool sizes_known = true;
  bool encrypted = false;
};

ArchiveListing ParseLsarListing(std::string_view json);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_LISTING_H_
