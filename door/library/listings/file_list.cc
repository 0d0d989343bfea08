/*
 * Prints an area's file list a page at a time and lets keys interrupt it. ListArea reads the list
 * line by line, looks a listed name up in the directory index, wraps its description and passes
 * the finished row to WriteFileEntry; blank and comment lines it prints itself. Both raise the
 * shared line counter once per printed line, and at kPageEnd the browser takes over. A ListStep
 * that does not go on is handed straight up and ends the listing.
 */
#include "door/library/listings/file_list.h"

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/tag_list.h"
#include "door/library/catalogue/dir_index.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/listings/browser.h"

namespace qelmo {
namespace {

// Name 12, size 8, date 8 and a blank make 29 columns, so a full description line ends at column
// 79.
constexpr size_t kWrapWidth = 50;
// The second line of a wrapped description stands under the first.
constexpr size_t kSecondLineIndent = 29;

// What a key typed during a listing line does.
ListStep ListingLineKey(Door& d, Listing& s, const Key& key, bool* chat) {
  *chat = false;
  if (key == d.session.sysop_chat_key) {
    *chat = true;
    // Chat is not run here: the list has to be closed first, so the flag tells the caller why the
    // listing stops.
    return ListStep::ToDirectory();
  }
  return HandleListKey(d, s, key);
}

}  // namespace

WrappedDescription WrapDescription(std::string_view d) {
  WrappedDescription w;
  if (d.size() <= kWrapWidth) {
    w.first = std::string(d);
    return w;
  }
  w.has_second = true;
  const std::string_view head = d.substr(0, kWrapWidth);
  std::string tail(d.substr(kWrapWidth));
  const size_t last_blank = head.rfind(' ');
  const size_t b = last_blank == std::string_view::npos ? 0 : last_blank + 1;  // 1-based, 0 none
  const bool blank_51 = d[kWrapWidth] == ' ';
  // Tested first, or a last word that just fits would be moved down to the second line.
  if (blank_51) {
    w.first = std::string(head);
  } else if (b == 0) {
    w.first = std::string(head);  // no blank to break at: a hard break at 50
  } else {
    // For 43 letters, a blank and 16 letters, b is 44: the first line gets the 43, and the 6
    // letters left in the head go in front of the 10 in the tail.
    w.first = std::string(d.substr(0, b - 1));
    if (b < kWrapWidth) tail = std::string(head.substr(b)) + tail;
  }
  size_t start = tail.find_first_not_of(' ');
  // A tail of blanks alone gives an empty second line that still takes a row, as has_second stays
  // set.
  w.second = start == std::string::npos ? std::string() : tail.substr(start, kWrapWidth);
  return w;
}

std::string ListingKeys(bool hot_keys, const std::string& chat_key) {
  return hot_keys ? "DUVQ" + chat_key : chat_key;
}

std::string SizeField(const ColourSet& k, const DirEntry* entry) {
  if (entry == nullptr) return k.bright_green + " OFFLINE";
  std::string size = NumberText(entry->size);
  // A longer number is not cut: 10000000 with its leading blank takes 9 columns and pushes the
  // date right.
  if (size.size() < 8) size.resize(8, ' ');
  return size;
}

std::string DateField(const DirEntry* entry) { return entry == nullptr ? std::string(8, ' ') : entry->date_text; }

std::string FileRowText(const ColourSet& k, std::string_view name, const DirEntry* entry, bool tagged,
                        std::string_view first_description_line) {
  std::string padded(name);
  if (padded.size() < 12) padded.resize(12, ' ');
  return (tagged ? k.white_on_blue : k.bright_cyan) + padded + k.bright_red + SizeField(k, entry) + k.bright_blue +
         DateField(entry) + " " + k.bright_white + std::string(first_description_line);
}

ListStep WriteFileEntry(Door& d, Listing& s, const std::string& row_text, const WrappedDescription& wrapped,
                        LineEnds ends, const EntryKeyHandler& on_key) {
  Console& c = d.console;
  const bool in_text = ends == LineEnds::kInText;
  ++s.line_counter;
  std::optional<Key> key = ShowPrompt(c, in_text ? row_text + "\r\n" : row_text, s.keys, PromptHow::kNoWait);
  if (!in_text) NewLines(c, 1);
  if (key) {
    if (ListStep step = on_key(*key, false); !step.goes_on()) return step;
  }
  // Tested between the two lines, so an entry that starts on a page's last row opens the next page
  // with its second line.
  if (s.line_counter == kPageEnd) {
    if (ListStep step = Browse(d, s); !step.goes_on()) return step;
  }
  if (!wrapped.has_second) return ListStep::GoOn();
  const std::string second = std::string(kSecondLineIndent, ' ') + d.session.colours.bright_white + wrapped.second;
  key = ShowPrompt(c, in_text ? second + "\r\n" : second, s.keys, PromptHow::kNoWait);
  ++s.line_counter;
  if (key) {
    if (ListStep step = on_key(*key, true); !step.goes_on()) return step;
  }
  if (!in_text) NewLines(c, 1);
  return ListStep::GoOn();
}

ListStep ListArea(Door& d, int n) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  // n must lie between 1 and the number of accessible areas.
  const std::string area_path = d.library.areas.accessible[static_cast<size_t>(n - 1)].path;
  Listing s;
  s.keys = ListingKeys(HotKeysOn(d.config), d.session.sysop_chat_key);
  s.current_area = n;

