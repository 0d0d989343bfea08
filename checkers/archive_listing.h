// What an archive's listing says before anything in it is unpacked: its
// entries, how many bytes they expand to, whether any is encrypted, and the
// entries one by one, so that each can be unpacked for the virus scan.
//
// The listing is lsar's JSON (`lsar -j -nr`), read line by line: lsar writes
// one key per line and escapes control characters inside strings, so a line
// that begins with a key is that key, and no entry name can forge one (a
// name holding `"XADFileSize": 1` sits inside a string on its own
// "XADFileName" line). A line ending in "{" or "[" opens a container and
// one holding only "}" or "]" closes it; the objects of the "lsarContents"
// array are the entries. Keys read anywhere (for the totals):
//   "XADIndex": N          one per entry
//   "XADFileSize": N       an entry's expanded size (summed, saturating)
//   "XADIsEncrypted": 1    an entry, or the whole archive, is encrypted
// and besides, in an entry, "XADFileName", "XADIsDirectory", "XADIsLink"
// and "XADIsResourceFork"; at the top, "lsarFormatName" (missing when lsar
// did not recognise the file) and "lsarError" (not 0 when lsar could not
// read it all). Everything else is skipped. A size that is not a plain
// number counts as unknown, which makes the whole listing's size unknown;
// an encryption mark that is not a plain 0 counts as encrypted.
#ifndef QELMO_CHECKERS_ARCHIVE_LISTING_H_
#define QELMO_CHECKERS_ARCHIVE_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

// Entry names are kept up to this many bytes (for messages).
inline constexpr size_t kListedNameCap = 512;

struct ListedEntry {
  uint64_t index = 0;
  bool index_known = false;
  uint64_t size = 0;
  bool size_known = false;
  bool directory = false;
  bool link = false;
  bool resource_fork = false;
  bool encrypted = false;
  std::string name;  // unescaped, cut at kListedNameCap
};

struct ArchiveListing {
  size_t entries = 0;
  uint64_t expanded_bytes = 0;  // UINT64_MAX when the sum overflows
  bool sizes_known = true;
  bool encrypted = false;
  std::vector<ListedEntry> items;  // the entries of "lsarContents", in order
  std::string format;              // "lsarFormatName"; "" when lsar named none
  bool error = false;              // "lsarError" is there and not 0
  std::string error_text;          // its value as written
};

ArchiveListing ParseLsarListing(std::string_view json);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_LISTING_H_
