/*
 * Asks for a name, puts it in upper case and looks it up in each area's directory in turn,
 * printing a row for each match that IsNeverOffered lets through. The line counter runs on across
 * areas, so a page can span several. Q at the prompt returns at once, without the closing text.
 */
#include "door/library/listings/name_search.h"

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/line_input.h"
#include "door/library/catalogue/offered_files.h"
#include "door/library/listings/keyword_search.h"

namespace qelmo {

std::string NameSearchRow(const ColourSet& k, const DirEntry& entry) {
  std::string name = TrimRight(entry.name);
  // The test keeps resize from cutting a longer name.
  if (name.size() < 14) name.resize(14, ' ');
  const std::string size = NumberText(entry.size);
  // The subtraction is unsigned and would wrap round for a size text longer than 9.
  const std::string gap = size.size() < 9 ? std::string(9 - size.size(), ' ') : std::string();
  return k.yellow + name + k.bright_white + size + k.bright_green + gap + "Bytes";
}

Next FileNameSearch(Console& c, const ColourSet& k, std::span<const Area> areas) {
  ClearScreen(c);
  const std::string name = UpperCased(InputLine(c, k.bright_blue + "Enter Filename to Search For >", k.white_on_blue, 12));
  if (name.empty()) return BackToMenu();

  int counter = 1;
  // Found names go out a block at a time, as in the keyword search.
  OutputBatch batch(c);
  for (const Area& area : areas) {
    DirSearch search;
    DirEntry entry;
    Status found = FindFirst(search, entry, area.path, name, 0);
    for (; found.ok(); found = FindNext(search, entry)) {
      if (IsNeverOffered(entry.name)) continue;
      ++counter;
      Print(c, NameSearchRow(k, entry));
      NewLines(c, 1);
      if (counter > 23) {
        counter = 1;
        if (SearchMorePrompt(c, k)) return BackToMenu();
      }
    }
  }
  Print(c, "\r\n" + k.bright_red + "End of Search...");
  HitEnter(c);
  return BackToMenu();
}

}  // namespace qelmo
