// The upload command (U at the menu and in a listing): the upload screen,
// the protocol, the names the caller means to send (upload_rules.h), the run
// in the upload directory, its judgement and time credit, and each received
// file handed to ProcessUpload. Always back to the menu.
//
// Shared files: before the run the minutes left go to the drop file and the
// user record is written, so the driver and a crash see the session as it
// stands; a good upload's credit goes to both afterwards (CreditUploadTime).
// A failed transfer gets "File not Sent...", no credit and no charge. A
// transfer log an "E" or "O" driver left is deleted, so a later "D" run does
// not take its files a second time.
//
// Nothing of the door's is written or run in the upload directory, since it
// holds callers' files: "dl.bat" is written in the node's directory and run
// by its full path, and the upload directory is the current directory for
// the driver's run only. An upload directory that is missing, is the node's
// own or cannot be written, or a door's database that cannot be opened
// (every upload is compared with the board through it), is found before the
// protocol menu: the caller is told uploads are not possible, the sysop why
// (sysop_report.h), and nothing is asked or run.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "door/core/navigation.h"
#include "door/library/transfer/transfer_log_reader.h"

namespace qelmo {

struct Door;

// `sides` takes the files of a transfer log, of either direction. A protocol
// whose batch limit is 1 gets the typed name on its command line, so the
// driver stores the one file under exactly that name.
Next UploadRequest(Door& d, const TransferSides& sides);

// The credit after a good upload: minutes_left becomes `minutes_left_now` +
// `time_credit` (CreditedMinutes) and goes to the drop file (new-time
// rewrite; the caller then opens the console again so its clock restarts
// from it), and the record's time limit grows by `time_credit`. Throws
// DoorError when the drop file or the record cannot be written.
void CreditUploadTime(Door& d, int32_t minutes_left_now, int32_t time_credit);

// The line a protocol is run with: `command` (trailing blanks removed) + " "
// + each name preceded by one blank; "" when a name cannot go on a command
// line (command_line.h, caller text).
std::string UploadCommandText(const std::string& command, const std::vector<std::string>& names);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_
