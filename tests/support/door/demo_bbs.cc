/*
 * Builds the demo BBS by running its Python generator with this build's index tool, can then move
 * the caller from the local keyboard to a line, and supplies door options that point at the same
 * directory.
 */
#include "tests/support/door/demo_bbs.h"

#include <cstdlib>
#include <string>

namespace qelmo {

::testing::AssertionResult MakeDemoBbs(const TempDir& demo, bool caller_on_line) {
  const std::string command = std::string("python3 ") + QELMO_SOURCE_DIR + "/demo/make_demo.py " + demo.Path("c") +
                              " --qelmo-index " + QELMO_BIN_DIR + "/qelmo-index";
  if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << command << " failed";
  if (caller_on_line) {
    std::string drop = demo.Read("c/BBS/DORINFO1.DEF");
    const size_t at = drop.find("COM0");
    if (at == std::string::npos) return ::testing::AssertionFailure() << "no COM0 in the demo's drop file\n" << drop;
    // Both names are four characters long, so nothing after them in the drop file shifts.
    drop.replace(at, 4, "COM1");
    demo.Write("c/BBS/DORINFO1.DEF", drop);
  }
  return ::testing::AssertionSuccess();
}

DoorOptions DemoCallerOptions(const TempDir& demo) {
  DoorOptions options;
  options.dszlog = demo.Path("c/BBS/DSZLOG.TXT");
  options.environment = {{"QELMO_DRIVE_C", demo.Path("c")}};
  return options;
}

}  // namespace qelmo
