// Upload processing: what happens to each file a caller has uploaded (from
// the log reader's upload side or the upload request), in three steps, the
// caller's part of each in upload_dialogue.h.
//
// Prepare. Only a regular file under a plain name in the upload directory
// is touched (upload_place.h); anything else is "File Not Recieved..." for
// the caller and the reason for the sysop. A name that cannot stand in a
// list is renamed to its safe name (upload_names.h), never over an existing
// file. The file gets mode 0644 and today's time.
//
// Check. Unless virus_scan is "D", the check through "s.bat" (written in
// the node's directory). A virus or a damaged or unchecked file is not
// logged, counted or listed; the BBS log gets the warning line, and for a
// file that could not be checked at all (check_verdict.h) the sysop gets
// the reason in the system log and "error.qx" (sysop_report.h). A file the
// check converted is found under its other extension; a file gone is not
// counted. A file that passed (or was not checked, with the check off) is
// then compared with the board by content (upload_duplicates.h): a copy is
// deleted, the caller told which file it matches and the system log given
// the line; it is neither logged as an upload, counted nor listed. One that
// could not be compared is held unlisted like one that could not be checked.
//
// Publish. An archive that passed its check gives its own description
// (upload_description.h), and the caller is not asked for one. A file is
// optionally moved to the private directory, listed (one locked append,
// doc/files-bbs.md), and only then counted in the user record and logged
// (system log, "Uploads.log"): a file that could not be listed is neither.
// Once it is listed, the count and both log lines are each written even
// when one of them fails. A name already listed is not added twice.
//
// Every received file is dealt with whatever happens half-way: a session
// end or a DoorError at one file is kept in the upload's batch
// (transfer_batch.h), the rest go on without the caller, and the batch's
// Finish then ends the session or raises the first error.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_

#include <optional>
#include <string>

#include "door/library/transfer/protocol_menu.h"
#include "door/library/transfer/transfer_batch.h"
#include "door/library/uploads/upload_place.h"

namespace qelmo {

struct Door;

// A file the driver stored.
struct ReceivedFile {
  std::string path;       // full DOS path; "" for none
  std::string size_text;  // bytes, decimal
  // Where it is, found by whoever hands it over (AcceptReceivedFile);
  // nullopt: the processing looks for it (LocateUpload).
  std::optional<UploadPlace> place;
};

// An upload's batch ends the session before it raises an error.
inline constexpr TransferBatch::Raises kUploadBatchRaises = TransferBatch::Raises::kSessionEndFirst;

// One file of the upload whose files `batch` keeps together.
void ProcessUpload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const ReceivedFile& file);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_
