// Description files of any bytes: at most ten lines come back, each within
// the width, without a control byte or trailing blanks, the first not
// blank; and the entry made of them is that many CR LF lines, every one
// after the first led by blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/library/uploads/description_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = DescriptionLines(raw);
  if (lines.size() > kMaxDescriptionLines) __builtin_trap();
  for (const std::string& line : lines) {
    if (line.size() > kDescriptionWidth) __builtin_trap();
    if (!line.empty() && line.back() == ' ') __builtin_trap();
    for (char ch : line) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte < 32 || byte == 127) __builtin_trap();
    }
  }
  if (!lines.empty() && lines.front().find_first_not_of(' ') == std::string::npos) __builtin_trap();
  if (lines.empty()) return 0;
  const std::string entry = DescribedEntry("FILE.ZIP", lines);
  size_t start = 0;
  size_t count = 0;
  while (start < entry.size()) {
    const size_t end = entry.find("\r\n", start);
    if (end == std::string::npos) __builtin_trap();
    if (count > 0 && entry.compare(start, kContinuationIndent, std::string(kContinuationIndent, ' ')) != 0) {
      __builtin_trap();
    }
    if (count == 0 && entry.compare(0, 9, "FILE.ZIP ") != 0) __builtin_trap();
    start = end + 2;
    ++count;
  }
  if (count != lines.size()) __builtin_trap();
  return 0;
}
