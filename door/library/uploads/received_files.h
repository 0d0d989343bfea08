// The upload side of a transfer log: which received files are taken, and
// the hand-over of each to ProcessUpload.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_

#include "door/library/transfer/transfer_log_reader.h"

namespace qelmo {

struct Door;

// A received file in the upload directory is taken only when it is the one
// entry there of its name in any case (so the door checks the file that
// came, never an older twin of it) and its name is in no area's directory
// (other than as this very file) nor in "file.lst". A duplicate is removed
// and the caller told "NAME: File already Exists! Thanks anyway..."; it is
// not counted, logged, credited or listed. A file elsewhere is taken, and
// refused by the processing.
bool AcceptsReceivedFile(Door& d, const LoggedFile& file);

// AcceptsReceivedFile, then ProcessUpload for each file it takes.
LoggedFileHandler UploadSide();

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_
