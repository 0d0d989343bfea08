#include "door/library/dir_index.h"

#include "common/text_util.h"
#include "door/library/offered_files.h"
#include "platform/dos_path.h"

namespace qelmo {

DirIndex::DirIndex(std::string_view directory) {
  DirSearch search;
  DirEntry entry;
  if (FindFirst(search, entry, directory, "*", 0) != 0) return;
  entries_ = std::move(search.matches);
  std::erase_if(entries_, [](const DirEntry& e) { return IsNeverOffered(e.name); });
  by_name_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    // First one wins: two host names that differ only in case sort
    // together, and FindFirst would give the first.
    by_name_.emplace(UpperCased(TrimRight(entries_[i].name)), i);
  }
}

const DirEntry* DirIndex::Find(std::string_view name) const {
  if (!IsPlainDosFileName(name)) return nullptr;
  if (name.find_first_of("*?") != std::string_view::npos) {
    for (const DirEntry& e : entries_) {
      if (MatchesDosPattern(TrimRight(e.name), name)) return &e;
    }
    return nullptr;
  }
  auto it = by_name_.find(UpperCased(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

}  // namespace qelmo
