/*
 * Resolves a DOS path and appends one line to that file, turning a failure of either step into a
 * single DoorError.
 */
#include "door/core/log_file.h"

#include <string>

#include "door/console/door_exit.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {

void AppendToLog(std::string_view dos_path, std::string_view line, std::string_view log_name) {
  std::string host;
  DosCode rc = dos_path.empty() ? kDosFileNotFound : ResolveDosPath(dos_path, &host);
  // Skipped after a failed resolve, so the first error is the one reported.
  if (rc == kDosOk) rc = AppendLogLine(host, line);
  if (rc != kDosOk) throw DoorError(RuntimeErrorFromDosError(rc), std::string(log_name) + " not written");
}

}  // namespace qelmo
