// The one way the door builds a line for the command interpreter: the
// protocol, tape and viewer commands, the lines of "dl.bat" and "s.bat".
//
// A line is the configured command (the sysop's text, which may hold its own
// arguments) followed by arguments the door adds one by one. An argument is
// marked as door text (file names and paths the door chose) or caller text
// (anything the caller typed, such as an upload name). Refused, with the
// whole line, is an argument that holds CR, LF, any other control byte
// (below 32, and 127) or a double quote, door text and caller text alike:
// such a byte could end the line, start another batch line, or change how
// the line splits into words. Caller text that starts with "-" is refused as
// well: a driver would take it for one of its options. An argument with
// blanks is put in double quotes, so it stays one word. A refusal is never
// silent: ok() turns false and error() says why; the line then has no text.
//
// The same words serve the argument-list form of the command runner
// (Words()), for programs the door starts itself.
//
// WriteBatchFile writes the lines of a batch file with CR LF as a new file
// put in place by rename, so the interpreter runs exactly what the door
// wrote even when a file or link of that name was there before.
#ifndef QELMO_PLATFORM_COMMAND_LINE_H_
#define QELMO_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

enum class TextSource { kDoor, kCaller };

// Why `argument` may not go on a line ("" when it may).
std::string ArgumentProblem(std::string_view argument, TextSource source);

class CommandLine {
 public:
  // `command` is refused when it is empty or holds a control byte.
  explicit CommandLine(std::string_view command);

  // Appends one argument; false when it (and so the line) is refused. After
  // a refusal further arguments are refused too.
  bool Add(std::string_view argument, TextSource source = TextSource::kDoor);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The line; "" when refused.
  std::string Text() const;
  // The words of Text() as the interpreter splits them; none when refused.
  std::vector<std::string> Words() const;

 private:
  std::string text_;
  std::string error_;
};

// `lines` joined, each followed by CR LF.
std::string BatchFileText(const std::vector<std::string>& lines);

// Writes BatchFileText(lines) to `host_path` (see above). An error carries
// its DOS code; a line holding a control byte is refused with
// kDosInvalidFunction and nothing is written.
Status WriteBatchFile(const std::string& host_path, const std::vector<std::string>& lines);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_COMMAND_LINE_H_
