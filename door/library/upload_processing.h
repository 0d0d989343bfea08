// Upload processing of one received file (d.transfer.transfer_file_path,
// transfer_size_text), called by the transfer-log reader for each good
// received line.
#ifndef QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_
#define QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_

#include "door/core/door.h"

namespace qelmo {

void ProcessUpload(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_
