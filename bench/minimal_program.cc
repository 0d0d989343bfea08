// The start-up reference of door_bench: a minimal C++ program, built and
// linked as the door is (the C++ runtime, dynamically), that finds its line
// as the door does (QELMO_COM1=fd:N), writes one byte on it and ends.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main() {
  const char* line = std::getenv("QELMO_COM1");
  const std::string setting = line != nullptr ? line : "";
  if (setting.rfind("fd:", 0) != 0) return 1;
  const int fd = std::atoi(setting.c_str() + 3);
  return write(fd, "\f", 1) == 1 ? 0 : 1;
}
