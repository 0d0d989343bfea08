#include "door/library/catalogue/dir_index.h"

#include "common/text_util.h"
#include "door/library/catalogue/offered_files.h"
#include "platform/dos_path.h"

namespace qelmo {
namespace {

std::string_view WithoutPadding(const std::string& name) {
  const size_t end = name.find_last_not_of(" \t");
  return std::string_view(name).substr(0, end == std::string::npos ? 0 : end + 1);
}

}  // namespace

size_t DirIndex::FoldedHash::operator()(std::string_view name) const {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char ch : name) {
    hash ^= static_cast<unsigned char>(FoldAscii(ch));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool DirIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualsIgnoreCase(a, b);
}

DirIndex::DirIndex(std::string_view directory) {
  if (ListDirectory(directory, "*", 0, &entries_) != kDosOk) {
    entries_.clear();
    return;
  }
  std::erase_if(entries_, [](const DirEntry& e) { return IsNeverOffered(e.name); });
  by_name_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Two host names that differ only in case: FindFirst would give the one
    // it sorts first.
    const std::string_view name = WithoutPadding(entries_[i].name);
    auto [it, added] = by_name_.emplace(name, i);
    if (!added && ListedBefore(name, WithoutPadding(entries_[it->second].name))) it->second = i;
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
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

}  // namespace qelmo
