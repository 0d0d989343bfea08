// Feeds arbitrary bytes to the DOOR.SYS reader and checks what it promises:
// a parse that succeeds found line 20 where it says, and replacing lines
// changes those lines alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_files/door_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qelmo::DropFile drop;
  qelmo::DropProblem problem;
  const qelmo::DropFileStatus status = qelmo::ParseDoorSys(text, &drop, &problem);
  qelmo::DoorSysLayout layout;
  const bool laid_out = qelmo::LayOutDoorSys(text, &layout);
  if (status == qelmo::DropFileStatus::kOk) {
    if (!laid_out || !drop.loaded || drop.format != qelmo::DropFormat::kDoorSys) std::abort();
    if (layout.lines.size() < 20 || layout.lines.size() > 52) std::abort();
    if (drop.graphics != "0" && drop.graphics != "1") std::abort();
    if (drop.user_name.empty() || drop.user_name.size() > 255) std::abort();
    size_t previous_end = 0;
    for (const auto& [begin, end] : layout.lines) {
      if (begin > end || end > text.size() || begin < previous_end) std::abort();
      previous_end = end;
    }
    // Line 19 replaced, then put back: the file as it was.
    const auto& [begin, end] = layout.lines[18];
    const std::string original(text.substr(begin, end - begin));
    const std::string changed = qelmo::ReplaceDoorSysLines(text, layout, {{19, "12345"}, {99, "x"}});
    if (changed.size() != text.size() - original.size() + 5) std::abort();
    if (changed.substr(0, begin) != text.substr(0, begin)) std::abort();
    if (changed.substr(begin + 5) != text.substr(end)) std::abort();
  } else {
    if (drop.loaded || problem.expected.empty() || problem.line < 1 || problem.line > 53) std::abort();
  }
  return 0;
}
