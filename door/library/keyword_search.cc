/*
 * Searches the FILES.BBS lists of the caller's areas for a typed string and shows the matching
 * lines, page by page. KeywordSearch compares in upper case, so case does not matter for a match,
 * and passes the line as written to HighlightLine, which colours the spellings made by
 * SearchForms. Leaving at the page prompt and reaching the end both lead to the main menu.
 */
#include "door/library/keyword_search.h"

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "door/library/files_bbs.h"

namespace qelmo {
namespace {

// Changes A to Z and leaves other bytes, such as line-drawing characters, as they are.
std::string LowerCased(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The upper-case form must stay first: KeywordSearch takes forms[0] as its search key.
std::array<std::string, 4> SearchForms(std::string_view typed) {
  std::string capitalised = LowerCased(typed);
  if (!capitalised.empty()) capitalised[0] = FoldAscii(capitalised[0]);
  return {UpperCased(typed), std::string(typed), LowerCased(typed), capitalised};
}

// A match in a spelling outside the four forms, such as "zIp" for a typed "zip", is shown without
// highlight.
std::string HighlightLine(std::string line, const std::array<std::string, 4>& forms, const ColourSet& k) {
  for (const std::string& form : forms) {
    int changed = 0;
    int find_empty = 0;
    ReplaceAll(line, form, k.bright_cyan + form + k.cyan, changed, find_empty);
  }
  return line;
}

bool SearchMorePrompt(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.colours;
  Print(c, k.bright_magenta + "<" + k.bright_cyan + "M" + k.bright_magenta + ">" + k.bright_cyan + "ore " +
               k.bright_magenta);
  Print(c, "<" + k.bright_cyan + "Q" + k.bright_magenta + ">" + k.bright_cyan + "uit " + k.bright_magenta + ">");
  const std::string key = GetKey(c);
  if (key == "Q" || key == "q") return true;
  // "<M>ore " and "<Q>uit " take 7 columns each and ">" one, so 15 backspaces return to the start
  // of the prompt.
  Print(c, std::string(15, '\b'));
  return false;
}

Next KeywordSearch(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.colours;
  ClearScreen(c);
  const std::string typed = InputLine(c, k.bright_cyan + "Enter String to Search For >", k.white_on_blue, 12);
  if (typed.empty()) return BackToMenu();
  const std::array<std::string, 4> forms = SearchForms(typed);
  const std::string& search_key = forms[0];

  int counter = 1;
  std::string line;
  for (int n = 1; n <= d.areas.area_count; ++n) {
    const std::string& area_path = d.areas.area_path[static_cast<size_t>(n - 1)];
    Print(c, k.bright_green + d.areas.area_name[static_cast<size_t>(n - 1)] + "\r\n");
    ++counter;
    if (!ListExists(area_path)) continue;
    FilesBbsReader list;
    if (const int error = list.Open(ListPathOf(area_path)); error != 0) throw DoorError(error, "list open failed");
    std::string upper;
    while (list.Next(&line)) {
      upper = line;
      UpperCase(upper);
      // Tested before the match, so neither this entry nor what follows it in the area is shown.
      if (IsSelfEntryAnyCase(upper)) break;
      if (upper.find(search_key) != std::string::npos) {
        ++counter;
        Print(c, k.cyan + HighlightLine(line, forms, k));
        NewLines(c, 1);
      }
      // The counter starts at 1 and an area name makes it 2, so the 22nd match brings it to 24 and
      // the prompt appears. After the reset, 23 more matches fill a page.
      if (counter > 23) {
        counter = 1;
        if (SearchMorePrompt(d)) return BackToMenu();
      }
    }
  }
  Print(c, k.bright_red + "End of Search...");
  HitEnter(c);
  return BackToMenu();
}

}  // namespace qelmo
