#include "door/library/archive_view.h"

#include "platform/command_line.h"

namespace qelmo {

void ViewArchive(Console& c, const std::string& command, int fossil_port) {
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
  viewer.port = fossil_port;
  RunExternal(c, viewer);
}

}  // namespace qelmo
