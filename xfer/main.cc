// qelmo-xfer: the transfer adapter between the door and lrzsz (see
// xfer/xfer_run.h).
#include <signal.h>
#include <sys/prctl.h>

#include <string>
#include <vector>

#include "xfer/xfer_run.h"

int main(int argc, char** argv) {
  // The door started us; should it go away without ending our group, the
  // hang-up is passed on to the driver like any other.
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  // A local side that went away must not end the adapter before the driver.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words(argv + 1, argv + argc);
  return qelmo::RunXfer(words);
}
