// Upload processing: what happens to each file a caller has uploaded. Called
// once per received file by the transfer-log reader and by the upload
// request, with the hand-over values in d.transfer (transfer_file_path,
// transfer_size_text, transfer_ok_count, chosen_protocol_description).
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
// A file that passed is logged (BBS system log and "Uploads.log" in the
// node's directory, in the layout of the BBS), optionally moved to the
// sysop's private directory (copied, and the original deleted only once the
// copy is complete; a name already there gets a "~n" name), counted in the
// user record (upload K at least 1, one upload), and listed: the caller's
// description, control bytes dropped, becomes one entry appended with one
// write under the list's lock. An entry of that name already in the list
// (another node's upload of the same file) is not added twice; the caller is
// told.
#ifndef QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_
#define QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_

#include "door/core/door.h"

namespace qelmo {

void ProcessUpload(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOAD_PROCESSING_H_
