// scan FILE [/NOMEM]: scans one uploaded file for viruses with ClamAV.
// Exit 0 clean, 1 virus found (file renamed), 2 not checked. See
// checkers/scan_program.h.
#include <iostream>
#include <string>
#include <vector>

#include "checkers/scan_program.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qelmo::RunScanProgram(words, std::cerr);
}
