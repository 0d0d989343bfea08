// The door configuration form: asks for the configuration file's name, loads
// its 25 lines over the built-in defaults, shows them on one screen and lets
// the sysop step through the fields with EditField. F10 saves (and reloads),
// F9 starts again at the name, F8 leaves without saving.
//
// Lines are read whole, as the door reads them, so a value holding a comma
// or quotes survives a load and save unchanged.
#ifndef QELMO_EDITOR_DOOR_FORM_H_
#define QELMO_EDITOR_DOOR_FORM_H_

#include <string>

#include "editor/editor_console.h"

namespace qelmo {

// Runs the form until F8 or an empty file name; then the caller shows the
// main menu.
void RunDoorForm(Editor& editor);

// The name the form opens for what the sysop typed: ".CNF" appended when it
// has no ".", then at most its last 12 characters.
std::string ConfigFileName(const std::string& typed);

}  // namespace qelmo

#endif  // QELMO_EDITOR_DOOR_FORM_H_
