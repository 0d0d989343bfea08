/*
 * Shows the main menu in an endless loop and hands the shared screen to the chosen editor, which
 * comes back here by returning. Only Quit leaves the loop normally; an EditorExit thrown while a
 * key is awaited is not caught here and passes to the caller.
 */
#include "editor/editor_menu.h"

#include <string>

#include "common/program_options.h"
#include "editor/area_editor.h"
#include "editor/door_form.h"
#include "editor/popupmnu.h"
#include "editor/protocol_editor.h"

namespace qelmo {
namespace {

// Brings items to 52 characters: "Quit" gets 11 blanks before it and 37 after. Longer text is not
// cut.
std::string MenuItem(const std::string& text) {
  std::string item = std::string(11, ' ') + text;
  if (item.size() < 52) item.append(52 - item.size(), ' ');
  return item;
}

}  // namespace

void RunEditor(Editor& editor) {
  for (;;) {
    // A fresh start: no window of an editor that was left stays saved.
    editor.screen.windows.clear();
    ClearScreen(editor.screen);
    SetCursorShape(editor.screen, kHiddenCursorStart, kHiddenCursorEnd);
    WriteBackdrop(editor.screen);
    PopupMenu menu;
    menu.title = "  The Qelmo Configuration Program Ver " + std::string(QelmoRelease()) + "  ";
    menu.top = 9;
    menu.left = 12;
    menu.items = {MenuItem("Edit File Areas"), MenuItem("Edit Door configuration File"),
                  MenuItem("Edit Protocol Configuration File"), MenuItem("Quit")};
    menu.item_foreground = 1;
    menu.item_background = 3;
    menu.highlight_foreground = 15;
    menu.highlight_background = 4;
    menu.title_foreground = 14;
    menu.shadow = 1;
    menu.sound_on = 1;
    menu.first_item = 4;
    const int choice = POPUPMNU(editor, menu);
    // Ends the hidden cursor set for the menu. EditField puts back the shape it found, so this one
    // lasts between fields.
    SetCursorShape(editor.screen, kOverwriteCursorStart, 7);
    switch (choice) {
      case 1:
        ClearScreen(editor.screen);
        RunAreaEditor(editor);
        break;
      case 3:
        ClearScreen(editor.screen);
        RunProtocolEditor(editor);
        break;
      case 4:
        ClearScreen(editor.screen);
        return;
      default:  // 2, and 0 for Esc
        ClearScreen(editor.screen);
        RunDoorForm(editor);
        break;
    }
  }
}

}  // namespace qelmo
