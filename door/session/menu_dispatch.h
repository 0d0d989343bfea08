// The main menu's one dispatch table: an entry per menu function, tested in
// table order; the first entry whose key and condition match is taken. A
// key no entry takes shows nothing and reads the next key. New menu
// functions go into this table and nowhere else.
#ifndef QELMO_DOOR_SESSION_MENU_DISPATCH_H_
#define QELMO_DOOR_SESSION_MENU_DISPATCH_H_

#include <string>
#include <vector>

#include "door/core/navigation.h"

namespace qelmo {

struct Door;

struct MenuCommand {
  std::string key;                      // upper case; F10 as its two characters
  bool (*applies)(const Door&);         // null: always
  Next (*run)(Door&);                   // never null
};

const std::vector<MenuCommand>& MenuCommands();

// The keys that cut the menu display short with hot keys on: each letter
// key of the table once, in table order (Enter and the chat key are no
// letters; the chat key is the menu's own, MenuKeys).
std::string MenuHotKeys();

// Upper-cases `key` and runs the first matching entry; unknown keys give
// the next key without any output.
Next DispatchMenuKey(Door& d, const std::string& key);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_MENU_DISPATCH_H_
