#include "door/library/archive_view.h"

#include "platform/command_line.h"

namespace qelmo {

void ViewArchive(Console& c, const std::string& command, int fossil_port) {
  // The configured line as written, but never one that a control byte
  // would cut into two batch lines.
  const CommandLine line(command);
  if (c.runner != nullptr && !line.ok()) {
    ShowLocal(c, "Archive viewer not run: " + line.error() + "\r\n");
  } else if (c.runner != nullptr) {
    const bool on_line = !c.state.local_mode && c.link != nullptr && c.link->CallerDescriptor() >= 0;
    if (c.local != nullptr) c.local->Suspend();
    if (on_line) {
      c.runner->Run(line.Text(), Attach::kCaller, c.link->CallerDescriptor());
    } else {
      c.runner->Run(line.Text(), Attach::kLocal);
    }
    if (c.local != nullptr) c.local->Resume();
    c.rendered_generation = ~uint64_t{0};  // Resume redrew the terminal
  }
  ReopenLink(c, fossil_port);
}

}  // namespace qelmo
