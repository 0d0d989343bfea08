// The line editor used for every typed answer, and the Enter pause.
#include <string>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/session_clock.h"

namespace qelmo {

std::string InputLine(Console& c, std::string_view prompt, std::string_view field_colour, int maximum) {
  UpdateClock(c, ClockUpdate::kTimeCheck);
  if (!prompt.empty()) Print(c, prompt);
  std::string result;
  bool upper = false;
  if (maximum < 0) {
    maximum = -maximum;
    upper = true;
  }
  const size_t limit = static_cast<size_t>(maximum);
  if (!field_colour.empty()) {
    // Paint the field, then move the cursor back to its start.
    Print(c, std::string(field_colour) + std::string(limit, ' ') + "\x1b[" + IntToText(maximum) + "D");
  }
  for (;;) {
    WaitForKey(c);
    Key key = ReadKey(c);
    if (key.empty()) continue;
    if (upper) UpperCase(key);
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (first == 255) continue;  // no glyph of its own (a blank), and the telnet escape byte
    if (key == "\r") break;
    if (key == "\x1b") {
      if (!result.empty()) Print(c, std::string(result.size(), '\b'));
      result.clear();
    } else if (key == "\b") {
      if (!result.empty()) {
        result.pop_back();
        Print(c, "\b");
      }
    } else if (first < 32 || first == 127) {
      continue;  // control byte or extended key: not text
    } else if (result.size() + key.size() <= limit) {
      Print(c, key);
      result += key;
    }
  }
  Print(c, "\r\n\x1b[40m");
  return result;
}

void HitEnter(Console& c) { InputLine(c, "Hit Enter To Continue...", "", 1); }

}  // namespace qelmo
