// Any FILES.BBS bytes and any file name: the counter rewrite never fails,
// keeps every line end, keeps a line that does not name the file as it
// stands, and a rewritten line keeps the name it began with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/library/downloads/completion.h"

namespace {

size_t CountLineEnds(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  if (size == 0) return 0;
  // The first byte gives the length of the name taken from the data.
  const size_t name_length = std::min<size_t>(data[0] % 16, size - 1);
  const std::string name(reinterpret_cast<const char*>(data) + 1, name_length);
  const std::string_view list(reinterpret_cast<const char*>(data) + 1 + name_length, size - 1 - name_length);
  const std::string raised = RaiseCountersInList(list, name);
  if (CountLineEnds(raised) != CountLineEnds(list)) __builtin_trap();
  if (!LineNamesFile(list, name) && list.find_first_of("\r\n") != std::string_view::npos &&
      raised.compare(0, list.find_first_of("\r\n") + 1, list, 0, list.find_first_of("\r\n") + 1) != 0) {
    __builtin_trap();  // a first line that does not name the file is kept as it stands
  }
  const std::string line = RaiseDownloadCounter(list.substr(0, list.find_first_of("\r\n")));
  const std::string_view first = list.substr(0, list.find_first_of("\r\n"));
  const size_t p = std::min(first.find(' '), first.size());
  if (line.compare(0, p, first.substr(0, p)) != 0) __builtin_trap();
  return 0;
}
