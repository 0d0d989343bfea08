/*
 * Lists a protocol table to the caller, reads one key and turns the table row it names into the
 * ChosenProtocol the run works from. A key can arrive while the heading or an entry is still being
 * written, and it then skips the rest of the list and the "Choice" prompt. Both ways in end at the
 * same lookup, where "A" is tested before the table.
 */
#include "door/library/transfer/protocol_menu.h"

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"

namespace qelmo {

ResultType ParseResultType(std::string_view text) {
  if (text == "E") return ResultType::kExitCode;
  if (text == "O") return ResultType::kElapsedTime;
  return ResultType::kTransferLog;
}

std::optional<ChosenProtocol> ChooseProtocol(Console& c, const ColourSet& k, const std::vector<ProtocolEntry>& table,
                                             const std::string& heading) {
  // "A" is offered before the table is looked at, so an empty table still leaves the caller a way
  // out.
  std::string keys = "A";
  for (const ProtocolEntry& entry : table) keys += entry.key;

  ClearScreen(c);
  std::optional<Key> typed = ShowPrompt(c, k.cyan + heading, keys, PromptHow::kNoWait);
  if (!typed) {
    NewLines(c, 2);
    int on_line = 0;
    for (const ProtocolEntry& entry : table) {
      if (on_line == 2) {
        NewLines(c, 1);
        on_line = 0;
      }
      typed = ShowPrompt(c,
                         k.cyan + "<" + k.bright_white + entry.key + k.cyan + ">" + " " + k.bright_cyan +
                             entry.description,
                         keys, PromptHow::kNoWait);
      if (typed) break;
      // Pads the description to 31 columns so the second entry of a line starts in step; a longer
      // one is left as it is.
      if (entry.description.size() < 31) Print(c, std::string(31 - entry.description.size(), ' '));
      ++on_line;
    }
  }
  std::string answer;
  if (!typed) {
    NewLines(c, 1);
    Print(c, k.bright_red + "<" + k.bright_white + "A" + k.bright_red + ">bort");
    NewLines(c, 2);
    const int minutes = MinutesLeft(c);
    Print(c, k.cyan + "[" + k.bright_cyan + IntToText(minutes) + k.cyan + "]" + k.bright_cyan + " Choice " + k.cyan +
                 ">");
    for (;;) {
      answer = UpperCased(GetKey(c));
      // The length test matters because find() of an empty string succeeds at position 0, and a
      // longer answer could match a run of neighbouring keys.
      if (answer.size() == 1 && keys.find(answer) != std::string::npos) break;
    }
  } else {
    answer = *typed;  // upper-cased by the display
  }
  NewLines(c, 1);
  if (answer == "A") return std::nullopt;
  for (const ProtocolEntry& entry : table) {
    if (entry.key != answer) continue;
    ChosenProtocol chosen;
    chosen.command = TrimRight(entry.command);
    chosen.result_type = ParseResultType(entry.result_type);
    chosen.description = TrimRight(entry.description);
    // E.g. 95 percent in the table becomes 0.95.
    chosen.efficiency = static_cast<float>(entry.efficiency) * 0.01f;
    chosen.batch_limit = entry.batch_limit;
    return chosen;
  }
  return std::nullopt;
}

}  // namespace qelmo
