// The main menu: the menu screen (the sysop's "qelmo.ans" / "qelmo.asc" or
// a built-in one), the prompt with the minutes left, and the colour set-up
// that the T key and the end of start-up run before it.
#ifndef QELMO_DOOR_SESSION_MENU_H_
#define QELMO_DOOR_SESSION_MENU_H_

#include <string>

#include "door/core/colour_set.h"
#include "door/core/navigation.h"

namespace qelmo {

struct Door;

// The keys that cut the menu display short: with hot keys on the letter
// keys of the dispatch table (MenuHotKeys) + the sysop's chat key (F10),
// otherwise the chat key alone.
std::string MenuKeys(bool hot_keys, const std::string& chat_key);

// The prompt in the door's colours: [Time Left: 45] Choice >
std::string MenuPrompt(const ColourSet& k, int minutes_left);

// The colours from the graphics mode; next the menu (which deletes files a
// restore left before it shows itself).
Next ColourSetup(Door& d);

// Shows the menu and takes the choice (or the hot key that cut the screen
// short); next the dispatch of that key. Returns the caller to the BBS when
// the minutes left are negative.
Next ShowMainMenu(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_MENU_H_
