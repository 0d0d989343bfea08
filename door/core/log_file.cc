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
  if (rc != kDosOk) throw DoorError(RuntimeErrorFromDosError(rc), std::string(log_name) + " not written");
  size_t written = 0;
  rc = AppendLogLine(host, line, &written);
  if (rc == kDosOk) return;
  // Once more: an append that failed left no line, or the start of one,
  // which the second ends first so that the line stands on its own and is
  // there once.
  const std::string again = written > 0 && !line.substr(0, written).ends_with('\n') ? "\r\n" + std::string(line)
                                                                                     : std::string(line);
  if (AppendLogLine(host, again) != kDosOk) {
    throw DoorError(RuntimeErrorFromDosError(rc), std::string(log_name) + " not written");
  }
  throw DoorError(RuntimeErrorFromDosError(rc), std::string(log_name) + " written on the second try");
}

}  // namespace qelmo
