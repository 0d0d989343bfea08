// Feeds arbitrary bytes to the DOOR32.SYS reader and checks what it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_files/door32_sys.h"

// Each broken promise ends in abort, which the fuzzer records as a crash together with the input
// that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qelmo::DropFile drop;
  qelmo::DropProblem problem;
  const qelmo::DropFileStatus status = qelmo::ParseDoor32Sys(text, &drop, &problem);
  if (status == qelmo::DropFileStatus::kOk) {
    if (!drop.loaded || drop.format != qelmo::DropFormat::kDoor32 || !drop.handed_line) std::abort();
    if (drop.user_name.empty() || drop.user_name.size() > 255) std::abort();
    // Ports run from COM0 to COM9, stored one lower.
    if (drop.comm_port < -1 || drop.comm_port > 8) std::abort();
    if (drop.graphics != "0" && drop.graphics != "1") std::abort();
    if (drop.handed_line->comm_type < 0 || drop.handed_line->comm_type > 2 || drop.handed_line->handle < -1) {
      std::abort();
    }
    if (drop.counts.downloads || drop.counts.daily_limit_k) std::abort();  // a DOOR32.SYS carries none
    std::string field;
    // The results are ignored; the calls only have to survive a parsed drop file, including codes
    // at and beyond the ends of the range.
    for (int code = -1; code <= 13; ++code) qelmo::DropField(drop, code, field);
  } else {
    // The reader writes `drop` only on success, so after a refusal it must still be unloaded, and
    // the problem must name a real line.
    if (drop.loaded || problem.line < 1 || problem.line > 11 || problem.expected.empty()) std::abort();
    if (problem.found.size() > 27) std::abort();
    if (qelmo::DescribeDropProblem("DOOR32.SYS", problem).empty()) std::abort();
  }
  return 0;
}
