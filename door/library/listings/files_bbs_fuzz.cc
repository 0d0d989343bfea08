// FILES.BBS lines of any bytes: the reader, the split, the wrap, the
// highlight and the page-row fields never fail or run past a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/core/colour_set.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/listings/browser.h"
#include "door/library/listings/file_list.h"
#include "door/library/listings/keyword_search.h"

// The bytes go through a file in memory, so the real reader is exercised from opening onward.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  static const ColourSet colours = MakeColourSet(true);
  const int fd = memfd_create("files.bbs", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  FilesBbsReader reader;
  // Opening by this path starts at offset 0, while fd itself stands at the end after the write.
  if (reader.Open("/proc/self/fd/" + std::to_string(fd)).ok()) {
    std::string line;
    // Takes at most 12 bytes, the length KeywordSearch lets a caller type.
    const auto forms = SearchForms(std::string(reinterpret_cast<const char*>(data), size < 12 ? size : 12));
    while (reader.Next(&line)) {
      // A broken bound traps, so the fuzzer records the input as a crash.
      if (line.size() > kMaxListLineLength) __builtin_trap();
      (void)ClassifyListLine(line);
      SplitResult entry = SplitEntry(line);
      const WrappedDescription w = WrapDescription(WithNoDescriptionMark(entry.description));
      if (w.first.size() > 50 || w.second.size() > 50) __builtin_trap();
      (void)HighlightLine(line, forms, colours);
      PageRows page;
      // Padding before the cut makes a row exactly 80 characters, however short the line.
      for (int r = 1; r <= kPageRows; ++r) page.text[static_cast<size_t>(r)] = (line + std::string(80, ' ')).substr(0, 80);
      (void)page.Size(1);
      (void)page.IsFileRow(1);
    }
  }
  close(fd);
  return 0;
}
