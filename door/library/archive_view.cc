#include "door/library/archive_view.h"

namespace qelmo {

void ViewArchive(Console& c, const std::string& command, int fossil_port) {
  if (c.runner != nullptr) {
    const bool on_line = !c.state.local_mode && c.link != nullptr && c.link->CallerDescriptor() >= 0;
    if (c.local != nullptr) c.local->Suspend();
    if (on_line) {
      c.runner->Run(command, Attach::kCaller, c.link->CallerDescriptor());
    } else {
      c.runner->Run(command, Attach::kLocal);
    }
    if (c.local != nullptr) c.local->Resume();
    MarkLocalScreenStale(c);  // Resume took the terminal back blank
  }
  ReopenLink(c, fossil_port);
}

}  // namespace qelmo
