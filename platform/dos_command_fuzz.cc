// Command-line splitting and DOS name matching on arbitrary text.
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
  // Every name, wildcards and all, matches itself taken as a pattern.
  if (!qelmo::DosNameMatches(pattern, pattern)) std::abort();
  qelmo::DosNameMatches(pattern, name);
  qelmo::RenameTarget(name, pattern);
  return 0;
}
