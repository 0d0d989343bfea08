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
#include <unordered_map>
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
  // Hash and equality of names without regard to case.
  struct FoldedHash {
    size_t operator()(std::string_view name) const;
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<DirEntry> entries_;  // as the directory gave them
  // Name without its padding -> the entry FindFirst would give first.
  std::unordered_map<std::string_view, size_t, FoldedHash, FoldedEqual> by_name_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_DIR_INDEX_H_
