// The upload command (U at the menu and in a listing): the upload flag, the
// "Upload" screen, the protocol, the names the caller means to send (checked
// against every area and "file.lst", upload_rules.h), the start prompts, the
// run in the upload directory, the judgement and the time credit, and the
// hand-over of each received file to ProcessUpload. Always back to the menu.
//
// The upload directory holds callers' files, so the door writes nothing of
// its own there: "dl.bat" of an "E" or "O" protocol is written in the node's
// working directory and run by its full path, while the door makes the
// upload directory the current directory for the run only (so the driver
// stores what it receives there) and returns to its own directory at once,
// also when the run ends the door. The interpreter never looks for programs
// in the current directory, so no file that arrived there can run. When the
// upload directory is missing, or is the node's own directory, no driver
// runs and the transfer counts as failed.
//
// A protocol whose batch limit is 1 gets the typed name on its command line
// (after the command and two blanks): `qelmo-xfer rz NAME` stores the one
// file under exactly that name. A batch protocol gets no names; the names
// then serve the duplicate check. At most 20 names are asked for.
//
// Before the run the minutes left go to the drop file and the user record is
// written, so the driver and a crash see the session as it stands. A good
// upload is credited: minutes_left after the run + minutes spent *
// upload_credit_multiplier go to the drop file, the console is opened again
// (its clock restarts from it) and the record's time_limit grows by the
// credit. A failed transfer (an "E" exit code other than 0, an "O" run too
// short or with nothing received, a "D" log without a good line, an expected
// file missing) gets "File not Sent...", no credit and no charge: the clock
// restarts from the minutes written before the run. A transfer log an "E" or
// "O" driver left (qelmo-xfer writes one whenever DSZLOG is set) is deleted,
// so a later "D" run does not take its files a second time.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_

#include <string>
#include <vector>

#include "door/core/door.h"
#include "door/core/navigation.h"
#include "door/library/transfer/transfer_log_reader.h"

namespace qelmo {

// `sides` takes the files of a transfer log, of either direction.
Next UploadRequest(Door& d, const TransferSides& sides);

// The line a protocol is run with: `command` (trailing blanks removed) + " "
// + each name preceded by one blank; "" when a name cannot go on a command
// line (command_line.h, caller text).
std::string UploadCommandText(const std::string& command, const std::vector<std::string>& names);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_REQUEST_H_
