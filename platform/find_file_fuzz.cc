// Wildcard matching and DOS path forms on arbitrary text: no crash, no
// endless loop, and "*.*" matches every name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/find_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string_view name = input.substr(0, cut);
  std::string_view pattern = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  qelmo::MatchesDosPattern(name, pattern);
  if (!qelmo::MatchesDosPattern(name, "*.*")) __builtin_trap();
  std::string host = "/" + std::string(input);
  qelmo::DosPathOf(host);
  return 0;
}
