// Line splitting for the drop file: see drop_file_lines.h.
#include "door/console/drop_file_lines.h"

namespace qelmo {

// A max_lines of zero or less gives no lines.
std::vector<std::string_view> SplitDropFileLines(std::string_view contents, int max_lines) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < contents.size() && static_cast<int>(lines.size()) < max_lines) {
    std::size_t end = contents.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(contents.substr(pos));
      break;
    }
    lines.push_back(contents.substr(pos, end - pos));
    pos = end + 1;
    // CR LF is one line end, but LF CR is two: "A\n\rB" gives "A", "" and "B". The bounds test
    // covers a CR as the last byte.
    if (contents[end] == '\r' && pos < contents.size() && contents[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace qelmo
