#include "platform/signals.h"

namespace qelmo {
namespace {

// The one global of the door: a signal handler can reach nothing else.
volatile sig_atomic_t hangup_flag = 0;

extern "C" void OnHangupSignal(int) { hangup_flag = 1; }

}  // namespace

void InstallSignalHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGCHLD, &dfl, nullptr);

  struct sigaction hangup {};
  hangup.sa_handler = OnHangupSignal;
  sigemptyset(&hangup.sa_mask);
  hangup.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once
  for (int sig : kHangupSignals) sigaction(sig, &hangup, nullptr);

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool HangupSignalled() { return hangup_flag != 0; }

}  // namespace qelmo
