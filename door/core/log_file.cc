#include "door/core/log_file.h"

#include <string>

#include "door/core/door_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {

void AppendToLog(std::string_view dos_path, std::string_view line, std::string_view log_name) {
  const std::string not_written = std::string(log_name) + " not written";
  std::string host;
  ThrowIfFailed(dos_path.empty() ? Status::DosError(kDosFileNotFound, "no log named") : ResolveDosPath(dos_path, &host),
                not_written);
  size_t written = 0;
  const Status first = AppendLogLine(host, line, &written);
  if (first.ok()) return;
  // Once more: an append that failed left no line, or the start of one,
  // which the second ends first so that the line stands on its own and is
  // there once.
  const std::string again = written > 0 && !line.substr(0, written).ends_with('\n') ? "\r\n" + std::string(line)
                                                                                     : std::string(line);
  if (!AppendLogLine(host, again).ok()) throw DoorErrorOf(first, not_written);
  throw DoorErrorOf(first, std::string(log_name) + " written on the second try");
}

}  // namespace qelmo
