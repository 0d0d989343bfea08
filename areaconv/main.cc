// areaconv: converts flsearch.qx in the current directory from the 1.75
// area layout to the 1.76 layout. No arguments.
#include <iostream>

#include "areaconv/areaconv.h"
#include "platform/dos_command.h"

int main() {
  qelmo::DosCommandInterpreter interpreter;
  return qelmo::RunAreaConverter(interpreter, std::cout);
}
