// zzap FILE [/V]: tests one uploaded archive, and with /V scans it for
// viruses. Exit 0 passed, 1 virus found (file renamed), 2 damaged or not
// checked. See checkers/zzap_program.h.
#include <iostream>
#include <string>
#include <vector>

#include "checkers/zzap_program.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qelmo::RunZzapProgram(words, std::cerr);
}
