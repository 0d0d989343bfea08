// The upload side of a transfer log: which received files are taken, and
// the hand-over of each to ProcessUpload.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_

#include <optional>

#include "door/library/transfer/transfer_log_reader.h"
#include "door/library/uploads/upload_processing.h"

namespace qelmo {

struct Door;

// The hand-over of a logged received file the door takes, with its place
// when it is in the upload directory (upload_place.h); nullopt for one it
// does not take. A file in the upload directory is taken only when it is
// the one entry there of its name in any case (so the door checks the file
// that came, never an older twin of it) and its name is in no area's
// directory (other than as this very file) nor in "file.lst". A duplicate
// is removed and the caller told "NAME: File already Exists! Thanks
// anyway..."; it is not counted, logged, credited or listed. A file
// elsewhere is taken, and refused by the processing.
std::optional<ReceivedFile> AcceptReceivedFile(Door& d, const LoggedFile& file);

// AcceptReceivedFile, then ProcessUpload for each file it takes.
LoggedFileHandler UploadSide();

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_RECEIVED_FILES_H_
