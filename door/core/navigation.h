// Navigation. Every screen, of the session or of the file library, returns
// the next place instead of calling it, and the session's place loop runs
// one place after another, so a session of any length needs constant stack.
// A library screen goes back to the menu by returning BackToMenu().
#ifndef QELMO_DOOR_CORE_NAVIGATION_H_
#define QELMO_DOOR_CORE_NAVIGATION_H_

#include <string>
#include <utility>

namespace qelmo {

enum class Place {
  kFinishStartUp,  // start-up from the log date on: banner, minimum baud
  kColourSetup,    // colours from graphics_mode, then the main menu
  kMainMenu,       // show the menu, then the prompt
  kReadKey,        // take a key without showing anything, then dispatch it
  kDispatchKey,    // run the function of `key`
};

struct Next {
  Place place = Place::kMainMenu;
  std::string key;  // kDispatchKey only
};

// The main menu, shown again.
inline Next BackToMenu() { return Next{Place::kMainMenu, {}}; }

// The function of `key`, as if typed at the menu (a listing's D or U).
inline Next MenuKey(std::string key) { return Next{Place::kDispatchKey, std::move(key)}; }

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_NAVIGATION_H_
