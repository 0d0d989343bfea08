#include "door/library/archive_view.h"

namespace qelmo {

void ViewArchive(Console& c, const std::string& command, int fossil_port) {
  ExternalProgram viewer;
  viewer.command_line = command;
  viewer.attach = Attach::kCaller;
  viewer.port = fossil_port;
  RunExternal(c, viewer);
}

}  // namespace qelmo
