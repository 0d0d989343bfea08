/*
 * Turns a checker's words into one file name and its options, finds the regular file that name
 * means on the host, and writes messages to a local stream. Parsing touches no disk and reports a
 * bad line in the error field, while a failed lookup comes back as a DOS error status. Tool output
 * goes line by line through LocalToolLines to LocalLine, where control characters are replaced.
 */
#include "checkers/checker_args.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/terminal_text.h"
#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace qelmo {

CheckerArgs ParseCheckerArgs(const std::vector<std::string>& words, const std::vector<std::string>& known) {
  CheckerArgs args;
  for (const std::string& word : words) {
    bool option = false;
    // A lone "/" is too short to be an option and falls through as a file name.
    if (word.size() > 1 && word[0] == '/') {
      for (const std::string& name : known) {
        if (EqualsIgnoreCase(std::string_view(word).substr(1), name)) {
          // Stores the spelling from the known list, so "/nomem" is kept as "NOMEM".
          args.options.push_back(name);
          option = true;
          break;
        }
      }
    }
    if (option) continue;
    // The first name stays in args.file beside the error. CheckerMain calls a line a usage error
    // only when the file is empty, so a line with two names still reaches the program's run.
    if (!args.file.empty()) {
      args.error = "more than one file named (" + args.file + ", " + word + ")";
      return args;
    }
    if (word.empty()) {
      args.error = "an empty file name";
      return args;
    }
    args.file = word;
  }
  if (args.file.empty() && args.error.empty()) args.error = "no file named";
  return args;
}

bool HasOption(const CheckerArgs& args, std::string_view option) {
  for (const std::string& o : args.options) {
    if (EqualsIgnoreCase(o, option)) return true;
  }
  return false;
}

Result<std::string> ResolveUploadFile(std::string_view name) {
  std::string host;
  // A lookup that succeeds with an empty path counts as path not found.
  if (const Status resolved = ResolveDosPath(name, &host); !resolved.ok() || host.empty()) {
    return Status::DosError(resolved.ok() ? kDosPathNotFound : resolved.dos_code(), "no such directory");
  }
  struct stat st;
  // lstat looks at the link itself; stat would follow it, and a link to a regular file would pass
  // the test below.
  if (lstat(host.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::DosError(kDosFileNotFound, "no such file");
    return StatusFromErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) return Status::DosError(kDosAccessDenied, "not a regular file");
  return host;
}

std::string Printable(std::string_view text) { return TerminalText(text); }

void LocalLine(std::ostream& local, std::string_view program, std::string_view text) {
  local << program << ": " << Printable(text) << "\r\n";
  local.flush();
}

void LocalToolLines(std::ostream& local, std::string_view program, std::string_view tool,
                    std::string_view messages) {
  const std::string prefix = std::string(tool) + ": ";
  int shown = 0;
  int more = 0;
  while (!messages.empty()) {
    // Without a further newline find returns npos, which min turns into the length, so an unended
    // last line still counts.
    const size_t end = std::min(messages.find('\n'), messages.size());
    std::string_view line = messages.substr(0, end);
    // Skips the newline too, but never more than is left.
    messages.remove_prefix(std::min(end + 1, messages.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Blank lines were dropped above and use up no place: 25 non-empty lines give 20 shown and "(5
    // more lines)".
    if (shown == kToolLinesShown) {
      ++more;
      continue;
    }
    LocalLine(local, program, prefix + std::string(line));
    ++shown;
  }
  if (more > 0) LocalLine(local, program, prefix + "(" + std::to_string(more) + " more lines)");
}

}  // namespace qelmo
