#include "door/library/listings/new_files.h"

#include <optional>
#include <string>
#include <tuple>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/library/catalogue/dir_index.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/listings/browser.h"
#include "door/library/listings/file_list.h"
#include "door/library/listings/listing.h"

namespace qelmo {
namespace {

// The number in the two characters at `position` of "mm-dd-yy"; 0 past the end.
int DateField(std::string_view text, size_t position) {
  return position < text.size() ? ParseInt(text.substr(position, 2)) : 0;
}

std::string NewFilesKeys(bool hot_keys, const std::string& chat_key) {
  return hot_keys ? "DUVQM" + chat_key : chat_key;
}

// Where the scan goes after a key: on, start again (the chat key), or out.
enum class After { kGoOn, kRestart, kLeave };

}  // namespace

CutOffDate ParseCutOffDate(std::string_view text) {
  CutOffDate date;
  date.month = DateField(text, 0);
  date.day = DateField(text, 3);
  date.year = DateField(text, 6);
  return date;
}

int YearOfTwoDigits(int year) {
  if (year >= 80 && year <= 99) return 1900 + year;
  if (year >= 0 && year <= 79) return 2000 + year;
  return year;
}

bool IsNewFile(const DirEntry& entry, const CutOffDate& cut_off) {
  const int year = entry.full_year != 0 ? entry.full_year : YearOfTwoDigits(entry.year);
  return std::make_tuple(year, int{entry.month}, int{entry.day}) >=
         std::make_tuple(YearOfTwoDigits(cut_off.year), cut_off.month, cut_off.day);
}

Next ListNewFiles(Door& d) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const std::string& chat = d.session.sysop_chat_key;
  Listing s;
  s.new_files_mode = true;
  s.keys = NewFilesKeys(HotKeysOn(d.config), chat);
  const std::string proposed = d.session.previous_call_date.substr(0, 8);

  for (;;) {  // the chat key starts again here, with the date asked again
    s.new_files_mode = true;
    s.line_counter = 1;
    ClearScreen(c);
    FlushInput(c);
    Print(c, k.bright_green + "Check For New Files From [" + k.cyan + proposed + k.bright_green + "]" + k.bright_cyan +
                 " >");
    const std::string answer = InputLine(c, "", k.white_on_blue, 8);
    const CutOffDate cut_off = ParseCutOffDate(answer.empty() ? proposed : answer);
    ClearScreen(c);

    // A listing key typed on a line: the chat key (where honoured) starts
    // again, D U V Q leave, the rest goes on.
    Next leave_to;
    auto handle = [&](const Key& key, bool chat_honoured) {
      if (key == chat) return chat_honoured ? After::kRestart : After::kGoOn;
      ListStep step = HandleListKey(d, s, key);
      if (step.goes_on()) return After::kGoOn;
      leave_to = step.kind == ListStep::Kind::kLeave ? step.next : BackToMenu();
      return After::kLeave;
    };
    auto browse = [&]() {
      ListStep step = Browse(d, s);
      if (step.goes_on()) return After::kGoOn;
      leave_to = step.kind == ListStep::Kind::kLeave ? step.next : BackToMenu();
      return After::kLeave;
    };

    After after = After::kGoOn;
    for (const Area& area : d.library.areas.accessible) {
      if (after != After::kGoOn) break;
      const std::string& area_path = area.path;
      FilesBbsReader list;
      bool exists = false;
      ThrowIfFailed(list.OpenIfPresent(ListPathOf(area_path), &exists), "list open failed");
      if (!exists) continue;
      // Read when the list names its first file: a list of comments only
      // costs no read of the directory.
      std::optional<DirIndex> index;
      const std::string name = Trim(area.name);
      const std::optional<Key> key = ShowPrompt(c, k.bright_green + name, s.keys, PromptHow::kNoWait);
      ++s.line_counter;
      if (key) after = handle(*key, true);
      if (after != After::kGoOn) break;
      NewLines(c, 1);

      std::string line;
      while (after == After::kGoOn && list.Next(&line)) {
        if (ClassifyListLine(line) != ListLine::kFileEntry) continue;
        // Most listed files are not new: the name alone (before the first
        // blank, as SplitEntry has it) decides that.
        if (!index) index.emplace(area_path);
        const DirEntry* found = index->Find(std::string_view(line).substr(0, line.find(' ')));
        if (found == nullptr || !IsNewFile(*found, cut_off)) continue;
        SplitResult entry = SplitEntry(line);
        entry.description = WithNoDescriptionMark(std::move(entry.description));
        const WrappedDescription wrapped = WrapDescription(entry.description);
        // The new-files list shows no tags; the chat key is honoured on a
        // description's second line only.
        const ListStep step = WriteFileEntry(d, s, FileRowText(k, entry.name, found, false, wrapped.first), wrapped,
                                             LineEnds::kInText, [&](const Key& typed, bool second_line) {
                                               after = second_line && typed == chat ? After::kRestart
                                                                                    : handle(typed, false);
                                               return after == After::kGoOn ? ListStep::GoOn()
                                                                            : ListStep::ToDirectory();
                                             });
        if (!step.goes_on() && after == After::kGoOn) {
          // The browser's answer at a full page.
          after = After::kLeave;
          leave_to = step.kind == ListStep::Kind::kLeave ? step.next : BackToMenu();
        }
        if (after != After::kGoOn) break;
        // A page the area's name line filled runs on to the entry's end.
        if (s.line_counter >= kPageEnd) after = browse();
      }
    }
    if (after == After::kRestart) {
      SysopChat(c);
      continue;
    }
    if (after == After::kLeave) return leave_to;

    if (ListStep step = Browse(d, s, k.bright_red + "End Of List....."); !step.goes_on()) {
      return step.kind == ListStep::Kind::kLeave ? step.next : BackToMenu();
    }
    return BackToMenu();
  }
}

}  // namespace qelmo
