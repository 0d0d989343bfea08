// The one main of the checkers' programs (scan, zzap; main_scan.cc and
// main_zzap.cc hold what is each program's own). Only words starting with
// "--" are a program's own options (--help, --version): a name such as
// "-NOMEM.TXT" is a file, as the checkers have always taken it. A command
// line without a file is a usage error; anything else is the program's to
// judge.
#ifndef QELMO_CHECKERS_CHECKER_MAIN_H_
#define QELMO_CHECKERS_CHECKER_MAIN_H_

#include <ostream>
#include <string>
#include <vector>

#include "common/program_options.h"

namespace qelmo {

struct CheckerProgram {
  ProgramText text;
  std::vector<std::string> switches;  // the "/X" switches it takes (checker_args.h)
  // Takes out the words the usage check is not to see (zzap's "/D:OUT");
  // null when there are none.
  void (*take_own_words)(std::vector<std::string>* words) = nullptr;
  // Runs the program on argv without argv[0], messages to `local`; the
  // exit code.
  int (*run)(const std::vector<std::string>& words, std::ostream& local) = nullptr;
};

int CheckerMain(const CheckerProgram& program, int argc, char** argv);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CHECKER_MAIN_H_
