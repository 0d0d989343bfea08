// The files of one area directory, read once and looked up by name.
//
// A listing or a search looks up every listed name (size, date, "is it
// there"); reading the directory once and keeping a case-insensitive hash
// of its names makes each lookup O(1) on average, so a list of N lines over
// a directory of M files costs O(N + M), never O(N x M).
//
// The index is built from one read of the directory (ListDirectory of "*":
// ordinary files only, as the door's lookups ask for; entries are not
// sorted, nor are their names copied for the hash) and answers Find() as
// FindFirst of
// directory + name would: only a plain file name (IsPlainDosFileName) can be
// found, so a listed name with "\", "/" or ".." never names anything outside
// the directory. A name with wildcards gets the first match in the sorted
// order FindFirst uses. Files that are never offered (offered_files.h) are
// not in the index: a listing shows their entries as offline.
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_DIR_INDEX_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_DIR_INDEX_H_

#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

#include "platform/find_file.h"

namespace qelmo {

class DirIndex {
 public:
  DirIndex() = default;
  // The hash keeps views of the entries' names: an index moves, never copies.
  DirIndex(const DirIndex&) = delete;
  DirIndex& operator=(const DirIndex&) = delete;
  DirIndex(DirIndex&&) = default;
  DirIndex& operator=(DirIndex&&) = default;
  // Reads `directory` (a DOS or host path); a missing directory gives an
  // empty index.
  explicit DirIndex(std::string_view directory);

  // The entry for `name`, or null when FindFirst would find nothing.
  const DirEntry* Find(std::string_view name) const;
  size_t size() const { return entries_.size(); }

 private:
  static uint32_t FoldedHash(std::string_view name);
  std::vector<DirEntry> entries_;  // as the directory gave them
  // Each entry's name without its padding, and its hash.
  std::vector<std::string_view> names_;
  std::vector<uint32_t> hashes_;
  // Open addressing over the names (a power of two in size, at most half
  // full): 0 is an empty slot, else 1 + the index of the entry FindFirst
  // would give first for that name. One array, no allocation per name.
  std::vector<uint32_t> slots_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_DIR_INDEX_H_
