// Where the interpreter finds the program a command names.
//
// Lookup ignores case, and a ".EXE", ".COM" or ".BAT" suffix may be present
// or absent ("Scan.exe" finds scan.exe, SCAN.EXE or scan). A name with a
// directory part (C:\TOOLS\DSZ.EXE, ./prog, /usr/bin/sz) is looked up in
// that directory only. A bare name is looked up along PATH; the current
// directory is searched first only for a name written with ".BAT" (the
// door's own "dl.bat" and "s.bat"). Callers upload into the directories
// programs run in, so a file that arrived there must never stand in for a
// configured program such as "Scan.exe".
#ifndef QELMO_PLATFORM_PROGRAM_SEARCH_H_
#define QELMO_PLATFORM_PROGRAM_SEARCH_H_

#include <string>
#include <string_view>

namespace qelmo {

// PATH when the environment has none.
inline constexpr char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

struct ProgramLocation {
  std::string host_path;
  bool batch = false;  // a ".bat" file, run by the interpreter
};

// Finds a program as described above; `path_list` is PATH's value (colon-
// separated host directories). False when nothing fits.
bool FindProgram(std::string_view name, std::string_view path_list, ProgramLocation* found);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_PROGRAM_SEARCH_H_
