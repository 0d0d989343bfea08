// `zzap FILE /V`: the archive check the door's upload check runs for
// archive names.
//
// Recognises FILE's kind by its content and tests it with the matching tool
// (archive_check.h: listed, then tested). A damaged archive, one its tool
// cannot test (tool missing), an encrypted one or one with an encrypted
// entry, or one past a bound of check_limits.h (expanded size, time, CPU):
// exit 2, the file left as it is. A file that
// is no archive we know: nothing to test, it passes this step. With /V the
// file that passed is then scanned for viruses as `scan` does (exit 1 and
// renamed on a hit, 2 when it cannot be scanned): the door sends archive
// names to zzap and not to scan, so without this an archive would reach the
// file list unscanned. Exit 0 when everything asked for passed.
//
// `zzap FILE /D:OUT`: writes the description file FILE carries to OUT
// (archive_description.h), for a file that has passed its check; exit 0
// written, 3 none, 2 not readable. OUT is a DOS or host path, or a name in
// the current directory, and must not exist yet.
#ifndef QELMO_CHECKERS_ZZAP_PROGRAM_H_
#define QELMO_CHECKERS_ZZAP_PROGRAM_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qelmo {

// `words` is argv without argv[0]; messages go to `local`. Returns the exit
// code.
// Takes the "/D:OUT" words out of `words` (any case); the last OUT given,
// or nullopt when none was.
std::optional<std::string> DescriptionOutput(std::vector<std::string>* words);

int RunZzapProgram(const std::vector<std::string>& words, std::ostream& local);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ZZAP_PROGRAM_H_
