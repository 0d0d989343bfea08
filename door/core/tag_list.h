// The files a caller has tagged for a batch download, and the operations on
// them. It lives for the whole run, in the door context; the browser fills
// it, the download request and the download completion read and shrink it.
// Entries are in the order of tagging; untagging closes the gap. Paths are
// compared with trailing blanks removed: a row's name on the page is a
// 12-column field.
#ifndef QELMO_DOOR_CORE_TAG_LIST_H_
#define QELMO_DOOR_CORE_TAG_LIST_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

inline constexpr int kMaxTags = 30;

struct TagList {
  int16_t tag_count = 0;  // 0 to 30; a negative count is taken as 0 by the browser
  // Index 0 is unused, so tag_path[1..tag_count] read as the list is numbered.
  std::array<std::string, kMaxTags + 1> tag_path;  // area path + file name
  std::array<int32_t, kMaxTags + 1> tag_size{};    // bytes, as shown on the page
  int16_t tagged_k = 0;        // sum of each size / 1024, rounded down
  int16_t tagged_minutes = 0;  // estimated transfer minutes ("DLTime")
};

// The 1-based position of `path` in the list, 0 when it is not tagged.
int FindTag(const TagList& tags, std::string_view path);
bool IsTagged(const TagList& tags, std::string_view area_path, std::string_view name);

// Appends an entry (the caller has checked the 30-file limit).
void AddTag(TagList& tags, std::string_view path, int32_t size);
// Removes entry `index` (1-based), closing the gap; the order of the others
// stays.
void RemoveTag(TagList& tags, int index);
// Count, K and minutes to 0; `paths` also empties all 30 paths.
void ClearTags(TagList& tags, bool paths);

// Estimated minutes for `tagged_k` K at `baud_rate`: whole minutes of
// k * 1024 bytes at baud / 12 bytes a second, and 1 when that is 0.
int16_t EstimatedMinutes(int32_t tagged_k, int32_t baud_rate);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_TAG_LIST_H_
