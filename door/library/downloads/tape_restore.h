// Offline files: a restore from tape for a download, and the clean-up. The
// restored files are temporary: each restore adds its name to "temp.lst" in
// the door's current directory, and the clean-up deletes every file listed
// there from the tape directory, then the list.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_

#include <string>

namespace qelmo {

struct Door;
struct LibraryState;

// The offer for a typed name (upper case, extension added) that no listed
// area holds. When the caller wants it and an accessible area's FILES.BBS
// lists the name (case-sensitive), logs the attempt, adds the name to
// "temp.lst" and runs the tape command ("F$" replaced by the name and a
// blank) on the sysop's side with no input; a name that cannot go on the
// command line as one plain word, or is never offered (offered_files.h), is
// not restored. Only the file appearing in the tape directory counts and
// sets restored_files_pending; a restore that brings nothing back takes only
// its own name out of "temp.lst", so earlier restores are still cleaned up.
void OfferTapeRestore(Door& d, const std::string& name);

// Clears library.restored_files_pending and deletes the restored files (a
// missing one is no error) from `tape_directory`, and "temp.lst". Names that
// are not plain file names are left alone: the clean-up never deletes
// outside the tape directory.
void CleanUpRestored(LibraryState& library, const std::string& tape_directory);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_TAPE_RESTORE_H_
