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
// The door's own program directory comes first on the search path, in
// lookup and in the PATH its children see, so "Scan.exe" finds the scanner
// installed beside the door before any other.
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

// The search path built from `own_dir` and PATH's value: `own_dir` first,
// then the absolute entries of `path_env` in order, each once.
std::string ChildSearchPath(std::string_view own_dir, std::string_view path_env);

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
