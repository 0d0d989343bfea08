// The keyword search: every line of every accessible area's FILES.BBS that
// holds the search text (without regard to case), with the text
// highlighted. An area's search ends at a self entry ("FILES.BBS" or
// "FILES.BAK", any case). Pages end in a more-or-quit prompt.
#ifndef QELMO_DOOR_LIBRARY_LISTINGS_KEYWORD_SEARCH_H_
#define QELMO_DOOR_LIBRARY_LISTINGS_KEYWORD_SEARCH_H_

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "common/area_table.h"
#include "door/core/colour_set.h"
#include "door/core/navigation.h"

namespace qelmo {

struct Console;

// Upper case (the search key), as typed, lower case, capitalised (first
// character upper case, the rest lower case).
std::array<std::string, 4> SearchForms(std::string_view typed);

// Each form in turn, in that order, replaced by bright_cyan + form + cyan.
std::string HighlightLine(std::string line, const std::array<std::string, 4>& forms, const ColourSet& k);

// The "<M>ore <Q>uit >" prompt; true when the caller chose Q (either case).
// Any other key backs over the prompt and the search goes on.
bool SearchMorePrompt(Console& c, const ColourSet& k);

// Menu K over the caller's `areas`; ends at the main menu.
Next KeywordSearch(Console& c, const ColourSet& k, std::span<const Area> areas);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LISTINGS_KEYWORD_SEARCH_H_
