// Where a program is found: the interpreter's DOS-style lookup (FindProgram)
// and the exact-name lookup of the tools and drivers the helpers start
// (FindExecutable). One rule holds for both: a bare name is looked up along
// the search path alone, never in the current directory: callers upload into
// the directories programs run in, so a file that arrived there (an uploaded
// ZMODEM.BAT, scan, clamscan or sz) must never stand in for a configured
// program. PATH entries that are not absolute (".", "bin", an empty entry)
// mean the current directory or a place under it and are skipped.
//
// FindProgram ignores case, and a ".EXE", ".COM" or ".BAT" suffix may be
// present or absent ("Scan.exe" finds scan.exe, SCAN.EXE or scan). A name
// with a directory part (C:\TOOLS\DSZ.EXE, ./prog, /usr/bin/sz, the exact host path
// of a batch file the door wrote) is looked up in that directory only.
//
// The door's helper directory (HelperProgramDir) comes first on the search
// path, in lookup and in the PATH its children see, so "Scan.exe" finds the
// door's own scanner before any other. Only that directory goes first: the
// directory the door itself is in (/usr/bin) keeps its place in PATH, so a
// sysop's own sz or clamscan earlier in PATH stays the one that runs.
#ifndef QELMO_PLATFORM_PROGRAM_SEARCH_H_
#define QELMO_PLATFORM_PROGRAM_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

// PATH when the environment has none.
inline constexpr char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

struct ProgramLocation {
  std::string host_path;
  bool batch = false;  // a ".bat" file, run by the interpreter
};

// The directory of the running program (of /proc/self/exe); "" when
// unknown.
std::string OwnProgramDir();

// Where the door's helpers (qelmo-xfer, scan, zzap) are: `own_dir` +
// "/" + `from_own` (libexec/qelmo beside an installed bin/, as built in)
// when that is a directory, in its real form; else `own_dir` itself (the
// build tree, where the helpers sit beside the door).
std::string HelperDirFor(const std::string& own_dir, std::string_view from_own);

// HelperDirFor the running program and the built-in relative path.
std::string HelperProgramDir();

// The search path built from `first_dir` (the helper directory) and PATH's
// value: `first_dir` first, then the absolute entries of `path_env` in
// order, each once.
std::string ChildSearchPath(std::string_view first_dir, std::string_view path_env);

// The absolute entries of PATH's value `path_list`, in order.
std::vector<std::string> SearchDirs(std::string_view path_list);

// The host path of `name` as spelled (no case folding, no suffixes): a name
// holding "/" as it stands, a bare name in the first absolute entry of
// `path_list` that has it. Only an executable regular file qualifies. ""
// when none does, with *error (when given) EACCES where a file of that name
// was there but does not qualify, else ENOENT.
std::string FindExecutable(std::string_view name, std::string_view path_list, int* error = nullptr);

// Finds a program as described above; `path_list` is PATH's value (colon-
// separated host directories). False when nothing fits.
bool FindProgram(std::string_view name, std::string_view path_list, ProgramLocation* found);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_PROGRAM_SEARCH_H_
