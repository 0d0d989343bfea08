// The area converter: rewrites flsearch.qx of the 1.75 layout (4 items per
// area: path, name, security, flag) into the 1.76 layout, which adds the
// ratio-free item, "N" for every area. Run once in the door's directory; it
// takes no arguments and asks nothing.
//
// The old table is kept as flsearch.bak. A table that is not a readable
// 1.75 table - in particular one already in the 1.76 layout, which read four
// items at a time would come out misaligned - is refused and no file is
// touched, so running the converter twice cannot scramble the table.
#ifndef QELMO_AREACONV_AREACONV_H_
#define QELMO_AREACONV_AREACONV_H_

#include <ostream>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/command_runner.h"

namespace qelmo {

inline constexpr char kAlreadyConvertedMessage[] =
    "flsearch.qx is already in the 1.76 layout; nothing changed.";

// Converts the contents of a 1.75 table. Each record gives one line: the
// quoted path, name and flag as read (nothing trimmed), the security as
// plain digits, then "N", CR LF at the end. On failure *new_contents is
// empty and status.reason() is the message to show (kAlreadyConvertedMessage
// for a 1.76 table).
//
// A table counts as 1.76 when read five items at a time it has at least one
// record and every fifth item is a lone Y or N (any case). It counts as not
// 1.75 when reading four at a time fails, or when a security item is not a
// plain number (what a misaligned reading of any other layout gives).
Status ConvertAreaTable(std::string_view old_contents, std::string* new_contents);

// The whole program in the current directory: clears the screen, converts
// flsearch.qx into new.qx, then runs "del flsearch.bak",
// "REN flsearch.qx flsearch.bak" and "REN New.QX flsearch.qx" through
// `runner` (their own failures are theirs to report) and writes "Done!".
// Names are found case-insensitively. Returns the exit code: 0 after the
// commands ran, 1 when it stopped before changing any file (table missing,
// unreadable or refused, new.qx not writable).
int RunAreaConverter(CommandRunner& runner, std::ostream& screen);

}  // namespace qelmo

#endif  // QELMO_AREACONV_AREACONV_H_
