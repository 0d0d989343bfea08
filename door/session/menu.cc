/*
 * Draws the main menu and hands the key pressed to the dispatch step. ShowMainMenu refreshes the
 * session's minutes and ratio, picks a sysop file or a built-in screen and sends it row by row; a
 * key from MenuKeys during that output skips the prompt. The colours follow the session's graphics
 * mode, so ColourSetup has to run after a mode change and before the menu is shown again.
 */
#include "door/session/menu.h"

#include <optional>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"
#include "door/core/door.h"
#include "door/core/session_end.h"
#include "door/library/downloads/tape_restore.h"
#include "door/session/menu_dispatch.h"
#include "door/session/menu_screens.h"
#include "door/session/statistics.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

bool MenuFileThere(const char* name) { return FileExists(name); }

// A menu screen file's lines, each sent unchanged (the line end is the
// door's own CR LF).
std::vector<std::string> FileLines(const char* name) {
  // A file that cannot be read gives no lines, and a final newline adds no blank one:
  // "A\r\n\r\nB\r\n" gives "A", "" and "B".
  std::string contents;
  std::vector<std::string> lines;
  if (!ReadWholeFile(HostPath(name), &contents).ok()) return lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string MenuKeys(bool hot_keys, const std::string& chat_key) {
  return hot_keys ? MenuHotKeys() + chat_key : chat_key;
}

std::string MenuPrompt(const ColourSet& k, int minutes_left) {
  return k.cyan + "[" + k.bright_cyan + "Time Left:" + NumberText(minutes_left) + k.cyan + "]" + k.bright_cyan +
         " Choice " + k.cyan + ">";
}

Next ColourSetup(Door& d) {
  d.session.colours = MakeColourSet(GraphicsOn(d.session));
  return BackToMenu();
}

Next ShowMainMenu(Door& d) {
  Console& c = d.console;
  if (d.library.restored_files_pending) CleanUpRestored(d.library, d.config.tape_directory);
  const int minutes = MinutesLeft(c);
  // Stored once here, so the prompt shows the minutes counted before the menu went out. Zero still
  // gets the menu; a negative count does not.
  d.session.minutes_left = minutes;
  if (minutes < 0) ReturnToBbs(d);
  const CallerTotals totals = CurrentTotals(d.session);
  d.session.download_ratio = DownloadRatio(totals.download_k, totals.upload_k);
  const std::string keys = MenuKeys(HotKeysOn(d.config), d.session.sysop_chat_key);
  // The menu goes out a block at a time; its hot keys still stop it, and
  // the wait for the choice hands on what is queued.
  OutputBatch batch(c);
  ClearScreen(c);

  // A mode other than "0" or "1", such as "2", takes no file and gets the built-in plain screen.
  const std::string& mode = d.session.graphics_mode;
  const char* file = nullptr;
  if (mode == "1" && MenuFileThere("qelmo.ans")) {
    file = "qelmo.ans";
  } else if (mode == "0" && MenuFileThere("qelmo.asc")) {
    file = "qelmo.asc";
  }
  if (file != nullptr) {
    for (const std::string& line : FileLines(file)) {
      const std::optional<Key> key = ShowPrompt(c, line, keys, PromptHow::kPausable);
      NewLines(c, 1);
      if (!key) continue;
      // The chat key is served here and the menu then starts over from its first row; another key
      // goes on to the dispatch table.
      if (*key == d.session.sysop_chat_key) {
        SysopChat(c);
        return BackToMenu();
      }
      return {Place::kDispatchKey, *key};
    }
  } else {
    MenuScreenOptions options;
    options.logoff_enabled = LogoffEnabled(d.config);
    options.viewer = !d.config.archive_viewer_command.empty();
    options.hot_keys = HotKeysOn(d.config);
    const std::vector<MenuRow> rows = mode != "1" ? BuiltInPlainScreen(options) : BuiltInAnsiScreen(options);
    for (const MenuRow& row : rows) {
      if (const std::optional<Key> key = ShowPrompt(c, row.text, keys, PromptHow::kNoWait)) {
        return {Place::kDispatchKey, *key};
      }
      NewLines(c, row.new_lines);
    }
  }

  // Typed-ahead keys are dropped before the prompt goes out; flushing after it would swallow the
  // answer of a caller who replies the moment it arrives.
  FlushInput(c);
  Print(c, MenuPrompt(d.session.colours, d.session.minutes_left));
  return {Place::kDispatchKey, GetKey(c)};
}

}  // namespace qelmo
