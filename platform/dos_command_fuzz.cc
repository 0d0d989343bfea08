// Command-line splitting and REN's target names on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& word : qelmo::SplitCommandLine(input)) {
    if (word.find('"') != std::string::npos) std::abort();  // quotes are always removed
  }
  size_t cut = input.find('\0');
  std::string_view pattern = input.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  std::string target = qelmo::RenameTarget(name, pattern);
  // Without wildcards the target is the name as given.
  if (pattern.find_first_of("*?") == std::string_view::npos && !pattern.empty() && pattern.back() != '.' &&
      target != pattern) {
    std::abort();
  }
  return 0;
}
