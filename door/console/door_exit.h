// How the door ends and how errors travel. Ending the door unwinds to main
// (EndDoor throws DoorEnded); an error is a DoorError carrying a run-time
// error code (platform/dos_error.h), caught by the one active handler.
//
// The program's exit status (README.md, "Exit codes"): 0 for every ordinary
// end, the caller's hang-up, the time limit and the sysop's keys included;
// 1 when start-up failed; 2 when the general error handler ended a session;
// 3 when an error escaped every handler.
#ifndef QELMO_DOOR_CONSOLE_DOOR_EXIT_H_
#define QELMO_DOOR_CONSOLE_DOOR_EXIT_H_

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/dos_error.h"

namespace qelmo {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartUpFailure = 1;
inline constexpr int kExitAfterError = 2;
inline constexpr int kExitInternalError = 3;

struct DoorEnded {
  DoorEnded(int code = kExitNormal, std::string why = {}) : exit_code(code), reason(std::move(why)) {}
  int exit_code = kExitNormal;
  // A start-up failure's reason for the sysop (stderr, "error.qx"), more
  // exact than what the screen showed; empty otherwise.
  std::string reason;
};

class DoorError : public std::runtime_error {
 public:
  explicit DoorError(RunTimeCode code, const std::string& what = "door error")
      : std::runtime_error(what), code_(code) {}
  RunTimeCode code() const { return code_; }

 private:
  RunTimeCode code_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_DOOR_EXIT_H_
