// Feeds arbitrary bytes to the drop file parser and checks what it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_files/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qelmo::DropFile drop;
  qelmo::DropProblem problem;
  qelmo::DropFileStatus status = qelmo::ParseDropFile(text, &drop, &problem);
  if (status == qelmo::DropFileStatus::kOk) {
    if (!drop.loaded) std::abort();
    if (drop.comm_port < -1 || drop.comm_port > 8) std::abort();
    if (drop.time_allowed % 60 != 0 && drop.time_allowed != INT32_MAX && drop.time_allowed != INT32_MIN)
      std::abort();
    std::string field;
    for (int code = -1; code <= 13; ++code) qelmo::DropField(drop, code, field);
  } else if (drop.loaded || problem.line < 1 || problem.line > 12 || problem.expected.empty()) {
    std::abort();
  }
  // Whatever the name says nothing about is still given a format, and that
  // format's reader takes the text without running past it.
  const qelmo::DropFormat format = qelmo::DropFormatOf("DROP.TXT", text);
  qelmo::DropFile any;
  qelmo::ParseDropFileAs(format, text, &any);
  return 0;
}
