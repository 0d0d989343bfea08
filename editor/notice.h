// A one-line notice in a window over the current screen, closed by any key:
// how the editor tells the sysop that a file could not be written, or that a
// table held more records than it keeps.
#ifndef QELMO_EDITOR_NOTICE_H_
#define QELMO_EDITOR_NOTICE_H_

#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_console.h"

namespace qelmo {

// Shows `text` (cut to 70 characters) and "Hit any key to continue" in a red
// window on rows 10-14, sounds the error chirp, waits for a key and restores
// the screen.
void ShowNotice(Editor& editor, std::string_view text);
// The same with several lines (at most 8, each cut to 70 characters); the
// window grows upwards from row 14.
void ShowNoticeLines(Editor& editor, const std::vector<std::string>& lines);

// SaveEditorFile, and on failure the notice "Could not save NAME: reason.
// Nothing was changed on disk."; true when saved.
bool SaveOrNotify(Editor& editor, std::string_view name, std::string_view contents);

// A table's missing-file handling: `message` on a cleared screen (with
// `notes` on the lines below it: what was damaged and where its copy is),
// a key, then the file deleted and written afresh as `starter` (a notice
// when that fails).
void RecreateTable(Editor& editor, std::string_view message, std::string_view name,
                   std::string_view starter, const std::vector<std::string>& notes = {});

// What the editor does with a file it found damaged (`problem` says how)
// before anything may replace it: KeepDamagedCopy, and the sysop is told
// where the copy is. Returns the lines that tell it ("NAME: problem." and
// "The file as it was is kept as COPY."); when no copy can be made, shows a
// notice saying so and that nothing was changed, and returns nothing: the
// caller then writes nothing.
std::vector<std::string> KeepDamaged(Editor& editor, std::string_view name, std::string_view contents,
                                     std::string_view problem);

}  // namespace qelmo

#endif  // QELMO_EDITOR_NOTICE_H_
