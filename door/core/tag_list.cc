/*
 * Keeps the caller's tagged files in 1-based parallel arrays of paths and sizes, where tag_count
 * marks the last entry in use. Paths are compared with trailing blanks cut and with case kept.
 * AddTag and RemoveTag leave tagged_k and tagged_minutes alone, so their caller has to keep those
 * totals in step.
 */
#include "door/core/tag_list.h"

#include <algorithm>

#include "common/text_util.h"

namespace qelmo {

int FindTag(const TagList& tags, std::string_view path) {
  const std::string wanted = TrimRight(path);
  const int count = std::clamp<int>(tags.tag_count, 0, kMaxTags);
  for (int i = 1; i <= count; ++i) {
    if (TrimRight(tags.tag_path[static_cast<size_t>(i)]) == wanted) return i;
  }
  return 0;
}

bool IsTagged(const TagList& tags, std::string_view area_path, std::string_view name) {
  return FindTag(tags, std::string(area_path) + TrimRight(name)) != 0;
}

void AddTag(TagList& tags, std::string_view path, int32_t size) {
  if (tags.tag_count < 0) tags.tag_count = 0;
  if (tags.tag_count >= kMaxTags) return;
  ++tags.tag_count;
  tags.tag_path[static_cast<size_t>(tags.tag_count)] = TrimRight(path);
  tags.tag_size[static_cast<size_t>(tags.tag_count)] = size;
}

void RemoveTag(TagList& tags, int index) {
  if (index < 1 || index > tags.tag_count) return;
  for (int i = index; i < tags.tag_count; ++i) {
    tags.tag_path[static_cast<size_t>(i)] = std::move(tags.tag_path[static_cast<size_t>(i + 1)]);
    tags.tag_size[static_cast<size_t>(i)] = tags.tag_size[static_cast<size_t>(i + 1)];
  }
  // The last slot is either the removed entry or one already moved down, so it is emptied before
  // the count drops.
  tags.tag_path[static_cast<size_t>(tags.tag_count)].clear();
  tags.tag_size[static_cast<size_t>(tags.tag_count)] = 0;
  --tags.tag_count;
}

void ClearTags(TagList& tags, bool paths) {
  tags.tag_count = 0;
  tags.tagged_k = 0;
  tags.tagged_minutes = 0;
  if (paths) {
    for (std::string& p : tags.tag_path) p.clear();
  }
}

int16_t EstimatedMinutes(int32_t tagged_k, int32_t baud_rate) {
  // A rate below 12 would divide by zero; no real line is that slow.
  const int32_t per_second = std::max<int32_t>(1, baud_rate / 12);
  // Worked in 64 bits because the K count times 1024 can pass the 32-bit range. 100 K at 2400 baud
  // is 102400 / 200 = 512 seconds, which gives 8 minutes.
  const int64_t minutes = (int64_t{tagged_k} * 1024 / per_second) / 60;
  if (minutes == 0) return 1;
  return static_cast<int16_t>(std::min<int64_t>(minutes, 32767));
}

}  // namespace qelmo
