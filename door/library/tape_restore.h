// Files restored from tape for a download are temporary: each restore adds
// its name to "temp.lst" in the door's current directory, and the clean-up
// deletes every file listed there from the tape directory, then the list.
#ifndef QELMO_DOOR_LIBRARY_TAPE_RESTORE_H_
#define QELMO_DOOR_LIBRARY_TAPE_RESTORE_H_

#include "door/core/door.h"

namespace qelmo {

// Clears restored_files_pending and deletes the restored files (a missing
// one is no error) and "temp.lst". Names that are not plain file names are
// left alone: the clean-up never deletes outside the tape directory.
void CleanUpRestored(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TAPE_RESTORE_H_
