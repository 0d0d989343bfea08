// The text display engine: a text or a file written in pieces of 12
// characters with a key test after each piece, so that a typed key stops or
// pauses the display within one piece; and the screens built on it.
#ifndef QELMO_DOOR_CONSOLE_SHOW_TEXT_H_
#define QELMO_DOOR_CONSOLE_SHOW_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "door/console/console.h"
#include "door/console/keys.h"

namespace qelmo {

struct Console;

// ShowText's modes: where the text comes from, what the caller's keys do
// while it is written and what happens at its end.
enum class TextMode : int {
  kText = 0,            // text; a listed key stops it
  kTextThenKey = 1,     // text; a listed key stops it, else wait for one
  kTextNoWait = 2,      // as kText (ShowPrompt's "no wait" form)
  kTextPausable = 3,    // text; P pauses, S or a listed key stops it
  kFileThenKey = 4,     // file; a listed key stops it, else wait for one
  kFile = 5,            // file; a listed key stops it
  kFilePaged = 6,       // file after a "S to Stop or P to Pause" header; P, S
  kFilePauseOnly = 7,   // file after a "P to Pause" header; P
};

// ShowPrompt's `how`: mode kTextThenKey, kTextNoWait or kTextPausable.
enum class PromptHow : int {
  kWaitForKey = 0,
  kNoWait = 1,
  kPausable = 2,
};

// `text` is the text itself or a DOS file name, by `mode`. `keys` lists the
// keys that stop or answer the display, compared upper-cased. Returns the
// listed key (upper-cased) that stopped or answered the display, nullopt
// when none did. A missing file shows DataFileNotFound.
std::optional<Key> ShowText(Console& c, std::string_view text, TextMode mode, std::string_view keys);
// ShowText of a text.
std::optional<Key> ShowPrompt(Console& c, std::string_view text, std::string_view keys, PromptHow how);
// A file after its paging header (kFilePaged, or kFilePauseOnly).
void ShowPagedFile(Console& c, std::string_view file_name, bool pause_only);
// `base_name`.ANS when the caller has ANSI screens and it exists, else
// `base_name`.ASC; waits for a listed key unless `no_wait`.
std::optional<Key> ShowScreen(Console& c, std::string_view base_name, std::string_view keys, bool no_wait);
// "DATA FILE NOT FOUND".
void DataFileNotFound(Console& c);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_SHOW_TEXT_H_
