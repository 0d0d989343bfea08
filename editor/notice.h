// A one-line notice in a window over the current screen, closed by any key:
// how the editor tells the sysop that a file could not be written, or that a
// table held more records than it keeps.
#ifndef QELMO_EDITOR_NOTICE_H_
#define QELMO_EDITOR_NOTICE_H_

#include <string_view>

#include "editor/editor_console.h"

namespace qelmo {

// Shows `text` (cut to 70 characters) and "Hit any key to continue" in a red
// window on rows 10-14, sounds the error chirp, waits for a key and restores
// the screen.
void ShowNotice(Editor& editor, std::string_view text);

// SaveEditorFile, and on failure the notice "Could not save NAME: reason.
// Nothing was changed on disk."; true when saved.
bool SaveOrNotify(Editor& editor, std::string_view name, std::string_view contents);

// A table's missing-file handling: `message` alone on a cleared screen, a
// key, then the file deleted and written afresh as `starter` (a notice when
// that fails).
void RecreateTable(Editor& editor, std::string_view message, std::string_view name,
                   std::string_view starter);

}  // namespace qelmo

#endif  // QELMO_EDITOR_NOTICE_H_
