// POPUPMNU: a framed pop-up menu over the current screen. The user moves the
// highlight bar with Up and Down (wrapping at both ends) and picks with
// Enter; Esc gives 0. Any other key sounds the error chirp when sound is on.
// The screen under the menu is restored when it closes. Keyboard only: the
// editor never switches the mouse on.
//
// Layout: width = the longest of title and items; the box (single frame) at
// top..top+count+3, left..left+width+1; the title, centred when shorter, on
// the first inner row; a separator joining the frame's sides; one item per
// row. Colours: title, separator and items in (item_bg & 7) * 16 + fg, the
// box and an item the bar leaves in item_bg * 16 + item_fg, the bar in
// highlight_bg * 16 + highlight_fg.
#ifndef QELMO_EDITOR_POPUPMNU_H_
#define QELMO_EDITOR_POPUPMNU_H_

#include <string>
#include <vector>

#include "editor/editor_console.h"

namespace qelmo {

struct PopupMenu {
  std::string title;  // replaced by its centred form
  int top = 1;
  int left = 1;
  std::vector<std::string> items;
  int item_foreground = 7;
  int item_background = 0;
  int highlight_foreground = 0;
  int highlight_background = 7;
  int title_foreground = 15;
  int shadow = 0;
  int sound_on = 1;
  int first_item = 1;
};

// Returns the item picked (1-based), or 0 for Esc.
int POPUPMNU(Editor& editor, PopupMenu& menu);

// The title placed in `width` blanks after n blanks, n = width / 2 - length /
// 2 - 0.5 rounded to the nearest integer, halves to the even one.
std::string CentredTitle(const std::string& title, int width);

}  // namespace qelmo

#endif  // QELMO_EDITOR_POPUPMNU_H_
