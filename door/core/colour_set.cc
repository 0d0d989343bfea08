/*
 * Fills the set with colour escape sequences plus one screen erase, or returns it untouched when
 * ANSI is off, since default-constructed strings are already empty.
 */
#include "door/core/colour_set.h"

namespace qelmo {

ColourSet MakeColourSet(bool ansi) {
  ColourSet s;
  if (!ansi) return s;
  const std::string esc = "\x1b";
  s.black = esc + "[0;30m";
  s.red = esc + "[0;31m";
  s.green = esc + "[0;32m";
  s.brown = esc + "[0;33m";
  s.blue = esc + "[0;34m";
  s.magenta = esc + "[0;35m";
  s.cyan = esc + "[0;36m";
  s.white = esc + "[0;37m";
  // Without a leading 0 this does not reset first, so an attribute already on, such as blink,
  // stays on.
  s.white_on_blue = esc + "[1;37;44m";
  s.clear_screen = esc + "[2J";
  s.grey = esc + "[0;1;30m";
  s.bright_red = esc + "[0;1;31m";
  s.bright_green = esc + "[0;1;32m";
  s.yellow = esc + "[0;1;33m";
  s.bright_blue = esc + "[0;1;34m";
  s.bright_magenta = esc + "[0;1;35m";
  s.bright_cyan = esc + "[0;1;36m";
  s.bright_white = esc + "[0;1;37m";
  s.blink_red = esc + "[5;1;31m";
  return s;
}

}  // namespace qelmo
