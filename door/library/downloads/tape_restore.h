// Offline files: a restore from tape for a download, and the clean-up. The
// restored files are temporary: each restore adds its name to "temp.lst" in
// the door's current directory, and the clean-up deletes every file listed
// there from the tape directory, then the list.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_

#include <string>

#include "door/core/door.h"

namespace qelmo {

// The offer for a typed name (upper case, extension added) that no listed
// area holds: when the caller wants it and an accessible area's FILES.BBS
// lists the name (case-sensitive), logs the attempt, adds the name to
// "temp.lst" and runs the tape command with every "F$" replaced by the name
// and a blank, on the sysop's side with no input. The name goes in as one
// word: a name that is not a plain file name without blanks, or that the
// command-line builder refuses, is not run. Only the file appearing in the
// tape directory counts; then restored_files_pending is set. A restore that
// brings nothing back takes only its own name out of "temp.lst" and leaves
// restored_files_pending as it was, so the files of earlier restores are
// still cleaned up. A name that is never offered (offered_files.h) is
// answered as not listed and never restored.
void OfferTapeRestore(Door& d, const std::string& name);

// Clears restored_files_pending and deletes the restored files (a missing
// one is no error) and "temp.lst". Names that are not plain file names are
// left alone: the clean-up never deletes outside the tape directory.
void CleanUpRestored(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_
