/*
 * Tells the sysop about file trouble and waits for a key before going on. The save and damage
 * helpers turn a failed Status into text and pass it to the notice window, which puts back the
 * cursor shape and screen it covered. For a damaged table, KeepDamaged comes first and its
 * returned lines serve as the notes of RecreateTable, which destroys the old file.
 */
#include "editor/notice.h"

#include <algorithm>
#include <string>

#include "editor/editor_files.h"
#include "editor/text_screen.h"

namespace qelmo {

void ShowNotice(Editor& editor, std::string_view text) { ShowNoticeLines(editor, {std::string(text)}); }

void ShowNoticeLines(Editor& editor, const std::vector<std::string>& lines) {
  constexpr std::string_view kContinue = "Hit any key to continue";
  constexpr size_t kMaxLines = 8;
  const size_t count = std::min(lines.size(), kMaxLines);
  size_t longest = kContinue.size();
  for (size_t i = 0; i < count; ++i) longest = std::max(longest, std::min<size_t>(lines[i].size(), 70));
  const int width = static_cast<int>(longest) + 4;
  const int left = (kScreenColumns - width) / 2 + 1;
  const int right = left + width - 1;
  // The bottom stays at row 14, so three lines give top 8, text on rows 9-11, a blank row 12 and
  // the prompt on row 13. The test for zero keeps count - 1 from wrapping around, as size_t is
  // unsigned.
  const int top = 10 - static_cast<int>(count > 0 ? count - 1 : 0);
  constexpr int kAttr = 0x4F;  // bright white on red
  OpenWindow(editor.screen, top, left, 14, right, kAttr, 1, 1);
  for (size_t i = 0; i < count; ++i) {
    PutText(editor.screen, std::string_view(lines[i]).substr(0, 70), top + 1 + static_cast<int>(i), left + 2, kAttr);
  }
  PutText(editor.screen, kContinue, 13, left + 2, kAttr);
  const int saved_start = editor.screen.cursor_start, saved_end = editor.screen.cursor_end;
  SetCursorShape(editor.screen, kHiddenCursorStart, kHiddenCursorEnd);
  ErrorChirp(editor);
  ReadKey(editor);
  SetCursorShape(editor.screen, saved_start, saved_end);
  CloseWindow(editor.screen);
}

bool SaveOrNotify(Editor& editor, std::string_view name, std::string_view contents) {
  const Status rc = SaveEditorFile(name, contents);
  if (rc.ok()) return true;
  ShowNotice(editor, "Could not save " + std::string(name) + ": " + DosErrorText(rc.dos_code()) +
                         ". Nothing was changed on disk.");
  return false;
}

void RecreateTable(Editor& editor, std::string_view message, std::string_view name,
                   std::string_view starter, const std::vector<std::string>& notes) {
  ClearScreen(editor.screen);
  PutText(editor.screen, message, 1, 1, 7);
  // Twenty notes at most, on rows 3 to 22.
  for (size_t i = 0; i < notes.size() && i < 20; ++i) {
    PutText(editor.screen, std::string_view(notes[i]).substr(0, kScreenColumns), 3 + static_cast<int>(i), 1, 7);
  }
  ReadKey(editor);
  // The old file may be found under another case, such as PROTOCOL.QX; deleting it first leaves
  // only the new name.
  DeleteEditorFile(name);
  const Status rc = SaveEditorFile(name, starter);
  if (!rc.ok()) ShowNotice(editor, "Could not create " + std::string(name) + ": " + DosErrorText(rc.dos_code()) + ".");
}

std::vector<std::string> KeepDamaged(Editor& editor, std::string_view name, std::string_view contents,
                                     std::string_view problem) {
  std::string kept;
  const Status rc = KeepDamagedCopy(name, contents, &kept);
  const std::string what = std::string(name) + ": " + std::string(problem) + ".";
  if (!rc.ok()) {
    ShowNoticeLines(editor, {what, "No copy of it could be kept (" + DosErrorText(rc.dos_code()) + ").",
                        "Nothing was changed on disk."});
    // Empty means no copy exists, so the caller must not go on to RecreateTable.
    return {};
  }
  return {what, "The file as it was is kept as " + kept + "."};
}

}  // namespace qelmo
