// The door's colour set: named ANSI sequences used by every screen. With the
// caller's ANSI graphics off every entry is empty text, so plain-text output
// needs no separate path.
#ifndef QELMO_DOOR_CORE_COLOUR_SET_H_
#define QELMO_DOOR_CORE_COLOUR_SET_H_

#include <string>

namespace qelmo {

struct ColourSet {
  std::string black;
  std::string red;
  std::string green;
  std::string brown;
  std::string blue;
  std::string magenta;
  std::string cyan;
  std::string white;
  std::string white_on_blue;
  std::string clear_screen;
  std::string grey;
  std::string bright_red;
  std::string bright_green;
  std::string yellow;
  std::string bright_blue;
  std::string bright_magenta;
  std::string bright_cyan;
  std::string bright_white;
  std::string blink_red;
};

// Every entry set to its ANSI value when `ansi`, else to empty text.
ColourSet MakeColourSet(bool ansi);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_COLOUR_SET_H_
