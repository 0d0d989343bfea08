#include "tests/support/test_processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace qelmo {
namespace {

bool GoneNow(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

}  // namespace

std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.Write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

pid_t WaitForPidFile(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    const std::string text = ReadWholeFile(path);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::atoi(text.c_str()));
    usleep(10000);
  }
  return -1;
}

bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (GoneNow(pid)) return true;
    usleep(10000);
  }
  return false;
}

std::string Payload(size_t size, int seed) {
  std::string data(size, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<char>(x >> 16);
  }
  return data;
}

}  // namespace qelmo
