// areaconv: converts flsearch.qx in the current directory from the 1.75
// area layout to the 1.76 layout. No arguments beyond --help and --version.
#include <iostream>

#include "areaconv/areaconv.h"
#include "common/program_options.h"
#include "platform/dos_command.h"

namespace {

// The exit codes listed here repeat what RunAreaConverter returns (0 and 1), so a change there has
// to be made here too.
constexpr char kHelp[] = R"(Converts the file-area table flsearch.qx in the current directory from the
earlier four-item layout (path, name, security, flag) to the current five-item
layout, adding "N" (not ratio-free) to every area. The old table is kept as
flsearch.bak. A table already in the current layout, or one that is not a
readable area table, is refused and no file is touched. Run it in the door's
directory; it asks nothing.

Options:
  -h, --help     this text
  -V, --version  the program's version

Environment:
  QELMO_DRIVE_X  host directory of DOS drive X: (for the interpreter's
                 del and REN)
  PATH           where programs are found

Exit codes:
  0  converted (the del and REN commands report their own errors)
  1  nothing changed: flsearch.qx missing, unreadable, refused, or new.qx
     not writable
  2  a usage error on the command line

See areaconv(1) and flsearch.qx(5).
)";

constexpr qelmo::ProgramText kProgram = {"areaconv", "areaconv", kHelp};

}  // namespace

int main(int argc, char** argv) {
  // A result of 0 or more means the command line has already been dealt with and becomes the exit
  // code, with the table untouched. Only a negative result goes on to the conversion.
  if (int code = qelmo::AnswerNoArguments(kProgram, argc, argv, std::cout, std::cerr); code >= 0) return code;
  // Carries out the del and REN commands that RunAreaConverter issues; the tests pass a recording
  // runner in its place.
  qelmo::DosCommandInterpreter interpreter;
  return qelmo::RunAreaConverter(interpreter, std::cout);
}
