// Operations on the caller's tag list (door/core/tag_list.h). Paths are
// compared with trailing blanks removed: a row's name on the page is a
// 12-column field.
#ifndef QELMO_DOOR_LIBRARY_TAG_LIST_H_
#define QELMO_DOOR_LIBRARY_TAG_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "door/core/tag_list.h"

namespace qelmo {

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

// Estimated minutes for `tagged_k` K at `baud_rate`:
// ((k * 1024) \ (baud \ 12)) \ 60, and 1 when that is 0.
int16_t EstimatedMinutes(int32_t tagged_k, int32_t baud_rate);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TAG_LIST_H_
