// Line splitting shared by the drop file reader and its rewrite: lines end in
// CR LF as the BBS writes them, and also in a bare LF or a lone CR. A last
// line without a line end still counts; an empty text has no lines. Bytes
// inside a line (NUL included) are kept.
#ifndef QELMO_DOOR_CONSOLE_DROP_FILE_LINES_H_
#define QELMO_DOOR_CONSOLE_DROP_FILE_LINES_H_

#include <string_view>
#include <vector>

namespace qelmo {

// At most `max_lines` lines of `contents`; the views point into `contents`.
std::vector<std::string_view> SplitDropFileLines(std::string_view contents, int max_lines);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_DROP_FILE_LINES_H_
