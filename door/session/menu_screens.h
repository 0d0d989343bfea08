// The two built-in main-menu screens, built row by row from their layout
// tables (PC line-drawing characters for the ANSI one). Each row is sent on
// its own, so a hot key can cut the screen short between rows or within one.
#ifndef QELMO_DOOR_SESSION_MENU_SCREENS_H_
#define QELMO_DOOR_SESSION_MENU_SCREENS_H_

#include <string>
#include <vector>

namespace qelmo {

// The credit line of both screens (fits the 28-character box of the ANSI
// one) and of the start-up banner.
inline constexpr const char* kCreditLine = "Qelmo File Door for Linux";

struct MenuRow {
  std::string text;
  int new_lines = 1;  // NewLines sent after the row
};

struct MenuScreenOptions {
  bool logoff_enabled = false;  // offers G
  bool viewer = false;          // offers V
  bool hot_keys = false;        // says so
};

std::vector<MenuRow> BuiltInPlainScreen(const MenuScreenOptions& options);
std::vector<MenuRow> BuiltInAnsiScreen(const MenuScreenOptions& options);

// The rows with their new lines, as the caller receives them uncut.
std::string MenuScreenBytes(const std::vector<MenuRow>& rows);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_MENU_SCREENS_H_