  FilesBbsReader list;
  // Opening comes before the screen is cleared, so a failure throws with the old screen still in
  // place.
  ThrowIfFailed(list.Open(ListPathOf(area_path)), "list open failed");
  ClearScreen(c);
  Print(c, k.clear_screen);
  ClearLocal(c);
  const DirIndex index(area_path);
  // Starting at 1 makes a page full after 22 lines, when the counter reads 23.
  s.line_counter = 1;

  std::string line;
  bool chat = false;
  // Runs SysopChat once the list is closed, for a chat key taken on a line.
  auto after_key = [&](ListStep step) {
    if (chat) {
      list.Close();
      SysopChat(c);
    }
    return step;
  };
  while (list.Next(&line)) {
    switch (ClassifyListLine(line)) {
      case ListLine::kEmpty:
        NewLines(c, 1);
        ++s.line_counter;
        break;
      case ListLine::kComment:
        Print(c, k.cyan + line);
        NewLines(c, 1);
        ++s.line_counter;
        break;
      case ListLine::kSelfEntry:
        // A self entry takes no row, so the counter stands and the page test below is skipped.
        continue;
      case ListLine::kFileEntry: {
        SplitResult entry = SplitEntry(line);
        entry.description = WithNoDescriptionMark(std::move(entry.description));
        const DirEntry* found = index.Find(entry.name);
        const WrappedDescription wrapped = WrapDescription(entry.description);
        const bool tagged = IsTagged(d.library.tags, area_path, entry.name);
        const ListStep step = WriteFileEntry(d, s, FileRowText(k, entry.name, found, tagged, wrapped.first), wrapped,
                                             LineEnds::kAfterLine, [&](const Key& key, bool) {
                                               return ListingLineKey(d, s, key, &chat);
                                             });
        if (!step.goes_on()) return after_key(step);
        break;
      }
    }
    // Browse has to move the counter off kPageEnd, or a one-line entry that filled the page in
    // WriteFileEntry would be browsed again here.
    if (s.line_counter == kPageEnd) {
      if (ListStep step = Browse(d, s); !step.goes_on()) return step;
    }
  }
  list.Close();
  // A list whose last line fills a page is browsed twice, once for the page and once for this
  // closing line.
  if (ListStep step = Browse(d, s, k.bright_red + "End of List...\r\n\r\n"); !step.goes_on()) return step;
  return ListStep::ToDirectory();
}

}  // namespace qelmo
