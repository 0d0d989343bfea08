// Chat between the sysop and the caller on one shared screen, with word
// wrap at column 80.
#include <string>

#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_chat.h"
#include "door/console/sysop_keys.h"

namespace qelmo {

void SysopChat(Console& c) {
  ClearScreen(c);
  StatusMessage(c, "Chat Mode....Esc to Quit");
  Print(c, "\x1b[0;1;36m  Chat mode Engaged...\r\n\r\n");
  int column = 1;          // screen column of the next character
  std::string line;        // what was typed on this line (backspaces too)
  std::string word;        // carried to the next line
  size_t last_blank = 0;   // column of the last blank; 0 until one is typed
  for (;;) {
    Print(c, "\x1b[0;36m");
    Key key = GetKey(c);
    if (key == " ") last_blank = static_cast<size_t>(column);
    // A backspace moves back one column, never left of column 1.
    const bool backspace = key == "\b";
    if (backspace && column > 1) --column;
    line += key;
    if (column == 80) {
      column = 1;
      if (key != " ") {
        // The unfinished word: from the last blank up to (not including)
        // the key just typed. Without a usable blank nothing is carried and
        // the line simply breaks.
        size_t count = 0;
        if (last_blank >= 1 && last_blank <= line.size()) {
          count = line.size() - last_blank;
          word = line.substr(last_blank - 1, count);
          size_t first = word.find_first_not_of(' ');
          word = first == std::string::npos ? std::string() : word.substr(first);
        } else {
          word.clear();
        }
        if (count > 0) Print(c, std::string(count, '\b'));
        line = word;
        Print(c, "\r\n");
        if (!word.empty()) Print(c, word);
        column = static_cast<int>(word.size()) + 1;
      } else {
        line.clear();  // the caller's terminal wraps by itself
      }
      word.clear();
    }
    if (!backspace) ++column;
    if (key == "\x1b") break;
    if (key == "\r") {
      Print(c, "\r\n");
      column = 1;
      line.clear();
      word.clear();
    }
    Print(c, key);
    CheckSysopKeys(c);
  }
  Print(c, "\r\n");
}

}  // namespace qelmo
