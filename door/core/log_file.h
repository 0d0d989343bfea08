// Appending one line to a log the door keeps (the BBS system log,
// "Download.log", "Uploads.log", the restore list): the DOS path resolved,
// the line appended with one write (platform/shared_file.h AppendLogLine).
#ifndef QELMO_DOOR_CORE_LOG_FILE_H_
#define QELMO_DOOR_CORE_LOG_FILE_H_

#include <string_view>

namespace qelmo {

// Appends `line` as it stands (the caller ends it). An empty path names no
// file. An append that fails is made once more (after CR LF when the first
// left the start of the line behind). Throws DoorError with the
// first failure's run-time code: "`log_name` not written" when neither went
// in, "`log_name` written on the second try" when the second did (the line
// is there once, and the failure still goes to the error handler).
void AppendToLog(std::string_view dos_path, std::string_view line, std::string_view log_name);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_LOG_FILE_H_
