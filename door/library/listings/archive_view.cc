/*
 * Turns the caller's areas into a newline-separated list of host directories and passes it in the
 * environment to the configured viewer. ViewArchive checks the command line first, then fills in
 * the program description and hands it to RunExternal.
 */
#include "door/library/listings/archive_view.h"

#include "door/console/console.h"
#include "door/console/external_program.h"
#include "door/console/local_screen.h"
#include "platform/command_line.h"
#include "platform/dos_path.h"

namespace qelmo {

std::string ViewAreasValue(const std::vector<std::string>& area_paths) {
  std::string value;
  for (const std::string& area : area_paths) {
    std::string host;
    if (!ResolveDosPath(area, &host).ok() || host.empty()) continue;
    // The explicit length 2 keeps the NUL in the search set. A newline inside a path would read as
    // two directories.
    if (host.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) continue;
    if (!value.empty()) value += '\n';
    value += host;
  }
  return value;
}

void ViewArchive(Console& c, const std::string& command, const std::vector<std::string>& area_paths) {
  // The configured line as written, but never one that a control byte
  // would cut into two batch lines.
  const CommandLine line(command);
  if (c.runner != nullptr && !line.ok()) {
    ShowLocal(c, "Archive viewer not run: " + line.error() + "\r\n");
    return;
  }
  ExternalProgram viewer;
  viewer.command_line = line.Text();
  viewer.attach = Attach::kCaller;
  viewer.environment.emplace_back(kViewAreasVariable, ViewAreasValue(area_paths));
  RunExternal(c, viewer);
}

}  // namespace qelmo
