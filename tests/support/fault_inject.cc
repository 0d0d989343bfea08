/*
 * Builds the environment that loads the fault injector into a door, and reads back the report it
 * leaves, so a test can ask for a fault and later check that it happened.
 */
#include "tests/support/fault_inject.h"

#include <fstream>
#include <string>

namespace qelmo {

std::string FaultInjectLibrary() { return QELMO_FAULT_INJECT_LIBRARY; }

std::vector<std::pair<std::string, std::string>> FaultEnvironment(const std::string& rule,
                                                                  const std::string& report_path,
                                                                  const std::string& arm_path) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"LD_PRELOAD", FaultInjectLibrary()}, {"QELMO_FAULT", rule}, {"QELMO_FAULT_REPORT", report_path}};
  if (!arm_path.empty()) env.emplace_back("QELMO_FAULT_ARM", arm_path);
  return env;
}

std::vector<std::string> InjectedFaults(const std::string& report_path) {
  std::vector<std::string> lines;
  // With no report file the stream fails to open, so the loop ends at once.
  std::ifstream in(report_path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace qelmo
