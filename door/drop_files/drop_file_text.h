// Text helpers shared by the drop file readers (drop_file.cc,
// door32_sys.cc, door_sys.cc): the numbers hosts write, and a line as a
// message may quote it. Internal to the console.
#ifndef QELMO_DOOR_DROP_FILES_DROP_FILE_TEXT_H_
#define QELMO_DOOR_DROP_FILES_DROP_FILE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelmo {

// A whole decimal number: blanks around it, an optional sign, then only
// digits (at most 18); nullopt for anything else ("", "45abc", "ANSI").
std::optional<int64_t> WholeNumber(std::string_view text);

// `value` held in 32 bits, saturating at either end.
int32_t Saturate32(int64_t value);

// A line as a message quotes it: control bytes and bytes above 126 shown
// as "?", at most 24 characters ("..." after a longer one).
std::string QuotedLine(std::string_view line);

// Blanks (space, tab) removed from both ends.
std::string_view TrimBlanks(std::string_view text);

// A text a host wrote (a name, a city) as the door keeps it: cut at `limit`
// bytes, control bytes (below 32, and 127) as blanks, so that no name can
// carry an escape sequence or a line end into a log, then trimmed.
std::string KeptText(std::string_view text, size_t limit);

// "COMn" or "COMn:" (any case), n 0-255: n; nullopt otherwise.
std::optional<int> ComPortNumber(std::string_view text, bool colon_allowed);

// "MM/DD/YY" or "MM-DD-YY" (a four-digit year is cut to two digits) as
// mm-dd-yy; "" when the text is no such date.
std::string DateAsMmDdYy(std::string_view text);

}  // namespace qelmo

#endif  // QELMO_DOOR_DROP_FILES_DROP_FILE_TEXT_H_
