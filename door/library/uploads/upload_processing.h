// Upload processing: what happens to each file a caller has uploaded. Called
// once per received file, for the log reader's upload side and by the
// upload request; a run that counted no good file (d.transfer's
// transfer_ok_count) gets "File Not Recieved...".
//
// The door only ever touches the file as a plain name in the upload
// directory: a transfer path whose directory is not the upload directory,
// or a name there that is not a regular file (a link, a directory), is not
// stamped, checked, moved or deleted; the caller sees "File Not Recieved..."
// and the local side the reason. A name that cannot stand in a list
// (upload_names.h) is renamed to its safe name first, never over an existing
// file, and the caller is told the name it is listed under.
//
// The file gets ordinary permissions (0644: drivers create 0600 files that
// the BBS and the other nodes could not read) and today's date and time.
// Unless virus_scan is "D" it is checked through "s.bat", written in the
// node's own working directory (never the upload directory) and run with the
// upload directory as its current directory: "Zzap.exe NAME /V" for archive
// names, "Scan.exe NAME  /NOMEM" for the rest. Exit code 1 is a virus (the
// checker has renamed the file), 2 a damaged archive or a file that could
// not be checked: the file is neither logged as an upload, nor counted, nor
// listed; the BBS log gets the warning line. After a clean check the file is
// looked for again, under its own name first and then under its name with
// any other extension (a converter may have changed it; a name without an
// extension has no other form); a file gone altogether is not counted or
// listed.
//
// A check that a signal ended (the door's own hang-up ending, a crash) has
// not passed the file: it counts as a file that could not be checked (2).
//
// A file that passed is logged (BBS system log and "Uploads.log" in the
// node's directory, in the layout of the BBS), optionally moved to the
// sysop's private directory (copied, and the original deleted only once the
// copy is complete; a name already there gets a "~n" name), listed, and
// then counted in the user record (upload K at least 1, one upload): the
// caller's description, control bytes dropped, becomes one entry appended
// with one write under the list's lock, whole or not at all. Only a file
// that is in a list is counted. An entry of that name already in the list
// (another node's upload of the same file) is not added twice; the caller is
// told. A file that cannot be listed (no room for the entry, the private
// move failed) stays where it is, uncounted; the caller is told, and the
// entry's error goes to the error handler after the batch.
//
// Every received file is dealt with whatever happens half-way. When the
// session ends at a message or prompt of the processing (the caller's
// hang-up, the time limit, the sysop's keys), the ending is kept in
// d.transfer: this file and the rest go on without the caller, with no
// output and fixed answers (not private; the description "-No
// Description-"), and checks run without the caller's line
// (RunAfterSessionEnd), a check the ending cut short again from the start.
// An error (DoorError) ends only its own file and is kept likewise.
// EndUploadBatch, called once the last file of an upload has been through
// ProcessUpload, then ends the session, or raises the first error.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_

#include <string>

#include "door/core/door.h"
#include "door/library/transfer/protocol_menu.h"

namespace qelmo {

// A file the driver stored.
struct ReceivedFile {
  std::string path;       // full DOS path; "" for none
  std::string size_text;  // bytes, decimal
};

void ProcessUpload(Door& d, const ChosenProtocol& protocol, const ReceivedFile& file);

// Ends the session, or raises the error, that the processing of an
// upload's files kept back; nothing when there was none. Clears both.
void EndUploadBatch(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PROCESSING_H_
