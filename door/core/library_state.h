// The file library's part of the door context: the two tables start-up
// loads (common/protocol_table.h, common/area_table.h), the tag list that
// lives for the whole run (tag_list.h), and whether files restored from
// tape wait to be cleaned up (downloads/tape_restore.h).
#ifndef QELMO_DOOR_CORE_LIBRARY_STATE_H_
#define QELMO_DOOR_CORE_LIBRARY_STATE_H_

#include "common/area_table.h"
#include "common/protocol_table.h"
#include "door/core/tag_list.h"

namespace qelmo {

struct LibraryState {
  ProtocolTable protocols;
  AreaTable areas;
  TagList tags;
  bool restored_files_pending = false;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_LIBRARY_STATE_H_
