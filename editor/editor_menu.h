// The editor's main loop: the main menu over the backdrop, one editor at a
// time, back to the menu, until Quit. Esc in the menu opens the door
// configuration form. Nothing is kept between two visits of an editor but
// what was saved to its file. (Not named main_menu: the build takes files
// named main* for programs.)
#ifndef QELMO_EDITOR_EDITOR_MENU_H_
#define QELMO_EDITOR_EDITOR_MENU_H_

#include "editor/editor_console.h"

namespace qelmo {

// Returns when the sysop picks Quit (the screen cleared).
void RunEditor(Editor& editor);

}  // namespace qelmo

#endif  // QELMO_EDITOR_EDITOR_MENU_H_
