// Name and directory helpers shared by the interpreter's parts (program
// search, built-ins, executor). Paths may be DOS paths on a mapped drive or
// host paths; both separators count.
#ifndef QELMO_PLATFORM_DOS_COMMAND_PATHS_H_
#define QELMO_PLATFORM_DOS_COMMAND_PATHS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/text_util.h"
#include "common/status.h"

namespace qelmo {

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

inline bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

inline bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Splits a DOS or host path into its directory part (with the trailing
// separator, or "X:") and its last component.
void SplitLast(std::string_view path, std::string_view* dir, std::string_view* name);

// The host directory named by the directory part of a path ("" = cwd); an
// error carrying kDosPathNotFound when it is no directory.
Status ResolveDirPart(std::string_view dir_part, std::string* host);

// The names in a host directory without "." and "..", in byte order (a
// stable, predictable pick among names that differ only in case).
std::vector<std::string> ListDir(const std::string& dir);

bool IsDirectory(const std::string& host);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_COMMAND_PATHS_H_
