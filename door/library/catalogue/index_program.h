// qelmo-index: builds or refreshes the content index of a whole board from
// the door's configuration, run in the door's directory as the door is
// (the configuration named on the command line, else Qelmo.cnf, and
// flsearch.qx beside it). See index_build.h for what is read and
// qelmo-index(1) for the sysop's view.
//
// Output: one summary line on stdout; every file or area that could not be
// read on stderr, one line each; a progress line, redrawn in place, on
// the terminal named by progress_fd only (qelmo-index passes stderr when it
// is a terminal), so logs and pipes get no control characters.
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_PROGRAM_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

namespace qelmo {

// Exit codes besides 0 (every area read and indexed) and kUsageError.
inline constexpr int kIndexNotBuilt = 1;    // configuration, area table or database unusable
inline constexpr int kIndexIncomplete = 3;  // indexed, but some files or areas could not be read

struct IndexProgramOptions {
  std::string config_file = "Qelmo.cnf";
  std::string database;  // "" = QELMO_DATABASE, else qelmo.db in the BBS path
  int jobs = 0;          // 0 = the default (processors, at most kDefaultIndexJobs)
  bool rehash = false;
  bool prune = true;
  bool quiet = false;    // no progress line
};

inline constexpr int kDefaultIndexJobs = 4;
inline constexpr int kMaxIndexJobs = 64;

// The words after the program's name. -1 to go on with *options set; else
// the exit code, after --help or --version on `out` or a usage error on
// `err`.
int ParseIndexArguments(const std::vector<std::string>& words, IndexProgramOptions* options, std::ostream& out,
                        std::ostream& err);

// Runs the build; the exit code. `database_variable` is QELMO_DATABASE's
// value (null when unset); `progress_fd` a terminal for the progress line,
// or -1.
int RunIndexProgram(const IndexProgramOptions& options, const char* database_variable, std::ostream& out,
                    std::ostream& err, int progress_fd);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_PROGRAM_H_
