/*
 * Stops the sysop with a message when a file operation fails, and goes on after a key. Plain saves
 * and table rebuilds both turn a failing DosCode into text for the same window, while success
 * stays silent. The window borrows the screen and the cursor shape and gives both back.
 */
#include "editor/notice.h"

#include <algorithm>
#include <string>

#include "editor/editor_files.h"
#include "editor/text_screen.h"

namespace qelmo {

void ShowNotice(Editor& editor, std::string_view text) {
  constexpr std::string_view kContinue = "Hit any key to continue";
  text = text.substr(0, 70);
  // The extra 4 is the frame and one blank on each side: on 80 columns a 70-character text gives
  // width 74, columns 4 to 77.
  const int width = static_cast<int>(std::max(text.size(), kContinue.size())) + 4;
  const int left = (kScreenColumns - width) / 2 + 1;
  const int right = left + width - 1;
  constexpr int kAttr = 0x4F;  // bright white on red
  OpenWindow(editor.screen, 10, left, 14, right, kAttr, 1, 1);
  PutText(editor.screen, text, 11, left + 2, kAttr);
  PutText(editor.screen, kContinue, 13, left + 2, kAttr);
  const int saved_start = editor.screen.cursor_start, saved_end = editor.screen.cursor_end;
  SetCursorShape(editor.screen, kHiddenCursorStart, kHiddenCursorEnd);
  ErrorChirp(editor);
  ReadKey(editor);
  SetCursorShape(editor.screen, saved_start, saved_end);
  CloseWindow(editor.screen);
}

bool SaveOrNotify(Editor& editor, std::string_view name, std::string_view contents) {
  const DosCode rc = SaveEditorFile(name, contents);
  if (rc == kDosOk) return true;
  ShowNotice(editor, "Could not save " + std::string(name) + ": " + DosErrorText(rc) +
                         ". Nothing was changed on disk.");
  return false;
}

void RecreateTable(Editor& editor, std::string_view message, std::string_view name,
                   std::string_view starter) {
  ClearScreen(editor.screen);
  PutText(editor.screen, message, 1, 1, 7);
  ReadKey(editor);
  // The key comes first, so the old file is still there while the message shows.
  DeleteEditorFile(name);
  const DosCode rc = SaveEditorFile(name, starter);
  if (rc != kDosOk) ShowNotice(editor, "Could not create " + std::string(name) + ": " + DosErrorText(rc) + ".");
}

}  // namespace qelmo
