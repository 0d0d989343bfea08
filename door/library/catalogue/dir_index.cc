/*
 * Loads a directory's entries once into an open-addressing hash table and answers name lookups
 * from memory. The constructor drops unwanted entries first, then records each name's view, hash
 * and slot; lookups afterwards only read. The views point into the entries' own strings, so the
 * entry list must not grow, shrink or be reordered once they are taken.
 */
#include "door/library/catalogue/dir_index.h"

#include "common/text_util.h"
#include "door/library/catalogue/offered_files.h"
#include "platform/dos_path.h"

namespace qelmo {
namespace {

std::string_view WithoutPadding(const std::string& name) {
  // "A.ZIP  " has its last non-blank at 4, so 5 characters are kept; an all-blank name gives an
  // empty view.
  const size_t end = name.find_last_not_of(" \t");
  return std::string_view(name).substr(0, end == std::string::npos ? 0 : end + 1);
}

}  // namespace

// Case is folded before hashing so that spellings differing only in case start probing at the same
// slot.
uint32_t DirIndex::FoldedHash(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char ch : name) {
    hash ^= static_cast<unsigned char>(FoldAscii(ch));
    hash *= 16777619u;
  }
  return hash;
}

DirIndex::DirIndex(std::string_view directory) {
  if (!ListDirectory(directory, "*", 0, &entries_).ok()) {
    entries_.clear();
    return;
  }
  std::erase_if(entries_, [](const DirEntry& e) { return IsNeverOffered(e.name); });
  names_.reserve(entries_.size());
  hashes_.reserve(entries_.size());
  // Nine entries need 18 slots, so the table becomes 32. The spare slots guarantee that every
  // probe loop meets a 0 and ends.
  size_t slot_count = 16;
  while (slot_count < entries_.size() * 2) slot_count *= 2;
  slots_.assign(slot_count, 0);
  const size_t mask = slot_count - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view name = WithoutPadding(entries_[i].name);
    const uint32_t hash = FoldedHash(name);
    names_.push_back(name);
    hashes_.push_back(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        slots_[at] = static_cast<uint32_t>(i + 1);
        break;
      }
      const size_t other = slots_[at] - 1;
      if (hashes_[other] != hash || !EqualsIgnoreCase(names_[other], name)) continue;
      // Two host names that differ only in case: FindFirst would give the
      // one it sorts first.
      if (ListedBefore(name, names_[other])) slots_[at] = static_cast<uint32_t>(i + 1);
      break;
    }
  }
}

const DirEntry* DirIndex::Find(std::string_view name) const {
  if (!IsPlainDosFileName(name)) return nullptr;
  if (name.find_first_of("*?") != std::string_view::npos) {
    const DirEntry* first = nullptr;
    for (const DirEntry& e : entries_) {
      if (!MatchesDosPattern(WithoutPadding(e.name), name)) continue;
      if (first == nullptr || ListedBefore(WithoutPadding(e.name), WithoutPadding(first->name))) first = &e;
    }
    return first;
  }
  // A default-built index or a failed listing has no slots, and the mask below would wrap around.
  if (slots_.empty()) return nullptr;
  const uint32_t hash = FoldedHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const size_t i = slots_[at] - 1;
    if (hashes_[i] == hash && EqualsIgnoreCase(names_[i], name)) return &entries_[i];
  }
  return nullptr;
}

}  // namespace qelmo
