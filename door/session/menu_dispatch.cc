/*
 * Maps a menu key to the function that serves it. The table pairs each key with an optional
 * condition and a handler, and the handler does its work on the Door and returns the place to go
 * next: the menu, the colour set-up or another key read. MenuHotKeys derives its letters from the
 * same table, so a new entry reaches both the dispatch and the hot keys.
 */
#include "door/session/menu_dispatch.h"

#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"
#include "door/core/door.h"
#include "door/core/session_end.h"
#include "door/library/downloads/completion.h"
#include "door/library/downloads/download_request.h"
#include "door/library/listings/archive_view.h"
#include "door/library/listings/area_directory.h"
#include "door/library/listings/keyword_search.h"
#include "door/library/listings/name_search.h"
#include "door/library/listings/new_files.h"
#include "door/library/uploads/received_files.h"
#include "door/library/uploads/upload_request.h"
#include "door/session/menu.h"
#include "door/session/statistics.h"

namespace qelmo {
namespace {

// A transfer log may name files of both directions, whichever request ran
// the driver: each goes to its own side.
TransferSides BothSides() { return {DownloadSide(), UploadSide()}; }

Next Download(Door& d) { return DownloadRequest(d, BothSides()); }
Next Upload(Door& d) { return UploadRequest(d, BothSides()); }

Next ShowMenuAgain(Door&) { return BackToMenu(); }

Next Chat(Door& d) {
  SysopChat(d.console);
  return BackToMenu();
}

// Goes on to read a key instead of redrawing the menu, so the help text is not cleared away at
// once.
Next Help(Door& d) {
  ShowPagedFile(d.console, "help.qx", false);
  return {Place::kReadKey, ""};
}

Next Keywords(Door& d) { return KeywordSearch(d.console, d.session.colours, d.library.areas.accessible); }
Next FileNames(Door& d) { return FileNameSearch(d.console, d.session.colours, d.library.areas.accessible); }

bool ViewerConfigured(const Door& d) { return !d.config.archive_viewer_command.empty(); }
Next View(Door& d) {
  // The caller's listed areas, as a download would look them up.
  ViewArchive(d.console, d.config.archive_viewer_command, ListedPaths(d.library.areas));
  return BackToMenu();
}

// There is no return statement, so this relies on ReturnToBbs never coming back; the same holds
// for SayGoodbye and Goodbye.
Next Return(Door& d) { ReturnToBbs(d); }

Next Statistics(Door& d) {
  ShowStatistics(d.console, d.session, d.config.ratio_k_per_k);
  return BackToMenu();
}

bool LogoffOffered(const Door& d) { return LogoffEnabled(d.config); }
Next SayGoodbye(Door& d) { Goodbye(d); }

Next GraphicsToPlain(Door& d) {
  d.session.graphics_mode = "0";
  Print(d.console, "\x1b[0;37m");  // white, sent before the colour set is emptied
  return {Place::kColourSetup, ""};
}

bool AnsiMode(const Door& d) { return GraphicsOn(d.session); }
// Tests for "0" itself, not for the absence of graphics: in mode "2" neither T entry applies and
// the key does nothing.
bool PlainMode(const Door& d) { return d.session.graphics_mode == "0"; }
Next GraphicsToAnsi(Door& d) {
  d.session.graphics_mode = "1";
  return {Place::kColourSetup, ""};
}

}  // namespace

const std::vector<MenuCommand>& MenuCommands() {
  static const std::vector<MenuCommand> commands = {
      {"\r", nullptr, ShowMenuAgain},
      {kKeyF10, nullptr, Chat},
      {"H", nullptr, Help},
      {"V", ViewerConfigured, View},
      {"R", nullptr, Return},
      {"D", nullptr, Download},
      {"U", nullptr, Upload},
      {"K", nullptr, Keywords},
      {"L", nullptr, ShowAreaDirectory},
      {"N", nullptr, ListNewFiles},
      {"S", nullptr, FileNames},
      {"Y", nullptr, Statistics},
      {"G", LogoffOffered, SayGoodbye},
      {"T", AnsiMode, GraphicsToPlain},
      {"T", PlainMode, GraphicsToAnsi},
  };
  return commands;
}

std::string MenuHotKeys() {
  std::string keys;
  for (const MenuCommand& command : MenuCommands()) {
    // Conditions are not looked at, so G and V cut the display short even when they are not
    // offered; the dispatch then just reads another key. Enter fails the letter range, F10 the
    // length, and the second T is a duplicate, which leaves "HVRDUKLNSYGT".
    const bool letter = command.key.size() == 1 && command.key[0] >= 'A' && command.key[0] <= 'Z';
    if (letter && keys.find(command.key) == std::string::npos) keys += command.key;
  }
  return keys;
}

Next DispatchMenuKey(Door& d, const std::string& key) {
  // Only the caller's key is upper-cased, so a table key in lower case would never match.
  const std::string choice = UpperCased(key);
  for (const MenuCommand& command : MenuCommands()) {
    if (command.key != choice) continue;
    // A failed condition moves on to later entries, which the two T rows need: "t" in mode "0"
    // passes over GraphicsToPlain and runs GraphicsToAnsi. Returning at the first match keeps one
    // press from switching the mode twice.
    if (command.applies != nullptr && !command.applies(d)) continue;
    return command.run(d);
  }
  return {Place::kReadKey, ""};
}

}  // namespace qelmo
