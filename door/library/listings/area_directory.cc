/*
 * Draws the area directory, reads a choice and starts the listing it names, over and over until
 * the caller leaves. ShowAreaDirectory takes its column sizes from LayoutFor and NameWidth and its
 * labels from AreaLabel; ChosenArea turns an answer back into an area number, so both must keep
 * the same offset of 64. A choice can come while the areas are drawn, at a page pause or at the
 * final prompt, and is checked in one place after the drawing.
 */
#include "door/library/listings/area_directory.h"

#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"
#include "door/core/door.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/listings/file_list.h"
#include "door/library/listings/listing.h"

namespace qelmo {
namespace {

// A hot-key label is the single byte 64 + n, so 191 is the last area that fits: 64 + 191 = 255.
constexpr int kLastLabelledArea = 255 - 64;

std::string TopBorder() { return "\xc9" + std::string(24, '\xcd') + "\xbb\x1b[40m"; }
std::string BottomBorder() { return "\xc8" + std::string(24, '\xcd') + "\xbc"; }

// The directory's keys: the chat key, "=", and with hot keys the labels of
// the `area_count` accessible areas.
std::string DirectoryKeys(const std::string& chat_key, bool hot, int area_count) {
  std::string keys = chat_key + "=";
  if (hot) {
    for (int n = 1; n <= area_count && n <= kLastLabelledArea; ++n) keys += AreaLabel(n, true);
  }
  return keys;
}

// One key with hot keys on; a line of at most 3 characters otherwise.
std::string ReadAnswer(Console& c, const ColourSet& k, bool hot) {
  if (hot) return GetKey(c);
  return InputLine(c, "", k.white_on_blue, 3);
}

}  // namespace

DirectoryLayout LayoutFor(int areas_per_line) {
  // Both layouts pause after 23 rows: 69 areas in threes or 46 in twos. With two-digit labels,
  // three entries take 3 * (5 + 21) = 78 columns.
  if (areas_per_line == 3) return {21, 70, 69};
  return {31, 47, 46};
}

std::string AreaLabel(int n, bool hot_keys) {
  if (hot_keys) return n >= 1 && n <= kLastLabelledArea ? std::string(1, static_cast<char>(64 + n)) : " ";
  return n < 10 ? " " + IntToText(n) : IntToText(n);
}

int NameWidth(const DirectoryLayout& layout, int n, bool hot_keys) {
  // The lost column makes up for the third digit: 3 + 20 is as wide as 2 + 21, so the columns stay
  // aligned.
  return !hot_keys && n >= 100 ? layout.name_width - 1 : layout.name_width;
}

int ChosenArea(std::string answer, bool hot_keys, int area_count) {
  if (area_count < 34) UpperCase(answer);
  // The unsigned cast keeps high bytes positive: 0xFF gives 191, not a negative number. Codes up
  // to 64 give less than 1, which ShowAreaDirectory rejects.
  if (hot_keys) return answer.empty() ? 0 : static_cast<unsigned char>(answer[0]) - 64;
  return ParseInt(answer);
}

Next ShowAreaDirectory(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const bool hot = HotKeysOn(d.config);
  const bool tape = TapeEnabled(d.config);
  const int per_line = d.config.areas_per_line;
  const DirectoryLayout layout = LayoutFor(per_line);
  const std::string& chat = d.session.sysop_chat_key;
  const std::vector<Area>& areas = d.library.areas.accessible;
  const int area_count = static_cast<int>(areas.size());
  const std::string keys = DirectoryKeys(chat, hot, area_count);

  for (;;) {
    ClearScreen(c);
    Print(c, k.clear_screen);
    ClearLocal(c);
    Print(c, k.white_on_blue + TopBorder());
    NewLines(c, 1);
    Print(c, k.white_on_blue + "\xba    File Directories    \xba");
    if (tape) Print(c, k.bright_cyan + "    MISSING Files May Be Restorable From Tape Drive" + k.bright_white);
    NewLines(c, 1);
    Print(c, k.white_on_blue + BottomBorder());
    if (tape) Print(c, k.bright_cyan + "           Just Enter Filename at D/L Prompt");
    NewLines(c, 2);

    std::string answer;
    bool answered = false;
    bool chat_again = false;
    int column = 0;
    int threshold = layout.first_threshold;
    for (int n = 1; n <= area_count; ++n) {
      if (column == per_line) {
        NewLines(c, 1);
        column = 0;
      }
      // Tested after the line break above, so the prompt starts on a fresh line. At three per line
      // it comes before areas 70, 139 and 208.
      if (n == threshold) {
        Print(c, k.bright_red + "More Areas..." + k.bright_cyan + "<" + k.cyan + "Enter" + k.bright_cyan + "> <" +
                     k.cyan + "=" + k.bright_cyan + ">" + k.cyan + "Quit or Choice " + k.bright_cyan + ">");
        answer = ReadAnswer(c, k, hot);
        if (answer == "=") return BackToMenu();
        if (answer.empty() || answer == "\r") {
          Print(c, std::string(39, '\b'));
          threshold += layout.page_size;
        } else {
          answered = true;
          break;
        }
      }
      const int width = NameWidth(layout, n, hot);
      const std::string name = areas[static_cast<size_t>(n - 1)].name.substr(0, static_cast<size_t>(width));
      const std::optional<Key> key = ShowPrompt(
          c, k.cyan + "<" + k.bright_white + AreaLabel(n, hot) + k.cyan + "> " + k.bright_cyan + name, keys,
          PromptHow::kNoWait);
      // A continue here would only go on to the next area, so a flag carries the request out of
      // the inner loop; the directory is redrawn after the chat.
      if (key == chat) {
        chat_again = true;
        break;
      }
      if (key) {
        answer = *key;
        answered = true;
        break;
      }
      ++column;
      Print(c, std::string(static_cast<size_t>(width) - name.size(), ' '));
    }
    if (chat_again) {
      SysopChat(c);
      continue;
    }
    if (!answered) {
      NewLines(c, 2);
      Print(c, k.bright_red + "<" + k.bright_white + "=" + k.bright_red + ">Quit");
      NewLines(c, 2);
      const int minutes = MinutesLeft(c);
      // Drops keys typed before the prompt, so that a stray one is not taken as the choice.
      FlushInput(c);
      Print(c, k.cyan + "[" + k.bright_cyan + IntToText(minutes) + k.cyan + "]" + k.bright_cyan + " Choice " + k.cyan +
                   ">");
      answer = ReadAnswer(c, k, hot);
    }

    if (answer == chat) {
      SysopChat(c);
      continue;
    }
    if (answer == "=" || answer == "\r" || answer.empty()) return BackToMenu();
    const int n = ChosenArea(answer, hot, area_count);
    // A number without an area shows the directory again: with 3 areas, "Z" gives 26.
    if (n < 1 || n > area_count) continue;
    if (!ListExists(areas[static_cast<size_t>(n - 1)].path)) continue;
    const ListStep step = ListArea(d, n);
    if (step.kind == ListStep::Kind::kLeave) return step.next;
  }
}

}  // namespace qelmo
