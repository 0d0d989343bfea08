// qelmo-index: builds or refreshes the door's content index for the whole
// board (see door/library/catalogue/index_program.h).
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "door/core/door_database.h"
#include "door/library/catalogue/index_program.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  qelmo::IndexProgramOptions options;
  if (const int code = qelmo::ParseIndexArguments(words, &options, std::cout, std::cerr); code >= 0) return code;
  const int progress_fd = isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
  return qelmo::RunIndexProgram(options, std::getenv(qelmo::kDatabaseVariable), std::cout, std::cerr, progress_fd);
}
