// The interpreter's built-in commands, usable alone (names in any case):
//   X:                 change to drive X (stays when the cwd is already on X,
//                      else goes to X's root; one cwd, not one per drive)
//   CD | CHDIR [dir]   print the cwd in DOS form, or change to dir (DOS or
//                      host path, any case); "CD\" and "CD.." work too
//   DEL | ERASE path   wildcards * and ? in the last component, matched as
//                      FindFirst does (MatchesDosPattern; dot-files are
//                      hidden and left alone)
//   REN | RENAME src dst   src any case, may hold wildcards; dst is a bare
//                      name (wildcards take the source's characters), put in
//                      src's directory; an existing dst is never overwritten
//   COPY src [dst]     file to file or into a directory, keeping the mtime
// Each reports a failure on `out` with the DOS message ("File not found",
// "Duplicate file name or file not found", "Invalid directory", "Invalid
// drive", ...) and returns it as an error carrying the DOS code, the message
// its reason.
#ifndef QELMO_PLATFORM_DOS_BUILTINS_H_
#define QELMO_PLATFORM_DOS_BUILTINS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

// Receives every text the interpreter shows on the local side; texts carry
// their own "\r\n".
using LocalSink = std::function<void(std::string_view)>;

// `args` are the words after the command name.
Status DosChangeDrive(char drive, const LocalSink& out);
Status DosChangeDir(const std::vector<std::string>& args, const LocalSink& out);
Status DosDelete(const std::vector<std::string>& args, const LocalSink& out);
Status DosRename(const std::vector<std::string>& args, const LocalSink& out);
Status DosCopy(const std::vector<std::string>& args, const LocalSink& out);

// The new name for `source_name` under REN's `target_pattern`: in each part
// (name, extension) "?" takes the source's character at that place and "*"
// the rest of the source's part; other characters stand as written.
std::string RenameTarget(std::string_view source_name, std::string_view target_pattern);

// The DOS form of the current directory ("C:\BBS"; a host path when the cwd
// is on no mapped drive).
std::string DosCurrentDir();

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_BUILTINS_H_
