// Any argument the builder accepts comes back from the interpreter's split
// as exactly one word, unchanged; a refused one leaves no line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qelmo::TextSource source = (data[0] & 1) != 0 ? qelmo::TextSource::kCaller : qelmo::TextSource::kDoor;
  std::string_view argument(reinterpret_cast<const char*>(data + 1), size - 1);
  qelmo::CommandLine line("sz -b");
  if (line.Add(argument, source)) {
    const auto words = line.Words();
    if (words.size() != 3 || words[2] != argument) std::abort();
    if (line.Text().find_first_of("\r\n") != std::string::npos) std::abort();
  } else if (!line.Text().empty() || !line.Words().empty() || line.error().empty()) {
    std::abort();
  }
  return 0;
}
