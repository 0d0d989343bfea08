// A download's last questions, the protocol driver's run and the judgement
// of its result, and the transfer-log reader shared with uploads.
//
// Drivers run through RunExternal on the caller's line (stdin and stdout),
// never with their stderr on it: a Zmodem stream must stay clean. A driver
// that outlasts the caller's line or the session's time is ended by the
// door, which then ends as for carrier loss or the time limit.
//
// Result types: "D" reads the transfer log named by DSZLOG; "E" takes the
// driver's exit code (0 good) from "dl.bat"; "O" judges by the time the run
// took. An "E" or "O" run of a list ("@" + list file) is accounted once per
// line of the list.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "door/core/door.h"

namespace qelmo {

// "File not Sent..." and "Hit Enter To Continue...".
void FileNotSent(Door& d);

// The "O" judgement: true when `elapsed_minutes` is below what
// `combined_bytes` needs at `baud_rate` (11.5 bits a byte) scaled by
// `efficiency` (0.01 per percent; an expectation of exactly 0 becomes 1).
bool EndedTooFast(int64_t combined_bytes, int32_t baud_rate, float efficiency, int elapsed_minutes);

// The full path a transfer-log name stands for, or "" when the line is not
// good: a bare name is looked up in the listed areas in table order, else
// taken as in the upload directory; a name with a directory part must lie
// in a listed area, the tape directory or an upload directory. `name` has
// "/" already turned into "\".
std::string TransferLogPath(const Door& d, const std::string& name);

// Reads the DSZLOG file, deletes it, and hands every good line to
// CompleteDownload (sent: "b", "z", "S") or ProcessUpload (received). With
// no good line: FileNotSent. A log that cannot be read is left in place and
// nothing is processed.
//
// A received file in the upload directory is taken only when it is the one
// entry there of its name in any case (the door checks the file that came,
// never an older twin of it; such a line is skipped), and only when its
// name is in no area's directory (other than as this very file) and not in
// "file.lst", as for a typed name: a duplicate is removed, the caller is
// told "NAME: File already Exists! Thanks anyway...", and it is not
// counted, logged, credited or listed.
void ProcessTransferLog(Door& d);

enum class RunEnd {
  kMainMenu,  // aborted, failed, or back from an aborted timed log-off
  kDone,      // the request goes on (more tagged files?)
};

// The log-off question, "Hit enter to start Download...", the run and the
// judgement for `spec` (one full path, or "@" + a list file) of
// `combined_bytes` bytes.
RunEnd RunDownload(Door& d, const std::string& spec, int64_t combined_bytes);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_
