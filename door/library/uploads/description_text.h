// The description file of an upload (FILE_ID.DIZ, DESC.SDI or FILE_ID.ANS,
// whose bytes the archive's maker chose) made into the lines of the file's
// FILES.BBS entry.
//
// The bytes are drawn as a terminal would show them on a canvas of
// kDescriptionWidth columns and kDescriptionCanvasRows rows; what falls
// outside it is lost:
//   - printable bytes (32 to 126 and 128 to 255, CP437 kept as it is) are
//     put at the cursor, which moves right; TAB moves it to the next
//     multiple of 8; CR to column 1; LF to column 1 of the next row;
//   - ANSI sequences (ESC [ ... final) are carried out as far as text goes:
//     cursor right, left, up, down, to a column, to a row and column, next
//     and previous line, save and restore, erase to the end of the line,
//     and clear screen (ESC [ 2 J: the canvas is emptied, the cursor goes
//     home). Colours (SGR) and every other sequence are dropped; so are
//     two-byte escapes and the string sequences (OSC, DCS, APC, PM, SOS, up
//     to their terminator or kMaxEscapeString bytes);
//   - every other control byte (below 32, and 127) is dropped;
//   - Ctrl-Z (26), DOS's end of text, ends the file: what follows (an ANSI
//     file's SAUCE record) is not shown.
// A file holding a NUL byte before its end is not text: no description. A
// file over kMaxDescriptionFileBytes is not read at all (the caller checks).
// Of the drawn rows, blanks are cut at each row's end, blank rows before the
// first and after the last line of text are dropped, and the first
// kMaxDescriptionLines rows from the first line of text are kept. So every
// line has at most kDescriptionWidth bytes, none of them a control byte,
// the first is not blank, and at most kMaxDescriptionLines lines come back
// (none: no description).
//
// In FILES.BBS the first line follows the entry's name and counter; each
// further one is a continuation line, led by kContinuationIndent blanks so
// that it stands under the listing's description column (the door's
// listing shows a file's description from column 30, 50 columns wide).
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_DESCRIPTION_TEXT_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_DESCRIPTION_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

inline constexpr size_t kMaxDescriptionFileBytes = 64 * 1024;
inline constexpr size_t kDescriptionWidth = 50;
inline constexpr size_t kMaxDescriptionLines = 10;
inline constexpr size_t kDescriptionCanvasRows = 100;
inline constexpr size_t kMaxEscapeString = 256;
inline constexpr size_t kContinuationIndent = 29;

// The lines of the description file `raw`, by the rules above.
std::vector<std::string> DescriptionLines(std::string_view raw);

// The entry of `name` with `lines` (from DescriptionLines, not empty): the
// entry line with the counter 0 and the first line, then the continuation
// lines; each line ended by CR LF.
std::string DescribedEntry(std::string_view name, const std::vector<std::string>& lines);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_DESCRIPTION_TEXT_H_
