/*
 * Draws a boxed list over the screen and turns keys into a 1-based choice. The box is sized from
 * the longest text before the title is centred in it, then a loop repaints just the rows the bar
 * leaves and enters. Enter and Esc both leave through the same window close.
 */
#include "editor/popupmnu.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_keys.h"

namespace qelmo {

std::string CentredTitle(const std::string& title, int width) {
  // Title 44 in width 52 gives 26 - 22 - 0.5 = 3.5, so 4 blanks. A title longer than the width
  // goes negative, starts at 0 and is cut.
  const double n = std::nearbyint(width / 2.0 - static_cast<double>(title.size()) / 2.0 - 0.5);
  std::string out(std::max(width, 0), ' ');
  const std::size_t at = n < 0 ? 0 : static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < title.size() && at + i < out.size(); ++i) out[at + i] = title[i];
  return out;
}

int POPUPMNU(Editor& editor, PopupMenu& menu) {
  TextScreen& screen = editor.screen;
  const int count = static_cast<int>(menu.items.size());
  int width = static_cast<int>(menu.title.size());
  for (const std::string& item : menu.items) width = std::max(width, static_cast<int>(item.size()));

  const int box_attr = menu.item_background * 16 + menu.item_foreground;
  // The mask drops the background's high bit, so background 9 draws items on 1 while the box keeps
  // 9.
  const int item_attr = (menu.item_background & 7) * 16 + menu.item_foreground;
  const int bar_attr = menu.highlight_background * 16 + menu.highlight_foreground;
  OpenWindow(screen, menu.top, menu.left, menu.top + count + 3, menu.left + width + 1, box_attr, 2,
             menu.shadow);
  if (static_cast<int>(menu.title.size()) < width) menu.title = CentredTitle(menu.title, width);
  PutText(screen, menu.title, menu.top + 1, menu.left + 1,
          (menu.item_background & 7) * 16 + menu.title_foreground);
  std::string separator = "\xC6" + std::string(width, '\xCD') + "\xB5";
  PutText(screen, separator, menu.top + 2, menu.left, item_attr);
  for (int i = 1; i <= count; ++i) {
    PutText(screen, menu.items[i - 1], menu.top + 2 + i, menu.left + 1, item_attr);
  }
  // A first item out of range is pulled in, 9 of 4 items becoming 4. An empty menu has choice 0,
  // so Enter then returns 0 just as Esc does.
  int choice = std::clamp(menu.first_item, count > 0 ? 1 : 0, count);
  auto item_row = [&](int i) { return menu.top + 2 + i; };
  if (choice > 0) PutText(screen, menu.items[choice - 1], item_row(choice), menu.left + 1, bar_attr);

  for (;;) {
    const int k = ReadKey(editor);
    if (k == key::kEnter) {
      if (choice > 0) PutText(screen, menu.items[choice - 1], item_row(choice), menu.left + 1, bar_attr);
      break;
    }
    if (k == key::kEsc) {
      choice = 0;
      break;
    }
    if ((k == key::kDown || k == key::kUp) && count > 0) {
      PutText(screen, menu.items[choice - 1], item_row(choice), menu.left + 1, box_attr);
      if (k == key::kDown) {
        choice = choice >= count ? 1 : choice + 1;
      } else {
        choice = choice <= 1 ? count : choice - 1;
      }
      PutText(screen, menu.items[choice - 1], item_row(choice), menu.left + 1, bar_attr);
      continue;
    }
    // Arrows in an empty menu also end up here and chirp.
    if (menu.sound_on != 0) ErrorChirp(editor);
  }

  CloseWindow(screen);
  return choice;
}

}  // namespace qelmo
