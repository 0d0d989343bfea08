// The files a caller has tagged for a batch download. It lives for the whole
// run, in the door context; the browser fills it, the download request and
// the download completion read and shrink it. Entries are in the order of
// tagging; untagging closes the gap.
#ifndef QELMO_DOOR_CORE_TAG_LIST_H_
#define QELMO_DOOR_CORE_TAG_LIST_H_

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_TAG_LIST_H_
